# Cross build for IBM Z Linux with Debian's g++-s390x-linux-gnu: a
# big-endian target, which holds the record files and the command tail to
# their byte order whatever the host's. The tests run under qemu-s390x
# (Debian's qemu-user).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(KESTAV_CROSS_TRIPLET s390x-linux-gnu)
set(KESTAV_CROSS_DEBIAN_ARCHITECTURE s390x)
set(KESTAV_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
