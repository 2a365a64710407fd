# Windows: the DLL exports every function also under its MSVC-decorated name,
# and an MSVC-format import library KTWIParasolidKernel.lib is made from the
# same module definition, so that applications built with Microsoft's
# compiler link to the MinGW-built DLL.
#
# The pairs of names are generated at build time: a table of the addresses of
# every function the exported headers declare is compiled with clang for the
# MSVC ABI and with the MinGW compiler, and the relocations of the two objects,
# in table order, give the module definition.
include(${PROJECT_SOURCE_DIR}/cmake/LlvmVersion.cmake)
find_program(KTWI_CLANG NAMES clang-${KTWI_LLVM_VERSION} clang HINTS ${KTWI_LLVM_HINTS} REQUIRED)
find_program(KTWI_LLVM_OBJDUMP NAMES llvm-objdump HINTS ${KTWI_LLVM_HINTS} REQUIRED)
find_program(KTWI_LLVM_DLLTOOL NAMES llvm-dlltool HINTS ${KTWI_LLVM_HINTS} REQUIRED)
# The exported declarations are read from clang's parse of the headers.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(KTWI_MSVC_EXPORTS_DIR ${PROJECT_BINARY_DIR}/msvc_exports)
set(KTWI_MODULE_DEFINITION ${KTWI_MSVC_EXPORTS_DIR}/KTWIParasolidKernel.def)
set(KTWI_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/KTWIParasolidKernel.lib)
file(GLOB KTWI_EXPORTED_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/exports/*.h)

set(_table ${KTWI_MSVC_EXPORTS_DIR}/export_table.cpp)
set(_msvc_object ${KTWI_MSVC_EXPORTS_DIR}/export_table_msvc.obj)
set(_mingw_object ${KTWI_MSVC_EXPORTS_DIR}/export_table_mingw.obj)
set(_table_flags -std=c++17 -Wall -Wextra -DKTWI_STATIC -I${PROJECT_SOURCE_DIR}/exports)

add_custom_command(OUTPUT ${_table}
    COMMAND ${CMAKE_COMMAND} -DEXPORTS_DIR=${PROJECT_SOURCE_DIR}/exports -DOUTPUT=${_table}
            -DCLANG=${KTWI_CLANG} -DPYTHON=${Python3_EXECUTABLE}
            -P ${PROJECT_SOURCE_DIR}/cmake/GenerateExportTable.cmake
    DEPENDS ${KTWI_EXPORTED_HEADERS} ${PROJECT_SOURCE_DIR}/cmake/GenerateExportTable.cmake
            ${PROJECT_SOURCE_DIR}/cmake/ExportedDeclarations.cmake
            ${PROJECT_SOURCE_DIR}/cmake/exported_declarations.py
    COMMENT "Export table from the exported headers"
    VERBATIM)
add_custom_command(OUTPUT ${_msvc_object}
    COMMAND ${KTWI_CLANG} --target=x86_64-pc-windows-msvc ${_table_flags} -c ${_table}
            -o ${_msvc_object}
    DEPENDS ${_table} ${KTWI_EXPORTED_HEADERS}
    COMMENT "Export table for the MSVC ABI"
    VERBATIM)
set(_mingw_target "")
if(CMAKE_CXX_COMPILER_TARGET)
    set(_mingw_target --target=${CMAKE_CXX_COMPILER_TARGET})
endif()
add_custom_command(OUTPUT ${_mingw_object}
    COMMAND ${CMAKE_CXX_COMPILER} ${_mingw_target} ${_table_flags} -c ${_table} -o ${_mingw_object}
    DEPENDS ${_table} ${KTWI_EXPORTED_HEADERS}
    COMMENT "Export table for the MinGW ABI"
    VERBATIM)
add_custom_command(OUTPUT ${KTWI_MODULE_DEFINITION}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${KTWI_LLVM_OBJDUMP} -DMSVC_OBJECT=${_msvc_object}
            -DGNU_OBJECT=${_mingw_object} -DLIBRARY=KTWIParasolidKernel.dll
            -DOUTPUT=${KTWI_MODULE_DEFINITION}
            -P ${PROJECT_SOURCE_DIR}/cmake/GenerateModuleDefinition.cmake
    DEPENDS ${_msvc_object} ${_mingw_object}
            ${PROJECT_SOURCE_DIR}/cmake/GenerateModuleDefinition.cmake
    COMMENT "Module definition: MSVC names of the exports"
    VERBATIM)
target_sources(KTWIParasolidKernel PRIVATE ${KTWI_MODULE_DEFINITION})

add_custom_command(OUTPUT ${KTWI_MSVC_IMPORT_LIBRARY}
    COMMAND ${KTWI_LLVM_DLLTOOL} -m i386:x86-64 -d ${KTWI_MODULE_DEFINITION}
            -l ${KTWI_MSVC_IMPORT_LIBRARY}
    DEPENDS ${KTWI_MODULE_DEFINITION}
    COMMENT "MSVC import library KTWIParasolidKernel.lib"
    VERBATIM)
add_custom_target(KTWIParasolidKernel_msvc_lib ALL DEPENDS ${KTWI_MSVC_IMPORT_LIBRARY})
add_dependencies(KTWIParasolidKernel_msvc_lib KTWIParasolidKernel)
