# Installs the components pmi-tool needs (Runtime, SimulatedKernel, Tools) of
# the build BUILD_DIR into a fresh prefix WORK and runs the installed tool
# there, with no library path set: --version, and the demonstration, which
# takes the installed example parts by default.
file(REMOVE_RECURSE ${WORK})
foreach(component Runtime SimulatedKernel Tools)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix
        --component ${component} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "installing ${component} failed (${rc}): ${err}")
    endif()
endforeach()
set(tool ${WORK}/prefix/bin/pmi-tool${SUFFIX})
if(NOT EXISTS ${tool})
    message(FATAL_ERROR "pmi-tool is not installed as ${tool}")
endif()
set(ENV{LD_LIBRARY_PATH} "")
execute_process(COMMAND ${EMULATOR} ${tool} --version
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^pmi-tool ${VERSION} ")
    message(FATAL_ERROR "the installed pmi-tool --version gave ${rc}:\n${out}${err}")
endif()
file(GLOB examples ${WORK}/prefix/share/KTWIParasolidKernel/examples/*.json)
file(GLOB schemas ${WORK}/prefix/share/KTWIParasolidKernel/*.schema.json)
list(LENGTH examples examples)
list(LENGTH schemas schemas)
if(examples EQUAL 0 OR NOT schemas EQUAL 3)
    message(FATAL_ERROR "the example parts or the schemas are not installed")
endif()
execute_process(COMMAND ${EMULATOR} ${tool} demo --output ${WORK}/demo
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Every family shown")
    message(FATAL_ERROR "the installed pmi-tool demo gave ${rc}:\n${out}${err}")
endif()
if(NOT out MATCHES "Example parts: [^\n]*share[/\\]KTWIParasolidKernel[/\\]examples ")
    message(FATAL_ERROR "the installed pmi-tool demo did not take the installed examples:\n${out}")
endif()
