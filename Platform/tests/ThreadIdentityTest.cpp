/*
 * Checks the calling thread's ids and names against the system's own, and the choice and
 * permissions of the runtime and temporary directories. The directory tests steer the library
 * through environment variables, which belong to the whole process, so each test unsets what it
 * set before it ends. Each works under a fresh root from mkdtemp and removes that root last.
 */
#include <Platform/ComputerName.h>
#include <Platform/RuntimeDirectory.h>
#include <Platform/ThreadIdentity.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

TEST(ThreadIdentity, IdsAndNamesOfTheCallingThread)
{
    EXPECT_EQ(Platform::CurrentProcessId(), static_cast<std::uint32_t>(getpid()));
    EXPECT_EQ(Platform::CurrentThreadId(), static_cast<std::uint32_t>(gettid()));
    std::uint32_t other = 0;
    // The join comes before the comparison, so the write to the captured variable is finished when
    // it is read.
    std::thread([&] { other = Platform::CurrentThreadId(); }).join();
    EXPECT_NE(other, Platform::CurrentThreadId());

    std::string full;
    char kernel[16] = {};
    // A thread of its own takes the name, so the test runner's thread keeps its own. The 35
    // characters come back whole, although Linux keeps only 15 and a terminator.
    std::thread([&] {
        static const char name[] = "A name longer than the kernel keeps";
        Platform::SetCurrentThreadName(name);
        full = Platform::CurrentThreadName();
        // The size counts the terminator: 6 leaves room for the five characters "A nam".
        Platform::CurrentThreadName(kernel, 6);
        Platform::SetCurrentThreadName(nullptr);
    }).join();
    EXPECT_EQ(full, "A name longer than the kernel keeps");
    EXPECT_STREQ(kernel, "A nam");
    EXPECT_FALSE(Platform::ComputerName().empty());
}

TEST(RuntimeDirectory, ConfiguredOrPrivateDirectories)
{
    // mkdtemp overwrites the X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/kyto-runtime-test-XXXXXX";
    const std::string root = mkdtemp(pattern);

    setenv("KYTO_RUNTIME_DIR", (root + "/configured").c_str(), 1);
    std::string path;
    ASSERT_EQ(Platform::RuntimeDirectory(path), 0);
    EXPECT_EQ(path, root + "/configured");
    ASSERT_EQ(Platform::RuntimeSubdirectory("locks", path), 0);
    EXPECT_EQ(path, root + "/configured/locks");
    struct stat status;
    // The call creates the directory as well as naming it, open to its owner only.
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // Under XDG_RUNTIME_DIR the directory must be private; a shared one is
    // passed over.
    unsetenv("KYTO_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    // The expected path holds only where /run/kyto is not writable, so the checks are skipped on a
    // machine where it is.
    if (access("/run/kyto", W_OK) != 0) {
        ASSERT_EQ(Platform::RuntimeDirectory(path), 0);
        EXPECT_EQ(path, root + "/kyto");
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        chmod(path.c_str(), 0777);
        const int error = Platform::RuntimeDirectory(path);
        // What follows the refusal depends on the machine: either an error or another directory
        // will do, but not this one.
        EXPECT_TRUE(error != 0 || path != root + "/kyto");
    }
    unsetenv("XDG_RUNTIME_DIR");
    const std::string command = "rm -rf '" + root + "'";
    [[maybe_unused]] const int ignored = std::system(command.c_str());
}

TEST(RuntimeDirectory, PrivateTemporaryDirectoryUnderTmpdir)
{
    char pattern[] = "/tmp/kyto-temp-test-XXXXXX";
    const std::string root = mkdtemp(pattern);
    // The effective user id in the name keeps users apart who share one temporary directory.
    const std::string expected = root + "/kyto-tmp-" + std::to_string(geteuid());

    // The trailing slash must not be doubled in the result, which is compared as text.
    setenv("TMPDIR", (root + "/").c_str(), 1);
    std::string path;
    ASSERT_EQ(Platform::TempDirectory(path), 0);
    EXPECT_EQ(path, expected);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // A directory that others may enter is refused, not used.
    chmod(expected.c_str(), 0755);
    // The directory left by the first call is checked again on each call, so permissions loosened
    // later are noticed.
    EXPECT_EQ(Platform::TempDirectory(path), EACCES);

    unsetenv("TMPDIR");
    // Without TMPDIR the base is /tmp, with the same name beneath it.
    ASSERT_EQ(Platform::TempDirectory(path), 0);
    EXPECT_EQ(path, "/tmp/kyto-tmp-" + std::to_string(geteuid()));
    const std::string command = "rm -rf '" + root + "'";
    [[maybe_unused]] const int ignored = std::system(command.c_str());
}

} // namespace
