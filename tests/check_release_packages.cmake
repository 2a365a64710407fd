cmake_minimum_required(VERSION 3.25)
# Makes the release packages of the build with CPack and takes them as users
# do: unpacked (the .tar.gz, every .deb, the .zip), each must hold the files
# expected of it, and the README's example application builds and runs
# against it (readme_application.cmake). From the .zip also the MSVC-ABI
# smoke client, compiled against its headers and linked against its MSVC
# import libraries, runs next to its DLLs.
# Usage: cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DREADME=<README.md>
#              -DCPACK=<cpack> -DEXPECTED_Library=<files> -DEXPECTED_TestKit=<files>
#              -DEXPECTED_Tools=<files> (paths under the prefix, separated by |)
#              [-DLINKS=<files>]      (Linux: the soname links, symbolic links)
#              [-DTOOLCHAIN=<file>] [-DEMULATOR=<list>] [-DCXX=<compiler>]
#              [-DCXX_FLAGS=<flags>] [-DLINKER_FLAGS=<flags>]
#              [-DCLANG=<clang> -DLLD_LINK=<lld-link> -DKERNEL32=<import library>
#               -DSMOKE_CLIENT=<source>]       (Windows: the MSVC-ABI client)
#              -P check_release_packages.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/readme_application.cmake)

run(${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/packages)
set(groups Library TestKit Tools)
set(all "")
foreach(group IN LISTS groups)
    string(REPLACE "|" ";" EXPECTED_${group} "${EXPECTED_${group}}")
    list(APPEND all ${EXPECTED_${group}})
endforeach()

# expect_files(<prefix> <package> <files>...)
function(expect_files prefix package)
    foreach(file IN LISTS ARGN)
        if(NOT EXISTS ${prefix}/${file})
            message(FATAL_ERROR "${package} does not hold ${file}")
        endif()
    endforeach()
    list(LENGTH ARGN count)
    message(STATUS "${package} holds its ${count} files")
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
    string(REGEX REPLACE "[ \n]+" " " flat "${out}")
    if(NOT rc EQUAL exit OR NOT flat MATCHES "${expected}")
        message(FATAL_ERROR "find_package case ${name}: exit ${rc} (expected ${exit}), "
                            "output not matching '${expected}':\n${out}")
    endif()
    message(STATUS "find_package case ${name}: as expected")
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
    ktwi_check_readme_application(${prefix} ${WORK_DIR}/zip-app)
    # An MSVC consumer of the CMake package links through the .lib files.
    find_package_case(${prefix} msvc [=[
set(MSVC 1)
find_package(KTWIParasolidKernel REQUIRED COMPONENTS SimulatedKernel)
foreach(target KTWIParasolidKernel::KTWIParasolidKernel KTWIParasolidKernel::pskernel)
    get_target_property(implib ${target} IMPORTED_IMPLIB_RELWITHDEBINFO)
    message(STATUS "import library of ${target}: ${implib}")
endforeach()]=] 0
        "KTWIParasolidKernel::KTWIParasolidKernel: [^ ]*/lib/KTWIParasolidKernel[.]lib .*KTWIParasolidKernel::pskernel: [^ ]*/lib/pskernel[.]lib")

    # The MSVC-ABI client against the .lib files of the package.
    set(client ${WORK_DIR}/msvc-client)
    file(MAKE_DIRECTORY ${client})
    set(include ${prefix}/include/KTWIParasolidKernel)
    run(${CLANG} --target=x86_64-pc-windows-msvc -std=c++17 -O2 -Wall -Wextra -Werror
        -fno-exceptions -fno-rtti -fno-stack-protector -fno-builtin -I${include}
        -I${include}/simkernel -c ${SMOKE_CLIENT} -o ${client}/smoke_client.obj)
    run(${LLD_LINK} /nologo /nodefaultlib /entry:mainCRTStartup /subsystem:console
        /out:${client}/msvc_smoke_client.exe ${client}/smoke_client.obj
        ${prefix}/lib/KTWIParasolidKernel.lib ${prefix}/lib/pskernel.lib ${KERNEL32})
    file(GLOB dlls ${prefix}/bin/*.dll)
    file(COPY ${dlls} DESTINATION ${client})
    set(WORK_DIR ${client})
    run(${CMAKE_COMMAND} -E env --unset=WINEPATH ${EMULATOR} ${client}/msvc_smoke_client.exe)
    message(STATUS "${name}: the MSVC-ABI client links against its .lib files and runs")
else()
    # ---- Linux: the .tar.gz and the .deb packages ----------------------------------
    file(GLOB tgz ${WORK_DIR}/packages/*-Linux-*.tar.gz)
    if(NOT tgz)
        message(FATAL_ERROR "no <name>-<version>-Linux-<processor>.tar.gz made")
    endif()
    unpack(${tgz} ${WORK_DIR}/tgz prefix)
    get_filename_component(name ${tgz} NAME)
    expect_files(${prefix} ${name} ${all})
    # The soname links are links.
    string(REPLACE "|" ";" LINKS "${LINKS}")
    foreach(link IN LISTS LINKS)
        if(NOT IS_SYMLINK ${prefix}/${link})
            message(FATAL_ERROR "${name}: ${link} is not a symbolic link")
        endif()
    endforeach()
    ktwi_check_readme_application(${prefix} ${WORK_DIR}/tgz-app DEFINE_PREFIX)

    find_program(DPKG_DEB dpkg-deb REQUIRED)
    set(deb_names ktwiparasolidkernel ktwiparasolidkernel-testkit ktwiparasolidkernel-tools)
    foreach(group deb_name IN ZIP_LISTS groups deb_names)
        file(GLOB deb ${WORK_DIR}/packages/${deb_name}_*_*.deb)
        if(NOT deb)
            message(FATAL_ERROR "no ${deb_name}_<version>_<architecture>.deb made")
        endif()
        get_filename_component(name ${deb} NAME)
        # Each alone holds its own files and none of another group's.
        run(${DPKG_DEB} -x ${deb} ${WORK_DIR}/deb-${group})
        expect_files(${WORK_DIR}/deb-${group}/usr ${name} ${EXPECTED_${group}})
        foreach(other IN LISTS groups)
            if(NOT other STREQUAL group)
                foreach(file IN LISTS EXPECTED_${other})
                    if(EXISTS ${WORK_DIR}/deb-${group}/usr/${file}
                       AND NOT IS_DIRECTORY ${WORK_DIR}/deb-${group}/usr/${file})
                        message(FATAL_ERROR "${name} holds ${file} of the ${other} package")
                    endif()
                endforeach()
            endif()
        endforeach()
        run(${DPKG_DEB} -x ${deb} ${WORK_DIR}/deb)
    endforeach()
    ktwi_check_readme_application(${WORK_DIR}/deb/usr ${WORK_DIR}/deb-app DEFINE_PREFIX)
    # Components asked for that are not there: a message naming them and the
    # package's components.
    find_package_case(${WORK_DIR}/deb-Library/usr absent_component
        "find_package(KTWIParasolidKernel REQUIRED COMPONENTS SimulatedKernel)" 1
        "installed without its component SimulatedKernel [(]its components are: SimulatedKernel")
    find_package_case(${WORK_DIR}/deb/usr unknown_component
        "find_package(KTWIParasolidKernel REQUIRED COMPONENTS SimulatedKernel Simulated)" 1
        "KTWIParasolidKernel has no component Simulated[;] its components are: SimulatedKernel")
    find_package_case(${WORK_DIR}/deb/usr optional_component [=[
find_package(KTWIParasolidKernel REQUIRED OPTIONAL_COMPONENTS Simulated)
message(STATUS "found ${KTWIParasolidKernel_FOUND}, Simulated ${KTWIParasolidKernel_Simulated_FOUND}")]=]
        0 "found 1, Simulated FALSE")
endif()
message(STATUS "the release packages hold their files and serve the README's application")
