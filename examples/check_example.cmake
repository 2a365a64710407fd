# Builds one example part with pmi-tool, saves it as text and as binary,
# reports each file as JSON and compares the report with the expected document
# (the binary one after its source is named as the text one's); the two files
# must also show no difference to pmi-tool diff. Runs in a directory of its own
# (the kernel's rollback file goes there too).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(name ${FIXTURE} NAME_WE)
foreach(encoding text binary)
    set(option "")
    if(encoding STREQUAL "binary")
        set(option "--binary")
    endif()
    execute_process(COMMAND ${TOOL} build ${FIXTURE} ${name} ${option}
        WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "pmi-tool build ${FIXTURE} failed (${rc}): ${err}")
    endif()
endforeach()
foreach(file ${name}.xmt_txt ${name}.xmt_bin)
    execute_process(COMMAND ${TOOL} report ${file} --json
        WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err
        OUTPUT_VARIABLE report)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "pmi-tool report ${file} failed (${rc}): ${err}")
    endif()
    string(REPLACE "\"file\": \"${name}.xmt_bin\",\n    \"format\": \"binary\""
        "\"file\": \"${name}.xmt_txt\",\n    \"format\": \"text\"" report "${report}")
    file(WRITE ${WORK}/${file}.json "${report}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files --ignore-eol
        ${EXPECTED} ${WORK}/${file}.json RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        message(FATAL_ERROR "the report of ${file} differs from ${EXPECTED}:\n"
            "  diff ${EXPECTED} ${WORK}/${file}.json")
    endif()
endforeach()
execute_process(COMMAND ${TOOL} diff ${name}.xmt_txt ${name}.xmt_bin
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "pmi-tool diff of the text and binary files: ${rc}\n${out}${err}")
endif()
if(EXISTS ${WORK}/rollback.001)
    message(FATAL_ERROR "the kernel's scratch rollback file was left behind")
endif()
