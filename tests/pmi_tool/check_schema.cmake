# Validates every expected report in EXPECTED, and the reports pmi-tool makes
# of the FIXTURES ("|" between them; whole and with one family), against the
# JSON Schema SCHEMA, and the diff of the first two fixtures against
# DIFF_SCHEMA, with PYTHON's jsonschema.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB reports ${EXPECTED}/*.json)
string(REPLACE "|" ";" fixtures "${FIXTURES}")
foreach(fixture ${fixtures})
    get_filename_component(name ${fixture} NAME_WE)
    execute_process(COMMAND ${TOOL} build ${fixture} ${name} --binary
        WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "pmi-tool build ${fixture} failed (${rc}): ${err}")
    endif()
    foreach(variant whole datum)
        set(option "")
        if(variant STREQUAL "datum")
            set(option --family datum)
        endif()
        execute_process(COMMAND ${TOOL} report ${name} --json ${option}
            --output ${WORK}/${name}_${variant}.json
            WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "pmi-tool report ${name} failed (${rc}): ${err}")
        endif()
        list(APPEND reports ${WORK}/${name}_${variant}.json)
    endforeach()
endforeach()
list(GET fixtures 0 first)
list(GET fixtures 1 second)
get_filename_component(first ${first} NAME_WE)
get_filename_component(second ${second} NAME_WE)
execute_process(COMMAND ${TOOL} diff ${first} ${second} --json
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_FILE ${WORK}/diff.json ERROR_VARIABLE err)
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "pmi-tool diff ${first} ${second} gave ${rc}, not 1 (they differ): ${err}")
endif()
foreach(check "${SCHEMA};${reports}" "${DIFF_SCHEMA};${WORK}/diff.json")
    execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/validate_reports.py ${check}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "documents that do not validate against their schema:\n${out}${err}")
    endif()
endforeach()
