# Settings shared by the two programs: a static link, so that a copy of the
# program runs wherever it is put and starts fast, and installation under
# the program's own name. On Windows the static link also takes in the
# compiler's run-time libraries, so the .exe imports system DLLs only.
function(kestav_program target)
  if(KESTAV_STATIC_PROGRAMS)
    target_link_options(${target} PRIVATE -static)
    if(MINGW)
      target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++)
    endif()
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
