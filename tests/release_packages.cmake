# The release packages as users take them (check_release_packages.cmake):
# made by CPack from this build, unpacked, checked for the files each package
# must hold, and used to build the README's application (Windows: also the
# MSVC-ABI smoke client); on Linux also checked by Debian's lintian
# (lintian_packages). Included after the tools, whose targets it lists.
set(_lib ${CMAKE_INSTALL_LIBDIR})
set(_bin ${CMAKE_INSTALL_BINDIR})
set(_include ${CMAKE_INSTALL_INCLUDEDIR}/KTWIParasolidKernel)
set(_cmake ${_lib}/cmake/KTWIParasolidKernel)
set(_share ${CMAKE_INSTALL_DATADIR}/KTWIParasolidKernel)
set(_doc ${CMAKE_INSTALL_DOCDIR})
# Every file of exports/ is an installed header but the library's sources,
# its version script and its name list: a header of any extension added
# there must reach the packages.
file(GLOB _headers RELATIVE ${PROJECT_SOURCE_DIR}/exports CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/exports/*)
list(FILTER _headers EXCLUDE REGEX "[.](cpp|map|txt)$")
list(TRANSFORM _headers PREPEND ${_include}/)
file(GLOB _documents RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
list(APPEND _documents README.md CHANGELOG.md)
list(TRANSFORM _documents PREPEND ${_doc}/)

# The packages, by install component (on Linux a .deb each).
set(_packages Runtime PmiReport Development SimulatedKernel Tools)

# ktwi_expect_library(<runtime package> <name>): a shared library, in the
# runtime package, and what links to it, in the development package.
function(ktwi_expect_library package name)
    if(WIN32)
        list(APPEND _expected_${package} ${_bin}/${name}.dll)
        list(APPEND _expected_Development ${_bin}/${name}.dll.debug ${_lib}/lib${name}.dll.a
            ${_lib}/msvc/${name}.lib)
    else()
        set(soname ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
        list(APPEND _expected_${package} ${_lib}/lib${name}.so.${soname}
            ${_lib}/lib${name}.so.${PROJECT_VERSION})
        list(APPEND _expected_Development ${_lib}/lib${name}.so)
        list(APPEND _links ${_lib}/lib${name}.so ${_lib}/lib${name}.so.${soname})
        set(_links ${_links} PARENT_SCOPE)
    endif()
    set(_expected_${package} ${_expected_${package}} PARENT_SCOPE)
    set(_expected_Development ${_expected_Development} PARENT_SCOPE)
endfunction()

set(_links "")
set(_expected_Development ${_headers} ${_documents} ${_cmake}/KTWIParasolidKernelConfig.cmake
    ${_cmake}/KTWIParasolidKernelConfigVersion.cmake ${_cmake}/KTWIParasolidKernelTargets.cmake
    ${_lib}/pkgconfig/KTWIParasolidKernel.pc)
if(WIN32)
    list(APPEND _expected_Development ${_cmake}/mingw-w64-x86_64.cmake)
endif()
ktwi_expect_library(Runtime KTWIParasolidKernel)
# The report library, where the build has it.
set(_expected_PmiReport "")
if(TARGET KTWIPmiReport)
    ktwi_expect_library(PmiReport KTWIPmiReport)
    list(APPEND _expected_Development ${_include}/ktwi_pmi_report.h
        ${_cmake}/KTWIParasolidKernelPmiReportTargets.cmake
        ${_lib}/pkgconfig/KTWIParasolidKernel-PmiReport.pc)
endif()

# The test kit, with the documents its headers refer to.
set(_expected_SimulatedKernel
    ${_lib}/${CMAKE_STATIC_LIBRARY_PREFIX}simkernel_fixture${CMAKE_STATIC_LIBRARY_SUFFIX}
    ${_cmake}/KTWIParasolidKernelSimulatedKernelTargets.cmake
    ${_lib}/pkgconfig/KTWIParasolidKernel-SimulatedKernel.pc
    ${_doc}/simkernel/PART_FORMAT.md ${_doc}/examples/FIXTURES.md)
foreach(_header simkernel.h simkernel_c.h simkernel_fixture.h host_client.h host_registration.h
        pk_kernel.h ktwi_dll.h)
    list(APPEND _expected_SimulatedKernel ${_include}/simkernel/${_header})
endforeach()
if(WIN32)
    list(APPEND _expected_SimulatedKernel ${_bin}/pskernel.dll ${_bin}/pskernel.dll.debug
        ${_lib}/libpskernel.dll.a ${_lib}/msvc/pskernel.lib)
else()
    list(APPEND _expected_SimulatedKernel ${_lib}/libpskernel.so)
endif()

set(_expected_Tools ${_bin}/pmi-tool${CMAKE_EXECUTABLE_SUFFIX} ${_share}/report.schema.json
    ${_share}/diff.schema.json ${_share}/summary.schema.json)
file(GLOB _examples RELATIVE ${PROJECT_SOURCE_DIR}/examples ${PROJECT_SOURCE_DIR}/examples/*.json)
list(TRANSFORM _examples PREPEND ${_share}/examples/)
list(APPEND _expected_Tools ${_examples})

set(_expected "")
foreach(_package IN LISTS _packages)
    list(JOIN _expected_${_package} "|" _joined)
    list(APPEND _expected "-DEXPECTED_${_package}=${_joined}")
endforeach()
list(JOIN _links "|" _links)
set(_debian "")
if(NOT WIN32)
    set(_names "")
    foreach(_package IN LISTS _packages)
        list(APPEND _names ${KTWI_DEB_PACKAGE_${_package}})
    endforeach()
    list(JOIN _names "|" _names)
    set(_debian "-DDEB_PACKAGES=${_names}")
endif()
list(JOIN _packages "|" _packages)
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
            "-DPACKAGES=${_packages}" ${_expected} ${_debian} "-DLINKS=${_links}"
            -DCXX=${CMAKE_CXX_COMPILER} -DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}
            "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}" "-DLINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
            ${_windows_client}
            -P ${PROJECT_SOURCE_DIR}/tests/check_release_packages.cmake)
ktwi_label_tests(package release_packages)

# Debian's package checker on the .deb packages release_packages made: no
# error, and every warning one that CONTRIBUTING.md explains. Skipped where
# lintian is not installed.
if(NOT WIN32)
    set_tests_properties(release_packages PROPERTIES FIXTURES_SETUP ktwi_release_packages)
    find_program(KTWI_LINTIAN lintian)
    add_test(NAME lintian_packages
        COMMAND ${CMAKE_COMMAND} "-DLINTIAN=${KTWI_LINTIAN}"
                -DPACKAGES_DIR=${PROJECT_BINARY_DIR}/tests/release_packages/packages
                -DCONTRIBUTING=${PROJECT_SOURCE_DIR}/CONTRIBUTING.md
                -P ${PROJECT_SOURCE_DIR}/tests/check_lintian.cmake)
    set_tests_properties(lintian_packages PROPERTIES FIXTURES_REQUIRED ktwi_release_packages
        SKIP_REGULAR_EXPRESSION "lintian is not installed")
    ktwi_label_tests(package lintian_packages)
endif()
