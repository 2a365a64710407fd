# Runs pmi-tool with ARGS ("|" between arguments) in WORK and expects a
# non-zero exit and EXPECT in what it writes to standard error.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" arguments "${ARGS}")
if(DEFINED PREPARE)
    # A part file to spoil: built from the given fixture, then cut short.
    execute_process(COMMAND ${TOOL} build ${PREPARE} part.xmt_txt
        WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_QUIET)
    file(READ ${WORK}/part.xmt_txt content)
    string(LENGTH "${content}" length)
    math(EXPR half "${length} * 3 / 4")
    string(SUBSTRING "${content}" 0 ${half} content)
    file(WRITE ${WORK}/part.xmt_txt "${content}")
endif()
execute_process(COMMAND ${TOOL} ${arguments} WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
    message(FATAL_ERROR "pmi-tool ${ARGS} succeeded; expected a failure:\n${out}")
endif()
string(FIND "${err}" "${EXPECT}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "pmi-tool ${ARGS} said:\n${err}\nexpected it to say: ${EXPECT}")
endif()
