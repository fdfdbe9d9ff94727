#include "runsupport/info_request.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "runsupport/dos_host.h"

#if !defined(KESTAV_PROJECT_NAME) || !defined(KESTAV_PROJECT_VERSION) || \
    !defined(KESTAV_COPYRIGHT) || !defined(KESTAV_BUG_REPORT)
#error "the build defines the project's name, version, copyright and bug address"
#endif

namespace runsupport {
namespace {

enum class InfoRequest : std::uint8_t {
    None,     // an ordinary run
    Usage,    // " --help"
    Version,  // " --version"
};

constexpr std::string_view HelpTail = " --help";
constexpr std::string_view VersionTail = " --version";

// After the version line, as GNU tools print it: who holds the copyright,
// the licence (the full text is in LICENSE) and the absence of warranty.
constexpr std::string_view Copyright = KESTAV_COPYRIGHT;
constexpr std::string_view LicenceNotice =
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

constexpr std::string_view BugReportLine = "\nReport bugs to: " KESTAV_BUG_REPORT "\n";

bool tailIs(std::span<const std::uint8_t> tail, std::string_view text) {
    return std::equal(
        tail.begin(), tail.end(), text.begin(), text.end(),
        [](std::uint8_t byte, char c) { return byte == static_cast<std::uint8_t>(c); });
}

bool print(std::string_view text) {
    return host().writeStandardOutput(reinterpret_cast<const std::uint8_t*>(text.data()),
                                      text.size());
}

void printError(std::string_view text) {
    host().writeStandardError(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A usage or version that did not reach its reader is a failure.
constexpr std::uint8_t NotPrinted = 1;

InfoRequest infoRequestOf(std::span<const std::uint8_t> tail) {
    if (tailIs(tail, HelpTail)) return InfoRequest::Usage;
    if (tailIs(tail, VersionTail)) return InfoRequest::Version;
    return InfoRequest::None;
}

// The project's version, such as "1.2.1".
std::string_view projectVersion() { return KESTAV_PROJECT_VERSION; }

}  // namespace

void AnswerInfoRequest(std::string_view program, std::string_view usage) {
    bool printed = true;
    switch (infoRequestOf(host().commandTail())) {
    case InfoRequest::None: return;
    case InfoRequest::Usage: printed = print(usage) && print(BugReportLine); break;
    case InfoRequest::Version:
        printed = print(program) && print(" (" KESTAV_PROJECT_NAME ") ") &&
                  print(projectVersion()) && print("\n") && print(Copyright) && print("\n") &&
                  print(LicenceNotice);
        break;
    }
    if (!printed) {
        // Said on standard error, since standard output is what failed
        // (a full disk, a pipe whose reader has gone, a closed handle).
        printError(program);
        printError(": write error: standard output did not take all of the text\n");
    }
    host().exit(printed ? 0 : NotPrinted);
    std::abort();  // a host whose exit returned
}

}  // namespace runsupport
