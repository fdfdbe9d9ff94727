#!/usr/bin/env bash
# Writes the software bill of materials (SPDX 2.3, JSON) of the packages
# made from one build: the packages themselves, with their SHA-256 sums,
# the programs in them, and the libraries linked into static programs
# (or, for a build with KESTAV_STATIC_PROGRAMS=OFF, those they were linked
# against, which the host loads), with the versions installed where they
# were built, so that an operator can tell which advisories concern them. The libraries are
# found where the build's compiler takes them from, and their Debian
# packages asked of dpkg: on Linux the C library (glibc) and GCC's run-time
# libraries (libstdc++, libgcc), of the target's architecture; for Windows
# the mingw-w64 run-time and its POSIX threads library (winpthreads), and
# GCC's run-time libraries built for mingw-w64.
# Usage: scripts/make-sbom.sh BUILD PACKAGE...
#   writes BUILD/kestav-<version>-<target>.spdx.json and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "make-sbom.sh: $*" >&2
  exit 1
}

[ $# -ge 2 ] || fail "usage: $0 BUILD PACKAGE..."
build=$1
shift
packages=("$@")
cache="$build/CMakeCache.txt"
[ -f "$cache" ] || fail "no $cache"
cached() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }

version=$(cached CMAKE_PROJECT_VERSION)
[ -n "$version" ] || fail "no project version in $cache"
# A toolchain file sets the compiler without caching it; CMake's own
# record of the compiler has it either way.
compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
[ -x "$compiler" ] || fail "no C++ compiler recorded in $build/CMakeFiles"
machine=$("$compiler" -dumpmachine)
case "$machine" in
  *mingw*) target=win64 ;;
  *) target="linux-$(cached KESTAV_PACKAGE_ARCH)" ;;
esac
out="$build/kestav-$version-$target.spdx.json"
# The C library and GCC's libraries as a static link takes them, or as a
# dynamic link names them.
if [ "$target" != win64 ] && [ "$(cached KESTAV_STATIC_PROGRAMS)" = OFF ]; then
  link=DYNAMIC_LINK libraries=(libc.so libstdc++.so libgcc_s.so)
  linked="Loaded from the host at run time; this is the version the programs were linked against."
else
  link=STATIC_LINK libraries=(libc.a libstdc++.a libgcc.a)
  linked="Linked statically into each program; its notices are in THIRD-PARTY-NOTICES."
fi

# A JSON string of the text (which holds no control characters).
json() {
  local text=${1//\\/\\\\}
  printf '"%s"' "${text//\"/\\\"}"
}

# The upstream version in a Debian version: without epoch and revision.
upstream_version() {
  local v=${1#*:}
  echo "${v%-*}"
}

# A package URL's version: its + and : percent-encoded.
purl_version() {
  local v=${1//+/%2B}
  echo "${v//:/%3A}"
}

# The components linked in, one line each: SPDX id, name, library file,
# declared licence, CPE product of the upstream project ("-" for none).
if [ "$target" = win64 ]; then
  components="mingw-w64-crt|mingw-w64 run-time (CRT)|libmingwex.a|NOASSERTION|-
winpthreads|winpthreads|libwinpthread.a|NOASSERTION|-
libstdcxx|libstdc++|libstdc++.a|GPL-3.0-or-later WITH GCC-exception-3.1|gnu:gcc
libgcc|libgcc|libgcc.a|GPL-3.0-or-later WITH GCC-exception-3.1|gnu:gcc"
else
  components="glibc|glibc|${libraries[0]}|LGPL-2.1-or-later|gnu:glibc
libstdcxx|libstdc++|${libraries[1]}|GPL-3.0-or-later WITH GCC-exception-3.1|gnu:gcc
libgcc|libgcc|${libraries[2]}|GPL-3.0-or-later WITH GCC-exception-3.1|gnu:gcc"
fi

component_entries=()
component_ids=()
while IFS='|' read -r id name library license product; do
  path=$("$compiler" -print-file-name="$library")
  [ -f "$path" ] || fail "$compiler has no $library"
  path=$(realpath "$path")
  owner=$(dpkg-query --search "$path" 2>/dev/null | head -n 1 | cut -d: -f1) || true
  [ -n "$owner" ] || fail "no Debian package holds $path ($library)"
  read -r binary_version arch source source_version < <(
    dpkg-query --show --showformat='${Version} ${Architecture} ${source:Package} ${source:Version}\n' "$owner")
  upstream=$(upstream_version "$binary_version")
  refs="{ \"referenceCategory\": \"PACKAGE-MANAGER\", \"referenceType\": \"purl\",
          \"referenceLocator\": $(json "pkg:deb/debian/${owner%%:*}@$(purl_version "$binary_version")?arch=$arch") }"
  if [ "$product" != - ]; then
    refs+=",
        { \"referenceCategory\": \"SECURITY\", \"referenceType\": \"cpe23Type\",
          \"referenceLocator\": $(json "cpe:2.3:a:$product:$upstream:*:*:*:*:*:*:*") }"
  fi
  component_ids+=("SPDXRef-$id")
  component_entries+=("    {
      \"SPDXID\": \"SPDXRef-$id\",
      \"name\": $(json "$name"),
      \"versionInfo\": $(json "$upstream"),
      \"supplier\": \"Organization: Debian\",
      \"downloadLocation\": \"NOASSERTION\",
      \"filesAnalyzed\": false,
      \"sourceInfo\": $(json "$library from the Debian package ${owner%%:*} $binary_version ($arch), built from the source package $source $source_version"),
      \"licenseConcluded\": \"NOASSERTION\",
      \"licenseDeclared\": $(json "$license"),
      \"copyrightText\": \"NOASSERTION\",
      \"comment\": $(json "$linked"),
      \"primaryPackagePurpose\": \"LIBRARY\",
      \"externalRefs\": [
        $refs
      ]
    }")
done <<<"$components"

copyright=$(grep -m 1 '^Copyright ' LICENSE) || fail "LICENSE has no Copyright line"
package_entries=()
relationships=()
index=0
for package in "${packages[@]}"; do
  [ -f "$package" ] || fail "no package $package"
  index=$((index + 1))
  sum=$(sha256sum "$package" | cut -d' ' -f1)
  package_entries+=("    {
      \"SPDXID\": \"SPDXRef-Package-$index\",
      \"name\": $(json "$(basename "$package")"),
      \"packageFileName\": $(json "$(basename "$package")"),
      \"versionInfo\": $(json "$version"),
      \"supplier\": \"Organization: kestav developers\",
      \"downloadLocation\": \"NOASSERTION\",
      \"filesAnalyzed\": false,
      \"checksums\": [ { \"algorithm\": \"SHA256\", \"checksumValue\": \"$sum\" } ],
      \"licenseConcluded\": \"NOASSERTION\",
      \"licenseDeclared\": \"NOASSERTION\",
      \"copyrightText\": \"NOASSERTION\",
      \"primaryPackagePurpose\": \"INSTALL\"
    }")
  relationships+=("{ \"spdxElementId\": \"SPDXRef-DOCUMENT\", \"relationshipType\": \"DESCRIBES\", \"relatedSpdxElement\": \"SPDXRef-Package-$index\" }"
                  "{ \"spdxElementId\": \"SPDXRef-Package-$index\", \"relationshipType\": \"CONTAINS\", \"relatedSpdxElement\": \"SPDXRef-kestav\" }")
done
for id in "${component_ids[@]}"; do
  relationships+=("{ \"spdxElementId\": \"SPDXRef-kestav\", \"relationshipType\": \"$link\", \"relatedSpdxElement\": \"$id\" }")
done

# Dated by the sources (SOURCE_DATE_EPOCH, or the last commit), and named
# by what it describes, so that the same packages give the same file.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
created=$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%SZ)
identity=$(printf '%s\n' "${package_entries[@]}" "${component_entries[@]}" | sha256sum | cut -c1-32)

joined() {
  local separator=$1 first=1 item
  shift
  for item in "$@"; do
    [ $first = 1 ] || printf '%s' "$separator"
    printf '%s' "$item"
    first=0
  done
}

partial=$(mktemp "$out.XXXXXX")
trap 'rm -f "$partial"' EXIT
cat >"$partial" <<EOF
{
  "spdxVersion": "SPDX-2.3",
  "dataLicense": "CC0-1.0",
  "SPDXID": "SPDXRef-DOCUMENT",
  "name": "kestav-$version-$target",
  "documentNamespace": "https://kestav.example.org/spdx/kestav-$version-$target-$identity",
  "creationInfo": {
    "created": "$created",
    "creators": [ "Organization: kestav developers", "Tool: kestav-make-sbom-$version" ]
  },
  "packages": [
    {
      "SPDXID": "SPDXRef-kestav",
      "name": "kestav",
      "versionInfo": $(json "$version"),
      "supplier": "Organization: kestav developers",
      "downloadLocation": "NOASSERTION",
      "filesAnalyzed": false,
      "licenseConcluded": "MIT",
      "licenseDeclared": "MIT",
      "copyrightText": $(json "$copyright"),
      "comment": "The programs KESTAV1, KESTAV0 and kestavshow, built for $machine.",
      "primaryPackagePurpose": "APPLICATION"
    },
$(joined $',\n' "${package_entries[@]}" "${component_entries[@]}")
  ],
  "relationships": [
    $(joined $',\n    ' "${relationships[@]}")
  ]
}
EOF
if command -v python3 >/dev/null; then
  python3 -m json.tool "$partial" >/dev/null || fail "wrote no valid JSON"
fi
chmod 0644 "$partial"
mv "$partial" "$out"
trap - EXIT
echo "$out"
