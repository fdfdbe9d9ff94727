# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; the
# tests run under qemu-aarch64 (Debian's qemu-user).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KESTAV_CROSS_TRIPLET aarch64-linux-gnu)
set(KESTAV_CROSS_DEBIAN_ARCHITECTURE arm64)
set(KESTAV_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
