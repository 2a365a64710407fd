cmake_minimum_required(VERSION 3.25)
# Writes the module definition of the DLL: every exported function also
# under its MSVC-decorated name, aliased to the MinGW-decorated one; plain C
# names as they are. The pairs come from the export table compiled for both
# ABIs: its relocations, in table order, name the same function.
# Usage: cmake -DOBJDUMP=<llvm-objdump> -DMSVC_OBJECT=<obj> -DGNU_OBJECT=<obj>
#              -DLIBRARY=<name.dll> -DOUTPUT=<file.def> -P GenerateModuleDefinition.cmake

# The symbols referred to by the table's relocations, in offset order.
function(table_symbols object out)
    execute_process(COMMAND ${OBJDUMP} -r ${object} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} -r ${object} failed")
    endif()
    string(REPLACE ";" "\\;" dump "${dump}")
    string(REPLACE "\n" ";" lines "${dump}")
    set(inTable FALSE)
    set(entries "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^RELOCATION RECORDS FOR \\[([^]]*)\\]")
            set(inTable FALSE)
            if(CMAKE_MATCH_1 MATCHES "^\\.rdata")
                set(inTable TRUE)
            endif()
        elseif(inTable AND line MATCHES "^([0-9a-fA-F]+) +IMAGE_REL_AMD64_ADDR64 +([^ ]+)$")
            # Offsets are of one width: they sort as text.
            list(APPEND entries "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
        endif()
    endforeach()
    list(SORT entries)
    set(symbols "")
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "^[^ ]+ " "" symbol "${entry}")
        list(APPEND symbols "${symbol}")
    endforeach()
    set(${out} "${symbols}" PARENT_SCOPE)
endfunction()

table_symbols(${MSVC_OBJECT} msvc)
table_symbols(${GNU_OBJECT} gnu)
list(LENGTH msvc msvcCount)
list(LENGTH gnu gnuCount)
if(NOT msvcCount EQUAL gnuCount OR msvcCount EQUAL 0)
    message(FATAL_ERROR "export table: ${msvcCount} MSVC and ${gnuCount} MinGW entries")
endif()

set(content "; Generated at build time from the exported headers; do not edit.\n")
string(APPEND content "LIBRARY ${LIBRARY}\nEXPORTS\n")
math(EXPR last "${msvcCount} - 1")
foreach(i RANGE ${last})
    list(GET msvc ${i} msvcName)
    list(GET gnu ${i} gnuName)
    if(msvcName STREQUAL gnuName)
        string(APPEND content "    ${msvcName}\n")
    else()
        string(APPEND content "    ${msvcName}=${gnuName}\n")
    endif()
endforeach()
# Rewritten only when it changes, so that what depends on it is not rebuilt.
file(WRITE ${OUTPUT}.new "${content}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
