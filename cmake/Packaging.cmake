# Packages of the three programs, made by CPack from the install rules:
#   Linux:   a Debian package   (cd build/default && cpack -G DEB)
#   Windows: a zip file         (cd build/windows && cpack -G ZIP)
# Included at the end of the top-level CMakeLists.txt, after every other
# install() rule. The version is the project's, from project().

# The documentation goes beside the programs: under share/doc/kestav on
# Linux, at the top of the zip on Windows. docs/ keeps its name, so the
# README's links to it hold in both.
if(WIN32)
  set(KESTAV_DOC_DESTINATION .)
else()
  set(KESTAV_DOC_DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES README.md CHANGELOG.md LICENSE DESTINATION ${KESTAV_DOC_DESTINATION})
install(DIRECTORY docs/ DESTINATION ${KESTAV_DOC_DESTINATION}/docs FILES_MATCHING PATTERN "*.md")
install(FILES examples/FLISTABC.WRK examples/LISTJOB.BAT DESTINATION ${KESTAV_DOC_DESTINATION}/examples)

# The maintainer the Debian package names, as "name <address>". A packager
# sets it when configuring (-DKESTAV_PACKAGE_MAINTAINER=...), or has it
# taken from DEBFULLNAME and DEBEMAIL, as Debian's own tools do; the
# default names the project's developers.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(kestav_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(kestav_default_maintainer "kestav developers <kestav@example.org>")
endif()
set(KESTAV_PACKAGE_MAINTAINER "${kestav_default_maintainer}"
    CACHE STRING "Maintainer named in the packages, as: name <address>")

set(CPACK_PACKAGE_NAME kestav)
set(CPACK_PACKAGE_VENDOR "kestav developers")
set(CPACK_PACKAGE_CONTACT "${KESTAV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GIF path lists and scrambled entries for DOS batch jobs")
# Lines of at most 80 characters, as the Debian control file wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Two command-line programs, first written for MS-DOS and rebuilt so that"
  "batch jobs and the files they wrote keep working unchanged, and a viewer"
  "for the files they write."
  ""
  "KESTAV1 reads the scan file FLIST<key>.WRK and writes each upper-case .GIF"
  "path in it, with its file name, to the list file KESTAVL.<key>; its exit"
  "status is the number of paths found."
  ""
  "KESTAV0 writes one line of text, scrambled by a fixed substitution"
  "(obfuscation, not encryption), as the one record of KESTAVL.<key>."
  ""
  "kestavshow prints a list file of either program, one line per entry, and"
  "an entry of KESTAV0 unscrambled.")
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
  # The .exe files are linked statically and need no DLL beside them.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kestav-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kestav_<version>_<architecture>.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTAV_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # Depends comes from the libraries the programs load; a static link loads
  # none, so the line is then left out.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

  # What Debian policy asks for beside the install tree: the copyright file
  # and changelog.gz, made from LICENSE and CHANGELOG.md, and the lintian
  # overrides, each with its reason. cmake/debian/prepare-package.cmake.in
  # puts them in the package's staging tree, with the manual pages
  # compressed and the programs stripped of the compiler's notes.
  include(DebianFiles)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  set(KESTAV_DEBIAN_COPYRIGHT ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright)
  set(KESTAV_DEBIAN_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog)
  set(KESTAV_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides)
  kestav_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE ${KESTAV_DEBIAN_COPYRIGHT})
  kestav_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION} "${KESTAV_PACKAGE_MAINTAINER}"
                          ${KESTAV_DEBIAN_CHANGELOG})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/prepare-package.cmake.in
                 ${CMAKE_CURRENT_BINARY_DIR}/debian/prepare-package.cmake @ONLY)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/debian/prepare-package.cmake)
endif()

include(CPack)
