# What the Linux cross builds share (linux-aarch64.cmake, linux-s390x.cmake):
# Debian's cross compiler for KESTAV_CROSS_TRIPLET (Debian architecture
# KESTAV_CROSS_DEBIAN_ARCHITECTURE), the target's headers and
# libraries from its sysroot only, and the programs of the build, test
# programs included, run by qemu-user.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${KESTAV_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KESTAV_CROSS_TRIPLET}-g++)

# Headers, libraries and packages come from the target's sysroot only, never
# from the build machine; programs (the tools of the build) from the build
# machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KESTAV_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable is linked statically, the test programs as well as the
# programs: qemu-user then runs each of them without the target's dynamic
# loader and libraries, and never looks up a path in a sysroot on the
# program's behalf. Without binfmt_misc (as in CI) a static program is also
# what a test can start through the emulator by its own path.
#
# Where the target's C library has the start-up file of a static PIE
# (rcrt1.o), every executable is linked as one instead. -static-pie goes at
# the end of the link line, with the standard libraries: the driver takes
# the last of -pie (which CMake puts in for position-independent code) and
# -static-pie, and given -static as well it takes the start-up file of a
# plain static program, which does not relocate the PIE, so that the
# program crashes at its first pointer.
if(EXISTS ${CMAKE_FIND_ROOT_PATH}/lib/rcrt1.o)
  set(CMAKE_C_STANDARD_LIBRARIES_INIT "-static-pie")
  set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "-static-pie")
else()
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

# A Debian package of this build is for the target's architecture, not the
# build machine's (which CPack would take from dpkg).
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KESTAV_CROSS_DEBIAN_ARCHITECTURE})

# The emulator by its full path: the tests start the built programs through
# it with execve, which does not search PATH.
find_program(KESTAV_CROSS_EMULATOR ${KESTAV_CROSS_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTAV_CROSS_EMULATOR})
