/*
 * Supplies the paths of the built programs and judges their finished runs. Both fatal-report
 * checks go through fatalReport, one with a file name and one with a null pointer for a name that
 * is not compared. The checks stop at the first mismatch and return a message that quotes what the
 * run wrote, passed through shown so that control bytes can be read.
 */
#include "program_runs.h"

#include <regex>
#include <string>

namespace e2e {
namespace {

// A backslash is escaped as well, so the four characters \x0D in a run's text cannot be mistaken
// for a carriage return: CR LF shows as \x0D\x0A, a backslash as \x5C.
std::string shown(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and the shift below would
        // index before the start of Hex.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            out += c;
        } else {
            static constexpr char Hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += Hex[byte >> 4];
            out += Hex[byte & 0xF];
        }
    }
    return "\"" + out + "\"";
}

::testing::AssertionResult fatalReport(const RunResult& run, std::string_view status,
                                       const std::string* file, std::string_view program) {
    if (run.exitStatus != 99) {
        return ::testing::AssertionFailure() << "exit status " << run.exitStatus << ", expected 99"
                                             << "; standard error " << shown(run.standardError);
    }
    if (!run.standardOutput.empty()) {
        return ::testing::AssertionFailure() << "standard output " << shown(run.standardOutput);
    }
    const std::string& err = run.standardError;
    // The first line ends at the first CR LF; everything after it, its own CR LF included, must be
    // the location line.
    const std::size_t firstEnd = err.find("\r\n");
    if (firstEnd == std::string::npos) {
        return ::testing::AssertionFailure() << "no CR LF on standard error " << shown(err);
    }
    const std::string first = err.substr(0, firstEnd);
    const std::string second = err.substr(firstEnd + 2);

    const std::string lead = "JOV0012: File status " + std::string(status) + " on file ";
    // With a name the whole line must be equal, so text after the name fails; without one only the
    // lead is compared.
    const bool firstRight = file != nullptr ? first == lead + *file : first.starts_with(lead);
    if (!firstRight) {
        return ::testing::AssertionFailure()
               << "first line " << shown(first) << ", expected "
               << shown(file != nullptr ? lead + *file : lead + "...");
    }
    std::string name(program);
    // Pads to eight, so KESTAV1 gets one blank; a longer name would be cut to its first eight
    // characters.
    name.resize(8, ' ');
    // The name goes into the pattern as it is, so it must hold no character with a meaning in a
    // regular expression.
    const std::regex location("         Error detected at offset [0-9A-F]{4} in segment 00 of program " +
                              name + "\r\n");
    // The match covers the whole rest of standard error, so a third line or a missing last CR LF
    // fails.
    if (!std::regex_match(second, location)) {
        return ::testing::AssertionFailure() << "location line " << shown(second);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

const std::filesystem::path& listBuilderProgram() {
    // Built on the first call and kept to the end of the process, so the returned reference stays
    // valid.
    static const std::filesystem::path program{KESTAV1_PROGRAM};
    return program;
}

const std::filesystem::path& entryWriterProgram() {
    static const std::filesystem::path program{KESTAV0_PROGRAM};
    return program;
}

const std::filesystem::path& listShowProgram() {
    static const std::filesystem::path program{KESTAVSHOW_PROGRAM};
    return program;
}

::testing::AssertionResult quietRun(const RunResult& run, int exitStatus) {
    if (run.exitStatus != exitStatus) {
        return ::testing::AssertionFailure() << "exit status " << run.exitStatus << ", expected "
                                             << exitStatus << "; standard error "
                                             << shown(run.standardError);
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
    // fatalReport takes a pointer to a string; this copy lives until it has returned.
    const std::string name(file);
    return fatalReport(run, status, &name, program);
}

::testing::AssertionResult fatalFileReportOnAnyName(const RunResult& run, std::string_view status,
                                                    std::string_view program) {
    return fatalReport(run, status, nullptr, program);
}

}  // namespace e2e
