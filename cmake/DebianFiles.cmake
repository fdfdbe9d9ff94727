# The files a Debian package needs beside the install tree, made from the
# project's own: the copyright file, in Debian's machine-readable format,
# from LICENSE; and the changelog, in Debian's format, from the section of
# CHANGELOG.md for the project's version; and the source packages of the
# libraries that static programs carry. Used by Packaging.cmake.

# The lines of `file` as a list. Semicolons and square brackets mean
# something to CMake's lists: they stand in the list as placeholders, which
# kestav_restore puts back.
function(kestav_read_lines out file)
  file(READ "${file}" text)
  string(REPLACE ";" "<kestav-semicolon>" text "${text}")
  string(REPLACE "[" "<kestav-open>" text "${text}")
  string(REPLACE "]" "<kestav-close>" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(kestav_restore var)
  set(text "${${var}}")
  string(REPLACE "<kestav-semicolon>" ";" text "${text}")
  string(REPLACE "<kestav-open>" "[" text "${text}")
  string(REPLACE "<kestav-close>" "]" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# Appends `text` (with placeholders, as from kestav_read_lines) to the
# variable `out`, wrapped before 80 columns: the first
# line begins with `first`, the others with `rest`.
function(kestav_wrap out text first rest)
  string(REGEX REPLACE "[ \t\n]+" ";" words "${text}")
  set(result "${${out}}")
  set(line "${first}")
  set(line_has_word FALSE)
  foreach(word IN LISTS words)
    if(word STREQUAL "")
      continue()
    endif()
    set(shown "${word}")
    kestav_restore(shown)
    string(LENGTH "${line} ${shown}" length)
    if(line_has_word AND length GREATER 78)
      string(APPEND result "${line}\n")
      set(line "${rest}${shown}")
    elseif(line_has_word)
      string(APPEND line " ${shown}")
    else()
      string(APPEND line "${shown}")
    endif()
    set(line_has_word TRUE)
  endforeach()
  if(line_has_word)
    string(APPEND result "${line}\n")
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# "Sun, 20 Dec 2026 00:00:00 +0000" for "2026-12-20": the date of a Debian
# changelog entry, whose day of the week must be right.
function(kestav_rfc2822_date out iso)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "not a date of the form YYYY-MM-DD: '${iso}'")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR day "1${CMAKE_MATCH_3} - 100")
  # Sakamoto's method: 0 is Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${weekday} day_name)
  list(GET months ${index} month_name)
  set(${out} "${day_name}, ${CMAKE_MATCH_3} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# Writes `out`: one Debian changelog entry for `version`, made of the section
# "## <version> - <date>" of the Markdown changelog `markdown`: its prose
# paragraphs and "### Heading" lines become items of their own, its "- "
# items become sub-items.
function(kestav_debian_changelog markdown version maintainer out)
  kestav_read_lines(lines "${markdown}")
  string(REPLACE "." "\\." version_pattern "${version}")
  set(in_section FALSE)
  set(date "")
  set(body "")
  set(paragraph "")
  set(paragraph_kind "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ")
      if(in_section)
        break()
      endif()
      if(line MATCHES "^## ${version_pattern} - ([0-9-]+)[ ]*$")
        set(in_section TRUE)
        set(date "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^## ${version_pattern} - unreleased[ ]*$")
        # A version still being made is dated by the build, which takes
        # SOURCE_DATE_EPOCH when it is set.
        set(in_section TRUE)
        string(TIMESTAMP date "%Y-%m-%d" UTC)
      endif()
      continue()
    endif()
    if(NOT in_section)
      continue()
    endif()
    # A paragraph or an item ends at a blank line, a heading or a new item.
    if(line STREQUAL "" OR line MATCHES "^### " OR line MATCHES "^- ")
      if(paragraph_kind STREQUAL "item")
        kestav_wrap(body "${paragraph}" "    - " "      ")
      elseif(paragraph_kind STREQUAL "prose")
        kestav_wrap(body "${paragraph}" "  * " "    ")
      endif()
      set(paragraph "")
      set(paragraph_kind "")
    endif()
    if(line MATCHES "^### (.*)$")
      kestav_wrap(body "${CMAKE_MATCH_1}:" "  * " "    ")
    elseif(line MATCHES "^- (.*)$")
      set(paragraph "${CMAKE_MATCH_1}")
      set(paragraph_kind "item")
    elseif(NOT line STREQUAL "")
      if(paragraph_kind STREQUAL "")
        set(paragraph_kind "prose")
      endif()
      string(APPEND paragraph " ${line}")
    endif()
  endforeach()
  if(paragraph_kind STREQUAL "item")
    kestav_wrap(body "${paragraph}" "    - " "      ")
  elseif(paragraph_kind STREQUAL "prose")
    kestav_wrap(body "${paragraph}" "  * " "    ")
  endif()
  if(NOT in_section)
    message(FATAL_ERROR "${markdown} has no section \"## ${version} - <date>\" for the project's version")
  endif()
  if(body STREQUAL "")
    message(FATAL_ERROR "the section of version ${version} in ${markdown} is empty")
  endif()
  kestav_rfc2822_date(stamp "${date}")
  file(WRITE "${out}"
    "kestav (${version}) unstable; urgency=medium\n\n${body}\n -- ${maintainer}  ${stamp}\n")
endfunction()

# Writes `out`: the copyright file, with the licence text of `license` (the
# MIT licence, which Debian calls Expat) and its copyright line.
function(kestav_debian_copyright license out)
  kestav_read_lines(lines "${license}")
  set(holder "")
  set(text "")
  set(in_text FALSE)
  foreach(line IN LISTS lines)
    if(NOT in_text)
      if(line MATCHES "^Copyright \\(c\\) (.+)$")
        set(holder "${CMAKE_MATCH_1}")
        set(in_text TRUE)
      endif()
      continue()
    endif()
    if(line STREQUAL "")
      if(NOT text STREQUAL "")
        string(APPEND text " .\n")
      endif()
    else()
      kestav_restore(line)
      string(APPEND text " ${line}\n")
    endif()
  endforeach()
  if(holder STREQUAL "" OR text STREQUAL "")
    message(FATAL_ERROR "${license} has no line \"Copyright (c) ...\" followed by the licence text")
  endif()
  file(WRITE "${out}"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: kestav\n"
    "\n"
    "Files: *\n"
    "Copyright: ${holder}\n"
    "License: Expat\n"
    "\n"
    "License: Expat\n"
    "${text}")
endfunction()

# Sets `out` to the value of the Built-Using field: the Debian source
# packages, with their versions, of the static libraries that the compiler
# links into a static program (the C library, libstdc++, libgcc), as
# "glibc (= 2.36-9), gcc-12 (= 12.2.0-14)". The libraries are found where
# the compiler takes them from, so a cross compiler names its own. Empty
# where dpkg does not know them (not a Debian machine).
function(kestav_static_built_using out)
  set(result "")
  find_program(KESTAV_DPKG_QUERY dpkg-query)
  if(NOT KESTAV_DPKG_QUERY)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set(sources "")
  foreach(library libc.a libstdc++.a libgcc.a libgcc_eh.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      continue()
    endif()
    file(REAL_PATH "${path}" path)
    # dpkg -S names the package that holds the file: "libc6-dev:amd64: /usr/lib/...".
    execute_process(COMMAND ${KESTAV_DPKG_QUERY} --search "${path}"
                    OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:, ]+(:[a-z0-9-]+)?): ")
      continue()
    endif()
    execute_process(COMMAND ${KESTAV_DPKG_QUERY} --show "--showformat=\${source:Package} (= \${source:Version})"
                            "${CMAKE_MATCH_1}"
                    OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND source MATCHES "^[a-z0-9][a-z0-9+.-]* \\(= [^)]+\\)$")
      list(APPEND sources "${source}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES sources)
  list(JOIN sources ", " result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
