// Impersonation scopes: the password check, the calling thread's identity
// (and only its), the return to the thread's own identity, the thread's
// token. Real logons need root; without it the thread token case still runs.

#include <VorskWindows/VorskImpersonation.h>
#include <VorskWindows/VorskWindowsExceptions.h>

#include <VorskSecurity/VorskNetworkSecurity.h>
#include <VorskSecurity/VorskSecurityExceptions.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/SecurityIdentifier.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

namespace VorskWindows {

namespace {

// Really opens the file, because that is checked against the thread's effective identity, whereas
// access() would go by the real one.
bool CanOpen(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    return true;
}

} // namespace

TEST(ImpersonationTest, ThreadWithoutImpersonationHasNoToken)
{
    EXPECT_THROW(VorskSecurity::NetworkSecurity::GetCurrentThreadUserToken(), VorskSecurity::SecurityException);
    try {
        VorskSecurity::NetworkSecurity::GetCurrentThreadGroupsToken();
    } catch (const VorskSecurity::SecurityException& error) {
        // The part in brackets is the system's text for ENODATA.
        EXPECT_EQ(error.WhatUtf8(), "Unable to get the process information. (No data available)");
    }
}

TEST(ImpersonationTest, ScopeActsAsTheUserOnItsThreadOnly)
{
    if (!Vorsk::Testing::SystemAccounts::Available())
        GTEST_SKIP() << "logging users on needs root and useradd";
    Vorsk::Testing::SystemAccounts accounts;
    accounts.AddUser("kyt-imp");
    accounts.AddUser("kyt-imp2");
    accounts.SetPassword("kyt-imp", "Correct-Horse-7");
    accounts.SetPassword("kyt-imp2", "Battery-Staple-8");
    const std::uint32_t uid = Vorsk::Testing::SystemAccounts::Uid("kyt-imp");

    // A folder everyone may cross, a file only kyt-imp may read and one only
    // root may read.
    char pattern[] = "/tmp/kyto-imp-XXXXXX";
    // mkdtemp writes the final name into its argument, hence the array and not a literal.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // mkdtemp makes the folder with mode 0700, which would stop kyt-imp at the folder before the
    // modes of the files mattered.
    ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
    const std::string userFile = folder + "/user";
    const std::string rootFile = folder + "/root";
    Vorsk::Testing::WriteFile(userFile, "user");
    Vorsk::Testing::WriteFile(rootFile, "root");
    ASSERT_EQ(::chown(userFile.c_str(), uid, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(userFile.c_str(), 0400), 0);
    ASSERT_EQ(::chmod(rootFile.c_str(), 0600), 0);

    // Orders the two threads: the worker sets 1 once it is impersonating, the other thread then
    // checks its own identity and sets 2, and the worker keeps its scope open until it sees that.
    std::atomic<int> stage{0};
    std::atomic<bool> otherKeptRoot{false};
    std::thread other([&] {
        while (stage.load() != 1)
            std::this_thread::yield();
        // Ordinary seteuid calls under glibc change all threads of a process. This check would
        // fail if the scope had done the same.
        otherKeptRoot = ::geteuid() == 0 && CanOpen(rootFile);
        stage = 2;
    });
    std::thread worker([&] {
        {
            Vorsk::SmartPtr<Impersonation> scope(new Impersonation(u"", u"kyt-imp", u"Correct-Horse-7"));
            // The checks in this thread are EXPECT, not ASSERT: an early return before stage is 1
            // would leave the other thread spinning and the join below waiting for ever.
            EXPECT_EQ(::geteuid(), uid);
            EXPECT_TRUE(CanOpen(userFile));
            EXPECT_FALSE(CanOpen(rootFile));
            // The thread now has a token of its own: the user's.
            const auto token = VorskSecurity::NetworkSecurity::GetCurrentThreadUserToken();
            EXPECT_EQ(token->Token(), Platform::UserSid(uid));
            stage = 1;
            while (stage.load() != 2)
                std::this_thread::yield();
            {
                // A nested scope returns the thread to its own identity.
                Vorsk::SmartPtr<Impersonation> inner(new Impersonation(u".", u"kyt-imp2", u"Battery-Staple-8"));
                EXPECT_EQ(::geteuid(), Vorsk::Testing::SystemAccounts::Uid("kyt-imp2"));
            }
            // Root, not kyt-imp, although the outer scope is still open: scopes do not stack. The
            // end of the outer one afterwards must then do no harm, which the checks behind it
            // show.
            EXPECT_EQ(::geteuid(), 0u);
        }
        EXPECT_EQ(::geteuid(), 0u);
        EXPECT_TRUE(CanOpen(rootFile));
        EXPECT_THROW(VorskSecurity::NetworkSecurity::GetCurrentThreadUserToken(), VorskSecurity::SecurityException);
    });
    worker.join();
    other.join();
    EXPECT_TRUE(otherKeptRoot.load());

    // A wrong password, an unknown user, and a right password under a domain that is not this
    // machine.
    EXPECT_THROW(Impersonation(u"", u"kyt-imp", u"wrong"), WindowsException);
    EXPECT_THROW(Impersonation(u"", u"kyt-nobody", u"x"), WindowsException);
    EXPECT_THROW(Impersonation(u"otherhost", u"kyt-imp", u"Correct-Horse-7"), WindowsException);
    // A failed logon must leave the thread as it was; the removal of the root-owned folder relies
    // on that too.
    EXPECT_EQ(::geteuid(), 0u);
    std::system(("rm -rf " + folder).c_str());
}

} // namespace VorskWindows
