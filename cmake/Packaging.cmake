# Packages of the two programs, made by CPack from the install rules:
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
install(FILES README.md CHANGELOG.md DESTINATION ${KESTAV_DOC_DESTINATION})
install(DIRECTORY docs/ DESTINATION ${KESTAV_DOC_DESTINATION}/docs FILES_MATCHING PATTERN "*.md")
install(FILES examples/FLISTABC.WRK DESTINATION ${KESTAV_DOC_DESTINATION}/examples)

set(KESTAV_PACKAGE_CONTACT "kestav maintainers <kestav@example.org>"
    CACHE STRING "Maintainer named in the packages, as: name <address>")

set(CPACK_PACKAGE_NAME kestav)
set(CPACK_PACKAGE_VENDOR "kestav maintainers")
set(CPACK_PACKAGE_CONTACT "${KESTAV_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GIF path lists and scrambled entries for DOS batch jobs")
# Lines of at most 80 characters, as the Debian control file wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Two command-line programs, first written for MS-DOS and rebuilt so that"
  "batch jobs and the files they wrote keep working unchanged."
  ""
  "KESTAV1 reads the scan file FLIST<key>.WRK and writes each upper-case .GIF"
  "path in it, with its file name, to the list file KESTAVL.<key>; its exit"
  "status is the number of paths found."
  ""
  "KESTAV0 writes one line of text, scrambled by a fixed substitution"
  "(obfuscation, not encryption), as the one record of KESTAVL.<key>.")
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
  # The two .exe files are linked statically and need no DLL beside them.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kestav-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kestav_<version>_<architecture>.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTAV_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends comes from the libraries the programs load; a static link loads
  # none, so the line is then left out.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

  # Debian keeps manual pages compressed. The pages are compressed in the
  # package's staging tree only, so that cmake --install still gives the
  # plain kestav1.1 and kestav0.1.
  set(KESTAV_COMPRESS_MAN_PAGES ${CMAKE_CURRENT_BINARY_DIR}/CPackCompressManPages.cmake)
  file(WRITE ${KESTAV_COMPRESS_MAN_PAGES} [=[
if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1")
  list(FILTER pages INCLUDE REGEX "/man/man1/[^/]+\\.1$")
  foreach(page IN LISTS pages)
    execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
]=])
  set(CPACK_PRE_BUILD_SCRIPTS ${KESTAV_COMPRESS_MAN_PAGES})
endif()

include(CPack)
