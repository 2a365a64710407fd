# ktwi_windows_dll(<target> <description>)
# Windows DLLs of this project: a VERSIONINFO resource with the project's
# version and the description, and the debug information in a file of its own
# beside the DLL, <name>.dll.debug, which the DLL names in its .gnu_debuglink
# section (gdb finds it there). The DLL itself is shipped without it. Nothing
# elsewhere.
function(ktwi_windows_dll target description)
    if(NOT WIN32)
        return()
    endif()
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    set(KTWI_RESOURCE_NAME ${name})
    set(KTWI_RESOURCE_DESCRIPTION "${description}")
    set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${resource} @ONLY)
    target_sources(${target} PRIVATE ${resource})

    if(CMAKE_OBJCOPY)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}>
                    $<TARGET_FILE:${target}>.debug
            COMMAND ${CMAKE_OBJCOPY} --strip-debug
                    --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
            COMMENT "Debug information of ${name}.dll into ${name}.dll.debug"
            VERBATIM)
        set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES
            $<TARGET_FILE:${target}>.debug)
    endif()
endfunction()

# ktwi_install_windows_debug_file(<target> <component>)
function(ktwi_install_windows_debug_file target component)
    if(WIN32 AND CMAKE_OBJCOPY)
        install(FILES $<TARGET_FILE:${target}>.debug DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT ${component})
    endif()
endfunction()

# ktwi_c_names_msvc_import_library(<target> <variable>)
# The MSVC-format import library <name>.lib, in the top build directory, of a
# DLL whose exports are all plain C names (the same for both compilers): made
# by llvm-dlltool from the module definition the linker writes. Sets
# <variable> to its path. Windows builds only.
function(ktwi_c_names_msvc_import_library target variable)
    include(${PROJECT_SOURCE_DIR}/cmake/LlvmVersion.cmake)
    find_program(KTWI_LLVM_DLLTOOL NAMES llvm-dlltool HINTS ${KTWI_LLVM_HINTS} REQUIRED)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    set(definition ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
    set(library ${PROJECT_BINARY_DIR}/${name}.lib)
    target_link_options(${target} PRIVATE "LINKER:--output-def,${definition}")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${KTWI_LLVM_DLLTOOL} -m i386:x86-64 -D ${name}.dll -d ${definition} -l ${library}
        COMMENT "MSVC import library ${name}.lib"
        VERBATIM)
    set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${library})
    set(${variable} ${library} PARENT_SCOPE)
endfunction()
