#!/usr/bin/env bash
# Makes the source release kestav-<version>.tar.gz of a commit: the files
# git tracks, under kestav-<version>/, as the tag v<version> has them (or
# HEAD with --head, for a build between releases). The version is that of
# project(kestav VERSION ...) in the commit's CMakeLists.txt, which must be
# the tag's. The tarball is reproducible: the same commit gives the same
# bytes on any machine, whatever its umask, git settings or clock, since
# every member is dated by the commit, owned by 0:0 with modes 0644 or
# 0755, in git's order, and gzip writes no name or time.
# Usage: scripts/source-release.sh [vVERSION | --head] [OUTDIR]
#   With no tag, the tag of the version in the checked-out CMakeLists.txt.
#   OUTDIR defaults to build/; the path of the tarball is printed.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "source-release.sh: $*" >&2
  exit 1
}

# The version that a CMakeLists.txt on standard input sets.
project_version() {
  sed -n 's/^project(kestav VERSION \([0-9][0-9.]*\)[ )].*/\1/p'
}

[ $# -le 2 ] || fail "usage: $0 [vVERSION | --head] [OUTDIR]"
ref=${1:-}
out=${2:-build}
if [ -z "$ref" ]; then
  version=$(project_version <CMakeLists.txt)
  [ -n "$version" ] || fail "no project(kestav VERSION ...) in CMakeLists.txt"
  ref="v$version"
fi
if [ "$ref" = --head ]; then
  ref=HEAD
elif [[ "$ref" != v[0-9]* ]]; then
  fail "'$ref' is not a release tag v<version> nor --head"
fi
commit=$(git rev-parse --verify --quiet "$ref^{commit}") || fail "no commit $ref (tags: $(git tag -l 'v*' | tr '\n' ' '))"

version=$(git show "$commit:CMakeLists.txt" | project_version)
[ -n "$version" ] || fail "no project(kestav VERSION ...) in the CMakeLists.txt of $ref"
if [ "$ref" != HEAD ] && [ "$ref" != "v$version" ]; then
  fail "$ref sets version $version in CMakeLists.txt; its tag would be v$version"
fi

mkdir -p "$out"
tarball="$out/kestav-$version.tar.gz"
partial=$(mktemp "$out/.kestav-$version.tar.gz.XXXXXX")
trap 'rm -f "$partial"' EXIT
# tar.umask: the modes do not follow the local git settings. Line endings
# are those .gitattributes gives (the DOS examples keep CR LF); no local
# setting converts the others. A commit, not a tag, is archived, so that
# the members are dated by the commit itself.
git -c tar.umask=0022 -c core.autocrlf=false -c core.eol=lf -c core.attributesFile=/dev/null \
  archive --format=tar --prefix="kestav-$version/" "$commit" | gzip -9n >"$partial"
chmod 0644 "$partial"
mv "$partial" "$tarball"
trap - EXIT
echo "$tarball"
