// A stand-alone run, as root, whose file source keeps rights over a tree of
// folders of modes 0700, 0750, 0711 and 0755, one a named access list opens
// to an account and one whose mask cuts its group entries' search right
// off, each holding files of modes 0644, 0640 and 0600 of several owners
// and groups (VorskReadersTree.h). For every test account and every file, the kernel's answer
// (the account's own `cat` of the file, through setpriv with its groups)
// equals whether the account's search through the instance finds the file
// by its own word, and whether it loads the file's document by its address.
// A folder made 0700 and refreshed hides its files from the others.
//
// The accounts' searches are this test program run again under each
// account (setpriv), which prints what the instance answered it.

#include "AccountSearchSupport.h"
#include "InstanceClientSupport.h"
#include "SetupClientSupport.h"
#include "StandaloneInstance.h"

#include <InstanceHelper/DocumentRecords.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <VorskReadersTree.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace KytoServiceNS::Testing::FileReaders {

using Tolvan::Testing::StandaloneInstance;

const std::u16string SOURCE = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1";

using Vorsk::Testing::ReadersTree;
using namespace AccountSearch;

// The child's side: for each word, the addresses its query finds; for each
// address given, whether its document loads. Printed as "child: " lines.
TEST(FileReadersAccount, Child)
{
    const char* instance = std::getenv(CHILD_VARIABLE);
    if (instance == nullptr)
        GTEST_SKIP() << "run by the file readers test under a test account";
    std::istringstream words(std::getenv(WORDS_VARIABLE));
    for (std::string word; words >> word;) {
        KytoServiceNS::Testing::InstanceClient client(instance);
        Tolvan::RequestPerformQuery request;
        request.Expression(Platform::WidenUtf8(word));
        request.Collections({u"Docs"});
        request.NumberOfResult(100);
        request.PhysicalIndexID(3);
        const auto result = client.Ask<Tolvan::ResultPerformQueryReader>(Tolvan::InstanceMessages::PerformQuery, request);
        client.End();
        for (const Tolvan::QueryResultPtr& found : result.GetResultsV())
            std::printf("child: found %s %s\n", word.c_str(), found->Document.GetURI().c_str());
    }
    std::istringstream addresses(std::getenv(ADDRESSES_VARIABLE));
    for (std::string address; addresses >> address;) {
        unsigned mirror = 0, slice = 0, document = 0;
        std::sscanf(address.c_str(), "%u.%u.%u", &mirror, &slice, &document);
        Tolvan::RequestLoadDocument load;
        load.SetPhysicalIndexID(3);
        load.SetMirrorID(static_cast<std::uint16_t>(mirror));
        load.SetSliceID(static_cast<std::uint16_t>(slice));
        load.SetDocumentID(document);
        KytoServiceNS::Testing::InstanceClient client(instance);
        const auto loaded = client.Ask<Tolvan::ResultLoadDocumentReader>(Tolvan::InstanceMessages::LoadDocument, load);
        client.End();
        const bool has = AnswerError(loaded) == "no error" && loaded.Result() && !loaded.Result()->Document.GetURI().empty();
        std::printf("child: loaded %s %d\n", address.c_str(), has ? 1 : 0);
    }
    std::fflush(stdout);
}

class FileReadersTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!ReadersTree::Available())
            GTEST_SKIP() << "needs root, useradd, setpriv and setfacl";
        m_Tree = std::make_unique<ReadersTree>();
        m_Files = m_Tree->Files();
        m_Instance = std::make_unique<StandaloneInstance>();
        ASSERT_EQ(m_Instance->StartAndSetUp(), "no error");
        Tolvan::Testing::NewSection index = m_Instance->PhysicalIndex(3, u"Readers", Share());
        Tolvan::Testing::NewSection& collection = index.Sections[1].Sections[0];
        std::u16string allowed = StandaloneInstance::OwnAccount();
        for (const std::string& account : ReadersTree::Accounts())
            allowed += u";" + AccountName(account);
        for (auto& [name, value] : collection.Values)
            if (name == u"AllowedUsers")
                value = allowed;
        for (auto& [name, value] : collection.Sections[0].Sections[0].Values)
            if (name == u"IndexSecurity")
                value = u"true";
        Tolvan::RequestChangeConfig request;
        Tolvan::Testing::AddCreation(request, u"/Kyto/PhysicalIndexes", index);
        ASSERT_EQ(m_Instance->Change(request), "no error") << m_Instance->Errors();
    }
    void TearDown() override
    {
        if (m_Instance && m_Instance->Program().Running())
            m_Instance->Kill();
        m_Instance.reset();
    }

    std::string Share() const { return m_Tree->Share(); }
    std::string FolderPath(const std::string& below) const { return m_Tree->FolderPath(below); }

    // Refreshes the source and waits until, committed, root finds the file
    // of every word of `words` (and of `marker` when given).
    void RefreshAndWait(const std::vector<std::string>& words)
    {
        std::string answer;
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
            answer = m_Instance->RefreshSource(SOURCE);
            return answer == "no error";
        })) << answer;
        std::string last;
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
            if (m_Instance->Commit() != "no error")
                return false;
            for (const std::string& word : words) {
                last = word + ": " + m_Instance->Matches(Platform::WidenUtf8(word), 3);
                if (m_Instance->Matches(Platform::WidenUtf8(word), 3) != "1")
                    return false;
            }
            return true;
        })) << last << "\n"
            << m_Instance->Errors();
    }

    std::set<std::string> KernelReadable(const std::string& account) const { return m_Tree->KernelReadable(account); }

    struct Seen {
        // file -> the addresses its word found
        std::map<std::string, std::set<std::string>> found;
        // file -> whether its document loaded
        std::map<std::string, bool> loaded;
    };

    // What `account`'s searches find and load, by file.
    Seen AccountSees(const std::string& account, const std::map<std::string, std::string>& addresses) const
    {
        std::vector<std::string> words, ids;
        std::map<std::string, std::string> fileOfWord, fileOfAddress;
        for (std::size_t i = 0; i < m_Files.size(); ++i) {
            words.push_back(ReadersTree::WordOf(i));
            fileOfWord[ReadersTree::WordOf(i)] = m_Files[i];
            const auto address = addresses.find(m_Files[i]);
            if (address != addresses.end()) {
                ids.push_back(address->second);
                fileOfAddress[address->second] = m_Files[i];
            }
        }
        const Answers answers = SearchAs(account, m_Instance->Instance(), words, ids);
        Seen seen;
        for (const auto& [word, found] : answers.found)
            seen.found[fileOfWord[word]] = found;
        for (const auto& [address, loaded] : answers.loaded)
            seen.loaded[fileOfAddress[address]] = loaded;
        return seen;
    }

    // Root's addresses of the documents ("mirror.slice.document"), by file.
    std::map<std::string, std::string> Addresses() const
    {
        std::map<std::string, std::string> addresses;
        for (std::size_t i = 0; i < m_Files.size(); ++i) {
            const auto result = m_Instance->Query(Platform::WidenUtf8(ReadersTree::WordOf(i)), 3);
            for (const Tolvan::QueryResultPtr& found : result.GetResultsV())
                addresses[m_Files[i]] = std::to_string(found->Document.GetMirrorID()) + "." +
                                        std::to_string(found->Document.GetSliceID()) + "." +
                                        std::to_string(found->Document.GetDocumentID());
        }
        return addresses;
    }

    // Every account finds and loads exactly the files the kernel lets it
    // read; the number of (account, file) pairs the kernel refuses.
    std::size_t ExpectKernelAnswers()
    {
        const std::map<std::string, std::string> addresses = Addresses();
        EXPECT_EQ(addresses.size(), m_Files.size()) << "root reads every file";
        std::size_t refused = 0;
        for (const std::string& account : ReadersTree::Accounts()) {
            const std::set<std::string> readable = KernelReadable(account);
            const Seen seen = AccountSees(account, addresses);
            for (const std::string& file : m_Files) {
                const bool reads = readable.contains(file);
                refused += reads ? 0 : 1;
                const auto found = seen.found.find(file);
                const std::set<std::string> none;
                const std::set<std::string>& got = found != seen.found.end() ? found->second : none;
                const std::set<std::string> own{"file://" + file};
                EXPECT_EQ(got, reads ? own : none) << account << " searching for " << file;
                const auto loaded = seen.loaded.find(file);
                EXPECT_EQ(loaded != seen.loaded.end() && loaded->second, reads) << account << " loading " << file;
            }
        }
        return refused;
    }

    // The files `account` finds by their own words (and by no other).
    std::set<std::string> FoundBy(const std::string& account) const
    {
        const Seen seen = AccountSees(account, {});
        std::set<std::string> found;
        for (const auto& [file, addresses] : seen.found)
            if (addresses == std::set<std::string>{"file://" + file})
                found.insert(file);
        return found;
    }

    // Waits, asking the instance nothing but the account's searches, until
    // `account` finds exactly what the kernel lets it read; the seconds it
    // took, or a failure naming what it still found.
    double WaitUntilFindsWhatTheKernelLets(const std::string& account, const std::string& change)
    {
        const auto start = std::chrono::steady_clock::now();
        const std::set<std::string> readable = KernelReadable(account);
        std::set<std::string> found;
        const bool narrowed = StandaloneInstance::WaitUntil([&] {
            found = FoundBy(account);
            return found == readable;
        });
        std::string extra;
        for (const std::string& file : found)
            if (!readable.contains(file))
                extra += " " + file;
        EXPECT_TRUE(narrowed) << change << ": " << account << " still finds" << extra << "\n" << m_Instance->Errors();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::unique_ptr<ReadersTree> m_Tree;
    std::unique_ptr<StandaloneInstance> m_Instance;
    std::vector<std::string> m_Files;
};

TEST_F(FileReadersTest, EachAccountFindsWhatTheKernelLetsItRead)
{
    std::vector<std::string> words;
    for (std::size_t i = 0; i < m_Files.size(); ++i)
        words.push_back(ReadersTree::WordOf(i));
    RefreshAndWait(words);
    // Most pairs are refused somewhere on the way: the table is no table
    // of files everyone reads.
    EXPECT_GT(ExpectKernelAnswers(), m_Files.size());
    EXPECT_EQ(KernelReadable("kyt-fd").count(FolderPath("open") + "/wide.txt"), 1u);
    EXPECT_EQ(KernelReadable("kyt-fd").count(FolderPath("private") + "/wide.txt"), 0u);

    // The open folder made private, and a file past it in the walk's order
    // (whose word tells the refresh has gone by): its files are hidden from
    // every other account.
    ReadersTree::Own(FolderPath("open"), "root", "root", 0700);
    std::filesystem::create_directory(FolderPath("zz"));
    Vorsk::Testing::WriteFile(FolderPath("zz") + "/last.txt", "Last\nkytflastzq\n");
    RefreshAndWait({"kytflastzq"});
    ExpectKernelAnswers();
    EXPECT_EQ(KernelReadable("kyt-fd").count(FolderPath("open") + "/wide.txt"), 0u);
}

} // namespace KytoServiceNS::Testing::FileReaders

namespace KytoServiceNS::Testing::FileReaders {

// With live indexing on, a change of mode or access list of a folder below
// the starting folder, of the starting folder itself and of the folder
// above it narrows the accounts' answers by itself: nothing is asked of the
// instance but the searches.
TEST_F(FileReadersTest, LiveIndexingNarrowsReadersWhenAFolderChanges)
{
    std::vector<std::string> words;
    for (std::size_t i = 0; i < m_Files.size(); ++i)
        words.push_back(ReadersTree::WordOf(i));
    RefreshAndWait(words);
    ASSERT_EQ(m_Instance->EnableLiveIndexing(SOURCE), "no error");
    const std::string above = std::filesystem::path(Share()).parent_path().string();
    const struct Change {
        const char* what;
        std::string command;
        // The account whose answers narrow, and a file it no longer reads.
        const char* account;
        std::string lost;
    } changes[] = {
        {"chmod 0700 of a folder", "chmod 0700 '" + FolderPath("open") + "'", "kyt-fd", FolderPath("open") + "/wide.txt"},
        {"a named access list entry of a folder", "setfacl -m u:kyt-fd:--- '" + FolderPath("passage") + "'", "kyt-fd",
         FolderPath("passage") + "/wide.txt"},
        {"a named access list entry of the starting folder", "setfacl -m u:kyt-fd:--- '" + Share() + "'", "kyt-fd",
         Share() + "/wide.txt"},
        {"chmod 0700 of the folder above the starting folder", "chmod 0700 '" + above + "'", "kyt-fa",
         Share() + "/wide.txt"},
    };
    for (const Change& change : changes) {
        ASSERT_EQ(KernelReadable(change.account).count(change.lost), 1u) << change.what;
        ASSERT_EQ(FoundBy(change.account).count(change.lost), 1u) << change.what;
        ASSERT_EQ(std::system(change.command.c_str()), 0) << change.command;
        ASSERT_EQ(KernelReadable(change.account).count(change.lost), 0u) << change.what;
        const double seconds = WaitUntilFindsWhatTheKernelLets(change.account, change.what);
        if (!HasFailure())
            std::printf("%s: %s narrowed in %.1f s\n", change.what, change.account, seconds);
    }
    ExpectKernelAnswers();
}

} // namespace KytoServiceNS::Testing::FileReaders

namespace KytoServiceNS::Testing::FileReaders {

// One file of two names, one in the open folder and one in a private
// folder: with live indexing on, a chmod through the private name (the
// kernel tells only that folder) narrows the open name's readers too.
TEST_F(FileReadersTest, LiveIndexingNarrowsTheOtherNamesOfAFile)
{
    const std::string open = FolderPath("open") + "/linked.txt";
    const std::string hidden = FolderPath("private") + "/linked.txt";
    Vorsk::Testing::WriteFile(open, "Linked\nkytflinkedzq\n");
    ASSERT_EQ(::chmod(open.c_str(), 0644), 0);
    ASSERT_EQ(::link(open.c_str(), hidden.c_str()), 0);
    std::vector<std::string> words;
    for (std::size_t i = 0; i < m_Files.size(); ++i)
        words.push_back(ReadersTree::WordOf(i));
    RefreshAndWait(words);
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return m_Instance->Matches(u"kytflinkedzq", 3) == "2"; }))
        << m_Instance->Matches(u"kytflinkedzq", 3);
    const auto found = [&] { return SearchAs("kyt-fd", m_Instance->Instance(), {"kytflinkedzq"}).found["kytflinkedzq"]; };
    ASSERT_EQ(found(), std::set<std::string>{"file://" + open});
    ASSERT_EQ(m_Instance->EnableLiveIndexing(SOURCE), "no error");

    ASSERT_EQ(::chmod(hidden.c_str(), 0600), 0);
    ASSERT_TRUE(ReadersTree::KernelReadable("kyt-fd", {open}).empty());
    const auto start = std::chrono::steady_clock::now();
    std::set<std::string> last;
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
        last = found();
        return last.empty();
    })) << "kyt-fd still finds " << (last.empty() ? std::string() : *last.begin()) << "\n" << m_Instance->Errors();
    std::printf("the other name narrowed in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

} // namespace KytoServiceNS::Testing::FileReaders
