# The lint suite (`cmake --workflow --preset lint`, run by scripts/test-all.sh):
# clang-tidy with the checks of .clang-tidy over every C++ source that this
# configuration compiles, one test per source so that they run side by side
# and a finding names its file, and clang-format over every C++ file of the
# tree. Both treat every finding as a failure. Nothing needs to be built: the
# compilation database and the generated headers are written at configure.
include_guard(GLOBAL)
include(${PROJECT_SOURCE_DIR}/cmake/LlvmVersion.cmake)
if(NOT COMMAND ktwi_label_tests)
    include(${PROJECT_SOURCE_DIR}/cmake/TestLabels.cmake)
endif()
find_program(KTWI_CLANG_TIDY NAMES clang-tidy-${KTWI_LLVM_VERSION} HINTS ${KTWI_LLVM_HINTS}
    REQUIRED)
find_program(KTWI_CLANG_FORMAT NAMES clang-format-${KTWI_LLVM_VERSION}
    HINTS ${KTWI_LLVM_HINTS} REQUIRED)

# ktwi_lint_sources(<directory> <out-var>): the C and C++ sources of the
# targets of the directory and of those below it, as absolute paths.
function(ktwi_lint_sources directory out)
    set(found)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(base ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(c|cc|cpp|cxx)$")
                continue()
            endif()
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${base} NORMALIZE
                OUTPUT_VARIABLE path)
            list(APPEND found ${path})
        endforeach()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        ktwi_lint_sources(${subdirectory} below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# ktwi_add_lint_tests(): the suite's tests, labelled lint; called once every
# target is defined.
function(ktwi_add_lint_tests)
    enable_testing()
    ktwi_lint_sources(${PROJECT_SOURCE_DIR} sources)
    list(REMOVE_DUPLICATES sources)
    list(SORT sources)
    set(tests)
    foreach(source IN LISTS sources)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source}" NORMALIZE inside)
        if(NOT inside)
            continue()
        endif()
        cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE relative)
        add_test(NAME clang-tidy:${relative}
            COMMAND ${KTWI_CLANG_TIDY} -p ${PROJECT_BINARY_DIR} --quiet ${source}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
        list(APPEND tests clang-tidy:${relative})
    endforeach()

    # Every C++ file of the tree outside build directories and hidden ones.
    file(GLOB_RECURSE candidates LIST_DIRECTORIES false RELATIVE ${PROJECT_SOURCE_DIR}
        ${PROJECT_SOURCE_DIR}/*.c ${PROJECT_SOURCE_DIR}/*.cc ${PROJECT_SOURCE_DIR}/*.cpp
        ${PROJECT_SOURCE_DIR}/*.h ${PROJECT_SOURCE_DIR}/*.hpp)
    cmake_path(RELATIVE_PATH PROJECT_BINARY_DIR BASE_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE binary)
    set(formatted)
    foreach(file IN LISTS candidates)
        if(file MATCHES "^(build|out)/|(^|/)\\." OR file MATCHES "^${binary}/")
            continue()
        endif()
        list(APPEND formatted ${file})
    endforeach()
    list(SORT formatted)
    add_test(NAME clang-format
        COMMAND ${KTWI_CLANG_FORMAT} --dry-run --Werror ${formatted}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    ktwi_label_tests(lint ${tests} clang-format)
endfunction()
