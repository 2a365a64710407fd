# run(<command> [args...]): one step of a check script, run in WORK_DIR; a
# failing step stops the check with the command and its output.
function(run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command}\n${out}")
    endif()
    message(STATUS "${out}")
endfunction()

# expect_outcome(<what> <exit code> <expected exit> <output> <expected regex>):
# the exit code and the output (runs of blanks and line breaks as one space)
# of a command a check ran, against what it expects.
function(expect_outcome what rc exit out expected)
    string(REGEX REPLACE "[ \n]+" " " flat "${out}")
    if(NOT rc EQUAL exit OR NOT flat MATCHES "${expected}")
        message(FATAL_ERROR "${what}: exit ${rc} (expected ${exit}), output not matching "
                            "'${expected}':\n${out}")
    endif()
    message(STATUS "${what}: as expected")
endfunction()
