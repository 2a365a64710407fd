cmake_minimum_required(VERSION 3.25)
# The exported interface of the shared libraries against the baseline kept in
# abi/, with libabigail (abidw, abidiff): only what the libraries export and
# the types of their public headers count.
#   MODE=check  fails on an incompatible change (a removed or changed
#               function or variable, a changed type, another soname), with
#               abidiff's report naming each symbol; additions pass, listed
#   MODE=write  renews the baselines (cmake --build --preset default
#               --target abi_baseline)
# Usage: cmake -DMODE=check|write -DABIDW=<abidw> -DABIDIFF=<abidiff>
#              -DSOURCE_DIR=<source tree> -DLIBRARIES=<lib>|<lib>...
#              -DBASELINES=<file>|<file>... -DHEADERS=<dir or header>|...
#              -P check_abi.cmake
if(NOT ABIDW OR NOT ABIDIFF)
    message(STATUS "abigail-tools is not installed: the interface is not compared")
    return()
endif()
string(REPLACE "|" ";" LIBRARIES "${LIBRARIES}")
string(REPLACE "|" ";" BASELINES "${BASELINES}")
string(REPLACE "|" ";" HEADERS "${HEADERS}")
set(options --no-show-locs --exported-interfaces-only --drop-private-types)

# headers_option(<dir or header> <side: "" or 1 or 2> <out>)
function(headers_option headers side out)
    if(IS_DIRECTORY ${headers})
        set(${out} --headers-dir${side} ${headers} PARENT_SCOPE)
    else()
        set(${out} --header-file${side} ${headers} PARENT_SCOPE)
    endif()
endfunction()

# soname_of(<file> <out>): the soname an ELF file or a baseline names.
function(soname_of file out)
    if(file MATCHES "[.]abi$")
        file(STRINGS ${file} corpus LIMIT_COUNT 1 REGEX "<abi-corpus ")
        string(REGEX MATCH "soname='([^']*)'" ignored "${corpus}")
    else()
        find_program(READELF readelf REQUIRED)
        execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE dynamic)
        string(REGEX MATCH "Library soname: \\[([^]]*)\\]" ignored "${dynamic}")
    endif()
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

set(renew "renew the baseline with: cmake --build --preset default --target abi_baseline "
          "(CONTRIBUTING.md, \"The interface stays compatible\")")
set(failed "")
foreach(library baseline headers IN ZIP_LISTS LIBRARIES BASELINES HEADERS)
    get_filename_component(name ${library} NAME)
    if(MODE STREQUAL "write")
        headers_option(${headers} "" headers_flags)
        execute_process(COMMAND ${ABIDW} ${options} --no-corpus-path --no-comp-dir-path
                --no-elf-needed --type-id-style hash ${headers_flags} ${library}
            OUTPUT_VARIABLE corpus RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "abidw ${library} failed (${rc})")
        endif()
        # Sources named relative to the tree, whichever tree built it.
        string(REPLACE "path='${SOURCE_DIR}/" "path='" corpus "${corpus}")
        file(WRITE ${baseline} "${corpus}")
        message(STATUS "${baseline}: the interface of ${name}")
        continue()
    endif()
    soname_of(${baseline} old)
    soname_of(${library} new)
    if(NOT old STREQUAL new)
        list(APPEND failed "${name}: the baseline is of ${old}, the library is ${new}: if the "
                           "version changed on purpose, ${renew}")
        continue()
    endif()
    headers_option(${headers} 2 headers_flags)
    execute_process(COMMAND ${ABIDIFF} ${options} ${headers_flags} ${baseline} ${library}
        OUTPUT_VARIABLE report ERROR_VARIABLE report RESULT_VARIABLE rc)
    # abidiff's result: bit 0 an error, bit 1 a usage error, bit 2 a change,
    # bit 3 an incompatible change.
    if(NOT rc MATCHES "^[0-9]+$")
        list(APPEND failed "${name}: abidiff failed: ${rc}")
    elseif(rc GREATER_EQUAL 8 OR rc EQUAL 1 OR rc EQUAL 3 OR rc EQUAL 2)
        if(rc GREATER_EQUAL 8)
            list(APPEND failed "${name}: incompatible with its baseline ${baseline}:\n${report}")
        else()
            list(APPEND failed "${name}: abidiff failed (${rc}):\n${report}")
        endif()
    elseif(rc EQUAL 4)
        message(STATUS "${name}: compatible with its baseline; not in it yet:\n${report}${renew}")
    else()
        message(STATUS "${name}: the interface of its baseline")
    endif()
endforeach()
if(failed)
    list(JOIN failed "\n" failed)
    message(FATAL_ERROR "${failed}\nAn incompatible change needs a new minor version while the "
                        "major version is 0 (exports/ktwi_version.h); then ${renew}")
endif()
