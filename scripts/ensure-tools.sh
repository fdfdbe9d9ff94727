#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine where it is
# missing: the compiler, CMake, GoogleTest and strace, and the Debian
# packages named as arguments (the scripts of .ci/ name what each of their
# steps needs more). Without root it only says what to install.
# Usage: scripts/ensure-tools.sh [PACKAGE...]
set -euo pipefail

packages=()
command -v g++ >/dev/null || packages+=(g++)
command -v cmake >/dev/null || packages+=(cmake)
command -v make >/dev/null || packages+=(make)
[ -e /usr/include/gtest/gtest.h ] || packages+=(libgtest-dev)
[ -e /usr/include/gmock/gmock.h ] || packages+=(libgmock-dev)
# Some tests of the programs under real conditions trace them, or make a
# system call fail, with strace; without it they are skipped.
command -v strace >/dev/null || packages+=(strace)
# The trust tests mount a small FUSE file system of their own; without
# libfuse3 (found through pkg-config) and fusermount3 they are skipped.
[ -e /usr/include/fuse3/fuse.h ] || packages+=(libfuse3-dev)
command -v pkg-config >/dev/null || packages+=(pkg-config)
command -v fusermount3 >/dev/null || packages+=(fuse3)
# The programs link statically against the C library.
[ -e /usr/lib/x86_64-linux-gnu/libc.a ] || [ "$(uname -m)" != x86_64 ] || packages+=(libc6-dev)

for extra in "$@"; do
  case "$extra" in
    time) [ -x /usr/bin/time ] || packages+=(time) ;;  # not the shell keyword
    hyperfine|gcovr) command -v "$extra" >/dev/null || packages+=("$extra") ;;
    *) dpkg -s "$extra" >/dev/null 2>&1 || packages+=("$extra") ;;
  esac
done

[ ${#packages[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Please install: ${packages[*]} (for example: sudo apt-get install ${packages[*]})" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
