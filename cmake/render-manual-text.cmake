# Renders the manual page PAGE as plain UTF-8 text into TEXT with GROFF
# (cmake -DGROFF=... -DPAGE=... -DTEXT=... -P render-manual-text.cmake):
# grotty's plain output (-c) without overstriking for bold (-b), underline
# (-u) or anything else (-o), and no hyphenation (HY=0), which in a text
# file would leave words broken at line ends. A warning of groff fails it.
execute_process(COMMAND "${GROFF}" -ww -man -Tutf8 -rHY=0 -P-c -P-b -P-u -P-o "${PAGE}"
                OUTPUT_FILE "${TEXT}" ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  file(REMOVE "${TEXT}")
  message(FATAL_ERROR "groff could not render ${PAGE} (status ${status}):\n${warnings}")
endif()
