cmake_policy(SET CMP0057 NEW)
# Checks that the product library exports only Ps_MiAttributes, the service
# functions and the marker, and nothing of its internal machinery.
# Usage: cmake -DLIBRARY=<path> -P check_exports.cmake
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(allowed_free
    FSTART FSTOP FMALLO FMFREE FABORT GOOPSG GOSGMT GOCLSG GOOPPX GOPIXL GOCLPX
    FFOPRD FFOPWR FFOPRB UCOPRD UCOPWR FFREAD FFWRIT FFSEEK FFTELL FFCLOS
    FRU__delta_init FRU_delta_open_for_write FRU_delta_write FRU_delta_close
    FRU_delta_open_for_read FRU_delta_read FRU_delta_delete
    ORVELLE_QOR2_INTERNAL_KTWIParasolidKernel)
set(found_class FALSE)
foreach(line IN LISTS lines)
    if(line STREQUAL "")
        continue()
    endif()
    # "<address> <type> <name>"
    string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${line}")
    if(name MATCHES "^Ps_MiAttributes::")
        set(found_class TRUE)
        continue()
    endif()
    string(REGEX REPLACE "\\(.*$" "" base "${name}")
    if(base IN_LIST allowed_free)
        continue()
    endif()
    # Symbols of the toolchain's own runtime, not of this library.
    if(name MATCHES "^(_init|_fini|__bss_start|_edata|_end|__gmon_start__)$")
        continue()
    endif()
    message(FATAL_ERROR "unexpected export: ${name}")
endforeach()
if(NOT found_class)
    message(FATAL_ERROR "Ps_MiAttributes is not exported")
endif()
message(STATUS "exports ok")
