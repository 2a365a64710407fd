cmake_minimum_required(VERSION 3.25)
# Checks that every case of a parameterised test suite has a name of its own
# (a name generator), not the index GoogleTest numbers it with otherwise: the
# test names in ctest then stay the same from run to run and say what the
# case is.
# Usage: cmake "-DTEST_PROGRAM=<emulator;program>" -P check_test_names.cmake
execute_process(COMMAND ${TEST_PROGRAM} --gtest_list_tests
    OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TEST_PROGRAM} --gtest_list_tests failed")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(unnamed "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "\r$" "" line "${line}")
    if(line MATCHES "^[^ ]")
        set(suite "${line}")
    elseif(line MATCHES "^  ([^ ]+/[0-9]+)( |$)")
        list(APPEND unnamed "${suite}${CMAKE_MATCH_1}")
    endif()
endforeach()
if(unnamed)
    list(JOIN unnamed "\n  " text)
    message(FATAL_ERROR "parameterised cases without a name (give the suite a name generator):\n  ${text}")
endif()
message(STATUS "every parameterised case has a name")
