#pragma once
// The command tail of a Windows process. Windows hands a program its whole
// command line as one text; what follows the program name is the tail, as
// a DOS program found it in its program segment prefix.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runsupport/dos_host.h"

namespace runsupport::win32 {

// The text after the program name, its separating blank first. The name is
// skipped as the C run-time library skips it: a name that begins with a
// double quote runs to the closing quote, any other to the first blank or
// tab.
std::wstring_view tailText(std::wstring_view commandLine);

// `text` in the OEM code page, cut to the tail limit; returns the byte count.
std::size_t oemTail(std::wstring_view text, std::span<std::uint8_t, CommandTailLimit> out);

}  // namespace runsupport::win32
