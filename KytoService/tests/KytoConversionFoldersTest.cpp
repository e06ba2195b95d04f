// The conversion module's folders in a stand-alone run as root, as an
// installation runs: the module converts as "nobody", the data folder is
// made by first-time setup (root's, 0750 under the service's umask) in a
// folder made by hand (the scratch folder, 0700). The service gives the
// account its cache folder (0700) and an execute-only entry on each folder
// above it, at setup and at every start, and the documents are converted and
// found; a cache folder that cannot be prepared is refused, with the folder,
// the account and the reason, at setup and at a start alike.

#include "StandaloneInstance.h"

#include <Platform/Accounts.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace KytoServiceNS::Testing::ConversionFolders {

using Tolvan::Testing::StandaloneInstance;

constexpr char16_t MARKER[] = u"kytofoldermarker";
const std::u16string SOURCE = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1";
// A run that fails exits so (KytoService::STANDALONE_FAILED).
constexpr int FAILED_RUN = 255;

// The access list of `path` as getfacl shows it, numeric ids, one entry a
// line ("user::rwx", "user:65534:--x", "mask::r-x"...), joined by commas.
std::string AccessList(const std::string& path)
{
    std::string list = Vorsk::Testing::CommandOutput("getfacl --omit-header --numeric --absolute-names '" + path +
                                                     "' 2>&1 | grep . | paste -sd,");
    while (!list.empty() && list.back() == '\n')
        list.pop_back();
    return list;
}

class ConversionFoldersTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the module runs under another account only when the service runs as root";
        Platform::UserAccount account;
        ASSERT_EQ(Platform::FindUser("nobody", account), 0);
        m_Uid = account.uid;
        m_Gid = account.gid;
        m_Instance = std::make_unique<StandaloneInstance>();
        ASSERT_TRUE(m_Instance->Start());
        ASSERT_TRUE(m_Instance->WaitForSetupPipe()) << m_Instance->Errors();
    }
    void TearDown() override
    {
        if (m_Instance && m_Instance->Program().Running())
            m_Instance->Kill();
    }

    std::string Share() const { return m_Instance->Folder().File("share"); }
    std::string Cache() const { return m_Instance->CacheFolder(); }

    // Writes the share's `count`th note, which holds MARKER.
    void AddNote(int count) const
    {
        std::filesystem::create_directories(Share());
        Vorsk::Testing::WriteFile(Share() + "/note-" + std::to_string(count) + ".txt",
                                  "Note " + std::to_string(count) + " holds kytofoldermarker.\n");
    }

    // Refreshes the source until the query finds `count` notes, converted
    // by the module.
    void ExpectFound(std::size_t count) const
    {
        ASSERT_TRUE(m_Instance->RefreshUntilFound(SOURCE, MARKER, 3, count))
            << m_Instance->Matches(MARKER, 3) << "\n"
            << m_Instance->Errors();
    }

    // The cache folder is the account's alone, and the folders above let
    // it pass, nothing more.
    void ExpectPrepared() const
    {
        struct stat status{};
        ASSERT_EQ(::stat(Cache().c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, m_Uid);
        EXPECT_EQ(status.st_gid, m_Gid);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        const std::string passing = "user:" + std::to_string(m_Uid) + ":--x";
        EXPECT_EQ(AccessList(m_Instance->Folder().Path()), "user::rwx," + passing + ",group::---,mask::--x,other::---");
        EXPECT_EQ(AccessList(m_Instance->DataFolder()), "user::rwx," + passing + ",group::r-x,mask::r-x,other::---");
        ASSERT_EQ(::stat(m_Instance->DataFolder().c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 0u);
    }

    // Ends the run cleanly (code 22).
    void Shutdown() const
    {
        auto client = m_Instance->Client();
        ASSERT_EQ(AnswerError(client->Ask(Tolvan::InstanceMessages::Shutdown)), "no error");
        ASSERT_EQ(m_Instance->Wait(), 0) << m_Instance->Errors();
    }

    // The refusal of the cache folder for `reason`.
    std::string Refusal(const std::string& reason) const
    {
        return "The conversion module, which runs as nobody, cannot work in " + Cache() + ": " + Cache() +
               " cannot be prepared for it (" + reason + ").";
    }

    std::unique_ptr<StandaloneInstance> m_Instance;
    uid_t m_Uid = 0;
    gid_t m_Gid = 0;
};

TEST_F(ConversionFoldersTest, SetupAndEveryStartGiveTheAccountItsCacheFolderAndTheDocumentsAreConverted)
{
    ASSERT_FALSE(std::filesystem::exists(m_Instance->DataFolder()));
    ASSERT_EQ(m_Instance->SetUp(), "no error") << m_Instance->Errors();
    ExpectPrepared();
    AddNote(1);
    AddNote(2);
    ASSERT_EQ(m_Instance->AddPhysicalIndex(3, u"Documentation", Share()), "no error") << m_Instance->Errors();
    ExpectFound(2);
    Shutdown();

    // Taken back by hand while the service was down, and closed again.
    ASSERT_EQ(::chown(Cache().c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(Cache().c_str(), 0750), 0);
    ASSERT_EQ(std::system(("setfacl -b '" + m_Instance->DataFolder() + "'").c_str()), 0);
    ASSERT_TRUE(m_Instance->Start());
    ASSERT_TRUE(m_Instance->WaitUntilStarted()) << m_Instance->Errors();
    ExpectPrepared();
    AddNote(3);
    ExpectFound(3);
}

TEST_F(ConversionFoldersTest, ACacheFolderThatCannotBePreparedIsRefusedAtSetupAndNothingIsSaved)
{
    // Made by hand as setup makes it, and a file where the cache folder
    // should be.
    ASSERT_EQ(::mkdir(m_Instance->DataFolder().c_str(), 0750), 0);
    ASSERT_EQ(::chmod(m_Instance->DataFolder().c_str(), 0750), 0);
    Vorsk::Testing::WriteFile(Cache(), "a file where the cache folder should be");
    EXPECT_EQ(m_Instance->SetUp(), Refusal("Not a directory"));
    EXPECT_FALSE(std::filesystem::exists(m_Instance->ConfigFolder()));
    EXPECT_TRUE(m_Instance->Program().Running()) << "it waits for another setup";

    std::filesystem::remove(Cache());
    ASSERT_TRUE(m_Instance->WaitForSetupPipe()) << m_Instance->Errors();
    ASSERT_EQ(m_Instance->SetUp(), "no error") << m_Instance->Errors();
    ExpectPrepared();
}

// A cache folder that was not made for the account (a shared one, as /tmp
// is; one that holds files) is refused at setup with the reason, and left
// exactly as it was.
TEST_F(ConversionFoldersTest, ACacheFolderNotMadeForTheAccountIsRefusedAtSetupAndLeftAsItWas)
{
    ASSERT_EQ(::mkdir(m_Instance->DataFolder().c_str(), 0750), 0);
    ASSERT_EQ(::mkdir(Cache().c_str(), 0755), 0);
    const struct {
        mode_t mode;
        const char* file;
        std::string reason;
    } cases[] = {
        {01777, nullptr, "it is a shared folder (sticky, or other accounts may write in it)"},
        {0755, "kept.txt", "it is not empty: it was not made for the account"},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.reason);
        ASSERT_EQ(::chmod(Cache().c_str(), refused.mode), 0);
        if (refused.file != nullptr)
            Vorsk::Testing::WriteFile(Cache() + "/" + refused.file, "an administrator's file\n");
        const std::string before = AccessList(Cache());
        ASSERT_TRUE(m_Instance->WaitForSetupPipe()) << m_Instance->Errors();
        EXPECT_EQ(m_Instance->SetUp(), Refusal(refused.reason));
        EXPECT_FALSE(std::filesystem::exists(m_Instance->ConfigFolder()));
        struct stat status{};
        ASSERT_EQ(::stat(Cache().c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 0u);
        EXPECT_EQ(status.st_mode & 07777, refused.mode);
        EXPECT_EQ(AccessList(Cache()), before);
        EXPECT_TRUE(m_Instance->Program().Running()) << "it waits for another setup";
    }
}

TEST_F(ConversionFoldersTest, ACacheFolderThatCannotBePreparedStopsTheStartWithTheReason)
{
    ASSERT_EQ(m_Instance->SetUp(), "no error") << m_Instance->Errors();
    Shutdown();
    // Another account's, which is never taken from it.
    ASSERT_EQ(::chown(Cache().c_str(), 4242, 4242), 0);
    ASSERT_TRUE(m_Instance->Start());
    EXPECT_EQ(m_Instance->Wait(), FAILED_RUN);
    EXPECT_NE(m_Instance->Errors().find(Refusal("it belongs to the account 4242")), std::string::npos)
        << m_Instance->Errors();
    struct stat status{};
    ASSERT_EQ(::stat(Cache().c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4242u);
}

} // namespace KytoServiceNS::Testing::ConversionFolders
