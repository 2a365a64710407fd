cmake_minimum_required(VERSION 3.25)
# Installs the build into a fresh prefix, builds a small application with
# find_package(KTWIParasolidKernel) against it and runs it.
# Usage: cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DCONSUMER_DIR=<dir>
#              [-DTOOLCHAIN=<file>] [-DEMULATOR=<list>]
#              [-DCXX_FLAGS=<flags>] [-DLINKER_FLAGS=<flags>]
#              -P check_package.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command}\n${out}")
    endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(configure ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G Ninja
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix}
    # The build's own flags (a sanitizer build's application needs them too).
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
if(TOOLCHAIN)
    # A cross build searches packages in its root path only: the prefix is one.
    list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_FIND_ROOT_PATH=${prefix})
endif()
run(${configure})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
file(GLOB program ${WORK_DIR}/consumer/consumer ${WORK_DIR}/consumer/consumer.exe)
run(${EMULATOR} ${program})
message(STATUS "the installed package builds and runs an application")
