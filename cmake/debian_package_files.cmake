# Run by CPack once the files of a package are staged. A Debian package gets what Debian's policy
# asks of every package besides the program:
#   - every manual page gzipped (with no name or time stamp inside, so that the same page gives
#     the same bytes);
#   - usr/share/doc/quarl/copyright, the licence of LICENSE in the machine-readable format;
#   - usr/share/doc/quarl/changelog.Debian.gz, from cmake/debian/changelog, whose latest entry
#     must be for the version being packaged;
#   - usr/share/lintian/overrides/quarl, from cmake/debian/lintian-overrides: what lintian says
#     of a package that Debian never uploaded, and why it does not apply.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${staged}/share/doc/${CPACK_PACKAGE_NAME}")

file(GLOB_RECURSE pages "${staged}/share/man/man[1-9]/*.[1-9]")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9 -n -f "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
endforeach()

# The licence: LICENSE is a title, the copyright line, then the text, with blank lines between.
file(READ "${CPACK_QUARL_SOURCE_DIR}/LICENSE" license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence's text")
endif()
set(holders "${CMAKE_MATCH_1}")
# In the format every line of the text is indented by a blank, and a blank line is " .".
string(REPLACE "\n\n" "\n.\n" license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " license_text " ${license_text}\n")
file(MAKE_DIRECTORY "${doc}")
file(WRITE "${doc}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
     "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${holders}\n"
     "License: Expat\n"
     "\n"
     "License: Expat\n"
     "${license_text}")

# The changelog: its latest entry names the package's version.
set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(changelog "${CPACK_QUARL_SOURCE_DIR}/cmake/debian/changelog")
file(STRINGS "${changelog}" first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^${CPACK_PACKAGE_NAME} \\(([^)]+)\\) ")
  message(FATAL_ERROR "${changelog}: the first line is no changelog entry: '${first_line}'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR "${changelog}: the latest entry is for ${CMAKE_MATCH_1}, the package is "
                      "${version}: add an entry for it")
endif()
file(COPY_FILE "${changelog}" "${doc}/changelog.Debian")
execute_process(COMMAND gzip -9 -n -f "${doc}/changelog.Debian" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${doc}/changelog.Debian failed")
endif()

file(MAKE_DIRECTORY "${staged}/share/lintian/overrides")
file(COPY_FILE "${CPACK_QUARL_SOURCE_DIR}/cmake/debian/lintian-overrides"
     "${staged}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
