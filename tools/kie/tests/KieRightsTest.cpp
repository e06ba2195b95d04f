// Each file's rights travel with its document: root indexes files of other
// accounts (a 0600 file of another account, root's own 0600 file, a file of
// a group, one that an access list opens to an account, one whose group is
// refused what others may), and each account's query and listing return
// only the files it may read, as the kernel would let it (root reads all).
// The index folder and its files are 0700 and 0600 unless --shared makes
// them 0755 and 0644; a private index cannot be opened by another account.
//
// The accounts are run through setpriv: the tests need root, and are
// skipped without it.

#include "KieToolTestSupport.h"
#include "VorskReadersTree.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace KieRightsTests {

using KieToolTesting::KieOutcome;
using KieToolTesting::KieRun;
using KieToolTesting::Quoted;
using KieToolTesting::RunKie;

constexpr int OWNER = 65534;    // "nobody": owns a file of its own
constexpr int THIRD = 65533;    // an account of no file
constexpr int GROUP = 4242;     // a group of one file
constexpr int LISTED = 65533;   // the account the access list names

class KieRights : public testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "only root can make files of other accounts";
        if (!KieToolTesting::CanRunUnprivileged())
            GTEST_SKIP() << "kie cannot run as another account here";
        std::filesystem::permissions(m_Scratch.Path(), std::filesystem::perms(0755));
        std::filesystem::create_directories(Docs());
        std::filesystem::permissions(Docs(), std::filesystem::perms(0755));
        Write("public.txt", "Public\npublic heron\n", 0644, 0, 0);
        Write("owned.txt", "Owned\nowned heron\n", 0600, OWNER, OWNER);
        Write("rootonly.txt", "Root only\nrootonly heron\n", 0600, 0, 0);
        Write("group.txt", "Group\ngroup heron\n", 0640, 0, GROUP);
        // Others may read it, its group may not: a member of the group is
        // refused, as POSIX takes the first class that matches.
        Write("others.txt", "Others\nothers heron\n", 0604, 0, GROUP);
        Write("listed.txt", "Listed\nlisted heron\n", 0600, 0, 0);
        m_HasAccessLists = std::system(("setfacl -m u:" + std::to_string(LISTED) + ":r " +
                                        Quoted(Docs() + "/listed.txt") + " 2>/dev/null")
                                           .c_str()) == 0;
    }

    std::string Docs() const { return m_Scratch.File("docs"); }
    std::string Index(const char* name = "index") const { return Quoted(m_Scratch.File(name)); }

    void Write(const std::string& name, const std::string& content, int mode, int owner, int group) const
    {
        const std::string path = Docs() + "/" + name;
        std::ofstream(path) << content;
        ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(owner), static_cast<gid_t>(group)), 0);
        ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0);
    }

    // The files whose documents answer "heron" for the account (root when
    // `account` is 0).
    std::set<std::string> Found(int account, std::vector<int> groups = {}) const
    {
        KieRun run;
        run.Unprivileged = account != 0;
        run.Account = account;
        run.Groups = std::move(groups);
        const KieOutcome answer = RunKie("query " + Index() + " heron", run);
        EXPECT_EQ(answer.status, 0) << answer.output;
        std::set<std::string> files;
        const std::string prefix = KeywordIndexCorpus::FileURI(Docs()) + "/";
        for (std::size_t at = answer.output.find(prefix); at != std::string::npos;
             at = answer.output.find(prefix, at + 1))
            files.insert(answer.output.substr(at + prefix.size(), answer.output.find('\n', at) - at - prefix.size()));
        EXPECT_NE(answer.output.find(std::to_string(files.size()) + (files.size() == 1 ? " document matches" : " documents match")),
                  std::string::npos)
            << "the count counts only what is listed\n"
            << answer.output;
        return files;
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    bool m_HasAccessLists = false;
};

// The modes of the folder and of every file in it.
void ExpectModes(const std::string& folder, unsigned folderMode, unsigned fileMode)
{
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, folderMode) << folder;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
        if (S_ISREG(status.st_mode)) {
            EXPECT_EQ(status.st_mode & 0777, fileMode) << entry.path();
            ++files;
        } else if (S_ISDIR(status.st_mode)) {
            EXPECT_EQ(status.st_mode & 0777, folderMode) << entry.path();
        }
    }
    EXPECT_GT(files, 10u);
}

TEST_F(KieRights, EachAccountFindsWhatItMayRead)
{
    const KieOutcome indexed = RunKie("index " + Index() + " " + Quoted(Docs()) + " --shared");
    ASSERT_EQ(indexed.status, 0) << indexed.output;
    ExpectModes(m_Scratch.File("index"), 0755, 0644);

    using Files = std::set<std::string>;
    EXPECT_EQ(Found(0), (Files{"public.txt", "owned.txt", "rootonly.txt", "group.txt", "others.txt", "listed.txt"}));
    EXPECT_EQ(Found(OWNER), (Files{"public.txt", "owned.txt", "others.txt"}));
    const Files third = m_HasAccessLists ? Files{"public.txt", "others.txt", "listed.txt"} : Files{"public.txt", "others.txt"};
    EXPECT_EQ(Found(THIRD), third);
    // In the file's group: its file, and no more the one its group may not
    // read.
    Files member = third;
    member.erase("others.txt");
    member.insert("group.txt");
    EXPECT_EQ(Found(THIRD, {GROUP}), member);

    // Nor does another account's summary leak: the root-only file's words
    // find nothing.
    KieRun owner;
    owner.Unprivileged = true;
    owner.Account = OWNER;
    const KieOutcome secret = RunKie("query " + Index() + " rootonly", owner);
    EXPECT_NE(secret.output.find("0 documents match rootonly"), std::string::npos) << secret.output;
    // The listing shows the account what it may read.
    const KieOutcome listed = RunKie("list " + Index(), owner);
    ASSERT_EQ(listed.status, 0) << listed.output;
    std::multiset<std::string> expected;
    for (const char* file : {"public.txt", "owned.txt", "others.txt"})
        expected.insert(KeywordIndexCorpus::FileURI(Docs() + "/" + file));
    EXPECT_EQ(KieToolTesting::ListedAddresses(listed.output), expected) << listed.output;

    // A change of rights alone is a change: the file is indexed again with
    // its new rights.
    ASSERT_EQ(::chmod((Docs() + "/rootonly.txt").c_str(), 0644), 0);
    const KieOutcome again = RunKie("index " + Index() + " " + Quoted(Docs()));
    EXPECT_NE(again.output.find(": 0 added, 1 updated, 0 deleted, 5 unchanged"), std::string::npos) << again.output;
    EXPECT_EQ(Found(OWNER), (Files{"public.txt", "owned.txt", "others.txt", "rootonly.txt"}));
}

TEST_F(KieRights, AnIndexIsItsOwnersAloneUnlessShared)
{
    const KieOutcome indexed = RunKie("index " + Index("private") + " " + Quoted(Docs()));
    ASSERT_EQ(indexed.status, 0) << indexed.output;
    ExpectModes(m_Scratch.File("private"), 0700, 0600);
    KieRun other;
    other.Unprivileged = true;
    for (const std::string& command : {"query " + Index("private") + " heron", "list " + Index("private"),
                                       "stats " + Index("private")}) {
        const KieOutcome refused = RunKie(command, other);
        EXPECT_EQ(refused.status, 1) << command << "\n" << refused.output;
        EXPECT_NE(refused.output.find("cannot open the index in " + m_Scratch.File("private") + ": Permission denied"),
                  std::string::npos)
            << command << "\n"
            << refused.output;
    }
    // --shared on an index that exists changes nothing, and says so.
    const KieOutcome kept = RunKie("index " + Index("private") + " " + Quoted(Docs()) + " --shared");
    EXPECT_EQ(kept.status, 0) << kept.output;
    EXPECT_NE(kept.output.find("the index keeps what it was made with"), std::string::npos) << kept.output;
    ExpectModes(m_Scratch.File("private"), 0700, 0600);
}

// A shared index of a tree of folders of many modes (VorskReadersTree.h):
// every account finds by its word exactly each file the kernel lets it
// read, the folders above included; a folder made 0700 and indexed again
// hides its files from the others.
class KieTreeRights : public testing::Test {
protected:
    void SetUp() override
    {
        if (!Vorsk::Testing::ReadersTree::Available())
            GTEST_SKIP() << "needs root, useradd, setpriv and setfacl";
        if (!KieToolTesting::CanRunUnprivileged())
            GTEST_SKIP() << "kie cannot run as another account here";
        m_Tree = std::make_unique<Vorsk::Testing::ReadersTree>();
        std::filesystem::permissions(m_Scratch.Path(), std::filesystem::perms(0755));
    }

    std::string Index() const { return Quoted(m_Scratch.File("index")); }

    // The files whose words `account` finds, by their addresses.
    std::set<std::string> Found(const std::string& account) const
    {
        KieRun run;
        run.Unprivileged = true;
        run.Login = account;
        std::set<std::string> files;
        const std::vector<std::string>& all = m_Tree->Files();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const KieOutcome answer = RunKie("query " + Index() + " " + Vorsk::Testing::ReadersTree::WordOf(i), run);
            EXPECT_EQ(answer.status, 0) << answer.output;
            for (const std::string& file : all)
                if (answer.output.find(KeywordIndexCorpus::FileURI(file) + "\n") != std::string::npos ||
                    answer.output.find(KeywordIndexCorpus::FileURI(file) + "\r") != std::string::npos) {
                    EXPECT_EQ(file, all[i]) << "the word of " << all[i] << " finds " << file;
                    files.insert(file);
                }
        }
        return files;
    }

    void ExpectKernelAnswers() const
    {
        for (const std::string& account : Vorsk::Testing::ReadersTree::Accounts())
            EXPECT_EQ(Found(account), m_Tree->KernelReadable(account)) << account;
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    std::unique_ptr<Vorsk::Testing::ReadersTree> m_Tree;
};

TEST_F(KieTreeRights, EachAccountFindsWhatTheKernelLetsItRead)
{
    const KieOutcome indexed = RunKie("index " + Index() + " " + Quoted(m_Tree->Share()) + " --shared");
    ASSERT_EQ(indexed.status, 0) << indexed.output;
    ExpectKernelAnswers();

    // The open folder made private: its files are indexed again, for root
    // alone.
    Vorsk::Testing::ReadersTree::Own(m_Tree->FolderPath("open"), "root", "root", 0700);
    const KieOutcome again = RunKie("index " + Index() + " " + Quoted(m_Tree->Share()));
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("3 updated"), std::string::npos) << again.output;
    ExpectKernelAnswers();
    EXPECT_TRUE(m_Tree->KernelReadable("kyt-fd").empty() ||
                !m_Tree->KernelReadable("kyt-fd").contains(m_Tree->FolderPath("open") + "/wide.txt"));
}

} // namespace KieRightsTests
