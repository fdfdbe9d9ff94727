// DOS paths and DOS error numbers on a POSIX file system.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "posix_paths.h"

namespace {

namespace fs = std::filesystem;
using runsupport::DosError;
using runsupport::posix::dosErrorFromErrno;
using runsupport::posix::HostPath;
using runsupport::posix::resolveDosPath;
namespace dos_error = runsupport::dos_error;

TEST(DosErrorFromErrno, MapsEachErrnoToItsDosNumber) {
    const struct {
        int error;
        DosError dos;
    } cases[] = {
        {ENOENT, dos_error::FileNotFound},
        {ENOTDIR, dos_error::PathNotFound},
        {ELOOP, dos_error::PathNotFound},
        {ENAMETOOLONG, dos_error::PathNotFound},
        {EMFILE, dos_error::TooManyOpenFiles},
        {ENFILE, dos_error::TooManyOpenFiles},
        {EACCES, dos_error::AccessDenied},
        {EPERM, dos_error::AccessDenied},
        {EROFS, dos_error::AccessDenied},
        {EISDIR, dos_error::AccessDenied},
        {ETXTBSY, dos_error::AccessDenied},
        {EWOULDBLOCK, dos_error::SharingViolation},
        {EDEADLK, dos_error::LockViolation},
        {ENOLCK, dos_error::LockViolation},
        {EIO, dos_error::GeneralFailure},
        {EINVAL, dos_error::GeneralFailure},
        {0, dos_error::GeneralFailure},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dosErrorFromErrno(c.error), c.dos) << "errno " << c.error;
    }
}

// Each test works in a scratch directory of its own, which is drive C.
class PosixPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kestav-paths-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(scratch_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(scratch_);
    }
    static void touch(const fs::path& path) { std::ofstream(path) << "x"; }

private:
    fs::path scratch_;
    fs::path previous_;
};

TEST_F(PosixPathTest, OnlyDriveCIsThere) {
    touch("flistabc.wrk");
    for (const char* dosPath : {"D:flistabc.wrk", "a:flistabc.wrk", "flistabc.wrk"}) {
        HostPath out;
        EXPECT_EQ(resolveDosPath(dosPath, out), dos_error::PathNotFound) << dosPath;
    }
    HostPath out;
    EXPECT_EQ(resolveDosPath("c:flistabc.wrk", out), dos_error::None);
    EXPECT_TRUE(out.exists);
}

TEST_F(PosixPathTest, FindsNamesWhateverTheirCase) {
    fs::create_directory("Sub");
    touch("Sub/FLISTABC.WRK");
    touch("Sub/FlistAbc.wrk");  // sorts after the capitals
    touch("kestavl");
    const struct {
        const char* dosPath;
        const char* hostPath;
        bool exists;
    } cases[] = {
        {"C:sub\\flistabc.wrk", "Sub/FLISTABC.WRK", true},
        {"C:SUB\\FLISTABC.WRK", "Sub/FLISTABC.WRK", true},
        {"C:kestavl.", "kestavl", true},  // an empty extension has no full stop
        {"C:KESTAVL", "kestavl", true},
        {"C:sub\\kestavl.abc", "Sub/kestavl.abc", false},  // a new file: lower case
    };
    for (const auto& c : cases) {
        HostPath out;
        EXPECT_EQ(resolveDosPath(c.dosPath, out), dos_error::None) << c.dosPath;
        EXPECT_EQ(out.path, c.hostPath) << c.dosPath;
        EXPECT_EQ(out.exists, c.exists) << c.dosPath;
    }
    HostPath out;
    EXPECT_EQ(resolveDosPath("C:missing\\kestavl.abc", out), dos_error::PathNotFound);
}

}  // namespace
