# Runs pmi-tool with ARGS ("|" between arguments) in a fresh directory WORK and
# checks its exit code (EXIT) and what it writes:
#   OUT / ERR       text that standard output / standard error must contain
#   NOT_OUT         text standard output must not contain
#   QUIET_OUT       standard output must be empty
#   FILE, FILE_HAS  a file the run must leave, and text it must contain
#   NO_FILE         a file the run must not leave
#   STDOUT_FILE     standard output goes to this file (/dev/full), not compared
# Part files to work on are built first, in WORK:
#   TEXT_PART       a fixture, built as part.xmt_txt
#   BINARY_PART     a fixture, built as part.xmt_bin
#   OTHER_PART      a fixture, built as other.xmt_txt
#   TRUNCATE        set: part.xmt_txt is then cut short
#   MAKE_DIRS       directories to create ("|" between them)
#   MAKE_FILES      empty files to create ("|" between them)
#   PREPARE         a pmi-tool command run first ("|" between arguments), for
#   PREPARE_OTHER   example the JSON report of a part
#   UNREADABLE      files made above that the tool may not read ("|" between
#                   them): their permissions are taken away, and a run as root
#                   (whom permissions do not stop) is made as the user nobody
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
function(build_part fixture key)
    execute_process(COMMAND ${TOOL} build ${fixture} ${key} ${ARGN}
        WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "preparing ${key} from ${fixture} failed (${rc}): ${err}")
    endif()
endfunction()
if(DEFINED TEXT_PART)
    build_part(${TEXT_PART} part)
endif()
if(DEFINED BINARY_PART)
    build_part(${BINARY_PART} part --binary)
endif()
if(DEFINED OTHER_PART)
    build_part(${OTHER_PART} other)
endif()
if(TRUNCATE)
    file(READ ${WORK}/part.xmt_txt content)
    string(LENGTH "${content}" length)
    math(EXPR cut "${length} * 3 / 4")
    string(SUBSTRING "${content}" 0 ${cut} content)
    file(WRITE ${WORK}/part.xmt_txt "${content}")
endif()
if(DEFINED MAKE_DIRS)
    string(REPLACE "|" ";" dirs "${MAKE_DIRS}")
    foreach(dir ${dirs})
        file(MAKE_DIRECTORY ${WORK}/${dir})
    endforeach()
endif()
if(DEFINED MAKE_FILES)
    string(REPLACE "|" ";" files "${MAKE_FILES}")
    foreach(name ${files})
        file(WRITE ${WORK}/${name} "")
    endforeach()
endif()

foreach(step PREPARE PREPARE_OTHER)
    if(DEFINED ${step})
        string(REPLACE "|" ";" prepare "${${step}}")
        execute_process(COMMAND ${TOOL} ${prepare} WORKING_DIRECTORY ${WORK}
            RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "preparing: pmi-tool ${${step}} failed (${rc}): ${err}")
        endif()
    endif()
endforeach()

if(DEFINED UNREADABLE)
    string(REPLACE "|" ";" files "${UNREADABLE}")
    foreach(name ${files})
        execute_process(COMMAND chmod 000 ${WORK}/${name} RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "cannot take the permissions of ${name} away")
        endif()
    endforeach()
    execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(uid STREQUAL "0")
        find_program(SETPRIV setpriv)
        if(NOT SETPRIV)
            message(FATAL_ERROR "running as root without setpriv (util-linux): the tool cannot be "
                "run as a user whom permissions stop")
        endif()
        set(TOOL ${SETPRIV} --reuid=65534 --regid=65534 --clear-groups ${TOOL})
    endif()
endif()

string(REPLACE "|" ";" arguments "${ARGS}")
if(DEFINED STDOUT_FILE)
    execute_process(COMMAND ${TOOL} ${arguments} WORKING_DIRECTORY ${WORK}
        RESULT_VARIABLE rc OUTPUT_FILE ${STDOUT_FILE} ERROR_VARIABLE err)
    set(out "")
else()
    execute_process(COMMAND ${TOOL} ${arguments} WORKING_DIRECTORY ${WORK}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
endif()
set(said "pmi-tool ${ARGS} exited with ${rc}\nstandard output:\n${out}\nstandard error:\n${err}")
if(NOT rc STREQUAL "${EXIT}")
    message(FATAL_ERROR "${said}\nexpected exit code ${EXIT}")
endif()
foreach(stream OUT ERR)
    string(TOLOWER ${stream} variable)
    if(DEFINED ${stream})
        string(FIND "${${variable}}" "${${stream}}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${said}\nexpected ${stream} to contain: ${${stream}}")
        endif()
    endif()
endforeach()
if(DEFINED NOT_OUT)
    string(FIND "${out}" "${NOT_OUT}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "${said}\nexpected OUT not to contain: ${NOT_OUT}")
    endif()
endif()
if(QUIET_OUT AND NOT out STREQUAL "")
    message(FATAL_ERROR "${said}\nexpected no standard output")
endif()
# Wine's own notes (a volume it cannot query) are not the tool's.
string(REGEX REPLACE "wine: [^\n]*\n" "" tool_err "${err}")
if(rc EQUAL 0 AND NOT tool_err STREQUAL "")
    message(FATAL_ERROR "${said}\nexpected no standard error on success")
endif()
if(DEFINED NO_FILE AND EXISTS ${WORK}/${NO_FILE})
    message(FATAL_ERROR "${said}\nexpected no file ${NO_FILE}")
endif()
if(DEFINED FILE)
    if(NOT EXISTS ${WORK}/${FILE})
        message(FATAL_ERROR "${said}\nexpected the file ${FILE}")
    endif()
    if(DEFINED FILE_HAS)
        file(READ ${WORK}/${FILE} content)
        string(FIND "${content}" "${FILE_HAS}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${said}\nexpected ${FILE} to contain: ${FILE_HAS}")
        endif()
    endif()
endif()
