#pragma once
// The command tail of a Windows process. Windows hands a program its whole
// command line as one text; what follows the program name is the tail, as
// a DOS program found it in its program segment prefix.

#include <cstdint>
#include <string_view>
#include <vector>

namespace runsupport::win32 {

// The command tail a DOS program would get for this command line: the text
// after the program name, its separating blank first, in the OEM code page,
// cut at the tail limit. The name is skipped as the C run-time library
// skips it: a name that begins with a double quote runs to the closing
// quote, any other to the first blank or tab.
std::vector<std::uint8_t> commandTailOf(std::wstring_view commandLine);

}  // namespace runsupport::win32
