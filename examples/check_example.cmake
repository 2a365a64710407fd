# Builds one example part with pmi-tool, saves it as text and as binary,
# reports each file as JSON and compares the report with the expected document.
# Runs in a directory of its own (the kernel's rollback file goes there too).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(encoding text binary)
    set(key part.xmt_${encoding})
    set(option "")
    if(encoding STREQUAL "binary")
        set(option "--binary")
    endif()
    execute_process(COMMAND ${TOOL} build ${FIXTURE} ${key} ${option}
        WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "pmi-tool build ${FIXTURE} failed (${rc}): ${err}")
    endif()
    execute_process(COMMAND ${TOOL} report ${key} --json
        WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err
        OUTPUT_FILE ${WORK}/report_${encoding}.json)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "pmi-tool report ${key} failed (${rc}): ${err}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files --ignore-eol
        ${EXPECTED} ${WORK}/report_${encoding}.json RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        message(FATAL_ERROR "the ${encoding} report differs from ${EXPECTED}:\n"
            "  diff ${EXPECTED} ${WORK}/report_${encoding}.json")
    endif()
endforeach()
if(EXISTS ${WORK}/rollback.001)
    message(FATAL_ERROR "the kernel's scratch rollback file was left behind")
endif()
