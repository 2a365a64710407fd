# CTest labels and time limits. Every test carries a label saying what kind
# of test it is (run one kind with `ctest --preset default -L <label>`):
#   unit         GoogleTest cases of the library and the simulated kernel
#   sweep        allocation-failure sweeps of the service functions and accessors
#   fuzz-replay  the committed fuzz corpora replayed
#   examples     example parts built, saved, loaded and reported by pmi-tool
#   tool         pmi-tool's commands and errors
#   exports      the export table of the library
#   package      an application built against the installed package and the
#                release packages
#   scripts      the scripts' own logic (the machine set-up, the test summary)
#   meta         the test suite's own conventions (case names)
#   docs         generated documentation up to date with its sources
#   windows      tests of the Windows build only (with exports: its DLL)
#   lint         clang-tidy and clang-format over the sources (lint preset)
# Tests of examples/, tools/ and fuzz/ take their directory's label; the test
# presets give every test without a time limit of its own a default one, and
# ktwi_label_tests() gives tests of any label that label's limit.

# Time limits in seconds, of a plain Linux build; programs under Wine or with
# sanitizers take longer.
set(KTWI_TEST_TIMEOUT_unit 60)
set(KTWI_TEST_TIMEOUT_sweep 300)
set(KTWI_TEST_TIMEOUT_fuzz-replay 300)
set(KTWI_TEST_TIMEOUT_examples 120)
set(KTWI_TEST_TIMEOUT_tool 60)
set(KTWI_TEST_TIMEOUT_exports 120)
set(KTWI_TEST_TIMEOUT_package 600)
set(KTWI_TEST_TIMEOUT_meta 120)
set(KTWI_TEST_TIMEOUT_scripts 60)
set(KTWI_TEST_TIMEOUT_docs 60)
set(KTWI_TEST_TIMEOUT_windows 120)
set(KTWI_TEST_TIMEOUT_lint 300)
set(KTWI_TEST_TIME_FACTOR 1)
if(CMAKE_CROSSCOMPILING OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    set(KTWI_TEST_TIME_FACTOR 3)
endif()

# ktwi_test_timeout(<label> <out-var>): the time limit of a label's tests.
function(ktwi_test_timeout label out)
    math(EXPR seconds "${KTWI_TEST_TIMEOUT_${label}} * ${KTWI_TEST_TIME_FACTOR}")
    set(${out} ${seconds} PARENT_SCOPE)
endfunction()

# ktwi_label_tests(<label>[;<label>...] <test>...): labels the tests (of the
# current directory) and gives them the time limit of the first label.
function(ktwi_label_tests labels)
    list(GET labels 0 first)
    ktwi_test_timeout(${first} timeout)
    set_tests_properties(${ARGN} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout})
endfunction()
