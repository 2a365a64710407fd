cmake_minimum_required(VERSION 3.25)
# Makes the release packages of the build with CPack and takes them as users
# do: unpacked (the .tar.gz, every .deb, the .zip), each must hold the files
# expected of it, the installed README's links must lead to files of the
# packages, and the README's example application builds and runs against
# them (readme_application.cmake). Linux: every .deb alone holds its own
# files, its binaries stripped with their debug information in its -dbgsym
# package; the report library builds from its pkg-config file; an application
# builds against the library's packages alone with a kernel of its own, as
# the README says. Windows: the MSVC-ABI smoke client, compiled against the
# .zip's headers and linked against its MSVC import libraries, runs next to
# its DLLs.
# Usage: cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DREADME=<README.md>
#              -DCPACK=<cpack> -DPACKAGES=<components>
#              -DEXPECTED_<component>=<files> (paths under the prefix, separated by |)
#              [-DLINKS=<files>]      (Linux: the soname links, symbolic links)
#              [-DDEB_PACKAGES=<names>]  (Linux: the .deb of each component)
#              [-DTOOLCHAIN=<file>] [-DEMULATOR=<list>] [-DCXX=<compiler>]
#              [-DCXX_FLAGS=<flags>] [-DLINKER_FLAGS=<flags>]
#              [-DCLANG=<clang> -DLLD_LINK=<lld-link> -DKERNEL32=<import library>
#               -DSMOKE_CLIENT=<source>]       (Windows: the MSVC-ABI client)
#              -P check_release_packages.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/readme_application.cmake)

run(${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/packages)
string(REPLACE "|" ";" PACKAGES "${PACKAGES}")
set(all "")
foreach(package IN LISTS PACKAGES)
    string(REPLACE "|" ";" EXPECTED_${package} "${EXPECTED_${package}}")
    list(APPEND all ${EXPECTED_${package}})
endforeach()

# expect_files(<prefix> <package> <files>...)
function(expect_files prefix package)
    foreach(file IN LISTS ARGN)
        if(NOT EXISTS ${prefix}/${file} AND NOT IS_SYMLINK ${prefix}/${file})
            message(FATAL_ERROR "${package} does not hold ${file}")
        endif()
    endforeach()
    list(LENGTH ARGN count)
    message(STATUS "${package} holds its ${count} files")
endfunction()

# expect_readme_links(<prefix> <package>): every relative link of the
# installed README and CHANGELOG leads to a file of the prefix.
function(expect_readme_links prefix package)
    file(GLOB_RECURSE documents ${prefix}/share/doc/*/README.md ${prefix}/share/doc/*/CHANGELOG.md)
    set(count 0)
    foreach(document IN LISTS documents)
        file(READ ${document} text)
        get_filename_component(directory ${document} DIRECTORY)
        get_filename_component(document_name ${document} NAME)
        string(REPLACE "](" "<link>(" text "${text}")
        string(REGEX MATCHALL "<link>\\([^)]*\\)" links "${text}")
        list(REMOVE_DUPLICATES links)
        foreach(link IN LISTS links)
            string(REGEX REPLACE "^<link>\\(([^)#]*).*$" "\\1" target "${link}")
            if(target STREQUAL "" OR target MATCHES ":")
                continue()  # an anchor of the document itself, or a URL
            endif()
            if(NOT EXISTS ${directory}/${target})
                message(FATAL_ERROR "${package}: the installed ${document_name} links ${target}, "
                                    "not there")
            endif()
            math(EXPR count "${count} + 1")
        endforeach()
    endforeach()
    message(STATUS "${package}: the installed README's and CHANGELOG's ${count} links lead to its files")
endfunction()

# unpack(<archive> <directory> <out: prefix>): the archive's one top directory.
function(unpack archive directory out)
    file(MAKE_DIRECTORY ${directory})
    run(${CMAKE_COMMAND} -E chdir ${directory} ${CMAKE_COMMAND} -E tar xf ${archive})
    file(GLOB top LIST_DIRECTORIES true ${directory}/*)
    list(LENGTH top count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "${archive} does not unpack into one directory: ${top}")
    endif()
    set(${out} ${top} PARENT_SCOPE)
endfunction()

# find_package_case(<prefix> <name> <code> <expected exit> <expected output>):
# configures a consumer with no language whose CMakeLists.txt is the code,
# which finds the package in the prefix.
function(find_package_case prefix name code exit expected)
    set(consumer ${WORK_DIR}/consumer-${name})
    file(WRITE ${consumer}/CMakeLists.txt
        "cmake_minimum_required(VERSION 3.25)\nproject(consumer LANGUAGES NONE)\n${code}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${consumer} -B ${consumer}/build
        -DCMAKE_PREFIX_PATH=${prefix} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    expect_outcome("find_package case ${name}" "${rc}" ${exit} "${out}" "${expected}")
endfunction()

if(TOOLCHAIN)
    # ---- Windows: the .zip -----------------------------------------------------
    file(GLOB zip ${WORK_DIR}/packages/*-Windows-x86_64.zip)
    if(NOT zip)
        message(FATAL_ERROR "no <name>-<version>-Windows-x86_64.zip made")
    endif()
    unpack(${zip} ${WORK_DIR}/zip prefix)
    get_filename_component(name ${zip} NAME)
    expect_files(${prefix} ${name} ${all})
    expect_readme_links(${prefix} ${name})
    # MinGW's -lX takes X.lib where it finds it: none beside the .dll.a files.
    file(GLOB msvc_libraries ${prefix}/lib/*.lib)
    if(msvc_libraries)
        message(FATAL_ERROR "${name}: MSVC import libraries beside the MinGW ones: ${msvc_libraries}")
    endif()
    # Built with the toolchain file of the .zip, which finds the package in it.
    ktwi_check_readme_application(${prefix} ${WORK_DIR}/zip-app)
    # And by hand, as the README shows: -lKTWIParasolidKernel takes the MinGW
    # import library; linked -static, which hides import libraries from -l,
    # the program names it.
    set(by_hand ${WORK_DIR}/zip-app/by-hand)
    file(MAKE_DIRECTORY ${by_hand})
    file(GLOB dlls ${prefix}/bin/*.dll)
    file(COPY ${dlls} DESTINATION ${by_hand})
    separate_arguments(flags UNIX_COMMAND "${CXX_FLAGS}")
    foreach(link "-lKTWIParasolidKernel" "-static;-l:libKTWIParasolidKernel.dll.a")
        run(${CXX} -std=c++17 ${flags} -I${prefix}/include/KTWIParasolidKernel
            ${WORK_DIR}/zip-app/app/app.cpp -o ${by_hand}/app.exe -L${prefix}/lib ${link})
        run(${CMAKE_COMMAND} -E env --unset=WINEPATH ${EMULATOR} ${by_hand}/app.exe)
        message(STATUS "${name}: a MinGW program links with ${link}")
    endforeach()
    # An MSVC consumer of the CMake package links through the .lib files.
    find_package_case(${prefix} msvc [=[
set(MSVC 1)
find_package(KTWIParasolidKernel REQUIRED COMPONENTS SimulatedKernel)
foreach(target KTWIParasolidKernel::KTWIParasolidKernel KTWIParasolidKernel::pskernel)
    get_target_property(implib ${target} IMPORTED_IMPLIB_RELWITHDEBINFO)
    message(STATUS "import library of ${target}: ${implib}")
endforeach()]=] 0
        "KTWIParasolidKernel::KTWIParasolidKernel: [^ ]*/lib/msvc/KTWIParasolidKernel[.]lib .*KTWIParasolidKernel::pskernel: [^ ]*/lib/msvc/pskernel[.]lib")

    # The MSVC-ABI client against the .lib files of the package.
    set(client ${WORK_DIR}/msvc-client)
    file(MAKE_DIRECTORY ${client})
    set(include ${prefix}/include/KTWIParasolidKernel)
    run(${CLANG} --target=x86_64-pc-windows-msvc -std=c++17 -O2 -Wall -Wextra -Werror
        -fno-exceptions -fno-rtti -fno-stack-protector -fno-builtin -I${include}
        -I${include}/simkernel -c ${SMOKE_CLIENT} -o ${client}/smoke_client.obj)
    run(${LLD_LINK} /nologo /nodefaultlib /entry:mainCRTStartup /subsystem:console
        /out:${client}/msvc_smoke_client.exe ${client}/smoke_client.obj
        ${prefix}/lib/msvc/KTWIParasolidKernel.lib ${prefix}/lib/msvc/pskernel.lib ${KERNEL32})
    file(GLOB dlls ${prefix}/bin/*.dll)
    file(COPY ${dlls} DESTINATION ${client})
    set(WORK_DIR ${client})
    run(${CMAKE_COMMAND} -E env --unset=WINEPATH ${EMULATOR} ${client}/msvc_smoke_client.exe)
    message(STATUS "${name}: the MSVC-ABI client links against its .lib files and runs")
    message(STATUS "the release packages hold their files and serve the README's application")
    return()
endif()

# ---- Linux: the .tar.gz ------------------------------------------------------------
file(GLOB tgz ${WORK_DIR}/packages/*-Linux-*.tar.gz)
if(NOT tgz)
    message(FATAL_ERROR "no <name>-<version>-Linux-<processor>.tar.gz made")
endif()
unpack(${tgz} ${WORK_DIR}/tgz prefix)
get_filename_component(name ${tgz} NAME)
expect_files(${prefix} ${name} ${all})
expect_readme_links(${prefix} ${name})
# The soname links are links.
string(REPLACE "|" ";" LINKS "${LINKS}")
foreach(link IN LISTS LINKS)
    if(NOT IS_SYMLINK ${prefix}/${link})
        message(FATAL_ERROR "${name}: ${link} is not a symbolic link")
    endif()
endforeach()
ktwi_check_readme_application(${prefix} ${WORK_DIR}/tgz-app DEFINE_PREFIX)

# ---- Linux: the .deb packages -------------------------------------------------------
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(READELF readelf REQUIRED)
# elf_facts(<file> <out: sections> <out: build id>)
function(elf_facts file sections_out build_id_out)
    execute_process(COMMAND ${READELF} -S -W -n ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE rc
        ERROR_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${READELF} -S -n ${file} failed")
    endif()
    # "[28] .debug_info ...": the bracket replaced, which would keep CMake's
    # list from splitting.
    string(REPLACE "] ." "<section>." dump "${dump}")
    string(REGEX MATCHALL "<section>[.][a-z_.]+" found "${dump}")
    list(TRANSFORM found REPLACE "^<section>" "")
    set(${sections_out} "${found}" PARENT_SCOPE)
    string(REGEX MATCH "Build ID: ([0-9a-f]+)" ignored "${dump}")
    set(${build_id_out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" DEB_PACKAGES "${DEB_PACKAGES}")
foreach(package deb_name IN ZIP_LISTS PACKAGES DEB_PACKAGES)
    file(GLOB deb ${WORK_DIR}/packages/${deb_name}_*_*.deb)
    if(NOT deb)
        message(FATAL_ERROR "no ${deb_name}_<version>_<architecture>.deb made")
    endif()
    get_filename_component(name ${deb} NAME)
    # Each alone holds its own files and none of another package's.
    set(tree ${WORK_DIR}/deb-${package})
    run(${DPKG_DEB} -x ${deb} ${tree})
    expect_files(${tree}/usr ${name} ${EXPECTED_${package}})
    foreach(other IN LISTS PACKAGES)
        if(NOT other STREQUAL package)
            foreach(file IN LISTS EXPECTED_${other})
                if(EXISTS ${tree}/usr/${file} AND NOT IS_DIRECTORY ${tree}/usr/${file})
                    message(FATAL_ERROR "${name} holds ${file} of the ${other} package")
                endif()
            endforeach()
        endif()
    endforeach()
    # Its binaries are stripped; their debug information is in its -dbgsym
    # package, under the build id where gdb looks for it.
    set(binaries "")
    foreach(file IN LISTS EXPECTED_${package})
        if(file MATCHES "(^bin/|[.]so([.][0-9.]+)?$)" AND NOT IS_SYMLINK ${tree}/usr/${file})
            list(APPEND binaries ${file})
        endif()
    endforeach()
    if(binaries)
        file(GLOB dbgsym ${WORK_DIR}/packages/${deb_name}-dbgsym_*_*.ddeb)
        if(NOT dbgsym)
            message(FATAL_ERROR "no ${deb_name}-dbgsym_<version>_<architecture>.ddeb made")
        endif()
        run(${DPKG_DEB} -x ${dbgsym} ${WORK_DIR}/dbgsym-${package})
    endif()
    foreach(binary IN LISTS binaries)
        elf_facts(${tree}/usr/${binary} sections build_id)
        if(".debug_info" IN_LIST sections OR ".symtab" IN_LIST sections)
            message(FATAL_ERROR "${name}: ${binary} is not stripped")
        endif()
        string(SUBSTRING "${build_id}" 0 2 head)
        string(SUBSTRING "${build_id}" 2 -1 rest)
        set(debug ${WORK_DIR}/dbgsym-${package}/usr/lib/debug/.build-id/${head}/${rest}.debug)
        if(build_id STREQUAL "" OR NOT EXISTS ${debug})
            message(FATAL_ERROR "${name}: no debug file of ${binary} (build id '${build_id}')")
        endif()
        elf_facts(${debug} sections ignored)
        if(NOT ".debug_info" IN_LIST sections)
            message(FATAL_ERROR "${name}: the debug file of ${binary} has no .debug_info")
        endif()
        message(STATUS "${name}: ${binary} stripped, its debug information in ${deb_name}-dbgsym")
    endforeach()
    run(${DPKG_DEB} -x ${deb} ${WORK_DIR}/deb)
    if(NOT package MATCHES "^(SimulatedKernel|Tools)$")
        run(${DPKG_DEB} -x ${deb} ${WORK_DIR}/deb-library)
    endif()
endforeach()
expect_readme_links(${WORK_DIR}/deb/usr "the .deb packages")
ktwi_check_readme_application(${WORK_DIR}/deb/usr ${WORK_DIR}/deb-app DEFINE_PREFIX)

# The report library from its pkg-config file alone.
set(top ${WORK_DIR})
set(report ${top}/report)
file(MAKE_DIRECTORY ${report})
file(WRITE ${report}/report.c [=[
#include <stdio.h>

#include "ktwi_pmi_report.h"

int main(void) {
    char* json = NULL;
    const int result = KTWI_ReportPart(0, NULL, 0, &json); /* no part: refused */
    KTWI_ReleaseReport(json);
    printf("KTWI_ReportPart of no part: %d\n", result);
    return result == KTWI_REPORT_OK ? 1 : 0;
}
]=])
# pkg_config_flags(<tree> <module> <out>): pkg-config's flags of a module of
# the .deb packages unpacked into <tree>.
function(pkg_config_flags tree module out)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${tree}/usr/lib/pkgconfig
                pkg-config --define-prefix --cflags --libs ${module}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()
set(no_library_path ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH)
separate_arguments(build_flags UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
pkg_config_flags(${top}/deb KTWIParasolidKernel-PmiReport flags)
run(${CXX} -x c ${build_flags} ${report}/report.c -x none -o ${report}/report ${flags}
    -Wl,-rpath,${top}/deb/usr/lib)
run(${no_library_path} ${report}/report)
message(STATUS "KTWIParasolidKernel-PmiReport.pc links the report library")

# The library's packages without the test kit, with a kernel of the
# application's own in a folder of its own (here the test kit's, standing in
# for the real one), used as the README says: the application calls the
# kernel (declared as the kernel's own header declares it) and links it.
set(library ${top}/deb-library/usr)
set(kernel ${top}/vendor-kernel/lib)
file(MAKE_DIRECTORY ${kernel})
file(COPY ${top}/deb-SimulatedKernel/usr/lib/libpskernel.so DESTINATION ${kernel})
set(real ${top}/real-kernel-app)
file(WRITE ${real}/app.cpp [=[
#include <cstdio>

#include "ktwi_version.h"
#include "ps_mi_attributes.h"

extern "C" int PK_MEMORY_free(void* pointer);  // the kernel's header

int main() {
    PK_MEMORY_free(nullptr);
    double diameter = 0.0;
    const bool found = Ps_MiAttributes::GetAttHoleDiameter(0, diameter);
    std::printf("KTWIParasolidKernel %s with its kernel: hole 0 %s\n", KTWI_VERSION_STRING,
                found ? "has a diameter" : "has no diameter");
    return found ? 1 : 0;
}
]=])
file(WRITE ${real}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(app LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(KTWIParasolidKernel 0.1 REQUIRED)
find_library(PSKERNEL_LIBRARY pskernel PATHS ${kernel} NO_DEFAULT_PATH REQUIRED)
add_executable(app app.cpp)
target_link_libraries(app PRIVATE KTWIParasolidKernel::KTWIParasolidKernel \${PSKERNEL_LIBRARY})
")
run(${CMAKE_COMMAND} -S ${real} -B ${real}/build -G Ninja -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_PREFIX_PATH=${library}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build ${real}/build)
run(${no_library_path} ${real}/build/app)
pkg_config_flags(${top}/deb-library KTWIParasolidKernel flags)
run(${CXX} -std=c++17 ${build_flags} ${real}/app.cpp -o ${real}/app_pkg_config ${flags}
    -Wl,-rpath,${library}/lib -L${kernel} -lpskernel -Wl,-rpath,${kernel})
run(${no_library_path} ${real}/app_pkg_config)
message(STATUS "the library's packages serve an application with a kernel of its own")

# Components asked for that are not there: a message naming them, the package
# that holds each, and the package's components.
find_package_case(${WORK_DIR}/deb-library/usr absent_component
    "find_package(KTWIParasolidKernel REQUIRED COMPONENTS SimulatedKernel)" 1
    "installed without its component SimulatedKernel [(]package ktwiparasolidkernel-testkit[)]: install that package.* [(]its components are: SimulatedKernel")
find_package_case(${WORK_DIR}/deb/usr unknown_component
    "find_package(KTWIParasolidKernel REQUIRED COMPONENTS SimulatedKernel Simulated)" 1
    "KTWIParasolidKernel has no component Simulated[;] its components are: SimulatedKernel")
find_package_case(${WORK_DIR}/deb/usr optional_component [=[
find_package(KTWIParasolidKernel REQUIRED OPTIONAL_COMPONENTS Simulated)
message(STATUS "found ${KTWIParasolidKernel_FOUND}, Simulated ${KTWIParasolidKernel_Simulated_FOUND}")]=]
    0 "found 1, Simulated FALSE")
message(STATUS "the release packages hold their files and serve the README's application")
