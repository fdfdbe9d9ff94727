/*
 * Judges a finished run of a program and answers with an assertion result that says what was
 * wrong. A quiet run must give the expected status and print nothing; a fatal one must exit with
 * 99, leave standard output empty and write its report to standard error as a failure line and a
 * location line. Each check stops at the first mismatch, beginning with the status, whose message
 * also shows standard error.
 */
#include "run_checks.h"

#include <string>

#include "fatal_report.h"

namespace kestav::testing {
namespace {

// `text` in quotes, with every byte that is not printable ASCII, and the
// backslash, as \xHH.
std::string shown(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte such as 0xE9 would be negative, and the shift below would
        // index outside Hex.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            out += c;
        } else {
            static constexpr char Hex[] = "0123456789ABCDEF";
            out += "\\x";
            // High digit first: a CR, 0x0D, gives 0 and then D, and is shown as \x0D.
            out += Hex[byte >> 4];
            out += Hex[byte & 0xF];
        }
    }
    return "\"" + out + "\"";
}

// How the run ended, for a failure message.
std::string ending(const RunResult& run) {
    if (run.timedOut) return "the run did not end in time";
    std::string text = "exit status " + std::to_string(run.exitStatus);
    if (run.signal != 0) text += " (signal " + std::to_string(run.signal) + ")";
    return text + "; standard error " + shown(run.standardError);
}

::testing::AssertionResult fatalReport(const RunResult& run, std::string_view status,
                                       const std::string_view* file, std::string_view program) {
    if (run.timedOut || run.exitStatus != 99) {
        return ::testing::AssertionFailure() << ending(run) << ", expected exit status 99";
    }
    if (!run.standardOutput.empty()) {
        return ::testing::AssertionFailure() << "standard output " << shown(run.standardOutput);
    }
    const std::string& err = run.standardError;
    const std::size_t firstEnd = err.find("\r\n");
    if (firstEnd == std::string::npos) {
        return ::testing::AssertionFailure() << "no CR LF on standard error " << shown(err);
    }
    // The CR LF stays with the first line, so that an exact comparison covers the line end too;
    // everything after it, further lines included, goes to the location check.
    const std::string first = err.substr(0, firstEnd + 2);
    const std::string second = err.substr(firstEnd + 2);

    const std::string expected = fileFailureLine(status, file != nullptr ? *file : "");
    // When no file is given, the line is built with an empty name, and without its CR LF it serves
    // as the prefix that the first line must start with.
    const std::string lead = expected.substr(0, expected.size() - 2);  // all of it but the CR LF
    const bool firstRight = file != nullptr ? first == expected : first.starts_with(lead);
    if (!firstRight) {
        return ::testing::AssertionFailure() << "first line " << shown(first) << ", expected "
                                             << shown(file != nullptr ? expected : lead + "...");
    }
    if (!isStepLocation(second, program)) {
        return ::testing::AssertionFailure()
               << "location line " << shown(second) << ", expected one like "
               << shown(fakeStepLocation(program));
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult quietRun(const RunResult& run, int exitStatus) {
    if (run.timedOut || run.exitStatus != exitStatus) {
        return ::testing::AssertionFailure()
               << ending(run) << ", expected exit status " << exitStatus;
    }
    if (!run.standardOutput.empty()) {
        return ::testing::AssertionFailure() << "standard output " << shown(run.standardOutput);
    }
    if (!run.standardError.empty()) {
        return ::testing::AssertionFailure() << "standard error " << shown(run.standardError);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult fatalFileReport(const RunResult& run, std::string_view status,
                                           std::string_view file, std::string_view program) {
    return fatalReport(run, status, &file, program);
}

::testing::AssertionResult fatalFileReportOnAnyName(const RunResult& run, std::string_view status,
                                                    std::string_view program) {
    // The null file makes fatalReport compare only the start of the first line, so the name may be
    // anything.
    return fatalReport(run, status, nullptr, program);
}

}  // namespace kestav::testing
