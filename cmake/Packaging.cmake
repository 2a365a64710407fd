# Installation: the library, its exported headers and a CMake package
#   find_package(KTWIParasolidKernel)            -> KTWIParasolidKernel::KTWIParasolidKernel
#   find_package(KTWIParasolidKernel COMPONENTS SimulatedKernel)
#                                                -> KTWIParasolidKernel::pskernel and
#                                                   KTWIParasolidKernel::simkernel_fixture
# Install components, split as Debian splits a library:
#   Runtime          the shared library (soname file and link)
#   PmiReport        the report library's shared library (pmi_report/)
#   Development      headers, the libraries' development links, the CMake
#                    package, the pkg-config files, the documentation
#   SimulatedKernel  the simulated kernel, for applications' own tests, with
#                    the headers that register the service functions with it,
#                    the fixture builder and their documents
#   Tools            pmi-tool (tools/)
#   Debug            Windows: the DLLs' .dll.debug files
# The release packages (CPack) are made at the end.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KTWI_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/KTWIParasolidKernel)
set(KTWI_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/KTWIParasolidKernel)
set(KTWI_INSTALL_MSVCLIBDIR ${CMAKE_INSTALL_LIBDIR}/msvc)

install(TARGETS KTWIParasolidKernel EXPORT KTWIParasolidKernelTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
        NAMELINK_COMPONENT Development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
    INCLUDES DESTINATION ${KTWI_INSTALL_INCLUDEDIR})
# Every header of exports/ (whatever its extension), and the documentation:
# the README and the CHANGELOG, their links leading to the installed files,
# and docs/ (its pages and their pictures).
file(GLOB KTWI_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/exports/*.h
    ${PROJECT_SOURCE_DIR}/exports/*.hh ${PROJECT_SOURCE_DIR}/exports/*.hpp
    ${PROJECT_SOURCE_DIR}/exports/*.hxx)
install(FILES ${KTWI_PUBLIC_HEADERS} DESTINATION ${KTWI_INSTALL_INCLUDEDIR}
    COMPONENT Development)
include(${PROJECT_SOURCE_DIR}/cmake/InstalledDocuments.cmake)
foreach(_ktwi_document README.md CHANGELOG.md)
    ktwi_installed_document(${PROJECT_SOURCE_DIR}/${_ktwi_document}
        ${PROJECT_BINARY_DIR}/doc/${_ktwi_document})
    install(FILES ${PROJECT_BINARY_DIR}/doc/${_ktwi_document} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT Development)
endforeach()
file(GLOB KTWI_DOCUMENTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md
    ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${KTWI_DOCUMENTS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT Development)
if(WIN32)
    # For applications built with Microsoft's compiler, in a folder of their
    # own: MinGW's linker would take X.lib for -lX where it finds it.
    install(FILES ${KTWI_MSVC_IMPORT_LIBRARY} DESTINATION ${KTWI_INSTALL_MSVCLIBDIR}
        COMPONENT Development)
    # A toolchain file for MinGW applications: finds the package in the
    # unpacked archive.
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64-consumer.cmake
        DESTINATION ${KTWI_INSTALL_CMAKEDIR} RENAME mingw-w64-x86_64.cmake COMPONENT Development)
endif()
ktwi_install_windows_debug_file(KTWIParasolidKernel Debug)
install(EXPORT KTWIParasolidKernelTargets NAMESPACE KTWIParasolidKernel::
    DESTINATION ${KTWI_INSTALL_CMAKEDIR} COMPONENT Development)

if(KTWI_SIMULATED_KERNEL)
    install(TARGETS pskernel EXPORT KTWIParasolidKernelSimulatedKernelTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT SimulatedKernel
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT SimulatedKernel
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT SimulatedKernel
        INCLUDES DESTINATION ${KTWI_INSTALL_INCLUDEDIR}/simkernel)
    install(FILES ${PROJECT_SOURCE_DIR}/simkernel/simkernel.h
                  ${PROJECT_SOURCE_DIR}/simkernel/simkernel_c.h
                  ${PROJECT_SOURCE_DIR}/simkernel/host_client.h
                  ${PROJECT_SOURCE_DIR}/simkernel/host_registration.h
                  ${PROJECT_SOURCE_DIR}/kernel/pk_kernel.h
                  ${PROJECT_SOURCE_DIR}/exports/ktwi_dll.h
        DESTINATION ${KTWI_INSTALL_INCLUDEDIR}/simkernel COMPONENT SimulatedKernel)
    if(WIN32)
        install(FILES ${KTWI_PSKERNEL_MSVC_IMPORT_LIBRARY} DESTINATION ${KTWI_INSTALL_MSVCLIBDIR}
            COMPONENT SimulatedKernel)
    endif()
    # The documents its headers refer to: the part format (host_client.h) and
    # the fixture format (simkernel_fixture.h), where the README links them.
    install(FILES ${PROJECT_SOURCE_DIR}/simkernel/PART_FORMAT.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/simkernel COMPONENT SimulatedKernel)
    ktwi_install_windows_debug_file(pskernel SimulatedKernel)
    # The fixture builder (built with the tools).
    if(TARGET simkernel_fixture)
        install(TARGETS simkernel_fixture EXPORT KTWIParasolidKernelSimulatedKernelTargets
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT SimulatedKernel
            INCLUDES DESTINATION ${KTWI_INSTALL_INCLUDEDIR}/simkernel)
        install(FILES ${PROJECT_SOURCE_DIR}/tools/test_kit/simkernel_fixture.h
            DESTINATION ${KTWI_INSTALL_INCLUDEDIR}/simkernel COMPONENT SimulatedKernel)
        install(FILES ${PROJECT_SOURCE_DIR}/examples/FIXTURES.md
            DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT SimulatedKernel)
    endif()
    install(EXPORT KTWIParasolidKernelSimulatedKernelTargets NAMESPACE KTWIParasolidKernel::
        DESTINATION ${KTWI_INSTALL_CMAKEDIR} COMPONENT SimulatedKernel)
endif()

# The package's components: the install components with a targets file.
set(KTWI_PACKAGE_COMPONENTS "")
if(KTWI_SIMULATED_KERNEL)
    list(APPEND KTWI_PACKAGE_COMPONENTS SimulatedKernel)
endif()
if(TARGET KTWIPmiReport)
    list(APPEND KTWI_PACKAGE_COMPONENTS PmiReport)
endif()
# The Debian package of each install component (one package per component;
# ReleasePackages.cmake makes them), named as Debian names a library's
# packages: the runtime package after the soname. A component not named here
# goes into the development package.
set(_ktwi_soversion ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
set(KTWI_DEB_PACKAGE_Runtime libktwiparasolidkernel${_ktwi_soversion})
set(KTWI_DEB_PACKAGE_PmiReport libktwipmireport${_ktwi_soversion})
set(KTWI_DEB_PACKAGE_Development libktwiparasolidkernel-dev)
set(KTWI_DEB_PACKAGE_SimulatedKernel ktwiparasolidkernel-testkit)
set(KTWI_DEB_PACKAGE_Tools ktwiparasolidkernel-tools)
# The package that holds each component of the CMake package (its targets
# file), for the message of a component that is not installed.
set(KTWI_PACKAGE_COMPONENT_PACKAGES "")
foreach(_ktwi_component IN LISTS KTWI_PACKAGE_COMPONENTS)
    if(_ktwi_component STREQUAL "SimulatedKernel")
        list(APPEND KTWI_PACKAGE_COMPONENT_PACKAGES ${KTWI_DEB_PACKAGE_SimulatedKernel})
    else()
        list(APPEND KTWI_PACKAGE_COMPONENT_PACKAGES ${KTWI_DEB_PACKAGE_Development})
    endif()
endforeach()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KTWIParasolidKernelConfig.cmake.in
    ${PROJECT_BINARY_DIR}/KTWIParasolidKernelConfig.cmake
    INSTALL_DESTINATION ${KTWI_INSTALL_CMAKEDIR})
# While the major version is 0 a minor version may change the interface: an
# application asking for 0.1 takes any 0.1.x, not 0.2.
if(PROJECT_VERSION_MAJOR EQUAL 0)
    set(_ktwi_compatibility SameMinorVersion)
else()
    set(_ktwi_compatibility SameMajorVersion)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KTWIParasolidKernelConfigVersion.cmake
    COMPATIBILITY ${_ktwi_compatibility})
install(FILES ${PROJECT_BINARY_DIR}/KTWIParasolidKernelConfig.cmake
              ${PROJECT_BINARY_DIR}/KTWIParasolidKernelConfigVersion.cmake
    DESTINATION ${KTWI_INSTALL_CMAKEDIR} COMPONENT Development)

# pkg-config: the library and its headers (the kernel is the application's);
# the report library; the simulated kernel with its fixture builder, for
# tests. The prefix is the one installed to, written when installing, so that
# the paths are plain (/opt/ktwi/lib, /usr/lib for the .deb packages, whose
# files unpacked elsewhere need pkg-config --define-prefix); in a relocatable
# archive (the .tar.gz and .zip packages) it is found from the file's own
# place (--define-prefix gives plain paths there too). They lie in
# lib/pkgconfig beside the libraries in every package, the .deb packages
# too (not in the multiarch lib/<triplet>/pkgconfig), so that --define-prefix
# finds the prefix two folders up.
file(RELATIVE_PATH KTWI_PC_PREFIX_FROM_PCFILEDIR /_/${CMAKE_INSTALL_LIBDIR}/pkgconfig /_)
string(REGEX REPLACE "/$" "" KTWI_PC_PREFIX_FROM_PCFILEDIR "${KTWI_PC_PREFIX_FROM_PCFILEDIR}")
set(KTWI_PC_DIR ${PROJECT_BINARY_DIR}/pkgconfig)
# ktwi_install_pkg_config(<module> <component>): cmake/<module>.pc.in.
function(ktwi_install_pkg_config module component)
    set(KTWI_PC_PREFIX "@KTWI_PC_PREFIX@")  # written when installing
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${module}.pc.in ${KTWI_PC_DIR}/${module}.pc.in @ONLY)
    # Written straight to its place (two installs of one build may run at once).
    install(CODE "
        set(KTWI_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
        if(KTWI_PC_PREFIX MATCHES \"/_CPack_Packages/[^/]+/(TGZ|ZIP)/\")
            set(KTWI_PC_PREFIX \"\\\${pcfiledir}/${KTWI_PC_PREFIX_FROM_PCFILEDIR}\")
        endif()
        set(pc_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/${module}.pc\")
        message(STATUS \"Installing: \${pc_file}\")
        configure_file(\"${KTWI_PC_DIR}/${module}.pc.in\" \"\${pc_file}\" @ONLY)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc_file}\")"
        COMPONENT ${component})
endfunction()
ktwi_install_pkg_config(KTWIParasolidKernel Development)
if(TARGET KTWIPmiReport)
    ktwi_install_pkg_config(KTWIParasolidKernel-PmiReport Development)
endif()
if(KTWI_SIMULATED_KERNEL)
    set(KTWI_PC_TEST_KIT_LIBRARY "")
    if(TARGET simkernel_fixture)
        set(KTWI_PC_TEST_KIT_LIBRARY "-lsimkernel_fixture ")
    endif()
    ktwi_install_pkg_config(KTWIParasolidKernel-SimulatedKernel SimulatedKernel)
endif()

# The release packages, of this project only (not of an application that
# adds it as a subproject).
if(PROJECT_IS_TOP_LEVEL)
    include(cmake/ReleasePackages.cmake)
endif()
