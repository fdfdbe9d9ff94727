// --help and --version: only a tail of exactly " --help" or " --version"
// is answered, on standard output, with exit status 0 and no host call
// beyond the tail and the output; every other tail is left to the program.
// The usage ends with where to report bugs, the version is given as GNU
// tools give it, and an answer that cannot be written is said on standard
// error.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fake_dos_host.h"
#include "runsupport/info_request.h"
#include "test_support.h"

namespace kestav::testing {
namespace {

constexpr const char* Usage = "Usage: PROGRAM KEY\n";

struct InfoCase {
    const char* label;
    std::string tail;
    std::optional<std::string> answer;  // what standard output gets; none: an ordinary run
};
void PrintTo(const InfoCase& c, std::ostream* out) { *out << c.label; }

// The usage as the program gives it, then where to report bugs.
const std::string Help = std::string(Usage) + "\nReport bugs to: " KESTAV_BUG_REPORT "\n";

// The version line names the program and the project; the copyright line is
// the one of LICENSE.
const std::string Version = "KESTAV9 (kestav) " KESTAV_PROJECT_VERSION "\n" KESTAV_COPYRIGHT "\n"
                            "License MIT: <https://opensource.org/licenses/MIT>.\n"
                            "This is free software: you are free to change and redistribute it.\n"
                            "There is NO WARRANTY, to the extent permitted by law.\n";

class InfoRequestTest : public ::testing::TestWithParam<InfoCase> {
protected:
    void SetUp() override { runsupport::useHost(fake); }
    FakeDosHost fake;
};

TEST_P(InfoRequestTest, AnswersOnlyTheExactTail) {
    fake.setCommandTail(GetParam().tail);
    std::optional<std::uint8_t> status;
    try {
        runsupport::AnswerInfoRequest("KESTAV9", Usage);
    } catch (const RunEnded& end) {
        status = end.status;
    }

    if (GetParam().answer) {
        EXPECT_EQ(status, std::optional<std::uint8_t>{0});
        EXPECT_EQ(fake.standardOutput(), *GetParam().answer);
    } else {
        EXPECT_EQ(status, std::nullopt) << "the run was ended";
        EXPECT_EQ(fake.standardOutput(), "");
    }
    EXPECT_EQ(fake.standardError(), "");
    // No file opened or created, no memory taken: nothing on disk can change.
    EXPECT_EQ(fake.callCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, InfoRequestTest,
    ::testing::Values(InfoCase{"Help", " --help", Help}, InfoCase{"Version", " --version", Version},
                      // Everything else keeps its DOS meaning: the key is tail bytes 2 to 4.
                      InfoCase{"EmptyTail", "", std::nullopt},
                      InfoCase{"ShortHelp", " --h", std::nullopt},
                      InfoCase{"ShortVersion", " --v", std::nullopt},
                      InfoCase{"HelpWithAnArgument", " --help x", std::nullopt},
                      InfoCase{"VersionWithAnArgument", " --version ABC", std::nullopt},
                      InfoCase{"HelpRunOn", " --helpme", std::nullopt},
                      InfoCase{"HelpAfterTwoBlanks", "  --help", std::nullopt},
                      InfoCase{"HelpWithTrailingBlank", " --help ", std::nullopt},
                      InfoCase{"HelpWithoutLeadingBlank", "--help", std::nullopt},
                      InfoCase{"HelpInCapitals", " --HELP", std::nullopt},
                      InfoCase{"HelpWithTab", " --help\t", std::nullopt},
                      InfoCase{"HelpCutShort", " --hel", std::nullopt},
                      InfoCase{"SingleDash", " -h", std::nullopt},
                      InfoCase{"SlashQuestionMark", " /?", std::nullopt},
                      InfoCase{"KeyThenHelp", " ABC --help", std::nullopt}),
    ByLabel());

// An answer that does not reach its reader ends with 1, not 0, and says why
// on standard error.
TEST(InfoRequest, AnAnswerThatCannotBeWrittenIsAFailure) {
    for (const char* tail : {" --help", " --version"}) {
        FakeDosHost fake;
        runsupport::useHost(fake);
        fake.setCommandTail(tail);
        fake.refuseStandardOutput();
        std::optional<std::uint8_t> status;
        try {
            runsupport::AnswerInfoRequest("KESTAV9", Usage);
        } catch (const RunEnded& end) {
            status = end.status;
        }
        EXPECT_EQ(status, std::optional<std::uint8_t>{1}) << tail;
        EXPECT_EQ(fake.standardError(),
                  "KESTAV9: write error: standard output did not take all of the text\n")
            << tail;
    }
}

}  // namespace
}  // namespace kestav::testing
