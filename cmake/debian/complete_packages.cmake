# CPack post-build script (CPACK_POST_BUILD_SCRIPTS): completes the .deb
# packages where CPack 3.25 makes them otherwise than Debian's own, and
# rebuilds each in place:
# - a package whose shared libraries run ldconfig through its trigger loses
#   the maintainer scripts CPack writes only to call ldconfig;
# - a debug package (<name>-dbgsym_<version>_<arch>.ddeb) gets md5sums
#   relative to its root (CPack writes the paths of its staging directory),
#   and /usr/share/doc/<name>-dbgsym as a link to the documentation of
#   <name>, which holds the copyright and changelog.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "/([^/_]+)_[^/]+\\.d?deb$")
        continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    set(tree ${CPACK_TOPLEVEL_DIRECTORY}/${name}-tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND ${DPKG_DEB} --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
    if(EXISTS ${tree}/DEBIAN/triggers)
        file(READ ${tree}/DEBIAN/triggers triggers)
        foreach(script postinst postrm)
            if(triggers MATCHES "activate-noawait ldconfig" AND EXISTS ${tree}/DEBIAN/${script})
                file(READ ${tree}/DEBIAN/${script} text)
                string(REGEX REPLACE "#![^\n]*|set -e|if \\[[^\n]*\\]; then|ldconfig|fi|[ \t\n]" ""
                    rest "${text}")
                if(rest STREQUAL "")
                    file(REMOVE ${tree}/DEBIAN/${script})
                endif()
            endif()
        endforeach()
    endif()
    if(name MATCHES "^(.+)-dbgsym$")
        set(parent ${CMAKE_MATCH_1})
        file(STRINGS ${tree}/DEBIAN/md5sums sums)
        set(fixed "")
        foreach(sum IN LISTS sums)
            string(REGEX REPLACE "^([0-9a-f]+) +.*/(usr/lib/debug/.*)$" "\\1  \\2" sum "${sum}")
            string(APPEND fixed "${sum}\n")
        endforeach()
        file(WRITE ${tree}/DEBIAN/md5sums "${fixed}")
        file(MAKE_DIRECTORY ${tree}/usr/share/doc)
        file(CREATE_LINK ${parent} ${tree}/usr/share/doc/${name} SYMBOLIC)
    endif()
    file(REMOVE ${package})
    execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zgzip --build ${tree} ${package}
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${tree})
endforeach()
