# Reads the functions that the exported headers declare: the service
# functions and the marker (file scope, marked KTWI_API) and the members of
# class Ps_MiAttributes, from clang's own parse of the headers
# (exported_declarations.py reads clang's JSON syntax tree). Used in script
# mode by the build (export table) and by the export check, so that functions
# added to the headers are covered without further edits.
#
# ktwi_read_exported_declarations(<prefix> <header>...), with the variables
# CLANG (clang++) and PYTHON (python3) set, sets <prefix>_COUNT and, for each
# declaration i in header order, <prefix>_<i>_KIND, _C, _SCOPE, _NAME,
# _QUALIFIED, _SIGNATURE, _POINTER and _OVERLOADED, as exported_declarations.py
# describes them.

set(KTWI_EXPORTED_CLASS Ps_MiAttributes)
set(KTWI_EXPORTED_DECLARATIONS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/exported_declarations.py)

macro(ktwi_read_exported_declarations prefix)
    execute_process(
        COMMAND ${PYTHON} ${KTWI_EXPORTED_DECLARATIONS_SCRIPT} ${CLANG} ${prefix}
                ${KTWI_EXPORTED_CLASS} ${ARGN}
        OUTPUT_VARIABLE _ktwi_declarations ERROR_VARIABLE _ktwi_error
        RESULT_VARIABLE _ktwi_rc)
    if(NOT _ktwi_rc EQUAL 0)
        message(FATAL_ERROR "${_ktwi_error}")
    endif()
    cmake_language(EVAL CODE "${_ktwi_declarations}")
endmacro()
