# ktwi_check_readme_application(<prefix> <scratch> [DEFINE_PREFIX])
# Builds the README's example application against the package in <prefix>
# exactly as the README shows it: the files are the README's code blocks that
# start with a comment naming them ("# CMakeLists.txt", "// app.cpp", ...).
# Its programs then run with no library path set. A Windows package is
# built with the MinGW toolchain file it installs. On Linux, app.cpp is also
# built with the flags of the pkg-config file KTWIParasolidKernel, and
# fixture_tests.cpp with those of KTWIParasolidKernel-SimulatedKernel, whose
# paths must be plain (no "..") with DEFINE_PREFIX (pkg-config
# --define-prefix, for a package unpacked anywhere) and without it (an
# installed prefix).
# Variables: README, and optionally TOOLCHAIN, EMULATOR, CXX, CXX_FLAGS,
# LINKER_FLAGS (see check_package.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

function(ktwi_check_readme_application prefix scratch)
    set(WORK_DIR ${scratch})
    file(MAKE_DIRECTORY ${scratch})
    set(source ${scratch}/app)
    set(build ${scratch}/app-build)
    # ---- The example's files, from the README --------------------------------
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
    set(programs app app_tests fixture_tests)
    foreach(name CMakeLists.txt app.cpp app_tests.cpp fixture_tests.cpp)
        if(NOT name IN_LIST files)
            message(FATAL_ERROR "the README shows no ${name} of the example application")
        endif()
    endforeach()

    # ---- Configured, built and run --------------------------------------------
    set(configure ${CMAKE_COMMAND} -S ${source} -B ${build} -G Ninja
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix}
        # The build's own flags (a sanitizer build's application needs them too).
        "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
    set(consumer_toolchain ${prefix}/lib/cmake/KTWIParasolidKernel/mingw-w64-x86_64.cmake)
    if(TOOLCHAIN AND EXISTS ${consumer_toolchain})
        # The package's own toolchain file finds the package in its tree.
        list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${consumer_toolchain})
    elseif(TOOLCHAIN)
        # A cross build searches packages in its root path only: the prefix is one.
        list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_FIND_ROOT_PATH=${prefix})
    endif()
    run(${configure})
    run(${CMAKE_COMMAND} --build ${build})
    set(no_library_path ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=WINEPATH)
    foreach(program IN LISTS programs)
        file(GLOB executable ${build}/${program} ${build}/${program}.exe)
        run(${no_library_path} ${EMULATOR} ${executable})
    endforeach()

    # ---- pkg-config ----------------------------------------------------------------
    if(TOOLCHAIN OR NOT CXX)
        return()
    endif()
    find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
    file(GLOB_RECURSE pc_file ${prefix}/KTWIParasolidKernel.pc)
    get_filename_component(pc_dir "${pc_file}" DIRECTORY)
    get_filename_component(library_dir "${pc_dir}" DIRECTORY)
    set(pkg_config ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir} ${PKG_CONFIG})
    if(ARGN STREQUAL "DEFINE_PREFIX")
        list(APPEND pkg_config --define-prefix)
    endif()
    separate_arguments(flags UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
    foreach(module_program KTWIParasolidKernel=app KTWIParasolidKernel-SimulatedKernel=fixture_tests)
        string(REPLACE "=" ";" module_program ${module_program})
        list(GET module_program 0 module)
        list(GET module_program 1 program)
        foreach(query cflags libs variable=libdir)
            execute_process(COMMAND ${pkg_config} --${query} ${module}
                OUTPUT_VARIABLE answer OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
            if(NOT rc EQUAL 0)
                message(FATAL_ERROR "pkg-config --${query} ${module} failed")
            endif()
            if(answer MATCHES "/\\.\\.(/| |$)")
                message(FATAL_ERROR "pkg-config --${query} ${module} is not a plain path: ${answer}")
            endif()
            string(REPLACE "variable=" "" query ${query})
            separate_arguments(${query} UNIX_COMMAND "${answer}")
        endforeach()
        if(NOT libdir STREQUAL library_dir)
            message(FATAL_ERROR "pkg-config's libdir of ${module} is ${libdir}, not ${library_dir}")
        endif()
        run(${CXX} -std=c++17 ${flags} ${cflags} ${source}/${program}.cpp
            -o ${scratch}/${program}_pkg_config ${libs} -Wl,-rpath,${libdir})
        run(${no_library_path} ${scratch}/${program}_pkg_config)
    endforeach()
endfunction()
