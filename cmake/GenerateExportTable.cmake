cmake_minimum_required(VERSION 3.25)
# Writes a C++ file holding one table of the addresses of every function that
# the exported headers declare, in declaration order, each slot typed with
# decltype. Compiled once for the MSVC ABI and once with MinGW, the table's
# relocations name each function under both ABIs' decorated names.
# Usage: cmake -DEXPORTS_DIR=<dir> -DOUTPUT=<file.cpp> -DCLANG=<clang++>
#              -DPYTHON=<python3> -P GenerateExportTable.cmake
include(${CMAKE_CURRENT_LIST_DIR}/ExportedDeclarations.cmake)

file(GLOB headers ${EXPORTS_DIR}/*.h)
list(SORT headers)
ktwi_read_exported_declarations(decl ${headers})

set(includes "")
foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    string(APPEND includes "#include \"${name}\"\n")
endforeach()

set(slots "")
set(values "")
math(EXPR last "${decl_COUNT} - 1")
foreach(i RANGE ${last})
    set(qualified "${decl_${i}_QUALIFIED}")
    if(decl_${i}_OVERLOADED)
        # The signature picks the overload.
        set(value "static_cast<${decl_${i}_POINTER}>(&${qualified})")
    else()
        set(value "&${qualified}")
    endif()
    string(APPEND slots "    decltype(${value}) slot${i};  // ${decl_${i}_SIGNATURE}\n")
    string(APPEND values "    ${value},\n")
endforeach()

set(content "// Generated from the exported headers at build time; do not edit.
// The address of every exported function, in declaration order.
${includes}
struct KtwiExportTable {
${slots}};

extern const KtwiExportTable kKtwiExportTable;
const KtwiExportTable kKtwiExportTable = {
${values}};
")
# Rewritten only when it changes, so that what depends on it is not rebuilt.
file(WRITE ${OUTPUT}.new "${content}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
