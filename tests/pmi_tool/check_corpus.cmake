# pmi-tool diff of two directories and of manifests, run as a user runs it:
# a corpus of reports and parts (TOOL builds them from the FIXTURES of
# tests/pmi_tool) with a pair that is the same, one that differs (a part
# against the report of another part: a worker process loads it), files
# only on one side, a report that cannot be read and, in a manifest, a
# folder given as a file; hostile texts in a report and a file name. Checks
# the exit codes, the text in path order, the four outputs identical at -j 1
# and -j 8, the summary against its schema, the JUnit document as XML, and
# the refusals of outputs among the files compared and of corpus options for
# two files.
#   TOOL      the pmi-tool command (";" between words)
#   CASES     tests/pmi_tool
#   WORK      a fresh directory
#   PYTHON    a Python with jsonschema; SCHEMA the summary's schema
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/old/sub ${WORK}/new/sub ${WORK}/new/dir.json)

function(run)
    cmake_parse_arguments(R "" "EXIT;OUT;ERR" "ARGS" ${ARGN})
    execute_process(COMMAND ${TOOL} ${R_ARGS} WORKING_DIRECTORY ${WORK}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc STREQUAL "${R_EXIT}")
        message(FATAL_ERROR "pmi-tool ${R_ARGS} exited with ${rc}, not ${R_EXIT}\n${out}\n${err}")
    endif()
    if(R_OUT)
        set(${R_OUT} "${out}" PARENT_SCOPE)
    endif()
    if(R_ERR)
        set(${R_ERR} "${err}" PARENT_SCOPE)
    endif()
endfunction()
function(expect text part)
    string(FIND "${text}" "${part}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "expected to find:\n${part}\nin:\n${text}")
    endif()
endfunction()

# A fixture whose datum label and text are hostile markup.
file(READ ${CASES}/diff_after.json hostile)
string(REPLACE "\"B\"" "\"</section><script>alert(1)</script>\"" hostile "${hostile}")
string(REPLACE "NOTE 2" "<img src=x onerror=alert(2)>&amp;" hostile "${hostile}")
file(WRITE ${WORK}/hostile.json "${hostile}")

run(EXIT 0 ARGS build ${CASES}/diff_before.json before)
run(EXIT 0 ARGS build ${CASES}/diff_after.json after)
run(EXIT 0 ARGS build ${WORK}/hostile.json hostile)
run(EXIT 0 ARGS report before --json --output old/same.json)
file(COPY_FILE ${WORK}/old/same.json ${WORK}/new/same.json)
run(EXIT 0 ARGS report after --json --output new/sub/changed.json)
run(EXIT 0 ARGS report before --json --output old/gone.json)
run(EXIT 0 ARGS report before --json --output "old/a&b'c.json")
run(EXIT 0 ARGS report hostile --json --output "new/a&b'c.json")
run(EXIT 0 ARGS report before --json --output new/added.json)
file(RENAME ${WORK}/before.xmt_txt ${WORK}/old/sub/changed.xmt_txt)
file(COPY_FILE ${WORK}/old/same.json ${WORK}/new/bad.json)
file(WRITE ${WORK}/old/bad.json "{\"report\": \"pmi-tool part report\", \"version\": 3,}")
file(WRITE ${WORK}/old/readme.txt "not compared")

# The text: the pairs that are not the same, in path order, and the totals;
# the pair that failed does not stop the run.
run(EXIT 2 OUT text ARGS diff old new -j 3)
string(REGEX REPLACE "\n  [^\n]*" "" heads "${text}")
set(expected_heads "a&b'c.json: 6 differences
added.json: only in new
bad.json: failed: old/bad.json: parse error at line 1, column 49: syntax error while parsing object key - unexpected '}'; expected string literal
gone.json: only in old
sub/changed.xmt_txt -> sub/changed.json: 6 differences
6 pairs: 1 same, 2 different (12 differences), 1 only in old, 1 only in new, 1 failed
")
if(NOT heads STREQUAL expected_heads)
    message(FATAL_ERROR "the pairs shown:\n${heads}\nexpected:\n${expected_heads}")
endif()
expect("${text}" "  datum id 11: DatumLabel: \"A\" -> \"B\"\n")
expect("${text}" "  datumTarget id 21: only in old/sub/changed.xmt_txt\n")

# Every output the same, byte for byte, whatever -j.
foreach(jobs 1 8)
    run(EXIT 2 OUT text_${jobs} ARGS diff old new -j ${jobs} --json s${jobs}.json --junit
        s${jobs}.xml --html s${jobs}.html)
    if(NOT text_${jobs} STREQUAL text)
        message(FATAL_ERROR "-j ${jobs} printed another text:\n${text_${jobs}}")
    endif()
endforeach()
foreach(extension json xml html)
    file(READ ${WORK}/s1.${extension} one)
    file(READ ${WORK}/s8.${extension} eight)
    if(NOT one STREQUAL eight)
        message(FATAL_ERROR "s1.${extension} and s8.${extension} differ")
    endif()
endforeach()
file(READ ${WORK}/s1.html page)
foreach(raw "<script>alert" "<img" "</section><script>")
    string(FIND "${page}" "${raw}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the page holds the report's text as markup: ${raw}")
    endif()
endforeach()
expect("${page}" "&lt;/section&gt;&lt;script&gt;alert(1)&lt;/script&gt;")
execute_process(COMMAND ${PYTHON} ${CASES}/validate_reports.py ${SCHEMA} ${WORK}/s1.json
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the summary does not validate against its schema:\n${out}${err}")
endif()
execute_process(COMMAND ${PYTHON} -c
    "import sys, xml.dom.minidom as m; d = m.parse(sys.argv[1]); c = d.getElementsByTagName('testcase'); f = d.getElementsByTagName('failure'); e = d.getElementsByTagName('error'); print(len(c), len(f), len(e), d.documentElement.getAttribute('tests'))"
    ${WORK}/s1.xml RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "6 4 1 6\n")
    message(FATAL_ERROR "the JUnit document (test cases, failures, errors, tests): ${out}${err}")
endif()

# Manifests (paths from their folder): the same pairs; a folder listed is a
# pair that failed, named with the system's reason.
file(COPY_FILE ${WORK}/old/same.json ${WORK}/old/dir.json)
file(WRITE ${WORK}/old/files.list "same.json\nsub/changed.xmt_txt\ndir.json\n")
file(WRITE ${WORK}/new/files.list "same.json\r\nsub/changed.json\r\n\r\ndir.json\r\n")
run(EXIT 2 OUT text ARGS diff old/files.list new/files.list)
expect("${text}" "dir.json: failed: new/dir.json: cannot open: Is a directory\n")
expect("${text}" "sub/changed.xmt_txt -> sub/changed.json: 6 differences\n")
expect("${text}" "3 pairs: 1 same, 1 different (6 differences), 0 only in old/files.list")
run(EXIT 1 ARGS diff old/files.list old --quiet)

# Outputs never replace or join the files compared; corpus options are not
# for two files.
run(EXIT 2 ERR err ARGS diff old new --json new/s.json)
expect("${err}" "new/s.json: would be written over or among the files compared (new); not written")
run(EXIT 2 ERR err ARGS diff old/files.list new/files.list --html old/files.list)
expect("${err}" "old/files.list: would be written over or among the files compared")
run(EXIT 2 ERR err ARGS diff old new --json x.json --junit x.json)
expect("${err}" "x.json: named for two outputs")
run(EXIT 2 ERR err ARGS diff old/same.json new/same.json -j 2)
expect("${err}" "--jobs is for directories or manifests, not for two files")
run(EXIT 2 ERR err ARGS diff old/same.json new/same.json --json out.json)
expect("${err}" "--json out.json: a FILE is for directories or manifests")
run(EXIT 2 ERR err ARGS diff old new --json)
expect("${err}" "--json takes the FILE to write the summary to")
run(EXIT 2 ERR err ARGS diff old new --shard 3/2)
expect("${err}" "--shard 3/2: expected K/N with 1 <= K <= N")
# The flag of two files keeps its place anywhere on the command line.
run(EXIT 0 OUT json ARGS diff --json old/same.json new/same.json)
expect("${json}" "\"differences\": []")
