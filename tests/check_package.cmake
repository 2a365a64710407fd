cmake_minimum_required(VERSION 3.25)
# Installs the build into a fresh prefix and builds the README's example
# application against it exactly as the README shows it: the files are the
# README's code blocks that start with a comment naming them ("# CMakeLists.txt",
# "// app.cpp", ...). Its programs then run with no library path set. On
# Linux, app.cpp is also built with the flags of the pkg-config file.
# Usage: cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DREADME=<README.md>
#              [-DTOOLCHAIN=<file>] [-DEMULATOR=<list>] [-DCXX=<compiler>]
#              [-DCXX_FLAGS=<flags>] [-DLINKER_FLAGS=<flags>]
#              -P check_package.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(source ${WORK_DIR}/app)
set(build ${WORK_DIR}/app-build)

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

# ---- The example's files, from the README ------------------------------------
file(READ ${README} readme)
# Semicolons would split the blocks as list elements: kept aside meanwhile.
string(REPLACE ";" "<semicolon>" readme "${readme}")
string(REGEX MATCHALL "```[a-z]*\n(#|//) [A-Za-z_]+\\.(txt|cpp)\n[^`]*```" blocks "${readme}")
set(files "")
foreach(block IN LISTS blocks)
    string(REGEX REPLACE "^```[a-z]*\n(#|//) ([A-Za-z_.]+)\n.*$" "\\2" name "${block}")
    string(REGEX REPLACE "^```[a-z]*\n" "" content "${block}")
    string(REGEX REPLACE "```$" "" content "${content}")
    string(REPLACE "<semicolon>" ";" content "${content}")
    file(WRITE ${source}/${name} "${content}")
    list(APPEND files ${name})
endforeach()
foreach(name CMakeLists.txt app.cpp app_tests.cpp)
    if(NOT name IN_LIST files)
        message(FATAL_ERROR "the README shows no ${name} of the example application")
    endif()
endforeach()

# ---- Installed, configured, built and run --------------------------------------
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(configure ${CMAKE_COMMAND} -S ${source} -B ${build} -G Ninja
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix}
    # The build's own flags (a sanitizer build's application needs them too).
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
if(TOOLCHAIN)
    # A cross build searches packages in its root path only: the prefix is one.
    list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_FIND_ROOT_PATH=${prefix})
endif()
run(${configure})
run(${CMAKE_COMMAND} --build ${build})
set(no_library_path ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=WINEPATH)
foreach(program app app_tests)
    file(GLOB executable ${build}/${program} ${build}/${program}.exe)
    run(${no_library_path} ${EMULATOR} ${executable})
endforeach()

# ---- pkg-config ------------------------------------------------------------------
if(NOT TOOLCHAIN AND CXX)
    find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
    file(GLOB_RECURSE pc_file ${prefix}/KTWIParasolidKernel.pc)
    get_filename_component(pc_dir "${pc_file}" DIRECTORY)
    set(pkg_config ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir} ${PKG_CONFIG})
    foreach(query cflags libs)
        execute_process(COMMAND ${pkg_config} --${query} KTWIParasolidKernel
            OUTPUT_VARIABLE ${query} OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "pkg-config --${query} KTWIParasolidKernel failed")
        endif()
        separate_arguments(${query} UNIX_COMMAND "${${query}}")
    endforeach()
    execute_process(COMMAND ${pkg_config} --variable=libdir KTWIParasolidKernel
        OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
    run(${CXX} -std=c++17 ${flags} ${cflags} ${source}/app.cpp -o ${WORK_DIR}/app_pkg_config
        ${libs} -Wl,-rpath,${libdir})
    run(${no_library_path} ${WORK_DIR}/app_pkg_config)
endif()
message(STATUS "the README's application builds and runs against the installed package")
