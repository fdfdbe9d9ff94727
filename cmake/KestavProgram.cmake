# kestav_program(<target> [MANUAL <page>])
#
# What every program of the project gets: a static link, so that a copy of
# the program runs wherever it is put and starts fast (a static PIE where
# the toolchain makes one), and installation
# under the program's own name. On Windows the static link also takes in
# the compiler's run-time libraries, so the .exe imports system DLLs only.
#
# With MANUAL, and not on Windows: the manual page man/<page>.1, with the
# project's version put in. A program named in capitals (KESTAV1) also gets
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
  configure_file(${PROJECT_SOURCE_DIR}/man/${arg_MANUAL}.1 ${PROJECT_BINARY_DIR}/man/${arg_MANUAL}.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${arg_MANUAL}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
