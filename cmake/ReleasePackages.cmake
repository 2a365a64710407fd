# The release packages (CPack; scripts/package.sh makes them into
# build/packages/). Every install component goes into them, grouped by what a
# user takes:
#   Library   the library, its headers, CMake package and pkg-config file, and
#             every other component not named below (the Windows DLLs'
#             debug files, further libraries of the project)
#   TestKit   the simulated kernel with its headers and fixture builder
#             (component SimulatedKernel)
#   Tools     pmi-tool, its schemas and the example parts (component Tools)
# Linux: one .tar.gz holding everything, and a .deb per group
# (ktwiparasolidkernel, ktwiparasolidkernel-testkit, ktwiparasolidkernel-tools):
# the test kit's libpskernel.so carries the real kernel's library name, so it
# is installed only on request. Windows: one .zip holding everything.
# File names carry the version and the platform.
if(WIN32)
    set(_ktwi_platform Windows-${CMAKE_SYSTEM_PROCESSOR})
else()
    set(_ktwi_platform ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "KTWI")
set(CPACK_PACKAGE_CONTACT "KTWIParasolidKernel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Host services of the modelling kernel and typed access to PMI and feature attributes")
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${_ktwi_platform})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES OFF)

# Groups of the install components; a component added later lands in the
# Library group unless it is named here.
set(_ktwi_group_of_SimulatedKernel TestKit)
set(_ktwi_group_of_Tools Tools)
get_cmake_property(_ktwi_components COMPONENTS)
set(CPACK_COMPONENTS_ALL ${_ktwi_components})
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ktwiparasolidkernel)
set(CPACK_DEBIAN_TESTKIT_PACKAGE_NAME ktwiparasolidkernel-testkit)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ktwiparasolidkernel-tools)
foreach(_ktwi_component IN LISTS _ktwi_components)
    if(DEFINED _ktwi_group_of_${_ktwi_component})
        set(_ktwi_group ${_ktwi_group_of_${_ktwi_component}})
    else()
        set(_ktwi_group Library)
    endif()
    string(TOUPPER ${_ktwi_component} _ktwi_upper)
    set(CPACK_COMPONENT_${_ktwi_upper}_GROUP ${_ktwi_group})
endforeach()

if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR TGZ DEB)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION libs)
    # The library needs the C and C++ runtimes and a kernel library named
    # pskernel: the real kernel's, or the test kit's.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
    set(CPACK_DEBIAN_TESTKIT_PACKAGE_DEPENDS
        "ktwiparasolidkernel (= ${PROJECT_VERSION}), libc6, libstdc++6")
    set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS
        "ktwiparasolidkernel (= ${PROJECT_VERSION}), ktwiparasolidkernel-testkit (= ${PROJECT_VERSION}), libc6, libstdc++6")
    set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
    set(CPACK_DEBIAN_TESTKIT_DESCRIPTION
        "Simulated modelling kernel (libpskernel) and JSON fixture builder for tests of KTWIParasolidKernel applications")
    set(CPACK_DEBIAN_TOOLS_DESCRIPTION
        "pmi-tool: builds, reports and compares parts of the simulated kernel")
endif()
include(CPack)
