# ktwi_installed_document(<document> <output>)
# A document of the top folder (README.md, CHANGELOG.md) as installed in the
# documentation folder (CMAKE_INSTALL_DOCDIR): its relative links rewritten to
# lead to the installed files. Each linked folder of the source tree maps to
# its installed place below; a link into a folder missing from the table stops
# the configuration, so that no installed link points at the source tree.
# Links to documents of the source tree only (CONTRIBUTING.md) become text.
set(KTWI_DOCUMENT_LINK_PLACES
    # source folder or file      installed place, relative to the prefix
    "exports/=${CMAKE_INSTALL_INCLUDEDIR}/KTWIParasolidKernel/"
    "simkernel/host_client.h=${CMAKE_INSTALL_INCLUDEDIR}/KTWIParasolidKernel/simkernel/host_client.h"
    "simkernel/PART_FORMAT.md=${CMAKE_INSTALL_DOCDIR}/simkernel/PART_FORMAT.md"
    "examples/FIXTURES.md=${CMAKE_INSTALL_DOCDIR}/examples/FIXTURES.md"
    "docs/=${CMAKE_INSTALL_DOCDIR}/docs/"
    "CHANGELOG.md=${CMAKE_INSTALL_DOCDIR}/CHANGELOG.md"
    "tools/pmi_tool/=${CMAKE_INSTALL_DATADIR}/KTWIParasolidKernel/")
set(KTWI_DOCUMENT_SOURCE_ONLY CONTRIBUTING.md)

function(ktwi_installed_document document output)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${document})
    file(READ ${document} text)
    # The link targets, "](target#anchor)": matched with the bracket replaced,
    # since a "]" would keep CMake's list from splitting.
    string(REPLACE "](" "<link>(" marked "${text}")
    string(REGEX MATCHALL "<link>\\([^)#:]+(#[^)]*)?\\)" links "${marked}")
    list(REMOVE_DUPLICATES links)
    foreach(link IN LISTS links)
        string(REGEX REPLACE "^<link>\\(([^)#]+)(#[^)]*)?\\)$" "\\1" target "${link}")
        set(anchor "${CMAKE_MATCH_2}")
        string(REPLACE "<link>(" "](" link "${link}")
        if(target IN_LIST KTWI_DOCUMENT_SOURCE_ONLY)
            # "[text](CONTRIBUTING.md)" -> "text (CONTRIBUTING.md of the source tree)",
            # "[`CONTRIBUTING.md`](CONTRIBUTING.md)" -> "`CONTRIBUTING.md` of the source tree"
            string(REGEX REPLACE "\\[(`?${target}`?)\\]\\(${target}[^)]*\\)"
                "\\1 of the source tree" text "${text}")
            string(REGEX REPLACE "\\[([^]]*)\\]\\(${target}[^)]*\\)"
                "\\1 (${target} of the source tree)" text "${text}")
            continue()
        endif()
        set(installed "")
        foreach(place IN LISTS KTWI_DOCUMENT_LINK_PLACES)
            string(REPLACE "=" ";" place "${place}")
            list(GET place 0 from)
            list(GET place 1 to)
            string(LENGTH "${from}" length)
            string(SUBSTRING "${target}" 0 ${length} head)
            if(head STREQUAL from)
                string(SUBSTRING "${target}" ${length} -1 rest)
                set(installed "${to}${rest}")
                break()
            endif()
        endforeach()
        if(installed STREQUAL "")
            message(FATAL_ERROR "${document} links ${target}, which has no installed place: add it "
                                "to KTWI_DOCUMENT_LINK_PLACES (cmake/InstalledDocuments.cmake)")
        endif()
        file(RELATIVE_PATH relative /_/${CMAKE_INSTALL_DOCDIR} /_/${installed})
        string(REPLACE "${link}" "](${relative}${anchor})" text "${text}")
    endforeach()
    file(WRITE ${output}.new "${text}")
    file(COPY_FILE ${output}.new ${output} ONLY_IF_DIFFERENT)
    file(REMOVE ${output}.new)
endfunction()
