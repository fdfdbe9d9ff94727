# What the RPM package needs beside the install tree, made from the
# project's own files: its changelog, from the section of CHANGELOG.md for
# the project's version. Used by Packaging.cmake.
include(ChangelogText)

# Writes `out`: the %changelog of the RPM package of `version`-`release`,
# one entry made of the section "## <version> - <date>" of the Markdown
# changelog `markdown`: its prose paragraphs and "### Heading" lines become
# items of their own, its "- " items sub-items under them.
function(kestav_rpm_changelog markdown version release packager out)
  kestav_changelog_section("${markdown}" "${version}" date body "- " "  " "  - " "    ")
  # rpmbuild expands macros in the changelog too: a % stays a %.
  string(REPLACE "%" "%%" body "${body}")
  kestav_date_names(weekday month "${date}")
  string(SUBSTRING "${date}" 0 4 year)
  string(SUBSTRING "${date}" 8 2 day)
  file(WRITE "${out}" "* ${weekday} ${month} ${day} ${year} ${packager} - ${version}-${release}\n${body}")
endfunction()
