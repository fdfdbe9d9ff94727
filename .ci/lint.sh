#!/usr/bin/env bash
# The house style and the static checks: clang-format must find nothing to
# change in any C or C++ file, shellcheck nothing to report in any shell
# script (every *.sh and .ci/run), and clang-tidy nothing to report in the
# library and the programs (the checks of .clang-tidy) nor in the tests and
# the fake host (those of tests/.clang-tidy), the Windows host and its
# tests included, checked against the cross compiler's headers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-tools.sh clang-format clang-tidy g++-mingw-w64-x86-64-posix googletest shellcheck git
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

echo "== clang-format"
git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror
echo "clang-format: every file is in the house style"

echo "== shellcheck"
# Every shell script git tracks; the files a script sources are found
# beside it (.shellcheckrc) and checked with it.
mapfile -t shell_scripts < <(git ls-files '*.sh' .ci/run)
shellcheck -x "${shell_scripts[@]}"
echo "shellcheck: ${#shell_scripts[@]} scripts, no findings"

echo "== clang-tidy"
# clang-tidy counts the warnings it has suppressed in system headers; only
# its findings are shown.
findings_only() { grep -v -e ' warnings\? generated\.$' || true; }
status=0
# One compile database for the code and its tests each way: the tests are
# configured too, and only compiled by clang-tidy.
# The tests, of every folder: those of the Windows host are checked in
# the cross build.
test_files() { git ls-files '*.cpp' | grep -e '/tests/' -e '^tests/' -e '^runsupport/testing/'; }
cmake -S . -B build/lint -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DKESTAV_WERROR=ON \
  -DKESTAV_BUILD_TESTS=ON >/dev/null
if ! git ls-files 'runsupport/src/*.cpp' 'listbuild/*.cpp' 'entrywrite/*.cpp' 'listshow/*.cpp' |
  grep -v -e '/tests/' -e '/win32/' |
  xargs -P "$jobs" -n 1 clang-tidy -p build/lint --quiet 2>&1 | findings_only; then status=1; fi
if ! test_files | grep -v -e '/win32/' -e '_win32\.cpp$' |
  xargs -P "$jobs" -n 1 clang-tidy -p build/lint --quiet --config-file=tests/.clang-tidy 2>&1 |
  findings_only; then
  status=1
fi

cmake -S . -B build/lint-win --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Debug -DKESTAV_WERROR=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DKESTAV_BUILD_TESTS=ON >/dev/null
cxx_includes=(/usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++)
cxx_include=$(printf '%s\n' "${cxx_includes[@]}" | sort -V | tail -n 1)
win_tidy=(clang-tidy -p build/lint-win --quiet --extra-arg=--target=x86_64-w64-mingw32
  --extra-arg=-isystem"$cxx_include" --extra-arg=-isystem"$cxx_include/x86_64-w64-mingw32")
if ! git ls-files 'runsupport/src/win32/*.cpp' | grep -v '/tests/' |
  xargs -P "$jobs" -n 1 "${win_tidy[@]}" 2>&1 | findings_only; then
  status=1
fi
if ! test_files | grep -e '/win32/' -e '_win32\.cpp$' |
  xargs -P "$jobs" -n 1 "${win_tidy[@]}" --config-file=tests/.clang-tidy 2>&1 | findings_only; then
  status=1
fi
[ "$status" -eq 0 ] && echo "clang-tidy: no findings"
exit "$status"
