# The files a Debian package needs beside the install tree, made from the
# project's own: the copyright file, in Debian's machine-readable format,
# from LICENSE; and the changelog, in Debian's format, from the section of
# CHANGELOG.md for the project's version; and the source packages of the
# libraries that static programs carry. Used by Packaging.cmake.
include(ChangelogText)

# Writes `out`: one Debian changelog entry for `version`, made of the section
# "## <version> - <date>" of the Markdown changelog `markdown`: its prose
# paragraphs and "### Heading" lines become items of their own, its "- "
# items become sub-items.
function(kestav_debian_changelog markdown version maintainer out)
  kestav_changelog_section("${markdown}" "${version}" date body "  * " "    " "    - " "      ")
  kestav_date_names(weekday month "${date}")
  string(SUBSTRING "${date}" 0 4 year)
  string(SUBSTRING "${date}" 8 2 day)
  file(WRITE "${out}" "kestav (${version}) unstable; urgency=medium\n\n${body}\n"
                      " -- ${maintainer}  ${weekday}, ${day} ${month} ${year} 00:00:00 +0000\n")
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
# the compiler takes them from, so a cross compiler names its own. A cross
# compiler's libraries come in packages rebuilt from the target's (source
# cross-toolchain-base or gcc-12-cross), which name in their own
# Built-Using the glibc and gcc-12 whose code they hold: that is the source
# named here, as it is the code linked in. Empty where dpkg does not know
# the libraries (not a Debian machine).
function(kestav_static_built_using out)
  find_program(KESTAV_DPKG_QUERY dpkg-query)
  if(NOT KESTAV_DPKG_QUERY)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  # Each library, and the source package its code is from.
  set(libraries libc.a=glibc libstdc++.a=gcc libgcc.a=gcc libgcc_eh.a=gcc)
  set(sources "")
  foreach(pair IN LISTS libraries)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 library)
    list(GET pair 1 origin)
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
    # Its own source package first, then those it was built from.
    execute_process(COMMAND ${KESTAV_DPKG_QUERY} --show
                            "--showformat=\${source:Package} (= \${source:Version})\n\${Built-Using}" "${CMAKE_MATCH_1}"
                    OUTPUT_VARIABLE candidates OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      continue()
    endif()
    string(REGEX REPLACE "(\n|, *)" ";" candidates "${candidates}")
    set(valid "")
    set(chosen "")
    foreach(candidate IN LISTS candidates)
      if(NOT candidate MATCHES "^([a-z0-9][a-z0-9+.-]*) \\(= [^)]+\\)$")
        continue()
      endif()
      list(APPEND valid "${candidate}")
      if(CMAKE_MATCH_1 MATCHES "^${origin}(-[0-9]+)?$" AND chosen STREQUAL "")
        set(chosen "${candidate}")
      endif()
    endforeach()
    # Where no source has the expected name (another distribution's
    # naming), the package's own source stands for it.
    if(chosen STREQUAL "" AND valid)
      list(GET valid 0 chosen)
    endif()
    if(NOT chosen STREQUAL "")
      list(APPEND sources "${chosen}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES sources)
  list(JOIN sources ", " result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
