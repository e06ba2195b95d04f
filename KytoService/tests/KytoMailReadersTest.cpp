// A stand-alone run, as root, whose mail source keeps rights over two
// Maildir++ stores of two test accounts: alice's 0755 with a 0700 cur/, a
// 0755 new/, a 0700 and a 0755 folder, bob's 0700 with a 0755 cur/, messages
// of modes 0600 and 0644. alice has put links in her store: a message that
// is a link to a 0600 file of root's in a 0700 folder, one that is a link
// to /dev/zero, a dot folder that is a link to a store of root's, and a
// FIFO in new/. For every account and every message, whether the account's
// search finds the message by its own word equals whether the kernel lets
// the account read the message file (its `cat`, through setpriv); no
// link's target is ever indexed, and no device read.

#include "AccountSearchSupport.h"
#include "InstanceClientSupport.h"
#include "MailSourceSupport.h"
#include "SetupClientSupport.h"
#include "StandaloneInstance.h"

#include <VorskReadersTree.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace KytoServiceNS::Testing::MailReaders {

using Tolvan::Testing::StandaloneInstance;
using Vorsk::Testing::ReadersTree;
using namespace AccountSearch;

const std::vector<std::string> ACCOUNTS{"kyt-fa", "kyt-fb"};

class MailReadersTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!ReadersTree::Available())
            GTEST_SKIP() << "needs root, useradd, setpriv and setfacl";
        m_Accounts = std::make_unique<Vorsk::Testing::SystemAccounts>(ACCOUNTS);
        for (const std::string& account : ACCOUNTS)
            m_Accounts->AddUser(account);
        char pattern[] = "/tmp/kyt-f-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Base = pattern;
        ASSERT_EQ(::chmod(m_Base.c_str(), 0755), 0);

        // alice's store, 0755, her cur/ 0700, her new/ 0755.
        const std::string alice = m_Base + "/alice/Maildir";
        Folder(m_Base + "/alice", "kyt-fa", 0755);
        Folder(alice, "kyt-fa", 0755);
        Folder(alice + "/cur", "kyt-fa", 0700);
        Folder(alice + "/new", "kyt-fa", 0755);
        Folder(alice + "/tmp", "kyt-fa", 0700);
        Message(alice + "/cur/1000.M1.host:2,S", "kyt-fa", 0600);
        Message(alice + "/cur/1001.M2.host:2,S", "kyt-fa", 0644);
        Message(alice + "/new/1002.M3.host", "kyt-fa", 0644);
        Message(alice + "/new/1003.M4.host", "kyt-fa", 0600);
        // A private folder and an open one.
        for (const auto& [name, mode] : {std::pair<std::string, unsigned>{".Private", 0700}, {".Open", 0755}}) {
            Folder(alice + "/" + name, "kyt-fa", mode);
            Folder(alice + "/" + name + "/cur", "kyt-fa", 0755);
            Folder(alice + "/" + name + "/new", "kyt-fa", 0755);
            Folder(alice + "/" + name + "/tmp", "kyt-fa", 0755);
            Message(alice + "/" + name + "/cur/1004.M5.host:2,S", "kyt-fa", 0644);
            Message(alice + "/" + name + "/cur/1005.M6.host:2,S", "kyt-fa", 0600);
        }
        // bob's store, 0700, his cur/ 0755.
        const std::string bob = m_Base + "/bob/Maildir";
        Folder(m_Base + "/bob", "kyt-fb", 0755);
        Folder(bob, "kyt-fb", 0700);
        Folder(bob + "/cur", "kyt-fb", 0755);
        Folder(bob + "/new", "kyt-fb", 0755);
        Folder(bob + "/tmp", "kyt-fb", 0700);
        Message(bob + "/cur/2000.M1.host:2,S", "kyt-fb", 0644);
        Message(bob + "/cur/2001.M2.host:2,S", "kyt-fb", 0600);

        // What is root's: a file and a store in 0700 folders.
        Folder(m_Base + "/root", "root", 0700);
        Vorsk::Testing::WriteFile(m_Base + "/root/secret.txt", Mail(m_Secret));
        ASSERT_EQ(::chmod((m_Base + "/root/secret.txt").c_str(), 0600), 0);
        const std::string rootStore = m_Base + "/root/Maildir";
        for (const char* part : {"", "/cur", "/new", "/tmp"})
            Folder(rootStore + part, "root", 0700);
        Vorsk::Testing::WriteFile(rootStore + "/cur/3000.M1.host:2,S", Mail(m_RootMail));
        ASSERT_EQ(::chmod((rootStore + "/cur/3000.M1.host:2,S").c_str(), 0600), 0);
        // alice's links, and a FIFO.
        ASSERT_EQ(::symlink((m_Base + "/root/secret.txt").c_str(), (alice + "/cur/1006.M7.host:2,S").c_str()), 0);
        ASSERT_EQ(::symlink("/dev/zero", (alice + "/cur/1007.M8.host:2,S").c_str()), 0);
        ASSERT_EQ(::symlink(rootStore.c_str(), (alice + "/.Leak").c_str()), 0);
        ASSERT_EQ(::mkfifo((alice + "/new/1008.M9.host").c_str(), 0644), 0);

        const std::string profiles = m_Base + "/profiles.conf";
        Vorsk::Testing::WriteFile(profiles, "[Mail]\ndefault = yes\nstore = AliceMail | " + alice +
                                                "\nstore = BobMail | " + bob + "\n");
        ::setenv("KYTO_MAPI_PROFILES", profiles.c_str(), 1);

        m_Instance = std::make_unique<StandaloneInstance>();
        ASSERT_EQ(m_Instance->StartAndSetUp(), "no error");
        std::u16string allowed = StandaloneInstance::OwnAccount();
        for (const std::string& account : ACCOUNTS)
            allowed += u";" + AccountName(account);
        ASSERT_EQ(AddMailSource(*m_Instance, {u"AliceMail", u"BobMail"}, allowed), "no error") << m_Instance->Errors();
    }
    void TearDown() override
    {
        if (m_Instance && m_Instance->Program().Running())
            m_Instance->Kill();
        m_Instance.reset();
        ::unsetenv("KYTO_MAPI_PROFILES");
        if (!m_Base.empty())
            std::filesystem::remove_all(m_Base);
    }

    static void Folder(const std::string& path, const std::string& owner, unsigned mode)
    {
        std::filesystem::create_directories(path);
        ReadersTree::Own(path, owner, owner == "root" ? "root" : owner, mode);
    }
    // A mail whose body holds `word`.
    static std::string Mail(const std::string& word)
    {
        return "From: Sender <sender@example.org>\nTo: Reader <reader@example.org>\nSubject: Note\n"
               "Date: Mon, 1 Jan 2024 10:00:00 +0000\nMessage-ID: <" +
               word + "@example.org>\n\nA note about " + word + ".\n";
    }
    // A message file of its own word.
    void Message(const std::string& path, const std::string& owner, unsigned mode)
    {
        const std::string word = "kytfm" + std::string(1, static_cast<char>('a' + m_Messages.size())) + "zq";
        Vorsk::Testing::WriteFile(path, Mail(word));
        ReadersTree::Own(path, owner, owner, mode);
        m_Messages.push_back({path, word});
    }

    std::unique_ptr<Vorsk::Testing::SystemAccounts> m_Accounts;
    std::unique_ptr<StandaloneInstance> m_Instance;
    std::string m_Base;
    struct Written {
        std::string path;
        std::string word;
    };
    std::vector<Written> m_Messages;
    const std::string m_Secret = "kytfsecretzq";
    const std::string m_RootMail = "kytfrootmailzq";
};

TEST_F(MailReadersTest, EachAccountFindsTheMessagesTheKernelLetsItRead)
{
    std::string answer;
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
        answer = m_Instance->RefreshSource(MAIL_SOURCE);
        return answer == "no error";
    })) << answer;
    // Root reads every message of the stores.
    std::string last;
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
        if (m_Instance->Commit() != "no error")
            return false;
        for (const Written& message : m_Messages) {
            last = message.word + ": " + m_Instance->Matches(Platform::WidenUtf8(message.word), 3);
            if (m_Instance->Matches(Platform::WidenUtf8(message.word), 3) != "1")
                return false;
        }
        return true;
    })) << last << "\n"
        << m_Instance->Errors();
    // What the links name is never indexed.
    EXPECT_EQ(m_Instance->Matches(Platform::WidenUtf8(m_Secret), 3), "0");
    EXPECT_EQ(m_Instance->Matches(Platform::WidenUtf8(m_RootMail), 3), "0");

    std::vector<std::string> words, files;
    for (const Written& message : m_Messages) {
        words.push_back(message.word);
        files.push_back(message.path);
    }
    words.push_back(m_Secret);
    words.push_back(m_RootMail);
    std::size_t refused = 0;
    for (const std::string& account : ACCOUNTS) {
        const std::set<std::string> readable = ReadersTree::KernelReadable(account, files);
        const Answers answers = SearchAs(account, m_Instance->Instance(), words);
        for (const Written& message : m_Messages) {
            const bool reads = readable.contains(message.path);
            refused += reads ? 0 : 1;
            const auto found = answers.found.find(message.word);
            EXPECT_EQ(found != answers.found.end() ? found->second.size() : 0u, reads ? 1u : 0u)
                << account << " searching for " << message.path;
        }
        EXPECT_FALSE(answers.found.contains(m_Secret)) << account;
        EXPECT_FALSE(answers.found.contains(m_RootMail)) << account;
    }
    // bob reads none of alice's private messages; alice none of bob's.
    EXPECT_GT(refused, m_Messages.size() / 2);
}

} // namespace KytoServiceNS::Testing::MailReaders
