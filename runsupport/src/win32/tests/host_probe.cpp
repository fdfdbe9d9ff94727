// A program that shows what the system host of a real process gives: it
// writes its command tail to standard output, a fixed run of bytes through
// the host's standard error, and ends through the host with the length of
// the tail as exit status.

#include <cstdint>

#include "runsupport/system_host.h"
#include "win32_api.h"

int main(int argc, char** argv) {
    runsupport::DosHost& host = runsupport::systemHost(argc, argv);
    const auto tail = host.commandTail();
    DWORD put = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), tail.data(), static_cast<DWORD>(tail.size()),
                &put, nullptr);
    // Line ends and the end-of-file byte must reach the stream untranslated.
    const std::uint8_t report[] = {'J', 'O', 'V', '\r', '\n', '\n', 0x1A, 0x00, 0xFF};
    host.writeStandardError(report, sizeof report);
    host.exit(static_cast<std::uint8_t>(tail.size()));
}
