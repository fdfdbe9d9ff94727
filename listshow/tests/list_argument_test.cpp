// The argument of kestavshow becomes a name field that the record layer
// reads as fixed-length records; what cannot name a list file is refused.

#include <gtest/gtest.h>

#include <string>

#include "case_names.h"
#include "list_argument.h"

namespace kestav::testing {
namespace {

using namespace listshow;

struct ArgumentCase {
    const char* label;
    std::string tail;
    ArgumentProblem problem;
    std::string name;  // the name field up to its NUL bytes
};
void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.label; }

class ListArgument : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ListArgument, GivesTheNameFieldOrTheProblem) {
    std::array<std::uint8_t, 16> field;
    field.fill(0xEE);
    const std::string& tail = GetParam().tail;
    const ArgumentProblem problem = listFileName(
        std::span(reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()), field);

    EXPECT_EQ(problem, GetParam().problem);
    std::array<std::uint8_t, 16> expected{};
    std::copy(GetParam().name.begin(), GetParam().name.end(), expected.begin());
    EXPECT_EQ(field, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, ListArgument,
    ::testing::Values(
        ArgumentCase{"Key", " ABC", ArgumentProblem::None, "KESTAVL.ABC[B]"},
        ArgumentCase{"LowerCaseKey", " abc", ArgumentProblem::None, "KESTAVL.abc[B]"},
        // KESTAV1 AB writes kestavl.ab: the short key names the same file.
        ArgumentCase{"ShortKey", " AB", ArgumentProblem::None, "KESTAVL.AB[B]"},
        ArgumentCase{"KeyAmongBlanks", "   XYZ  ", ArgumentProblem::None, "KESTAVL.XYZ[B]"},
        ArgumentCase{"FileName", " kestavl.abc", ArgumentProblem::None, "kestavl.abc[B]"},
        // KESTAV0 without a key writes kestavl.
        ArgumentCase{"NameWithoutExtension", " kestavl", ArgumentProblem::None, "kestavl[B]"},
        ArgumentCase{"NameWithDrive", " C:KESTAVL.ABC", ArgumentProblem::None, "C:KESTAVL.ABC[B]"},
        ArgumentCase{"KeyWithFullStop", " a.b", ArgumentProblem::None, "a.b[B]"},
        ArgumentCase{"NoArgument", "", ArgumentProblem::Missing, ""},
        ArgumentCase{"OnlyBlanks", "   ", ArgumentProblem::Missing, ""},
        ArgumentCase{"TwoArguments", " ABC XYZ", ArgumentProblem::TooMany, ""},
        ArgumentCase{"TabBetween", " ABC\tXYZ", ArgumentProblem::TooMany, ""},
        ArgumentCase{"TooLongForTheField", " C:KESTAVL.ABCD", ArgumentProblem::NotAName, ""},
        ArgumentCase{"HostPath", " tmp/kestavl.abc", ArgumentProblem::NotAName, ""},
        // An option of the argument's own would change how the file is read.
        ArgumentCase{"Option", " X[T]", ArgumentProblem::NotAName, ""},
        ArgumentCase{"Wildcard", " kestavl.*", ArgumentProblem::NotAName, ""},
        ArgumentCase{"HighByte", " \xE9t\xE9", ArgumentProblem::NotAName, ""}),
    ByLabel());

}  // namespace
}  // namespace kestav::testing
