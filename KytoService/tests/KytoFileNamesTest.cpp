// A stand-alone run whose file source holds names that are not UTF-8: two
// Latin-1 names that differ in one byte beside the UTF-8 twin of one of
// them. Each is a document of its own, found by its words under an address
// with its byte escaped (file:///.../caf%E9.txt); a refresh (code 6)
// indexes a change and forgets a deletion, and so does live indexing
// (code 29) as the files change. Every wait is for the answer a query
// gives once the instance committed (code 21), within the fixture's bound.

#include "StandaloneInstance.h"

#include <InstanceHelper/SourceControlRecords.h>

#include <CrawlersEngine/SourceInfo.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace KytoServiceNS::Testing::FileNames {

using Tolvan::Testing::StandaloneInstance;

const std::u16string SOURCE = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1";

class FileNamesTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_Instance = std::make_unique<StandaloneInstance>();
        ASSERT_EQ(m_Instance->StartAndSetUp(), "no error");
        std::filesystem::create_directory(Share());
        Write("caf\xE9.txt", "Acute\nacute sanderling\n");
        Write("caf\xE8.txt", "Grave\ngrave turnstone\n");
        Write("caf\xC3\xA9.txt", "Twin\ntwin dunlin\n");
        ASSERT_EQ(m_Instance->AddPhysicalIndex(3, u"Names", Share()), "no error") << m_Instance->Errors();
        Refresh();
    }
    void TearDown() override
    {
        if (m_Instance && m_Instance->Program().Running())
            m_Instance->Kill();
    }

    std::string Share() const { return m_Instance->Folder().File("share"); }
    // The address the index gives a name of the share, its bytes as written.
    std::string Address(const std::string& name) const { return "file://" + Share() + "/" + name; }
    // Writes the file with another modification time than it had (the
    // crawler compares them to the second).
    void Write(const std::string& name, const std::string& content)
    {
        const std::string path = Share() + "/" + name;
        Vorsk::Testing::WriteFile(path, content);
        const timespec times[2] = {{0, UTIME_OMIT}, {1000000000 + ++m_Writes * 100, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    // Whether the source's last refresh has ended (or none was asked).
    bool Idle() const
    {
        const Tolvan::SourceInfo information = m_Instance->SourceInformation(SOURCE);
        return information.CurrentRefresh().empty() ||
               information.CurrentRefresh().back()->GetStatus() == Tolvan::RefreshInfo::REFRESH_ENDED;
    }
    // A refresh of the source, waited for to its end. It is asked once the
    // one before has ended: a refresh asked while another runs is dropped
    // (the crawler logs that the source is already refreshing), and the
    // files written since the running one listed its folder would wait for
    // the next.
    void Refresh()
    {
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return Idle(); })) << m_Instance->Errors();
        std::string answer;
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
            answer = m_Instance->RefreshSource(SOURCE);
            return answer == "no error";
        })) << answer;
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return Idle(); })) << m_Instance->Errors();
    }

    // The addresses of the documents "Docs" finds for `word`, sorted.
    std::vector<std::string> Found(const std::u16string& word) const
    {
        const auto result = m_Instance->Query(word, 3);
        std::vector<std::string> addresses;
        for (const Tolvan::QueryResultPtr& found : result.GetResultsV())
            addresses.push_back(found->Document.GetURI());
        std::sort(addresses.begin(), addresses.end());
        return addresses;
    }
    // Waits until, once committed, each word finds exactly its addresses.
    ::testing::AssertionResult Finds(const std::vector<std::pair<std::u16string, std::vector<std::string>>>& expected)
    {
        std::string last;
        const bool found = StandaloneInstance::WaitUntil([&] {
            if (m_Instance->Commit() != "no error")
                return false;
            for (const auto& [word, addresses] : expected) {
                const std::vector<std::string> got = Found(word);
                if (got != addresses) {
                    last = Vorsk::Testing::Utf8(word) + ": " + testing::PrintToString(got);
                    return false;
                }
            }
            return true;
        });
        if (found)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "last answer " << last << "\n" << m_Instance->Errors();
    }

    std::unique_ptr<StandaloneInstance> m_Instance;
    int m_Writes = 0;
};

TEST_F(FileNamesTest, EachNameIsADocumentAndARefreshFollowsItsChanges)
{
    EXPECT_TRUE(Finds({{u"sanderling", {Address("caf%E9.txt")}},
                       {u"turnstone", {Address("caf%E8.txt")}},
                       {u"dunlin", {Address("caf\xC3\xA9.txt")}}}));
    Write("caf\xE9.txt", "Acute\nacute knot\n");
    ASSERT_EQ(::unlink((Share() + "/caf\xE8.txt").c_str()), 0);
    Refresh();
    EXPECT_TRUE(Finds({{u"knot", {Address("caf%E9.txt")}},
                       {u"sanderling", {}},
                       {u"turnstone", {}},
                       {u"dunlin", {Address("caf\xC3\xA9.txt")}}}));
}

TEST_F(FileNamesTest, LiveIndexingFollowsTheFilesOfThoseNames)
{
    ASSERT_TRUE(Finds({{u"sanderling", {Address("caf%E9.txt")}}, {u"turnstone", {Address("caf%E8.txt")}}}));
    auto client = m_Instance->Client();
    Tolvan::RequestEnableLiveIndexing live;
    live.SourceID(SOURCE);
    live.Enable(true);
    ASSERT_EQ(AnswerError(client->Ask(Tolvan::InstanceMessages::EnableLiveIndexing, live)), "no error");
    client->End();

    // Changed, made (in a folder made too) and deleted as the source watches.
    Write("caf\xE9.txt", "Acute\nacute godwit\n");
    std::filesystem::create_directory(Share() + "/d\xE9");
    Write("d\xE9/inner\xE9.txt", "Inner\ninner whimbrel\n");
    ASSERT_EQ(::unlink((Share() + "/caf\xE8.txt").c_str()), 0);
    EXPECT_TRUE(Finds({{u"godwit", {Address("caf%E9.txt")}},
                       {u"sanderling", {}},
                       {u"whimbrel", {Address("d%E9/inner%E9.txt")}},
                       {u"turnstone", {}},
                       {u"dunlin", {Address("caf\xC3\xA9.txt")}}}));
}

// A name with an emoji whose second UTF-16 half is also the unit of a stray
// byte (U+1F4A1: U+D83D U+DCA1) beside a Latin-1 name: each is found by its
// word under its address (the emoji as it is, the Latin-1 byte escaped),
// which a client sends back: a deletion by that address (code 11) removes
// the document and leaves the others.
TEST_F(FileNamesTest, AnEmojiNameAndALatin1NameHaveAddressesThatClientsSendBack)
{
    const std::string emoji = "\xF0\x9F\x92\xA1 ideas.txt";
    Write(emoji, "Ideas\nzebrafinch lightbulb\n");
    Refresh();
    ASSERT_TRUE(Finds({{u"zebrafinch", {Address(emoji)}}, {u"sanderling", {Address("caf%E9.txt")}}}));
    for (const std::u16string word : {u"zebrafinch", u"sanderling"}) {
        const auto result = m_Instance->Query(word, 3);
        ASSERT_EQ(result.GetResultsV().size(), 1u);
        Tolvan::RequestDeleteURI deletion;
        deletion.SourceID(SOURCE);
        deletion.URI(Platform::WidenUtf8(result.GetResultsV()[0]->Document.GetURI()));
        auto client = m_Instance->Client();
        EXPECT_EQ(AnswerError(client->Ask(Tolvan::InstanceMessages::DeleteURI, deletion)), "no error")
            << result.GetResultsV()[0]->Document.GetURI();
        client->End();
    }
    EXPECT_TRUE(Finds({{u"zebrafinch", {}}, {u"sanderling", {}}, {u"dunlin", {Address("caf\xC3\xA9.txt")}}}));
}

} // namespace KytoServiceNS::Testing::FileNames
