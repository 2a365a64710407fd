# Builds each example part with pmi-tool (TOOL), saves it as a text transmit
# file and dumps the session that loads it with DUMPER into DUMPS/<name>.json,
# for the report library's test in the test kernel.
# Usage: cmake -DTOOL=... -DDUMPER=... -DEXAMPLES=<dir> -DDUMPS=<dir> -DWORK=<dir>
#              -P make_dumps.cmake
file(REMOVE_RECURSE ${WORK} ${DUMPS})
file(MAKE_DIRECTORY ${WORK} ${DUMPS})
file(GLOB fixtures ${EXAMPLES}/*.json)
foreach(fixture ${fixtures})
    get_filename_component(name ${fixture} NAME_WE)
    execute_process(COMMAND ${TOOL} build ${fixture} ${name} WORKING_DIRECTORY ${WORK}
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(rc EQUAL 0)
        execute_process(COMMAND ${DUMPER} ${name}.xmt_txt ${DUMPS}/${name}.json
            WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
    endif()
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the dump of ${name} failed (${rc}): ${err}")
    endif()
endforeach()
