#include "runsupport/info_request.h"

#include <algorithm>
#include <cstdlib>

#include "runsupport/dos_host.h"

#ifndef KESTAV_PROJECT_VERSION
#error "KESTAV_PROJECT_VERSION must be defined by the build (project(... VERSION ...))"
#endif

namespace runsupport {
namespace {

constexpr std::string_view HelpTail = " --help";
constexpr std::string_view VersionTail = " --version";

bool tailIs(std::span<const std::uint8_t> tail, std::string_view text) {
    return std::equal(
        tail.begin(), tail.end(), text.begin(), text.end(),
        [](std::uint8_t byte, char c) { return byte == static_cast<std::uint8_t>(c); });
}

bool print(std::string_view text) {
    return host().writeStandardOutput(reinterpret_cast<const std::uint8_t*>(text.data()),
                                      text.size());
}

// A usage or version that did not reach its reader is a failure.
constexpr std::uint8_t NotPrinted = 1;

}  // namespace

InfoRequest infoRequestOf(std::span<const std::uint8_t> tail) {
    if (tailIs(tail, HelpTail)) return InfoRequest::Usage;
    if (tailIs(tail, VersionTail)) return InfoRequest::Version;
    return InfoRequest::None;
}

std::string_view projectVersion() { return KESTAV_PROJECT_VERSION; }

void AnswerInfoRequest(std::string_view program, std::string_view usage) {
    bool printed = true;
    switch (infoRequestOf(host().commandTail())) {
    case InfoRequest::None: return;
    case InfoRequest::Usage: printed = print(usage); break;
    case InfoRequest::Version:
        printed = print(program) && print(" ") && print(projectVersion()) && print("\n");
        break;
    }
    host().exit(printed ? 0 : NotPrinted);
    std::abort();  // a host whose exit returned
}

}  // namespace runsupport
