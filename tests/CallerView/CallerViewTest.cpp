// What an ordinary account learns from a stand-alone instance run as root,
// with the kernel as the oracle: the account is told about the documents it
// may read and about nothing else.
//
// One folder holds files the account (U) may read (its own 0600 file and
// root's 0644 files) beside files it may not (root's 0600 files, another
// account's 0600 file); a second folder holds the files of a collection
// allowed to root alone. Physical index 3 holds all of them: "Docs" over
// the first folder (U on its list), "HR" over the second. Physical index 4
// holds only what U may read: "Docs" over the first folder, the files U may
// not read left out by an address pattern. Every file has the same name,
// text, rights and date in both, so U's answers must be the same from the
// two, down to the weights, scores, highlights, exceptions, ignored words
// and corrections, whatever the hidden files hold.
//
// U, the other account and an account on no list (W) are system accounts;
// their requests come from a thread of this process acting as them, so the
// instance knows them by the kernel's credentials of the connection.

#include "StandaloneInstance.h"

#include <InstanceHelper/DocumentRecords.h>
#include <InstanceHelper/HighlightQueryRecords.h>
#include <InstanceHelper/HighlightQueryUserPrefs.h>
#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>
#include <InstanceHelper/RequestChangeConfig.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/Credentials.h>
#include <Platform/Logon.h>
#include <Platform/SecurityIdentifier.h>
#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace CallerViewTests {

using Tolvan::Testing::NewSection;
using Tolvan::Testing::StandaloneInstance;
using Vorsk::Testing::SystemAccounts;

constexpr const char* READER = "kyt-e-reader";
constexpr const char* OTHER = "kyt-e-other";
constexpr const char* STRANGER = "kyt-e-stranger";

constexpr std::uint16_t FULL_INDEX = 3;
constexpr std::uint16_t READABLE_INDEX = 4;
// Every file's date: more than five years back, so that no date bonus of
// the ranking depends on the day the test runs.
constexpr time_t FILE_DATE = 1433116800; // 2015-06-01

// A word of every file (in its last sentence, "Entry ..."), to count what
// was indexed.
constexpr const char* EVERY_FILE = "kytofile";

// Sixteen words of one prefix (the wildcard limit), and seventeen of another.
std::string Family(const std::string& prefix, int count)
{
    std::string words;
    for (int i = 0; i < count; ++i)
        words += prefix + static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26) + " ";
    return words;
}

std::string Repeated(const std::string& word, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += word + " ";
    return text;
}

struct File {
    std::string Name;
    std::string Text;
    mode_t Mode;
    // Empty: root's.
    std::string Owner;
};

// The first folder's files. Each sentence is its file's own, so that no
// sentence is common to several files.
std::vector<File> DocsFiles()
{
    std::vector<File> files = {
        {"own.txt",
         "Tessellwarp notes of the keeper. " + Repeated("tessellwarp", 40) + ". Entry alpha.\n", 0600, READER},
        {"pub-1.txt", "The orchard lantern glows at dusk. Entry bravo.\n", 0644, {}},
        {"pub-2.txt", "An orchard path passes the old mill. Entry charlie.\n", 0644, {}},
        {"pub-3.txt", "A copper kettle sits near the lantern. Entry delta.\n", 0644, {}},
        {"pub-4.txt", "Quilted blankets cover the orchard benches. Entry echo.\n", 0644, {}},
        {"pub-5.txt", "Strange words: " + Family("zqpm", 16) + ". Others: " + Family("zqpr", 17) + ". Entry foxtrot.\n",
         0644, {}},
        {"pub-6.txt", "The lantern maker sells an orchard lantern and a copper kettle. Entry golf.\n", 0644, {}},
        {"hid-root-1.txt",
         "Salaryt table: " + Repeated("salaryt", 40) + ". Quilbranch orchard lantern, a silver kettle, zqpmzz. "
         "Entry hotel.\n",
         0600, {}},
        {"hid-other.txt", "Otherquux orchard papers. Entry india.\n", 0600, OTHER},
    };
    // Seven more of root's files: with the first, eight hidden files hold
    // the lantern, and they make one word of the second family common.
    for (int i = 2; i <= 8; ++i)
        files.push_back({"hid-root-" + std::to_string(i) + ".txt",
                         "Lantern orchard zqpraq record number " + std::string(1, static_cast<char>('j' + i)) +
                             "x" + std::to_string(i) + ". Entry kilo" + std::to_string(i) + ".\n",
                         0600,
                         {}});
    return files;
}

std::vector<File> HrFiles()
{
    return {
        {"hr-1.txt", "Bluefalcon westwind review. Entry lima.\n", 0644, {}},
        {"hr-2.txt", "Payroll orchard lantern summary. Entry mike.\n", 0644, {}},
        {"hr-3.txt", "Bluefalcon budget plan. Entry november.\n", 0644, {}},
    };
}

// The thread acts as a system account for the scope's life (as itself for
// an empty name).
class ActingAs {
public:
    explicit ActingAs(const std::string& user)
    {
        if (user.empty())
            return;
        const Platform::Credentials credentials{SystemAccounts::Uid(user), SystemAccounts::Gid(user), {}};
        m_Acting = Platform::ImpersonateOnThread(credentials) == 0;
        EXPECT_TRUE(m_Acting) << user;
    }
    ~ActingAs()
    {
        if (m_Acting)
            Platform::RevertThreadToSelf();
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;
    bool Acting() const { return m_Acting; }

private:
    bool m_Acting = false;
};

std::string Utf8(const std::u16string& text)
{
    return Platform::NarrowToUtf8(text);
}

// How the instance names an account: domain, backslash, user.
std::u16string AccountName(std::uint32_t uid)
{
    const Platform::SidBytes sid = Platform::UserSid(uid);
    const VorskSecurity::SecurityIDPtr user =
        VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size());
    return user->GetDomain() + u"\\" + user->GetName();
}

std::string Highlights(const Tolvan::HighlightList& highlights)
{
    std::string text;
    for (const Tolvan::Highlight& highlight : highlights)
        text += " " + std::to_string(highlight.position) + "+" + std::to_string(highlight.length);
    return text;
}

// A query's answer as a text to compare: the results ordered by weight,
// equal weights by address (their order among themselves is free).
std::string Describe(const Tolvan::ResultPerformQueryReader& answer)
{
    std::ostringstream out;
    out << "error: " << KytoServiceNS::Testing::AnswerError(answer) << "\n";
    out << "exception: " << answer.QueryException().GetExceptionType() << "\n";
    out << "total: " << answer.TotalResults() << " " << answer.TotalResultsFiltered() << "\n";
    out << "ignored:";
    for (const std::u16string& word : answer.GetStopWord())
        out << " " << Utf8(word);
    out << "\ncorrections:";
    for (const Tolvan::QueryCorrection& correction : answer.GetQueryCorrections())
        out << " [" << Utf8(correction.CorrectedQuery()) << "]";
    out << "\n";
    std::vector<const Tolvan::QueryResult*> results;
    for (const Tolvan::QueryResultPtr& result : answer.GetResultsV())
        results.push_back(result.Get());
    std::stable_sort(results.begin(), results.end(), [](const Tolvan::QueryResult* a, const Tolvan::QueryResult* b) {
        return a->Weight != b->Weight ? a->Weight > b->Weight : a->Document.GetURI() < b->Document.GetURI();
    });
    for (const Tolvan::QueryResult* result : results) {
        out << std::filesystem::path(result->Document.GetURI()).filename().string() << " weight " << result->Weight
            << " score " << result->PctScore << " title" << Highlights(result->TitleHighlights) << " address"
            << Highlights(result->URIHighlights) << "\n";
        for (const Tolvan::Sentence& sentence : result->Sentence)
            out << "  [" << Utf8(sentence.text) << "]" << Highlights(sentence.highlights) << "\n";
    }
    return out.str();
}

class CallerView : public testing::Test {
protected:
    void SetUp() override
    {
        if (!SystemAccounts::Available())
            GTEST_SKIP() << "the accounts of the test need root and the account tools";
        m_Accounts = std::make_unique<SystemAccounts>();
        for (const char* account : {READER, OTHER, STRANGER})
            m_Accounts->AddUser(account);
        m_Instance = std::make_unique<StandaloneInstance>();
        ASSERT_EQ(m_Instance->StartAndSetUp(), "no error");

        // Folders every account may pass, as shares are.
        char pattern[] = "/tmp/kyt-e-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Base = pattern;
        ::chmod(m_Base.c_str(), 0755);
        m_Docs = m_Base + "/docs";
        m_Hr = m_Base + "/hr";
        WriteFiles(m_Docs, DocsFiles());
        WriteFiles(m_Hr, HrFiles());

        const std::u16string reader = AccountName(SystemAccounts::Uid(READER));
        const std::u16string other = AccountName(SystemAccounts::Uid(OTHER));
        const std::u16string root = StandaloneInstance::OwnAccount();
        Tolvan::RequestChangeConfig request;
        Tolvan::Testing::AddCreation(
            request, u"/Kyto/PhysicalIndexes",
            PhysicalIndex(FULL_INDEX, {Collection(u"1", u"Docs", root + u";" + reader + u";" + other, m_Docs, false),
                                       Collection(u"2", u"HR", root, m_Hr, false)}));
        Tolvan::Testing::AddCreation(
            request, u"/Kyto/PhysicalIndexes",
            PhysicalIndex(READABLE_INDEX, {Collection(u"1", u"Docs", root + u";" + reader, m_Docs, true)}));
        ASSERT_EQ(m_Instance->Change(request), "no error") << m_Instance->Errors();
        for (const char16_t* source :
             {u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1", u"/Kyto/PhysicalIndexes/3/Collections/2/Sources/1",
              u"/Kyto/PhysicalIndexes/4/Collections/1/Sources/1"}) {
            std::string answer;
            ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
                answer = m_Instance->RefreshSource(source);
                return answer == "no error";
            })) << answer;
        }
        const std::size_t everything = DocsFiles().size() + HrFiles().size();
        const std::size_t readable = 7;
        std::size_t full = 0, part = 0;
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
            if (m_Instance->Commit() != "no error")
                return false;
            full = Ask("", FULL_INDEX, {u"Docs", u"HR"}, Platform::WidenUtf8(EVERY_FILE)).GetResultsV().size();
            part = Ask("", READABLE_INDEX, {u"Docs"}, Platform::WidenUtf8(EVERY_FILE)).GetResultsV().size();
            return full == everything && part == readable;
        })) << full << " of " << everything << ", " << part << " of " << readable << "\n"
            << m_Instance->Errors();
    }
    void TearDown() override
    {
        if (m_Instance)
            m_Instance->Kill();
        m_Instance.reset();
        if (!m_Base.empty())
            std::filesystem::remove_all(m_Base);
    }

    static void WriteFiles(const std::string& folder, const std::vector<File>& files)
    {
        std::filesystem::create_directory(folder);
        ::chmod(folder.c_str(), 0755);
        for (const File& file : files) {
            const std::string path = folder + "/" + file.Name;
            // Within the file's own last sentence.
            std::string text = file.Text;
            const std::size_t entry = text.rfind("Entry ");
            text.insert(entry + 6, std::string(EVERY_FILE) + " ");
            Vorsk::Testing::WriteFile(path, text);
            ::chmod(path.c_str(), file.Mode);
            if (!file.Owner.empty()) {
                ASSERT_EQ(::chown(path.c_str(), SystemAccounts::Uid(file.Owner), SystemAccounts::Gid(file.Owner)), 0);
            }
            const struct timespec times[2] = {{FILE_DATE, 0}, {FILE_DATE, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
    }

    // A collection over `folder` with a file source indexing security; with
    // `readableOnly`, the files U may not read ("hid-*") are left out.
    NewSection Collection(const std::u16string& id, const std::u16string& name, const std::u16string& allowed,
                          const std::string& folder, bool readableOnly) const
    {
        const std::u16string address = Platform::WidenUtf8("file://" + folder + "/");
        std::vector<NewSection> patterns = {
            {u"1", u"AddressPattern", {{u"Expression", address + u"*"}, {u"Allowed", u"true"}}, {}}};
        if (readableOnly)
            patterns.push_back(
                {u"2", u"AddressPattern", {{u"Expression", address + u"hid*"}, {u"Allowed", u"false"}}, {}});
        const NewSection source{u"1",
                                u"Source",
                                {{u"Name", u"Files"},
                                 {u"SchemeType", u"files"},
                                 {u"Recursive", u"true"},
                                 {u"IndexSecurity", u"true"}},
                                {{u"StartingAddresses", u"", {}, {{u"1", u"StartingAddress", {{u"Address", address}}, {}}}},
                                 {u"AddressPatterns", u"", {}, patterns},
                                 {u"DocumentTypes", u"", {}, {}},
                                 {u"Fields", u"", {}, {}}}};
        NewSection collection{id,
                              u"Collection",
                              {{u"Name", name}, {u"AllowedUsers", allowed}},
                              {{u"Sources", u"", {}, {source}}}};
        collection.MadeWithParent = id == u"1";
        return collection;
    }

    NewSection PhysicalIndex(std::uint16_t id, const std::vector<NewSection>& collections) const
    {
        const std::u16string slicePath = Platform::WidenUtf8(m_Instance->Folder().File("slice-" + std::to_string(id)));
        const NewSection slice{u"1", u"Slice", {{u"Name", u"Slice 1"}, {u"IndexFilesPath", slicePath}}, {}};
        return {Platform::WidenUtf8(std::to_string(id)),
                u"PhysicalIndex",
                {{u"Name", u"Files " + Platform::WidenUtf8(std::to_string(id))}},
                {{u"Mirrors", u"", {}, {{u"1", u"Mirror", {{u"Name", u"Mirror 1"}}, {{u"Slices", u"", {}, {slice}}}}}},
                 {u"Collections", u"", {}, collections},
                 {u"FieldAliases", u"", {}, {}},
                 {u"FixedResults", u"", {}, {}}}};
    }

    // The answer to the query as `account` asks it (this process's own
    // account when empty).
    // The answer to `code` with `request` on a connection of `account`.
    template <class Result, class Request>
    Result AskAs(const std::string& account, std::uint32_t code, const Request& request) const
    {
        const ActingAs acting(account);
        auto client = m_Instance->Client();
        Result result = client->Ask<Result>(code, request);
        client->End();
        return result;
    }

    Tolvan::ResultPerformQueryReader Ask(const std::string& account, std::uint16_t index,
                                         const std::vector<std::u16string>& collections,
                                         const std::u16string& expression) const
    {
        Tolvan::RequestPerformQuery request;
        request.Expression(expression);
        request.Collections(collections);
        request.NumberOfResult(100);
        request.PhysicalIndexID(index);
        request.UseWildcards(true);
        request.FilterDuplicates(false);
        return AskAs<Tolvan::ResultPerformQueryReader>(account, Tolvan::InstanceMessages::PerformQuery, request);
    }

    // The document at `address` as the connection's account loads it
    // (code 1009): its address, or empty when refused or not found.
    static std::string Loaded(const Tolvan::ResultLoadDocumentReader& result)
    {
        if (result.GetResultError().Error() || !result.Result())
            return {};
        return result.Result()->Document.GetURI();
    }
    static std::string Load(KytoServiceNS::Testing::InstanceClient& client, const Tolvan::DocumentAddress& address)
    {
        Tolvan::RequestLoadDocument request;
        static_cast<Tolvan::DocumentAddress&>(request) = address;
        return Loaded(client.Ask<Tolvan::ResultLoadDocumentReader>(Tolvan::InstanceMessages::LoadDocument, request));
    }
    std::string Load(const std::string& account, const Tolvan::DocumentAddress& address) const
    {
        Tolvan::RequestLoadDocument request;
        static_cast<Tolvan::DocumentAddress&>(request) = address;
        return Loaded(AskAs<Tolvan::ResultLoadDocumentReader>(account, Tolvan::InstanceMessages::LoadDocument, request));
    }

    // The query's words as the instance highlights them for `account`
    // (code 1013), wildcards expanded.
    std::string Highlighted(const std::string& account, const std::u16string& query) const
    {
        Tolvan::RequestHighlightQuery request;
        request.SetQuery(query);
        request.SetPhysicalIndexID(FULL_INDEX);
        Tolvan::HighlightQueryUserPrefs preferences;
        preferences.UseWildcards(true);
        request.SetUserPrefs(preferences);
        return Utf8(AskAs<Tolvan::ResultHighlightQuery>(account, Tolvan::InstanceMessages::HighlightQuery, request)
                        .GetHighlightedQuery());
    }

    // The corrected queries the instance proposes to `account` (code 1008).
    std::string Corrections(const std::string& account, const std::u16string& query) const
    {
        Tolvan::RequestDidYouMean request;
        request.Expression(query);
        const auto result = AskAs<Tolvan::ResultDidYouMean>(account, Tolvan::InstanceMessages::DidYouMean, request);
        std::string text;
        for (const Tolvan::QueryCorrection& correction : result.QueryCorrection())
            text += "[" + Utf8(correction.CorrectedQuery()) + "]";
        return text;
    }

    std::unique_ptr<SystemAccounts> m_Accounts;
    std::unique_ptr<StandaloneInstance> m_Instance;
    std::string m_Base;
    std::string m_Docs;
    std::string m_Hr;
};

TEST_F(CallerView, AnAccountGetsTheAnswersOfAnIndexOfWhatItMayReadAlone)
{
    // Single words, OR with a word only hidden files hold (root's, the
    // other account's, the root-only collection's), AND, phrases, NEAR,
    // wildcards and prefixes that reach hidden words, a wildcard too
    // general only through a hidden word, one too general in any case whose
    // kept words hidden files would choose, stop words and misspellings.
    const std::vector<std::u16string> queries = {
        u"tessellwarp",
        u"orchard",
        u"lantern",
        u"kettle",
        u"tessellwarp OR salaryt",
        u"tessellwarp OR bluefalcon",
        u"tessellwarp OR otherquux",
        u"tessellwarp OR quilbranch",
        u"orchard OR lantern",
        u"orchard AND lantern",
        u"orchard AND NOT salaryt",
        u"\"copper kettle\"",
        u"\"silver kettle\" OR lantern",
        u"\"orchard lantern\"",
        u"orchard NEAR lantern",
        u"tessellwarp OR quilb*",
        u"tessellwarp OR sal*",
        u"quil*",
        u"lant* OR orch*",
        u"zqpm*",
        u"zqpr*",
        u"the orchard",
        u"salaryt",
        u"orchrad lantern",
        u"tessellwarp OR salaryy",
    };
    for (const std::u16string& query : queries) {
        SCOPED_TRACE(Utf8(query));
        const std::string full = Describe(Ask(READER, FULL_INDEX, {u"Docs", u"HR"}, query));
        const std::string readable = Describe(Ask(READER, READABLE_INDEX, {u"Docs"}, query));
        EXPECT_EQ(full, readable);
    }
    // The view is the account's own: root's answers from the full index
    // count every document (a word of a hidden file alone still finds it).
    EXPECT_EQ(Ask("", FULL_INDEX, {u"Docs", u"HR"}, u"salaryt").GetResultsV().size(), 1u);
    EXPECT_EQ(Ask(READER, FULL_INDEX, {u"Docs", u"HR"}, u"tessellwarp").GetResultsV().size(), 1u);
}

// Wildcard expansions and corrections given to an account hold only words
// of documents it may read; its own words still expand and correct, and
// root keeps every word.
TEST_F(CallerView, HighlightedWildcardsAndCorrectionsHoldOnlyReadableWords)
{
    struct Case {
        const char16_t* Query;
        std::vector<std::string> Shown;
        std::vector<std::string> Hidden;
    };
    const std::vector<Case> cases = {
        {u"blue*", {}, {"bluefalcon"}},
        {u"w*", {}, {"westwind"}},
        {u"sal*", {}, {"salaryt"}},
        {u"oth*", {}, {"otherquux"}},
        // Words come stemmed, as the index holds them.
        {u"quil*", {"quilt"}, {"quilbranch"}},
        {u"tess*", {"tessellwarp"}, {}},
        {u"zqpmz*", {}, {"zqpmzz"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.Query));
        const std::string reader = Highlighted(READER, c.Query);
        const std::string root = Highlighted("", c.Query);
        for (const std::string& word : c.Shown) {
            EXPECT_NE(reader.find(word), std::string::npos) << reader;
            EXPECT_NE(root.find(word), std::string::npos) << root;
        }
        for (const std::string& word : c.Hidden) {
            EXPECT_EQ(reader.find(word), std::string::npos) << reader;
            EXPECT_NE(root.find(word), std::string::npos) << root;
        }
        // An account on no list is shown no word of the index.
        EXPECT_EQ(Highlighted(STRANGER, c.Query).find("<"), std::string::npos) << Highlighted(STRANGER, c.Query);
    }
    // The limit counts readable words only: the account's sixteen words of
    // the family are all kept (the hidden seventeenth is no candidate).
    const std::string family = Highlighted(READER, u"zqpm*");
    EXPECT_NE(family.find("zqpmap"), std::string::npos) << family;
    EXPECT_EQ(family.find("zqpmzz"), std::string::npos) << family;

    // Did-you-mean: a hidden word is never proposed, not even beside a
    // word of the account's that finds a document; the account's own words
    // are.
    EXPECT_EQ(Corrections("", u"salaryy"), "[salaryt]");
    EXPECT_EQ(Corrections(READER, u"salaryy"), "");
    EXPECT_EQ(Corrections(READER, u"tessellwarp OR salaryy"), "");
    EXPECT_EQ(Corrections(STRANGER, u"salaryy"), "");
    EXPECT_EQ(Corrections(READER, u"tessellwrap"), "[tessellwarp]");
    EXPECT_EQ(Corrections("", u"tessellwrap"), "[tessellwarp]");
    // Inside a query too.
    EXPECT_TRUE(Ask(READER, FULL_INDEX, {u"Docs", u"HR"}, u"salaryy").GetQueryCorrections().empty());
    const auto own = Ask(READER, FULL_INDEX, {u"Docs", u"HR"}, u"tessellwrap").GetQueryCorrections();
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(Utf8(own[0].CorrectedQuery()), "tessellwarp");
}

// While root removes a collection, an account on no list, and an account
// the collection never allowed, load its documents by id in a loop: none is
// ever loaded. Root loads them until their deletion is committed.
TEST_F(CallerView, ARemovedCollectionsDocumentsLoadForRootAlone)
{
    const auto found = Ask("", FULL_INDEX, {u"HR"}, u"westwind");
    ASSERT_EQ(found.GetResultsV().size(), 1u);
    const Tolvan::IndexedDocument& document = found.GetResultsV()[0]->Document;
    Tolvan::DocumentAddress address;
    address.SetPhysicalIndexID(document.GetPhysicalID());
    address.SetMirrorID(document.GetMirrorID());
    address.SetSliceID(document.GetSliceID());
    address.SetDocumentID(document.GetDocumentID());
    const std::string uri = document.GetURI();
    ASSERT_EQ(Load("", address), uri);
    EXPECT_EQ(Load(STRANGER, address), "");
    EXPECT_EQ(Load(READER, address), "");

    std::atomic<bool> stop{false};
    struct Loader {
        std::string Account;
        std::atomic<int> Attempts{0};
        std::atomic<int> Loaded{0};
    };
    Loader loaders[] = {{STRANGER}, {READER}, {""}};
    std::vector<std::thread> threads;
    std::atomic<int> connected{0};
    for (Loader& loader : loaders)
        threads.emplace_back([&, &loader = loader] {
            const ActingAs acting(loader.Account);
            auto client = m_Instance->Client();
            ++connected;
            while (!stop) {
                if (!Load(*client, address).empty())
                    ++loader.Loaded;
                ++loader.Attempts;
            }
            client->End();
        });
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
        return connected == 3 && loaders[0].Attempts > 0 && loaders[1].Attempts > 0 && loaders[2].Attempts > 0;
    }));

    Tolvan::RequestChangeConfig removal;
    Tolvan::RequestChangeConfig::ChangeConfig change;
    change.Action(Tolvan::RequestChangeConfig::RemoveSection);
    change.Path(u"/Kyto/PhysicalIndexes/3/Collections");
    change.Name(u"2");
    removal.AddChange(change);
    const std::string removed = m_Instance->Change(removal);
    // The documents are gone once root no longer loads them.
    const bool gone = StandaloneInstance::WaitUntil([&] { return m_Instance->Commit() == "no error" && Load("", address).empty(); });
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(removed, "no error");
    EXPECT_TRUE(gone);
    EXPECT_EQ(loaders[0].Loaded, 0) << "of " << loaders[0].Attempts;
    EXPECT_EQ(loaders[1].Loaded, 0) << "of " << loaders[1].Attempts;
    // Root loaded it until then, as always.
    EXPECT_GT(loaders[2].Loaded, 0);
}

} // namespace CallerViewTests
