# Installation: the library, its exported headers and a CMake package
#   find_package(KTWIParasolidKernel)            -> KTWIParasolidKernel::KTWIParasolidKernel
#   find_package(KTWIParasolidKernel COMPONENTS SimulatedKernel)
#                                                -> KTWIParasolidKernel::pskernel as well
# The simulated kernel is a component of its own (install component
# SimulatedKernel), for applications' own tests, with the headers an
# application's tests use to register the service functions with it.
# Also a pkg-config file, KTWIParasolidKernel.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KTWI_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/KTWIParasolidKernel)
set(KTWI_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/KTWIParasolidKernel)

install(TARGETS KTWIParasolidKernel EXPORT KTWIParasolidKernelTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
    INCLUDES DESTINATION ${KTWI_INSTALL_INCLUDEDIR})
file(GLOB KTWI_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/exports/*.h)
install(FILES ${KTWI_PUBLIC_HEADERS} DESTINATION ${KTWI_INSTALL_INCLUDEDIR}
    COMPONENT Development)
if(WIN32)
    # For applications built with Microsoft's compiler.
    install(FILES ${KTWI_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT Development)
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
                  ${PROJECT_SOURCE_DIR}/attributes/pk_kernel.h
        DESTINATION ${KTWI_INSTALL_INCLUDEDIR}/simkernel COMPONENT SimulatedKernel)
    if(WIN32)
        install(FILES ${KTWI_PSKERNEL_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR}
            COMPONENT SimulatedKernel)
    endif()
    ktwi_install_windows_debug_file(pskernel SimulatedKernel)
    install(EXPORT KTWIParasolidKernelSimulatedKernelTargets NAMESPACE KTWIParasolidKernel::
        DESTINATION ${KTWI_INSTALL_CMAKEDIR} COMPONENT SimulatedKernel)
endif()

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

# pkg-config: the library and its headers (the kernel is the application's).
# The prefix is found from the file's own place, so that any install prefix
# works.
file(RELATIVE_PATH KTWI_PC_PREFIX_FROM_PCFILEDIR /_/${CMAKE_INSTALL_LIBDIR}/pkgconfig /_)
string(REGEX REPLACE "/$" "" KTWI_PC_PREFIX_FROM_PCFILEDIR "${KTWI_PC_PREFIX_FROM_PCFILEDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/KTWIParasolidKernel.pc.in
    ${PROJECT_BINARY_DIR}/KTWIParasolidKernel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/KTWIParasolidKernel.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
