# The exported interface of libKTWIParasolidKernel.so and libKTWIPmiReport.so
# against the baselines in abi/ (check_abi.cmake; Linux, libabigail of
# Debian's abigail-tools): test abi_compatible, and abi_check_detection, the
# check itself on small libraries of its own. The target abi_baseline renews
# the baselines (CONTRIBUTING.md). Skipped where abigail-tools is missing.
if(WIN32)
    return()
endif()
find_program(KTWI_ABIDW abidw)
find_program(KTWI_ABIDIFF abidiff)
set(_abi_libraries $<TARGET_FILE:KTWIParasolidKernel>)
set(_abi_baselines ${PROJECT_SOURCE_DIR}/abi/libKTWIParasolidKernel.so.abi)
set(_abi_headers ${PROJECT_SOURCE_DIR}/exports)
if(TARGET KTWIPmiReport)
    list(APPEND _abi_libraries $<TARGET_FILE:KTWIPmiReport>)
    list(APPEND _abi_baselines ${PROJECT_SOURCE_DIR}/abi/libKTWIPmiReport.so.abi)
    list(APPEND _abi_headers ${PROJECT_SOURCE_DIR}/pmi_report/ktwi_pmi_report.h)
endif()
list(JOIN _abi_libraries "|" _abi_libraries)
list(JOIN _abi_baselines "|" _abi_baselines)
list(JOIN _abi_headers "|" _abi_headers)
set(_abi_arguments "-DABIDW=${KTWI_ABIDW}" "-DABIDIFF=${KTWI_ABIDIFF}"
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} "-DLIBRARIES=${_abi_libraries}"
    "-DBASELINES=${_abi_baselines}" "-DHEADERS=${_abi_headers}")
add_test(NAME abi_compatible
    COMMAND ${CMAKE_COMMAND} -DMODE=check ${_abi_arguments}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/check_abi.cmake)
add_test(NAME abi_check_detection
    COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} "-DABIDW=${KTWI_ABIDW}"
            "-DABIDIFF=${KTWI_ABIDIFF}" -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/abi_check_detection
            -P ${CMAKE_CURRENT_SOURCE_DIR}/check_abi_detection.cmake)
set_tests_properties(abi_compatible abi_check_detection PROPERTIES
    SKIP_REGULAR_EXPRESSION "abigail-tools is not installed")
ktwi_label_tests(exports abi_compatible abi_check_detection)
add_custom_target(abi_baseline
    COMMAND ${CMAKE_COMMAND} -DMODE=write ${_abi_arguments}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/check_abi.cmake
    COMMENT "Renewing the interface baselines in abi/"
    VERBATIM)
add_dependencies(abi_baseline KTWIParasolidKernel)
if(TARGET KTWIPmiReport)
    add_dependencies(abi_baseline KTWIPmiReport)
endif()
