# The release packages as users take them (check_release_packages.cmake):
# made by CPack from this build, unpacked, checked for the files each group
# must hold, and used to build the README's application (Windows: also the
# MSVC-ABI smoke client). Included after the tools, whose targets it lists.
set(_lib ${CMAKE_INSTALL_LIBDIR})
set(_bin ${CMAKE_INSTALL_BINDIR})
set(_include ${CMAKE_INSTALL_INCLUDEDIR}/KTWIParasolidKernel)
set(_cmake ${_lib}/cmake/KTWIParasolidKernel)
set(_share ${CMAKE_INSTALL_DATADIR}/KTWIParasolidKernel)
file(GLOB _headers RELATIVE ${PROJECT_SOURCE_DIR}/exports CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/exports/*.h ${PROJECT_SOURCE_DIR}/exports/*.hpp)
list(TRANSFORM _headers PREPEND ${_include}/)
file(GLOB _documents RELATIVE ${PROJECT_SOURCE_DIR}/docs CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/docs/*.md)
list(APPEND _documents README.md CHANGELOG.md)
list(TRANSFORM _documents PREPEND ${CMAKE_INSTALL_DOCDIR}/)

# ktwi_expect_library(<group> <name>): a shared library and what links to it.
function(ktwi_expect_library group name)
    if(WIN32)
        set(files ${_bin}/${name}.dll ${_bin}/${name}.dll.debug ${_lib}/lib${name}.dll.a
                  ${_lib}/${name}.lib)
    else()
        set(files ${_lib}/lib${name}.so)
    endif()
    list(APPEND _expected_${group} ${files})
    set(_expected_${group} ${_expected_${group}} PARENT_SCOPE)
endfunction()

set(_expected_Library ${_headers} ${_documents} ${_cmake}/KTWIParasolidKernelConfig.cmake
    ${_cmake}/KTWIParasolidKernelConfigVersion.cmake ${_cmake}/KTWIParasolidKernelTargets.cmake
    ${_lib}/pkgconfig/KTWIParasolidKernel.pc)
ktwi_expect_library(Library KTWIParasolidKernel)
set(_links "")
if(NOT WIN32)
    set(_soname ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
    list(APPEND _expected_Library ${_lib}/libKTWIParasolidKernel.so.${_soname}
        ${_lib}/libKTWIParasolidKernel.so.${PROJECT_VERSION})
    set(_links ${_lib}/libKTWIParasolidKernel.so ${_lib}/libKTWIParasolidKernel.so.${_soname})
endif()
# The report library, where the build has it.
if(TARGET KTWIPmiReport)
    ktwi_expect_library(Library KTWIPmiReport)
    list(APPEND _expected_Library ${_include}/ktwi_pmi_report.h)
endif()

set(_expected_TestKit ${_lib}/${CMAKE_STATIC_LIBRARY_PREFIX}simkernel_fixture${CMAKE_STATIC_LIBRARY_SUFFIX}
    ${_cmake}/KTWIParasolidKernelSimulatedKernelTargets.cmake
    ${_lib}/pkgconfig/KTWIParasolidKernel-SimulatedKernel.pc)
foreach(_header simkernel.h simkernel_c.h simkernel_fixture.h host_client.h host_registration.h
        pk_kernel.h)
    list(APPEND _expected_TestKit ${_include}/simkernel/${_header})
endforeach()
ktwi_expect_library(TestKit pskernel)

set(_expected_Tools ${_bin}/pmi-tool${CMAKE_EXECUTABLE_SUFFIX} ${_share}/report.schema.json
    ${_share}/diff.schema.json ${_share}/examples/FIXTURES.md)
file(GLOB _examples RELATIVE ${PROJECT_SOURCE_DIR}/examples ${PROJECT_SOURCE_DIR}/examples/*.json)
list(TRANSFORM _examples PREPEND ${_share}/examples/)
list(APPEND _expected_Tools ${_examples})

foreach(_group Library TestKit Tools)
    list(JOIN _expected_${_group} "|" _expected_${_group})
endforeach()
list(JOIN _links "|" _links)
set(_windows_client "")
if(WIN32)
    set(_windows_client -DCLANG=${KTWI_CLANG} -DLLD_LINK=${KTWI_LLD_LINK}
        -DKERNEL32=${KTWI_KERNEL32_IMPORT_LIBRARY}
        -DSMOKE_CLIENT=${PROJECT_SOURCE_DIR}/tests/msvc_client/smoke_client.cpp)
endif()
add_test(NAME release_packages
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
            -DWORK_DIR=${PROJECT_BINARY_DIR}/tests/release_packages
            -DREADME=${PROJECT_SOURCE_DIR}/README.md -DCPACK=${CMAKE_CPACK_COMMAND}
            "-DEXPECTED_Library=${_expected_Library}" "-DEXPECTED_TestKit=${_expected_TestKit}"
            "-DEXPECTED_Tools=${_expected_Tools}" "-DLINKS=${_links}"
            -DCXX=${CMAKE_CXX_COMPILER} -DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}
            "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}" "-DLINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
            ${_windows_client}
            -P ${PROJECT_SOURCE_DIR}/tests/check_release_packages.cmake)
ktwi_label_tests(package release_packages)
