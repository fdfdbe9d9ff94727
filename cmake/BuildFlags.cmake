# Compiler and linker flags that every target of the project gets, beyond
# its warnings: hardening that costs the programs no speed, and builds that
# give the same bytes from the same sources wherever they are made.
# Included by the top-level CMakeLists.txt before any target is defined.
# Each flag is used only where the compiler or linker takes it, so that a
# cross build for another architecture drops what that target lacks (the
# x86 control-flow protection on ARM64, say) instead of failing.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

# Adds each compile flag the compiler accepts. The result of each check is
# cached under a name made from the flag.
function(kestav_compile_flags_if_supported)
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "kestav_cxx_has${flag}" result)
    check_cxx_compiler_flag("${flag}" ${result})
    if(${result})
      add_compile_options("${flag}")
    endif()
  endforeach()
endfunction()

# Adds each linker flag (written LINKER:...) the linker accepts.
function(kestav_link_flags_if_supported)
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "kestav_link_has_${flag}" result)
    check_linker_flag(CXX "${flag}" ${result})
    if(${result})
      add_link_options("${flag}")
    endif()
  endforeach()
endfunction()

# Reproducible builds: no build path in the objects (the file names the
# compiler writes into debugging information and assertions), so that two
# checkouts in different folders give the same programs. GCC and Clang take
# the date and time they would write from SOURCE_DATE_EPOCH by themselves.
check_cxx_compiler_flag(-ffile-prefix-map=/from=to KESTAV_HAVE_FILE_PREFIX_MAP)
if(KESTAV_HAVE_FILE_PREFIX_MAP)
  add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=" "-ffile-prefix-map=${PROJECT_BINARY_DIR}/=")
endif()

if(WIN32)
  # Address-space layout randomisation with the whole 64-bit address space
  # (--dynamicbase, --high-entropy-va), data never executed (--nxcompat), and
  # no link time written into the header of the .exe, which would make each
  # build's files differ (--no-insert-timestamp).
  kestav_link_flags_if_supported("LINKER:--dynamicbase" "LINKER:--high-entropy-va" "LINKER:--nxcompat"
                                 "LINKER:--no-insert-timestamp")
  return()
endif()

# Position-independent programs, so that they are loaded at a random
# address. A static program is linked as a static PIE (kestav_program picks
# -static-pie where the toolchain has it).
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_linker_flag(CXX "-static-pie" KESTAV_HAVE_STATIC_PIE)

kestav_compile_flags_if_supported(-fstack-protector-strong -fstack-clash-protection -fcf-protection)

# The checked variants of memcpy, read and the like, where the compiler can
# tell the size of the destination. They need optimisation, so they are
# left out of Debug builds; a build that sets _FORTIFY_SOURCE itself keeps
# its own level, and a sanitizer build (whose checks they would hide) goes
# without.
if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE|-fsanitize")
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
endif()

# Relocations made read-only after loading, all symbols bound at start.
kestav_link_flags_if_supported("LINKER:-z,relro" "LINKER:-z,now")
