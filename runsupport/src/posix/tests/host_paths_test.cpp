// DOS paths and DOS error numbers on a POSIX file system.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos_calls.h"
#include "dos_names.h"
#include "posix_paths.h"
#include "scratch_directory.h"

namespace kestav::testing {
namespace {

namespace fs = std::filesystem;
using runsupport::posix::FinalEntry;
using runsupport::posix::HostPath;
using runsupport::posix::PathResolver;
using runsupport::posix::Side;

class PosixPathTest : public ::testing::Test {
protected:
    // The host path `dosPath` resolves to, and whether it names an entry.
    ::testing::AssertionResult resolvesTo(const char* dosPath, const std::string& spelled,
                                          bool exists) {
        const HostPath* path = nullptr;
        if (const DosError e = resolver.resolve(dosPath, Side::Input, path)) {
            return ::testing::AssertionFailure() << dosPath << " gives DOS error " << e;
        }
        FinalEntry entry;
        if (const int error = PathResolver::settle(*path, entry)) {
            return ::testing::AssertionFailure() << dosPath << " settles with errno " << error;
        }
        if (path->spelled != spelled || entry.exists != exists) {
            return ::testing::AssertionFailure()
                   << dosPath << " is \"" << path->spelled << "\", exists " << entry.exists;
        }
        return ::testing::AssertionSuccess();
    }
    DosError errorOf(const char* dosPath) {
        const HostPath* path = nullptr;
        return resolver.resolve(dosPath, Side::Input, path);
    }

    ScratchDirectory scratch;
    PathResolver resolver;
};

TEST_F(PosixPathTest, OnlyDriveCIsThere) {
    putText("flistabc.wrk");
    for (const char* dosPath : {"D:flistabc.wrk", "a:flistabc.wrk", "flistabc.wrk"}) {
        EXPECT_EQ(errorOf(dosPath), dos_error::PathNotFound) << dosPath;
    }
    EXPECT_TRUE(resolvesTo("c:flistabc.wrk", "flistabc.wrk", true));
    EXPECT_TRUE(
        resolvesTo("C:\\flistabc.wrk", "flistabc.wrk", true));  // the root is the current directory
}

TEST_F(PosixPathTest, FindsNamesWhateverTheirCase) {
    fs::create_directory("Sub");
    putText("Sub/FLISTABC.WRK");
    putText("Sub/FlistAbc.wrk");  // sorts after the capitals
    putText("kestavl");
    putText("Kestavl.Abc");
    EXPECT_TRUE(resolvesTo("C:sub\\flistabc.wrk", "Sub/FLISTABC.WRK", true));
    EXPECT_TRUE(resolvesTo("C:SUB\\FLISTABC.WRK", "Sub/FLISTABC.WRK", true));
    EXPECT_TRUE(resolvesTo("C:kestavl.", "kestavl", true));  // an empty extension has no full stop
    EXPECT_TRUE(resolvesTo("C:KESTAVL", "kestavl", true));
    EXPECT_TRUE(resolvesTo(ListFileABC, "Kestavl.Abc", true));
    EXPECT_TRUE(
        resolvesTo("C:sub\\kestavl.abc", "Sub/kestavl.abc", false));  // a new file: lower case
    EXPECT_EQ(errorOf("C:missing\\kestavl.abc"), dos_error::PathNotFound);
    EXPECT_EQ(errorOf("C:kestavl\\kestavl.abc"), dos_error::PathNotFound);  // not a directory
}

// Among spellings that differ only in case, the lower-case one wins, then
// the capitals, then the first in byte order.
TEST_F(PosixPathTest, PrefersLowerCaseThenCapitals) {
    putText("FLISTABC.WRK");
    putText("FlistAbc.Wrk");
    EXPECT_TRUE(resolvesTo(ScanFileABC, "FLISTABC.WRK", true));
    putText("flistabc.wrk");
    PathResolver fresh;
    const HostPath* path = nullptr;
    ASSERT_EQ(fresh.resolve(ScanFileABC, Side::Input, path), dos_error::None);
    EXPECT_EQ(path->spelled, "flistabc.wrk");
}

// A name that needs the directory read is looked up there once a run: a
// second lookup does not read it again, so a spelling made in between is
// not seen by the same resolver.
TEST_F(PosixPathTest, ReadsTheDirectoryOncePerName) {
    EXPECT_TRUE(resolvesTo(ListFileABC, "kestavl.abc", false));
    putText("KeStAvL.aBc");
    EXPECT_TRUE(resolvesTo("C:kestavl.xyz", "kestavl.xyz", false));  // another name: a new lookup
    PathResolver fresh;
    const HostPath* path = nullptr;
    ASSERT_EQ(fresh.resolve(ListFileABC, Side::Input, path), dos_error::None);
    EXPECT_EQ(path->spelled, "KeStAvL.aBc");
    const HostPath* again = nullptr;
    ASSERT_EQ(resolver.resolve(ListFileABC, Side::Output, again), dos_error::None);
    EXPECT_EQ(again->spelled, "kestavl.abc");
}

// The report names a file by its host path as resolved, and a path that
// was not resolved as the DOS path spells it, without looking again.
TEST_F(PosixPathTest, SpellsPathsForMessages) {
    fs::create_directory("Pics");
    EXPECT_EQ(errorOf("C:pics\\cat.gif"), dos_error::None);
    EXPECT_EQ(resolver.spelling("C:pics\\cat.gif"), "Pics/cat.gif");
    fs::create_directory("Other");
    EXPECT_EQ(resolver.spelling("C:other\\cat.gif"), "other/cat.gif");
    EXPECT_EQ(resolver.spelling("C:none\\cat.gif"), "none/cat.gif");
    EXPECT_EQ(resolver.spelling("D:cat.gif"), "D:cat.gif");
}

}  // namespace
}  // namespace kestav::testing
