# The manual pages as plain text, for a package whose system has no man
# (the Windows zip). Used by Packaging.cmake.
find_program(KESTAV_GROFF groff)  # Debian's groff-base
if(NOT KESTAV_GROFF)
  message(WARNING "groff not found (Debian package groff-base): the zip gets no manual pages")
endif()

# kestav_manual_text(<page.1.in> <destination>)
#
# Puts the project's version, the bug address and where the documentation
# is into the manual page template `page.1.in`, as the installed pages have
# them, renders it with groff as UTF-8 text 78 columns wide, without bold,
# underline or hyphenation, into <page>.txt, and installs that in
# `destination`. The documentation is named by the folder that the zip
# unpacks into, where it lies.
function(kestav_manual_text source destination)
  if(NOT KESTAV_GROFF)
    return()
  endif()
  get_filename_component(name ${source} NAME_WE)
  set(page ${PROJECT_BINARY_DIR}/man/${name}.1)
  set(text ${PROJECT_BINARY_DIR}/man/${name}.txt)
  set(KESTAV_DOCDIR ${CPACK_PACKAGE_FILE_NAME})
  set(KESTAV_EXAMPLEDIR ${CPACK_PACKAGE_FILE_NAME}/examples)
  set(KESTAV_DOCDIR_TEXT
      "${KESTAV_DOCDIR_TEXT_INSTALLED} The paths on this page that begin with ${CPACK_PACKAGE_FILE_NAME} are relative to the folder where the zip was unpacked.")
  configure_file(${source} ${page} @ONLY)
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${KESTAV_GROFF} -DPAGE=${page} -DTEXT=${text}
            -P ${PROJECT_SOURCE_DIR}/cmake/render-manual-text.cmake
    DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/render-manual-text.cmake
    COMMENT "Rendering the manual page ${name}.1 as text" VERBATIM)
  add_custom_target(manual_text_${name} ALL DEPENDS ${text})
  install(FILES ${text} DESTINATION ${destination})
endfunction()
