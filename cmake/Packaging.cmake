# Installation: the library, its exported headers and a CMake package
#   find_package(KTWIParasolidKernel)            -> KTWIParasolidKernel::KTWIParasolidKernel
#   find_package(KTWIParasolidKernel COMPONENTS SimulatedKernel)
#                                                -> KTWIParasolidKernel::pskernel as well
# The simulated kernel is a component of its own (install component
# SimulatedKernel), for applications' own tests.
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
                  ${PROJECT_SOURCE_DIR}/attributes/pk_kernel.h
        DESTINATION ${KTWI_INSTALL_INCLUDEDIR}/simkernel COMPONENT SimulatedKernel)
    install(EXPORT KTWIParasolidKernelSimulatedKernelTargets NAMESPACE KTWIParasolidKernel::
        DESTINATION ${KTWI_INSTALL_CMAKEDIR} COMPONENT SimulatedKernel)
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KTWIParasolidKernelConfig.cmake.in
    ${PROJECT_BINARY_DIR}/KTWIParasolidKernelConfig.cmake
    INSTALL_DESTINATION ${KTWI_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KTWIParasolidKernelConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KTWIParasolidKernelConfig.cmake
              ${PROJECT_BINARY_DIR}/KTWIParasolidKernelConfigVersion.cmake
    DESTINATION ${KTWI_INSTALL_CMAKEDIR} COMPONENT Development)
