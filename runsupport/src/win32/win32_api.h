#pragma once
// The Windows headers as the host layer uses them: without the rarely used
// parts, and without the min and max macros that clash with the standard
// library. The Windows platform of the tests (tests/support/
// platform_win32.cpp) includes them through this file too.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
