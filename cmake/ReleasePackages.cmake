# The release packages (CPack; scripts/package.sh makes them into
# build/packages/).
# Linux: one .tar.gz holding every install component (unstripped, unpack
# anywhere), and a .deb per install component, split as Debian splits a
# library (Packaging.cmake names them):
#   libktwiparasolidkernel<soversion>  Runtime: the shared library
#   libktwipmireport<soversion>        PmiReport: the report library
#   libktwiparasolidkernel-dev         Development: headers, links, CMake
#                                      package, pkg-config files, documents
#   ktwiparasolidkernel-testkit        SimulatedKernel: libpskernel.so carries
#                                      the real kernel's library name, so it
#                                      is installed only on request
#   ktwiparasolidkernel-tools          Tools: pmi-tool
# each with its binaries stripped, their debug information in a <name>-dbgsym
# package beside it, dependencies from dpkg-shlibdeps, shlibs and ldconfig
# triggers for its shared libraries, a copyright file and a changelog.
# Windows: one .zip holding everything. File names carry the version and the
# platform.
if(WIN32)
    set(_ktwi_platform Windows-${CMAKE_SYSTEM_PROCESSOR})
else()
    set(_ktwi_platform ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(KTWI_PACKAGE_MAINTAINER "KTWIParasolidKernel developers <ktwiparasolidkernel@ktwi.example>"
    CACHE STRING "Maintainer of the Debian packages: name <address>")
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "KTWI")
set(CPACK_PACKAGE_CONTACT "${KTWI_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${_ktwi_platform})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES OFF)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    include(CPack)
    return()
endif()

# ---- Debian packages ----------------------------------------------------------
get_cmake_property(_ktwi_components COMPONENTS)
set(CPACK_COMPONENTS_ALL ${_ktwi_components})
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ktwiparasolidkernel)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/complete_packages.cmake)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The kernel library, libpskernel.so, is the application's (the real
# kernel's or the test kit's): no package provides it to depend on, and
# dpkg-shlibdeps finds the project's own libraries in the build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/simkernel
    ${PROJECT_BINARY_DIR}/pmi_report)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

# Every component in the package of its own group; a component not named in
# Packaging.cmake goes into the development package.
foreach(_ktwi_component IN LISTS _ktwi_components)
    if(NOT DEFINED KTWI_DEB_PACKAGE_${_ktwi_component})
        set(_ktwi_component_group Development)
    else()
        set(_ktwi_component_group ${_ktwi_component})
    endif()
    string(TOUPPER ${_ktwi_component} _ktwi_upper)
    set(CPACK_COMPONENT_${_ktwi_upper}_GROUP ${_ktwi_component_group})
endforeach()

# ktwi_deb_package(<component> <section> <depends> <synopsis> <paragraph>...)
# The control data of a component's package: the long description is the
# paragraphs, wrapped at 79 characters.
function(ktwi_deb_package component section depends synopsis)
    string(TOUPPER ${component} upper)
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${KTWI_DEB_PACKAGE_${component}} PARENT_SCOPE)
    set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section} PARENT_SCOPE)
    set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
    set(description "${synopsis}")
    set(first TRUE)
    foreach(paragraph IN LISTS ARGN)
        if(NOT first)
            string(APPEND description "\n.")
        endif()
        set(first FALSE)
        string(REPLACE " " ";" words "${paragraph}")
        set(line "")
        foreach(word IN LISTS words)
            string(LENGTH "${line} ${word}" length)
            if(line AND length GREATER 79)
                string(APPEND description "\n${line}")
                set(line "${word}")
            elseif(line)
                string(APPEND line " ${word}")
            else()
                set(line "${word}")
            endif()
        endforeach()
        string(APPEND description "\n${line}")
    endforeach()
    set(CPACK_DEBIAN_${upper}_DESCRIPTION "${description}" PARENT_SCOPE)
endfunction()

set(_ktwi_same "(= ${PROJECT_VERSION})")
set(_ktwi_about_library
    "KTWIParasolidKernel sits inside a CAD data-translation application next to the geometric modelling kernel (pskernel). It is the kernel's host-side service layer (session, memory, files with the kernel's header, rollback deltas) and gives typed access to the PMI and feature data the translator stores on kernel entities as attributes: holes, threads, patterns, dimensions, datums, geometric tolerances, display data, names and user properties.")
set(_ktwi_kernel_note
    "The kernel itself, libpskernel.so, is not a dependency: it is the application's, the real kernel or the simulated one of ktwiparasolidkernel-testkit.")
ktwi_deb_package(Runtime libs ""
    "PMI and feature attributes and host services for the modelling kernel"
    "${_ktwi_about_library}" "This package holds the shared library." "${_ktwi_kernel_note}")
ktwi_deb_package(PmiReport libs "${KTWI_DEB_PACKAGE_Runtime} ${_ktwi_same}"
    "PMI report of a part as JSON, read through KTWIParasolidKernel"
    "KTWIPmiReport reports every feature and PMI item the KTWIParasolidKernel accessors find on a part, in the caller's kernel session, as a JSON document (C interface, ktwi_pmi_report.h), which pmi-tool diff compares."
    "This package holds the shared library.")
ktwi_deb_package(Development libdevel
    "${KTWI_DEB_PACKAGE_Runtime} ${_ktwi_same}, ${KTWI_DEB_PACKAGE_PmiReport} ${_ktwi_same}"
    "KTWIParasolidKernel and KTWIPmiReport: development files"
    "${_ktwi_about_library}"
    "This package holds what applications build with: the headers, the development links of both libraries, the CMake package (find_package(KTWIParasolidKernel), component PmiReport), the pkg-config files KTWIParasolidKernel and KTWIParasolidKernel-PmiReport, and the documentation (README, CHANGELOG, the accessor reference) in /usr/share/doc/KTWIParasolidKernel."
    "${_ktwi_kernel_note}")
ktwi_deb_package(SimulatedKernel libdevel "${KTWI_DEB_PACKAGE_Development} ${_ktwi_same}"
    "Simulated modelling kernel and fixture builder for application tests"
    "An in-memory implementation of the kernel calls KTWIParasolidKernel makes, under the real kernel's library name (libpskernel.so), with the headers that register the library's service functions with it, and a builder of parts from JSON fixtures (simkernel_fixture.h, libsimkernel_fixture.a), for the tests of applications of KTWIParasolidKernel."
    "It is the CMake package's component SimulatedKernel and the pkg-config file KTWIParasolidKernel-SimulatedKernel. Its part format and the fixture format are documented in /usr/share/doc/KTWIParasolidKernel."
    "Installing it puts a library named as the real kernel's in the library path: install it on machines that test, not beside the real kernel.")
ktwi_deb_package(Tools devel
    "${KTWI_DEB_PACKAGE_Runtime} ${_ktwi_same}, ${KTWI_DEB_PACKAGE_SimulatedKernel} ${_ktwi_same}"
    "pmi-tool: builds, reports and compares parts of the simulated kernel"
    "pmi-tool builds parts from JSON fixtures and saves them through the library's service layer, reports every feature and PMI item the accessors find on a part, and compares two parts or reports item by item; pmi-tool demo shows the whole library working."
    "This package holds the tool, the JSON Schemas of its report and diff, and the example parts, in /usr/share/KTWIParasolidKernel.")

# Packages with shared libraries in the library path run ldconfig through
# its trigger (complete_packages.cmake drops CPack's maintainer scripts that
# would call it too).
foreach(_ktwi_component Runtime PmiReport SimulatedKernel)
    string(TOUPPER ${_ktwi_component} _ktwi_upper)
    set(CPACK_DEBIAN_${_ktwi_upper}_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Each package's /usr/share/doc/<package>/copyright and changelog.gz (a
# Debian changelog: the package is native), installed into the .deb packages
# only.
find_program(KTWI_GZIP gzip)
set(KTWI_DEB_SOURCE ${CPACK_DEBIAN_PACKAGE_SOURCE})
set(KTWI_DEB_DATE "@KTWI_DEB_DATE@")  # written when installing
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
    ${PROJECT_BINARY_DIR}/debian/changelog.in @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright
    ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
foreach(_ktwi_component IN LISTS _ktwi_components)
    if(NOT DEFINED KTWI_DEB_PACKAGE_${_ktwi_component})
        continue()
    endif()
    set(_ktwi_doc "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/doc/${KTWI_DEB_PACKAGE_${_ktwi_component}}")
    install(CODE "
        if(\"\$ENV{DESTDIR}\" MATCHES \"/_CPack_Packages/[^/]+/DEB/\")
            string(TIMESTAMP KTWI_DEB_DATE \"%a, %d %b %Y %H:%M:%S +0000\" UTC)
            file(MAKE_DIRECTORY \"${_ktwi_doc}\")
            configure_file(\"${PROJECT_BINARY_DIR}/debian/copyright\" \"${_ktwi_doc}/copyright\" COPYONLY)
            configure_file(\"${PROJECT_BINARY_DIR}/debian/changelog.in\" \"${_ktwi_doc}/changelog\" @ONLY)
            execute_process(COMMAND ${KTWI_GZIP} -9nf \"${_ktwi_doc}/changelog\" COMMAND_ERROR_IS_FATAL ANY)
        endif()"
        COMPONENT ${_ktwi_component})
endforeach()
include(CPack)
