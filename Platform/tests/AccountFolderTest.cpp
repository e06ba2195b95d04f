// The working folder of a less privileged account, prepared by root: the
// folder the account's own (0700), the folders above passable by it through
// an execute-only access-list entry where they were not, nothing else
// opened; and folders that cannot be prepared named with the system's
// reason. As root, with "nobody" as the account; what the account can do
// afterwards is tried by running commands as it (setpriv).

#include <Platform/AccountFolder.h>

#include <Platform/Logon.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace AccountFolderTests {

constexpr char ACCOUNT[] = "nobody";

// The access list of `path` in short text form with numeric ids
// ("user::rwx,user:65534:--x,group::r-x,mask::r-x,other::---").
std::string AccessText(const std::string& path)
{
    acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (acl == nullptr)
        return "unreadable";
    char* text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS | TEXT_ABBREVIATE);
    std::string result = text != nullptr ? text : "unreadable";
    acl_free(text);
    acl_free(acl);
    return result;
}

mode_t Mode(const std::string& path)
{
    struct stat status{};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

class AccountFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "changing owners and acting as another account needs root";
        ASSERT_EQ(Platform::UserCredentials(ACCOUNT, m_Account), 0);
        // Made by hand, closed to everyone else (mkdtemp: 0700).
        m_Top = m_Scratch.Path();
        ASSERT_EQ(Mode(m_Top), 0700u);
    }

    // Whether `command` succeeds when the account runs it (sh -c), with its
    // own groups only.
    bool AccountRuns(const std::string& command) const
    {
        const std::string line = "setpriv --reuid=" + std::to_string(m_Account.uid) +
                                 " --regid=" + std::to_string(m_Account.gid) + " --clear-groups sh -c '" + command +
                                 "' 2>/dev/null";
        return std::system(line.c_str()) == 0;
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    Platform::Credentials m_Account;
    std::string m_Top;
};

TEST_F(AccountFolderTest, TheFolderBecomesTheAccountsAndTheFoldersAboveLetItPassOnly)
{
    // As first-time setup makes it under the service's umask (027).
    const std::string data = m_Top + "/data";
    ASSERT_EQ(::mkdir(data.c_str(), 0750), 0);
    ASSERT_EQ(::chmod(data.c_str(), 0750), 0);
    const std::string cache = data + "/Cache";
    ASSERT_FALSE(AccountRuns("test -x " + data)) << "the fault the preparation mends";

    Platform::AccountFolderFailure failure;
    ASSERT_EQ(Platform::PrepareAccountFolder(cache, m_Account, failure), 0) << failure.folder << ": " << failure.reason;

    struct stat status{};
    ASSERT_EQ(::stat(cache.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, m_Account.uid);
    EXPECT_EQ(status.st_gid, m_Account.gid);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(AccessText(m_Top), "u::rwx,u:" + std::to_string(m_Account.uid) + ":--x,g::---,m::--x,o::---");
    EXPECT_EQ(AccessText(data), "u::rwx,u:" + std::to_string(m_Account.uid) + ":--x,g::r-x,m::r-x,o::---");
    EXPECT_EQ(AccessText("/tmp"), "u::rwx,g::rwx,o::rwx") << "a folder the account passes stays as it was";

    EXPECT_TRUE(AccountRuns("echo x >" + cache + "/written && test -s " + cache + "/written"));
    EXPECT_FALSE(AccountRuns("ls " + data)) << "passing is all it may do above";
    EXPECT_FALSE(AccountRuns("ls " + m_Top));
    EXPECT_FALSE(AccountRuns("touch " + data + "/planted"));

    // Again, as at every start: nothing more.
    ASSERT_EQ(Platform::PrepareAccountFolder(cache, m_Account, failure), 0) << failure.reason;
    EXPECT_EQ(AccessText(data), "u::rwx,u:" + std::to_string(m_Account.uid) + ":--x,g::r-x,m::r-x,o::---");
}

TEST_F(AccountFolderTest, AFolderOfRootIsTakenOverWhateverItsModeAndMissingFoldersAreMade)
{
    const std::string cache = m_Top + "/made/by/setup/Cache";
    ASSERT_EQ(::mkdir((m_Top + "/made").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((m_Top + "/made/by").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((m_Top + "/made/by/setup").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(cache.c_str(), 0750), 0);
    Platform::AccountFolderFailure failure;
    ASSERT_EQ(Platform::PrepareAccountFolder(cache + "/", m_Account, failure), 0) << failure.reason;
    EXPECT_EQ(Mode(cache), 0700u);
    EXPECT_EQ(AccessText(m_Top + "/made"), "u::rwx,g::r-x,o::r-x") << "passable already";

    const std::string fresh = m_Top + "/fresh/Cache";
    ASSERT_EQ(Platform::PrepareAccountFolder(fresh, m_Account, failure), 0) << failure.reason;
    EXPECT_EQ(Mode(fresh), 0700u);
    EXPECT_TRUE(AccountRuns("touch " + fresh + "/x"));
}

TEST_F(AccountFolderTest, AnExistingMaskGainsExecuteOnlyAndOtherEntriesKeepTheirRights)
{
    const std::string shared = m_Top + "/shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    acl_t given = acl_from_text("u::rwx,u:4242:rw-,g::---,m::rw-,o::---");
    ASSERT_NE(given, nullptr);
    ASSERT_EQ(acl_set_file(shared.c_str(), ACL_TYPE_ACCESS, given), 0);
    acl_free(given);
    Platform::AccountFolderFailure failure;
    ASSERT_EQ(Platform::PrepareAccountFolder(shared + "/Cache", m_Account, failure), 0) << failure.reason;
    EXPECT_EQ(AccessText(shared),
              "u::rwx,u:4242:rw-,u:" + std::to_string(m_Account.uid) + ":--x,g::---,m::rwx,o::---");
}

// Folders that cannot be prepared: the step's folder and the system's
// reason.
struct Refusal {
    const char* name;
    // Makes the case below the top folder; returns the folder to prepare.
    std::string (*make)(const std::string& top);
    // The folder the failure names, below the top folder.
    const char* named;
    int error;
};

const Refusal REFUSALS[] = {
    {"a file where the folder should be",
     [](const std::string& top) {
         std::ofstream(top + "/Cache") << "not a folder";
         return top + "/Cache";
     },
     "/Cache", ENOTDIR},
    {"a file where a folder above should be",
     [](const std::string& top) {
         std::ofstream(top + "/data") << "not a folder";
         return top + "/data/Cache";
     },
     "/data", ENOTDIR},
    {"a folder of another account",
     [](const std::string& top) {
         ::mkdir((top + "/Cache").c_str(), 0700);
         static_cast<void>(::chown((top + "/Cache").c_str(), 4242, 4242));
         return top + "/Cache";
     },
     "/Cache", EPERM},
};

TEST_F(AccountFolderTest, FoldersThatCannotBePreparedAreNamedWithTheReason)
{
    for (const Refusal& refusal : REFUSALS) {
        SCOPED_TRACE(refusal.name);
        Vorsk::Testing::ScratchDirectory top;
        const std::string folder = refusal.make(top.Path());
        Platform::AccountFolderFailure failure;
        EXPECT_EQ(Platform::PrepareAccountFolder(folder, m_Account, failure), refusal.error);
        EXPECT_EQ(failure.folder, top.Path() + refusal.named);
        EXPECT_EQ(failure.error, refusal.error);
        EXPECT_FALSE(failure.reason.empty());
    }
    Platform::AccountFolderFailure failure;
    EXPECT_EQ(Platform::PrepareAccountFolder("relative/Cache", m_Account, failure), EINVAL);
    Platform::Credentials root;
    EXPECT_EQ(Platform::PrepareAccountFolder(m_Top + "/Cache", root, failure), EINVAL) << "never for root";

    EXPECT_EQ(AccessText(m_Top), "u::rwx,g::---,o::---") << "a refusal before the folders above changes none";
}

// What a refusal must leave as it was: owner, group, mode and access list of
// each folder and link, and the names each folder holds.
std::string State(const std::vector<std::string>& paths)
{
    std::string state;
    for (const std::string& path : paths) {
        struct stat status{};
        if (::lstat(path.c_str(), &status) != 0) {
            state += path + ": missing\n";
            continue;
        }
        state += path + ": " + std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid) + " " +
                 std::to_string(status.st_mode & 07777) + (S_ISLNK(status.st_mode) ? " link" : " " + AccessText(path));
        if (S_ISDIR(status.st_mode))
            for (const auto& entry : std::filesystem::directory_iterator(path))
                state += " " + entry.path().filename().string();
        state += "\n";
    }
    return state;
}

// Existing folders that were not made for the account, and links that
// others could have put in place: refused with the folder and the reason,
// and nothing of them (nor of the folders above) changes.
struct Takeover {
    const char* name;
    // Makes the case in the top folder (root's, 0700); returns the folder
    // to prepare.
    std::string (*make)(const std::string& top);
    // The folder the failure names, below the top folder.
    const char* named;
    // What the reason says.
    const char* reason;
};

const Takeover TAKEOVERS[] = {
    {"a shared folder, sticky and writable by all, as /tmp is",
     [](const std::string& top) {
         ::mkdir((top + "/tmp").c_str(), 0755);
         ::chmod((top + "/tmp").c_str(), 01777);
         return top + "/tmp";
     },
     "/tmp", "shared folder"},
    {"a folder others may write",
     [](const std::string& top) {
         ::mkdir((top + "/drop").c_str(), 0755);
         ::chmod((top + "/drop").c_str(), 0775);
         return top + "/drop";
     },
     "/drop", "shared folder"},
    {"a folder of root's that holds files",
     [](const std::string& top) {
         ::mkdir((top + "/etc").c_str(), 0755);
         std::ofstream(top + "/etc/passwd") << "root:x:0:0::/root:/bin/sh\n";
         return top + "/etc";
     },
     "/etc", "not empty"},
    {"a link to a folder of root's, in a folder others may write",
     [](const std::string& top) {
         ::mkdir((top + "/target").c_str(), 0755);
         ::mkdir((top + "/open").c_str(), 0755);
         ::chmod((top + "/open").c_str(), 0777);
         static_cast<void>(::symlink((top + "/target").c_str(), (top + "/open/Cache").c_str()));
         return top + "/open/Cache";
     },
     "/open/Cache", "a link in"},
    {"a link on the way, in a folder of another account",
     [](const std::string& top) {
         ::mkdir((top + "/target").c_str(), 0755);
         ::mkdir((top + "/home").c_str(), 0755);
         static_cast<void>(::chown((top + "/home").c_str(), 4242, 4242));
         static_cast<void>(::symlink((top + "/target").c_str(), (top + "/home/data").c_str()));
         return top + "/home/data/Cache";
     },
     "/home/data", "a link in"},
    {"a folder above whose mask withholds execute from a named account",
     [](const std::string& top) {
         ::mkdir((top + "/masked").c_str(), 0700);
         acl_t given = acl_from_text("u::rwx,u:4242:r-x,g::---,m::r--,o::---");
         static_cast<void>(acl_set_file((top + "/masked").c_str(), ACL_TYPE_ACCESS, given));
         acl_free(given);
         return top + "/masked/Cache";
     },
     "/masked", "the account 4242"},
    {"a folder above whose mask withholds execute from its group",
     [](const std::string& top) {
         ::mkdir((top + "/grouped").c_str(), 0700);
         static_cast<void>(::chown((top + "/grouped").c_str(), 0, 4243));
         acl_t given = acl_from_text("u::rwx,g::r-x,g:4244:r--,m::r--,o::---");
         static_cast<void>(acl_set_file((top + "/grouped").c_str(), ACL_TYPE_ACCESS, given));
         acl_free(given);
         return top + "/grouped/Cache";
     },
     "/grouped", "the folder's group 4243"},
};

TEST_F(AccountFolderTest, FoldersNotMadeForTheAccountAndLinksOthersCouldPlantAreRefusedAndLeftAsTheyWere)
{
    for (const Takeover& takeover : TAKEOVERS) {
        SCOPED_TRACE(takeover.name);
        Vorsk::Testing::ScratchDirectory scratch;
        const std::string top = scratch.Path();
        const std::string folder = takeover.make(top);
        std::vector<std::string> paths{top};
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top))
            paths.push_back(entry.path().string());
        paths.push_back(folder);
        const std::string before = State(paths);

        Platform::AccountFolderFailure failure;
        EXPECT_EQ(Platform::PrepareAccountFolder(folder, m_Account, failure), EPERM);
        EXPECT_EQ(failure.folder, top + takeover.named);
        EXPECT_EQ(failure.error, EPERM);
        EXPECT_NE(failure.reason.find(takeover.reason), std::string::npos) << failure.reason;
        EXPECT_EQ(State(paths), before);
    }
}

// A folder the system relies on is never given away, even where nothing
// else would refuse it (an empty folder of root's, 0755, as /mnt often is).
// In a private mount namespace /mnt is an empty volume of the test's own,
// so that no fault could change the machine's.
TEST_F(AccountFolderTest, AFolderTheSystemReliesOnIsRefused)
{
    if (!std::filesystem::is_directory("/mnt"))
        GTEST_SKIP() << "no /mnt here";
    const Platform::Credentials account = m_Account;
    const Vorsk::Testing::VolumeResult result =
        Vorsk::Testing::RunOnSmallVolume(1 << 20, [&account](const std::string& volume) {
            if (::chmod(volume.c_str(), 0755) != 0 || ::mount(volume.c_str(), "/mnt", nullptr, MS_BIND, nullptr) != 0)
                return false;
            Platform::AccountFolderFailure failure;
            const int error = Platform::PrepareAccountFolder("/mnt", account, failure);
            struct stat status{};
            return error == EPERM && failure.folder == "/mnt" &&
                   failure.reason == "it is a folder the system relies on" && ::stat("/mnt", &status) == 0 &&
                   status.st_uid == 0 && (status.st_mode & 07777) == 0755;
        });
    if (result == Vorsk::Testing::VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(result, Vorsk::Testing::VolumeResult::PASSED);
}

// An administrator's link of root's in a folder only root may write is
// followed (/data -> /mnt/x): on the way, and as the folder itself when
// it leads to an empty folder of root's.
TEST_F(AccountFolderTest, LinksOfRootInFoldersOnlyRootWritesAreFollowed)
{
    const std::string real = m_Top + "/mnt/x";
    ASSERT_EQ(::mkdir((m_Top + "/mnt").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(real.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(real.c_str(), (m_Top + "/data").c_str()), 0);
    Platform::AccountFolderFailure failure;
    ASSERT_EQ(Platform::PrepareAccountFolder(m_Top + "/data/Cache", m_Account, failure), 0)
        << failure.folder << ": " << failure.reason;
    struct stat status{};
    ASSERT_EQ(::lstat((real + "/Cache").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, m_Account.uid);
    EXPECT_TRUE(AccountRuns("touch " + m_Top + "/data/Cache/written"));

    // A relative link, through "..", to an empty folder of root's.
    ASSERT_EQ(::mkdir((m_Top + "/mnt/y").c_str(), 0750), 0);
    ASSERT_EQ(::symlink("./../y", (m_Top + "/mnt/x/Temp").c_str()), 0);
    ASSERT_EQ(Platform::PrepareAccountFolder(m_Top + "/data/Temp", m_Account, failure), 0)
        << failure.folder << ": " << failure.reason;
    ASSERT_EQ(::stat((m_Top + "/mnt/y").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, m_Account.uid);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_TRUE(AccountRuns("touch " + m_Top + "/data/Temp/written"));
}

// By the account's name: its credentials looked up, and an account that
// does not exist refused before anything is made.
TEST_F(AccountFolderTest, ByNameTheAccountIsLookedUpAndAMissingOneIsRefused)
{
    const std::string cache = m_Top + "/Cache";
    Platform::AccountFolderFailure failure;
    ASSERT_EQ(Platform::PrepareAccountFolder(cache, std::string(ACCOUNT), failure), 0) << failure.reason;
    struct stat status{};
    ASSERT_EQ(::stat(cache.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, m_Account.uid);
    EXPECT_TRUE(AccountRuns("touch " + cache + "/written"));

    const std::string other = m_Top + "/Other";
    EXPECT_EQ(Platform::PrepareAccountFolder(other, std::string("kyto-test-no-such-account"), failure), ENOENT);
    EXPECT_EQ(failure.folder, other);
    EXPECT_EQ(failure.error, ENOENT);
    EXPECT_FALSE(failure.reason.empty());
    EXPECT_NE(::access(other.c_str(), F_OK), 0);
}

TEST_F(AccountFolderTest, AFolderOfAnotherAccountSaysWhose)
{
    const std::string cache = m_Top + "/Cache";
    ASSERT_EQ(::mkdir(cache.c_str(), 0700), 0);
    ASSERT_EQ(::chown(cache.c_str(), 4242, 4242), 0);
    Platform::AccountFolderFailure failure;
    ASSERT_EQ(Platform::PrepareAccountFolder(cache, m_Account, failure), EPERM);
    EXPECT_EQ(failure.reason, "it belongs to the account 4242");
    struct stat status{};
    ASSERT_EQ(::stat(cache.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4242u) << "never taken from its owner";
}

TEST_F(AccountFolderTest, AFolderOnAReadOnlyMountIsRefusedAsReadOnly)
{
    const Platform::Credentials account = m_Account;
    const Vorsk::Testing::VolumeResult result =
        Vorsk::Testing::RunOnSmallVolume(1 << 20, [&account](const std::string& volume) {
            // Made while writable: a folder closed to the account, with the
            // account's own folder in it; then read-only.
            const std::string data = volume + "/data";
            const std::string own = data + "/Cache";
            if (::chmod(volume.c_str(), 0755) != 0 || ::mkdir(data.c_str(), 0700) != 0 ||
                ::mkdir(own.c_str(), 0700) != 0 || ::chown(own.c_str(), account.uid, account.gid) != 0 ||
                ::mount(nullptr, volume.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return false;
            // The folder cannot be made; the folder above cannot be opened
            // to the account.
            for (const auto& [folder, named] : {std::pair{volume + "/Cache", volume + "/Cache"}, std::pair{own, data}}) {
                Platform::AccountFolderFailure failure;
                if (Platform::PrepareAccountFolder(folder, account, failure) != EROFS || failure.error != EROFS ||
                    failure.folder != named)
                    return false;
            }
            return true;
        });
    if (result == Vorsk::Testing::VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(result, Vorsk::Testing::VolumeResult::PASSED);
}

} // namespace AccountFolderTests
