# What the programs say about themselves, in --version, at the end of
# --help and in the manual pages: the copyright line, taken from LICENSE so
# that it has one home, and where to report bugs, which a distributor sets
# to its own tracker (-DKESTAV_BUG_REPORT=...). The manual pages also name
# where to report a security problem privately: the bug address unless a
# distributor whose bug address is a public tracker sets another
# (-DKESTAV_SECURITY_CONTACT=...).
set(KESTAV_BUG_REPORT "kestav@example.org"
    CACHE STRING "Where --help and the manual pages tell users to report bugs")
set(KESTAV_SECURITY_CONTACT "${KESTAV_BUG_REPORT}"
    CACHE STRING "Where the manual pages tell users to report security problems privately")
# Each goes into a C string or a manual page as it stands.
foreach(setting KESTAV_BUG_REPORT KESTAV_SECURITY_CONTACT)
  if(${setting} MATCHES "[\"\\\n]" OR ${setting} STREQUAL "")
    message(FATAL_ERROR "${setting} must be one line without quotes or backslashes")
  endif()
endforeach()
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE KESTAV_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT KESTAV_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no Copyright line")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
# The same facts as compile definitions, for the code that prints them and
# for the tests that check what it printed.
set(KESTAV_INFO_DEFINITIONS
  KESTAV_PROJECT_NAME="${PROJECT_NAME}"
  KESTAV_PROJECT_VERSION="${PROJECT_VERSION}"
  KESTAV_COPYRIGHT="${KESTAV_COPYRIGHT}"
  KESTAV_BUG_REPORT="${KESTAV_BUG_REPORT}")

# kestav_program(<target> [MANUAL <page>])
#
# What every program of the project gets: a static link, so that a copy of
# the program runs wherever it is put and starts fast (a static PIE where
# the toolchain makes one), and installation
# under the program's own name. On Windows the static link also takes in
# the compiler's run-time libraries, so the .exe imports system DLLs only.
#
# With MANUAL, and not on Windows: the manual page <page>.1, configured
# from man/<page>.1.in with the project's version, the addresses and the
# paths of the install put in. A program named in capitals (KESTAV1) also gets
# its lower-case command (kestav1) beside it, and its page the capitals'
# name (KESTAV1.1) as a link, so that man finds it under either name
# whether it folds case or not.
function(kestav_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MANUAL" "")
  if(KESTAV_STATIC_PROGRAMS)
    # A static PIE where the toolchain makes one (cmake/BuildFlags.cmake):
    # no library to load, and still loaded at a random address.
    # It goes among the libraries, which come after the -pie that CMake
    # adds for position-independent code: of the two, the driver takes
    # the last.
    if(KESTAV_HAVE_STATIC_PIE)
      target_link_libraries(${target} PRIVATE -static-pie)
    else()
      target_link_options(${target} PRIVATE -static)
    endif()
    if(MINGW)
      target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++)
    endif()
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(NOT arg_MANUAL OR WIN32)
    return()
  endif()
  kestav_install_manual(${PROJECT_SOURCE_DIR}/man/${arg_MANUAL}.1.in)
  string(TOLOWER ${target} lower)
  if(NOT lower STREQUAL target)
    kestav_install_link(${CMAKE_INSTALL_BINDIR} ${lower} ${target})
    kestav_install_link(${CMAKE_INSTALL_MANDIR}/man1 ${target}.1 ${arg_MANUAL}.1)
  endif()
endfunction()

# A symbolic link `link` to `target` in `directory`, made when the install
# runs, so that --prefix and DESTDIR hold.
function(kestav_install_link directory link target)
  install(CODE "
    set(dir \"${directory}\")
    if(NOT IS_ABSOLUTE \"\${dir}\")
      set(dir \"\${CMAKE_INSTALL_PREFIX}/\${dir}\")
    endif()
    message(STATUS \"Installing: \$ENV{DESTDIR}\${dir}/${link} -> ${target}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${dir}\")
    file(CREATE_LINK ${target} \"\$ENV{DESTDIR}\${dir}/${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\$ENV{DESTDIR}\${dir}/${link}\")
  ")
endfunction()

# What the manual pages say of the documentation's folder, @KESTAV_DOCDIR@:
# in a system's install it is where the page says; an archive (the
# tarball) is unpacked anywhere, so there the page names the folder
# relative to where it was unpacked, and says so. (Plain text: it passes
# through the install's code as a string, where a backslash would not.)
set(KESTAV_DOCDIR_TEXT_INSTALLED
    "The documentation of the programs, and the example files in its folder examples.")
set(KESTAV_DOCDIR_TEXT_UNPACKED
    "${KESTAV_DOCDIR_TEXT_INSTALLED} The paths on this page that begin with share/ are relative to the folder where the tarball was unpacked.")

# Installs the manual page `source` (man/<page>.1.in) in section 1 as
# <page>.1, with @PROJECT_VERSION@, @KESTAV_BUG_REPORT@,
# @KESTAV_SECURITY_CONTACT@ and the install's paths put in: @KESTAV_DOCDIR@,
# where the documentation and the example are (CMAKE_INSTALL_FULL_DOCDIR of
# the install), @KESTAV_EXAMPLEDIR@, and @KESTAV_DOCDIR_TEXT@, what the page
# says of that folder. The installed page has the paths of the prefix the
# install runs with, not the one configured, so that
# `cmake --install --prefix /usr/local` gives a page that names
# /usr/local/share/doc/kestav. A package build runs the install with its
# own prefix (/usr); its staging directory is DESTDIR or is taken off the
# prefix, and the page never names it. An archive of CPack (TGZ, ZIP and
# the like) gets the paths relative to the folder it unpacks into.
function(kestav_install_manual source)
  get_filename_component(name ${source} NAME_WLE)
  set(page ${PROJECT_BINARY_DIR}/man/${name})
  # The page of the build tree, for a look before any install, names the
  # configured prefix; an install writes it again for its own.
  set(KESTAV_DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
  set(KESTAV_EXAMPLEDIR ${CMAKE_INSTALL_FULL_DOCDIR}/examples)
  set(KESTAV_DOCDIR_TEXT "${KESTAV_DOCDIR_TEXT_INSTALLED}")
  configure_file(${source} ${page} @ONLY)
  install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(KESTAV_DOCDIR_TEXT \"${KESTAV_DOCDIR_TEXT_INSTALLED}\")
    set(unpacked FALSE)
    # An archive of CPack is staged by the prefix, under the build tree:
    # _CPack_Packages/<system>/<generator>/<package>/<packaging prefix>.
    set(staging \"${PROJECT_BINARY_DIR}/_CPack_Packages/\")
    string(LENGTH \"\${staging}\" length)
    string(SUBSTRING \"\${prefix}/\" 0 \${length} start)
    if(start STREQUAL staging)
      string(SUBSTRING \"\${prefix}\" \${length} -1 staged)
      if(staged MATCHES \"^[^/]+/([^/]+)/[^/]+(/.*)?$\")
        set(prefix \"\${CMAKE_MATCH_2}\")
        if(CMAKE_MATCH_1 MATCHES \"^(TGZ|TBZ2|TXZ|TZST|TZ|TAR|ZIP|7Z|STGZ)$\")
          set(unpacked TRUE)
        endif()
      endif()
    endif()
    set(KESTAV_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
    if(unpacked AND NOT IS_ABSOLUTE \"\${KESTAV_DOCDIR}\")
      set(KESTAV_DOCDIR_TEXT \"${KESTAV_DOCDIR_TEXT_UNPACKED}\")
    elseif(NOT IS_ABSOLUTE \"\${KESTAV_DOCDIR}\")
      set(KESTAV_DOCDIR \"\${prefix}/\${KESTAV_DOCDIR}\")
    endif()
    string(REGEX REPLACE \"//+\" \"/\" KESTAV_DOCDIR \"\${KESTAV_DOCDIR}\")
    set(KESTAV_EXAMPLEDIR \"\${KESTAV_DOCDIR}/examples\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(KESTAV_BUG_REPORT \"${KESTAV_BUG_REPORT}\")
    set(KESTAV_SECURITY_CONTACT \"${KESTAV_SECURITY_CONTACT}\")
    configure_file(\"${source}\" \"${page}\" @ONLY)
  ")
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
