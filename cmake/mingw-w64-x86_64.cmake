# Cross build for 64-bit Windows with Debian's mingw-w64 compilers (the
# variant with POSIX threads, which the C++ thread support of the standard
# library and of GoogleTest needs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTAV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTAV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTAV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTAV_MINGW_TRIPLET}-windres)

# Headers, libraries and packages come from the Windows sysroot only, never
# from the build machine; programs (the tools of the build) from the build
# machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KESTAV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable of this build, the test programs included, carries its
# own copy of the compiler's run-time libraries, so it starts on a bare
# Windows (or Wine) without libstdc++, libgcc or winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
