cmake_minimum_required(VERSION 3.25)
# check_abi.cmake on two small libraries of its own: a baseline of the old
# one, and new ones that change it. A removed or changed function fails the
# check with the function named; an added one passes, listed.
# Usage: cmake -DCXX=<compiler> -DABIDW=<abidw> -DABIDIFF=<abidiff>
#              -DWORK_DIR=<scratch> -P check_abi_detection.cmake
if(NOT ABIDW OR NOT ABIDIFF)
    message(STATUS "abigail-tools is not installed: the interface is not compared")
    return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/include)
set(export "__attribute__((visibility(\"default\")))")
# case name | declarations of the library, by commas | expected exit | expected output
set(cases
    "old|int Kept(int),int Dropped(int)|0|"
    "removed|int Kept(int)|1|Removed function.*Dropped[(]int[)].*_Z7Droppedi"
    "changed|int Kept(int),int Dropped(long)|1|Removed function.*Dropped[(]int[)]"
    "added|int Kept(int),int Dropped(int),int Added(double)|0|not in it yet.*Added[(]double[)]")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 declarations)
    list(GET case 2 exit)
    list(GET case 3 expected)
    string(REPLACE "," ";" declarations "${declarations}")
    set(header "")
    set(source "#include \"api.h\"\n")
    foreach(declaration IN LISTS declarations)
        string(APPEND header "${export} ${declaration};\n")
        string(REGEX REPLACE "[(]([a-z]+)[)]" "(\\1 x)" definition "${declaration}")
        string(APPEND source "${definition} { return static_cast<int>(x); }\n")
    endforeach()
    set(dir ${WORK_DIR}/${name})
    file(WRITE ${dir}/include/api.h "${header}")
    file(WRITE ${dir}/api.cpp "${source}")
    execute_process(COMMAND ${CXX} -g -O1 -shared -fPIC -fvisibility=hidden -I${dir}/include
            -Wl,-soname,libapi.so.1 ${dir}/api.cpp -o ${dir}/libapi.so.1
        COMMAND_ERROR_IS_FATAL ANY)
    if(name STREQUAL "old")
        set(mode write)
    else()
        set(mode check)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DABIDW=${ABIDW} -DABIDIFF=${ABIDIFF}
            -DSOURCE_DIR=${WORK_DIR} -DLIBRARIES=${dir}/libapi.so.1
            -DBASELINES=${WORK_DIR}/libapi.so.abi -DHEADERS=${dir}/include
            -P ${CMAKE_CURRENT_LIST_DIR}/check_abi.cmake
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    expect_outcome("case ${name}" "${rc}" ${exit} "${out}" "${expected}")
endforeach()
