// Each file's rights travel with its document. Root shares an index of
// files of other accounts (a 0600 file of another account, root's own 0600
// file, a file of a group, one that an access list opens to an account, one
// whose group is refused what others may): every account may read a shared
// index, so it holds only what every account may read, the rest left out.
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

#include <algorithm>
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
    // Every account may read the index's files: it holds only the file
    // every account may read, the others left out and named (the one its
    // group may not read among them, and the one an access list opens to
    // one account).
    EXPECT_NE(indexed.output.find(": 1 added, 0 updated, 0 deleted, 0 unchanged, 5 skipped (5 not readable by every account)"),
              std::string::npos)
        << indexed.output;
    for (const char* file : {"owned.txt", "rootonly.txt", "group.txt", "others.txt", "listed.txt"})
        EXPECT_NE(indexed.output.find("  skipped " + Docs() + "/" + file + ": not every account may read it"),
                  std::string::npos)
            << file << "\n"
            << indexed.output;

    using Files = std::set<std::string>;
    EXPECT_EQ(Found(0), (Files{"public.txt"}));
    EXPECT_EQ(Found(OWNER), (Files{"public.txt"}));
    EXPECT_EQ(Found(THIRD), (Files{"public.txt"}));
    EXPECT_EQ(Found(THIRD, {GROUP}), (Files{"public.txt"}));

    KieRun owner;
    owner.Unprivileged = true;
    owner.Account = OWNER;
    const KieOutcome secret = RunKie("query " + Index() + " rootonly", owner);
    EXPECT_NE(secret.output.find("0 documents match rootonly"), std::string::npos) << secret.output;
    const KieOutcome listed = RunKie("list " + Index(), owner);
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_EQ(KieToolTesting::ListedAddresses(listed.output),
              (std::multiset<std::string>{KeywordIndexCorpus::FileURI(Docs() + "/public.txt")}))
        << listed.output;

    // A change of rights alone is a change: a file every account may read
    // now comes in, and one narrowed goes.
    ASSERT_EQ(::chmod((Docs() + "/rootonly.txt").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((Docs() + "/public.txt").c_str(), 0640), 0);
    const KieOutcome again = RunKie("index " + Index() + " " + Quoted(Docs()));
    EXPECT_NE(again.output.find(": 1 added, 0 updated, 1 deleted, 0 unchanged, 5 skipped"), std::string::npos)
        << again.output;
    EXPECT_EQ(Found(OWNER), (Files{"rootonly.txt"}));
    EXPECT_EQ(Found(0), (Files{"rootonly.txt"}));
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

    // The files the kernel lets every account of the tree read: all a shared
    // index holds.
    std::set<std::string> EveryoneReadable() const
    {
        std::set<std::string> everyone(m_Tree->Files().begin(), m_Tree->Files().end());
        for (const std::string& account : Vorsk::Testing::ReadersTree::Accounts()) {
            const std::set<std::string> readable = m_Tree->KernelReadable(account);
            std::erase_if(everyone, [&](const std::string& file) { return !readable.contains(file); });
        }
        return everyone;
    }

    // Each account finds the files every account may read, and no more.
    void ExpectKernelAnswers() const
    {
        const std::set<std::string> everyone = EveryoneReadable();
        EXPECT_FALSE(everyone.empty());
        for (const std::string& account : Vorsk::Testing::ReadersTree::Accounts())
            EXPECT_EQ(Found(account), everyone) << account;
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    std::unique_ptr<Vorsk::Testing::ReadersTree> m_Tree;
};

TEST_F(KieTreeRights, EachAccountFindsWhatTheKernelLetsItRead)
{
    const KieOutcome indexed = RunKie("index " + Index() + " " + Quoted(m_Tree->Share()) + " --shared");
    ASSERT_EQ(indexed.status, 0) << indexed.output;
    // The files not every account may read are left out, counted and named.
    const std::size_t leftOut = m_Tree->Files().size() - EveryoneReadable().size();
    EXPECT_NE(indexed.output.find(std::to_string(leftOut) + " not readable by every account"), std::string::npos)
        << indexed.output;
    EXPECT_NE(indexed.output.find("  skipped " + m_Tree->Share() + "/own.txt: not every account may read it"),
              std::string::npos)
        << indexed.output;
    ExpectKernelAnswers();

    // The open folder made private: its file every account could read
    // leaves the index.
    Vorsk::Testing::ReadersTree::Own(m_Tree->FolderPath("open"), "root", "root", 0700);
    const KieOutcome again = RunKie("index " + Index() + " " + Quoted(m_Tree->Share()));
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find(": 0 added, 0 updated, 1 deleted"), std::string::npos) << again.output;
    ExpectKernelAnswers();
    EXPECT_FALSE(EveryoneReadable().contains(m_Tree->FolderPath("open") + "/wide.txt"));
}

// Every account may read a shared index's files: none of them holds a word
// of a file some account may not read (a 0600 file of one account, a 0644
// file in its 0700 folder), and an account that runs kie as uid 0 of a user
// namespace of its own is no root: it finds what every account may read.
TEST_F(KieTreeRights, ASharedIndexHoldsNoWordOfAFileSomeAccountMayNotRead)
{
    const KieOutcome indexed = RunKie("index " + Index() + " " + Quoted(m_Tree->Share()) + " --shared");
    ASSERT_EQ(indexed.status, 0) << indexed.output;
    const std::string privateFile = m_Tree->FolderPath("private") + "/wide.txt";
    const std::string ownFile = m_Tree->Share() + "/own.txt";
    const std::string publicFile = m_Tree->Share() + "/wide.txt";
    const std::set<std::string> everyone = EveryoneReadable();
    ASSERT_TRUE(everyone.contains(publicFile));
    ASSERT_FALSE(everyone.contains(privateFile));
    ASSERT_FALSE(everyone.contains(ownFile));
    const std::vector<std::string>& files = m_Tree->Files();
    const auto wordOf = [&](const std::string& file) {
        return Vorsk::Testing::ReadersTree::WordOf(
            static_cast<std::size_t>(std::find(files.begin(), files.end(), file) - files.begin()));
    };

    // Every word of the index files kyt-fd may read: the public file's is
    // there, no word of a file left out.
    const std::string words = Vorsk::Testing::ReadersTree::AsAccount(
        "kyt-fd", "grep -raoh 'kytf[a-z]*zq' " + Index() + " 2>/dev/null | sort -u");
    EXPECT_NE(words.find(wordOf(publicFile)), std::string::npos) << words;
    for (const std::string& file : files) {
        if (everyone.contains(file))
            continue;
        EXPECT_EQ(words.find(wordOf(file)), std::string::npos) << file << " is readable in the index:\n" << words;
    }

    // uid 0 of a user namespace is no root.
    if (Vorsk::Testing::ReadersTree::AsAccount("kyt-fd", "unshare -r id -u 2>/dev/null") != "0\n")
        GTEST_SKIP() << "no user namespaces for unprivileged accounts here";
    const auto inNamespace = [&](const std::string& file) {
        return Vorsk::Testing::ReadersTree::AsAccount(
            "kyt-fd", "unshare -r " + Quoted(KIE_TOOL_PROGRAM) + " query " + Index() + " " + wordOf(file) + " 2>&1");
    };
    for (const std::string& file : {privateFile, ownFile}) {
        const std::string answer = inNamespace(file);
        EXPECT_NE(answer.find("0 documents match"), std::string::npos) << file << "\n" << answer;
        EXPECT_EQ(answer.find(KeywordIndexCorpus::FileURI(file)), std::string::npos) << answer;
    }
    const std::string found = inNamespace(publicFile);
    EXPECT_NE(found.find(KeywordIndexCorpus::FileURI(publicFile) + "\n"), std::string::npos) << found;
}

// An index shared while every account could read its files: once a file is
// narrowed (its own mode, or its folder's), the next run takes it out.
TEST_F(KieTreeRights, ANarrowedFileLeavesASharedIndex)
{
    const KieOutcome indexed = RunKie("index " + Index() + " " + Quoted(m_Tree->Share()) + " --shared");
    ASSERT_EQ(indexed.status, 0) << indexed.output;
    const std::string publicFile = m_Tree->Share() + "/wide.txt";
    const std::string passageFile = m_Tree->FolderPath("passage") + "/wide.txt";
    ASSERT_TRUE(EveryoneReadable().contains(passageFile));
    Vorsk::Testing::ReadersTree::Own(publicFile, "kyt-fa", "kyt-fg1", 0600);
    Vorsk::Testing::ReadersTree::Own(m_Tree->FolderPath("passage"), "kyt-fb", "kyt-fg1", 0710);
    const KieOutcome again = RunKie("index " + Index() + " " + Quoted(m_Tree->Share()));
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find(": 0 added, 0 updated, 2 deleted"), std::string::npos) << again.output;
    const KieOutcome listed = RunKie("list " + Index());
    EXPECT_EQ(listed.output.find(KeywordIndexCorpus::FileURI(publicFile)), std::string::npos) << listed.output;
    EXPECT_EQ(listed.output.find(KeywordIndexCorpus::FileURI(passageFile)), std::string::npos) << listed.output;
    ExpectKernelAnswers();
    // Nor do their words stay in the index's files: the run compacted it.
    const std::vector<std::string>& files = m_Tree->Files();
    const std::string words = Vorsk::Testing::ReadersTree::AsAccount(
        "kyt-fd", "grep -raoh 'kytf[a-z]*zq' " + Index() + " 2>/dev/null | sort -u");
    for (const std::string& file : {publicFile, passageFile}) {
        const std::string word = Vorsk::Testing::ReadersTree::WordOf(
            static_cast<std::size_t>(std::find(files.begin(), files.end(), file) - files.begin()));
        EXPECT_EQ(words.find(word), std::string::npos) << file << " left its word in the index:\n" << words;
    }
}

} // namespace KieRightsTests
