# What the programs say about themselves, in --version, at the end of
# --help and in the manual pages: the copyright line, taken from LICENSE so
# that it has one home, and where to report bugs, which a distributor sets
# to its own tracker (-DKESTAV_BUG_REPORT=...).
set(KESTAV_BUG_REPORT "kestav@example.org"
    CACHE STRING "Where --help and the manual pages tell users to report bugs")
# It goes into a C string and a manual page as it stands.
if(KESTAV_BUG_REPORT MATCHES "[\"\\\n]" OR KESTAV_BUG_REPORT STREQUAL "")
  message(FATAL_ERROR "KESTAV_BUG_REPORT must be one line without quotes or backslashes")
endif()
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
# With MANUAL, and not on Windows: the manual page man/<page>.1, with the
# project's version, the bug address and the paths of the install put in. A program named in capitals (KESTAV1) also gets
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
  kestav_install_manual(${PROJECT_SOURCE_DIR}/man/${arg_MANUAL}.1)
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

# Installs the manual page `source` in section 1, with @PROJECT_VERSION@,
# @KESTAV_BUG_REPORT@ and the install's paths put in: @KESTAV_DOCDIR@, where
# the documentation and the example are (CMAKE_INSTALL_FULL_DOCDIR of the
# install), and @KESTAV_EXAMPLEDIR@. The installed page has the paths of
# the prefix the install runs with, not the one configured, so that
# `cmake --install --prefix /usr/local` gives a page that names
# /usr/local/share/doc/kestav. A package build runs the install with its
# own prefix (/usr); its staging directory is DESTDIR or is taken off the
# prefix, and the page never names it.
function(kestav_install_manual source)
  get_filename_component(name ${source} NAME)
  set(page ${PROJECT_BINARY_DIR}/man/${name})
  # The page of the build tree, for a look before any install, names the
  # configured prefix; an install writes it again for its own.
  set(KESTAV_DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
  set(KESTAV_EXAMPLEDIR ${CMAKE_INSTALL_FULL_DOCDIR}/examples)
  configure_file(${source} ${page} @ONLY)
  install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    # An archive of CPack is staged by the prefix, under the build tree:
    # _CPack_Packages/<system>/<generator>/<package>/<packaging prefix>.
    set(staging \"${PROJECT_BINARY_DIR}/_CPack_Packages/\")
    string(LENGTH \"\${staging}\" length)
    string(SUBSTRING \"\${prefix}/\" 0 \${length} start)
    if(start STREQUAL staging)
      string(SUBSTRING \"\${prefix}\" \${length} -1 staged)
      if(staged MATCHES \"^[^/]+/[^/]+/[^/]+(/.*)?$\")
        set(prefix \"\${CMAKE_MATCH_1}\")
      endif()
    endif()
    set(KESTAV_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
    if(NOT IS_ABSOLUTE \"\${KESTAV_DOCDIR}\")
      set(KESTAV_DOCDIR \"\${prefix}/\${KESTAV_DOCDIR}\")
    endif()
    string(REGEX REPLACE \"//+\" \"/\" KESTAV_DOCDIR \"\${KESTAV_DOCDIR}\")
    set(KESTAV_EXAMPLEDIR \"\${KESTAV_DOCDIR}/examples\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(KESTAV_BUG_REPORT \"${KESTAV_BUG_REPORT}\")
    configure_file(\"${source}\" \"${page}\" @ONLY)
  ")
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
