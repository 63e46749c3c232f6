# Installation (the program, its manual page, its bash completion and the sample list of the
# manual's examples) and the Debian package built by CPack:
#   cmake --install build --prefix P     P/bin/quarl, P/share/man/man1/quarl.1,
#                                        P/share/bash-completion/completions/quarl,
#                                        P/share/doc/quarl/examples/nodelist.273
#   (cd build && cpack -G DEB)           quarl_<version>-1_<arch>.deb
# The build takes the compiler's and the linker's flags from CPPFLAGS, CXXFLAGS and LDFLAGS when
# its folder is first configured, so that a package built with the flags of dpkg-buildflags
# has the hardening of Debian's own (see the README).
include(GNUInstallDirs)

install(TARGETS quarl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/man/quarl.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Where bash-completion looks for the completion of a command it is first asked to complete:
# /usr/share/bash-completion/completions for the package, and under the prefix
# ~/.local/share/bash-completion/completions, which it reads too, for --prefix ~/.local.
install(FILES ${CMAKE_SOURCE_DIR}/completion/quarl.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quarl)
# The manual's examples search the sample list; Debian keeps a package's examples in
# /usr/share/doc/quarl/examples.
install(FILES ${CMAKE_SOURCE_DIR}/examples/nodelist.273 DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME quarl)
set(CPACK_PACKAGE_VENDOR "The Quarl developers")
set(CPACK_PACKAGE_CONTACT "The Quarl developers <developers@quarl.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text search-and-copy utility for DOS text files")
# The long description of the Debian package: lines under 80 columns, a blank line between
# paragraphs.
set(CPACK_PACKAGE_DESCRIPTION
    "Quarl reads one text file once and reports every line that holds one
search unit, or two search units in any order. An underscore in a unit
matches an underscore or a blank. Matching ignores case unless asked
otherwise, can be limited to whole words, and an exclusion unit keeps the
lines that hold it out of the results; given alone, it reverses the search.

While it scans, Quarl keeps a full-screen display of the matching lines,
steered by single keys. It can copy the matching lines byte for byte to an
output file, an append file or a capture file that collects results across
runs, each ended by a footer of totals. Every file it reads or writes is a
DOS text file, with CR LF line ends.

The package brings a bash completion of the switches, and of the file names
that follow /I, /O and /A, and the sample list that the examples of the
manual page search.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian keeps manual pages gzipped, and every package carries its licence and its changelog in
# /usr/share/doc/quarl; a plain install keeps the page as it is and has neither.
set(CPACK_QUARL_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_package_files.cmake)

include(CPack)
