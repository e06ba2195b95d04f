// The search server against a real stand-alone instance: the service
// program run over a test hive, set up by first-time setup. Callers other
// than this process's account are this test program run again under a test
// account (setpriv), which prints what its search objects answered.

#include "SearchTestSupport.h"

#include "COMSearch.h"
#include "COMSearchDocument.h"
#include "StandaloneInstance.h"

#include <InstanceHelper/DocumentRecords.h>
#include <InstanceHelper/HighlightQueryUserPrefs.h>
#include <InstanceHelper/HighlightedDocumentReader.h>

#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/SecurityIdentifier.h>

#include <VorskCOMHelper/VorskStreamHelpers.h>

#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskCFileBuffer.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits.h>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace KytoSearch::Testing {
namespace EndToEnd {

using namespace Platform;
using Tolvan::Testing::StandaloneInstance;

constexpr const char* CHILD_VARIABLE = "KYTO_SEARCH_E2E_CHILD";
constexpr const char* INSTANCE_VARIABLE = "KYTO_SEARCH_E2E_INSTANCE";
constexpr const char* ARGUMENT_VARIABLE = "KYTO_SEARCH_E2E_ARGUMENT";

std::string Hex(HRESULT code)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(code));
    return text;
}

// This test program, run as `user` with one child action; what it printed.
std::string RunAs(const std::string& user, const std::string& action, const std::string& instance,
                  const std::string& argument = {})
{
    ::setenv(ARGUMENT_VARIABLE, argument.c_str(), 1);
    std::string self(PATH_MAX, '\0');
    self.resize(static_cast<std::size_t>(::readlink("/proc/self/exe", self.data(), self.size())));
    const std::string uid = std::to_string(Vorsk::Testing::SystemAccounts::Uid(user));
    const std::string gid = std::to_string(Vorsk::Testing::SystemAccounts::Gid(user));
    ::setenv(CHILD_VARIABLE, action.c_str(), 1);
    ::setenv(INSTANCE_VARIABLE, instance.c_str(), 1);
    const std::string output = Vorsk::Testing::CommandOutput(
        "setpriv --reuid=" + uid + " --regid=" + gid + " --clear-groups '" + self +
        "' --gtest_filter=SearchAsAccount.Child 2>&1 | grep '^child: '");
    ::unsetenv(CHILD_VARIABLE);
    ::unsetenv(INSTANCE_VARIABLE);
    ::unsetenv(ARGUMENT_VARIABLE);
    return output;
}

// A list of names as scripts give them: a VARIANT array of VARIANT texts.
class NameList {
public:
    explicit NameList(const std::vector<std::u16string>& names)
    {
        Platform::VariantInit(&m_Value);
        m_Value.vt = Platform::VT_ARRAY | Platform::VT_VARIANT;
        m_Value.parray = Platform::SafeArrayCreateVector(Platform::VT_VARIANT, 0, static_cast<std::uint32_t>(names.size()));
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(names.size()); ++i) {
            Platform::VARIANT item;
            Platform::VariantInit(&item);
            item.vt = Platform::VT_BSTR;
            item.bstrVal = Platform::SysAllocStringLen(names[i].data(), static_cast<std::uint32_t>(names[i].size()));
            Platform::SafeArrayPutElement(m_Value.parray, &i, &item);
            Platform::VariantClear(&item);
        }
    }
    ~NameList() { Platform::VariantClear(&m_Value); }
    NameList(const NameList&) = delete;
    NameList& operator=(const NameList&) = delete;
    operator Platform::VARIANT() const { return m_Value; }

private:
    Platform::VARIANT m_Value;
};

inline NameList Names(const std::vector<std::u16string>& names)
{
    return NameList(names);
}

// The child's side: a search object connected to the instance, one action,
// its answers printed as "child: ..." lines.
TEST(SearchAsAccount, Child)
{
    const char* action = std::getenv(CHILD_VARIABLE);
    if (action == nullptr)
        GTEST_SKIP() << "run by the end-to-end tests under a test account";
    const std::string instance = std::getenv(INSTANCE_VARIABLE);
    Ref<ISearch2> search = CreateSearch2();
    const HRESULT connected = search->Connect(Text(u"localhost"), Text(Platform::WidenUtf8(instance)), VARIANT_FALSE,
                                              Text(u""));
    std::printf("child: connect %s\n", Hex(connected).c_str());
    const std::string what = action;
    const char* argument = std::getenv(ARGUMENT_VARIABLE);
    const std::u16string word = Platform::WidenUtf8(argument != nullptr ? argument : "");
    if (what == "caniquery") {
        VARIANT_BOOL can = VARIANT_TRUE;
        const HRESULT asked = search->get_CanIQuery(&can);
        std::printf("child: caniquery %s %d\n", Hex(asked).c_str(), can);
    } else if (what == "count" || what == "query") {
        ISearchQuery2* made = nullptr;
        search->CreateQuery(&made);
        Ref<ISearchQuery2> query(made);
        query->put_Expression(Text(word));
        query->put_NumberOfResults(100);
        query->put_Collections(Names({u"Licences", u"Pages"}));
        query->put_PhysicalIndexID(3);
        ClearErrorInfo();
        const HRESULT executed = what == "count" ? query->ExecuteDocumentCount() : query->Execute();
        std::int32_t total = -1;
        query->get_TotalCount(&total);
        std::printf("child: %s %s %d %s\n", what.c_str(), Hex(executed).c_str(), total,
                    Utf8(TakeErrorInfo().description).c_str());
        ISearchResults2* results = nullptr;
        if (executed == S_OK && query->get_Results(&results) == S_OK && results != nullptr) {
            Ref<ISearchResults2> held(results);
            std::int32_t count = 0;
            held->get_Count(&count);
            for (std::int32_t i = 1; i <= count; ++i) {
                VARIANT item;
                VariantInit(&item);
                held->get_Item(i, &item);
                Ref<ISearchResult2> result = TakeItem<ISearchResult2>(item);
                BSTR uri = nullptr;
                result->get_URI(&uri);
                BSTR id = nullptr;
                result->get_UniqueID(&id);
                std::printf("child: result %s %s\n", Utf8(Take(uri)).c_str(), Utf8(Take(id)).c_str());
            }
        }
        if (what == "query") {
            BSTR xml = nullptr;
            const HRESULT rendered = query->get_XML(&xml);
            const std::u16string text = Take(xml);
            std::printf("child: xml %s %d\n", Hex(rendered).c_str(),
                        text.find(u"<result>") != std::u16string::npos ? 1 : 0);
        }
    } else if (what == "load") {
        ISearchDocument* document = nullptr;
        ClearErrorInfo();
        const HRESULT loaded = search->LoadDocument(Text(word), Text(u""), 0, &document);
        if (document != nullptr)
            document->Release();
        std::printf("child: load %s %s\n", Hex(loaded).c_str(), Utf8(TakeErrorInfo().description).c_str());
    }
    std::fflush(stdout);
}

class SearchEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        m_Instance = std::make_unique<StandaloneInstance>();
        ASSERT_TRUE(m_Instance->Start());
        ASSERT_TRUE(m_Instance->WaitForSetupPipe()) << m_Instance->Errors();
        ASSERT_EQ(m_Instance->SetUp(), "no error") << m_Instance->Errors();
    }
    void TearDown() override
    {
        if (m_Instance)
            m_Instance->Kill();
    }

    // Sets a value of the instance's Global section (code 5).
    std::string SetGlobal(const std::u16string& name, const std::u16string& value)
    {
        Tolvan::RequestChangeConfig request;
        Tolvan::RequestChangeConfig::ChangeConfig change;
        change.Action(Tolvan::RequestChangeConfig::SetValue);
        change.Path(u"/Kyto/Global");
        change.Name(name);
        change.Value(value);
        request.AddChange(change);
        return m_Instance->Change(request);
    }

    Ref<ISearch2> Connected()
    {
        Ref<ISearch2> search = CreateSearch2();
        EXPECT_EQ(search->Connect(Text(u"localhost"), Text(Platform::WidenUtf8(m_Instance->Instance())), VARIANT_FALSE,
                                  Text(u"")),
                  S_OK);
        return search;
    }

    std::unique_ptr<StandaloneInstance> m_Instance;
};

TEST_F(SearchEndToEnd, ConnectsAndAsksWhetherItMayQuery)
{
    Ref<ISearch2> search = Connected();
    VARIANT_BOOL can = VARIANT_FALSE;
    EXPECT_EQ(search->get_CanIQuery(&can), S_OK);
    EXPECT_EQ(can, VARIANT_TRUE);
    VARIANT_BOOL alive = VARIANT_FALSE;
    EXPECT_EQ(search->Ping(&alive), S_OK);
    EXPECT_EQ(alive, VARIANT_TRUE);

    // An instance name that does not run.
    Ref<ISearch2> nowhere = CreateSearch2();
    ClearErrorInfo();
    EXPECT_EQ(nowhere->Connect(Text(u"localhost"), Text(u"nowhere"), VARIANT_FALSE, Text(u"")), E_FAIL);
    const ErrorRecord record = TakeErrorInfo();
    EXPECT_EQ(record.description.substr(0, 65), u"Cannot connect to the server localhost and instance nowhere.  Err");

    // Queries disabled: an administrator still may, any other account not
    // (a refused check is the answer false, not an error).
    ASSERT_EQ(SetGlobal(u"QueriesDisabled", u"true"), "no error");
    EXPECT_EQ(search->get_CanIQuery(&can), S_OK);
    EXPECT_EQ(can, VARIANT_TRUE);
    if (!Vorsk::Testing::SystemAccounts::Available() || std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "other accounts need root, useradd and setpriv";
    Vorsk::Testing::SystemAccounts accounts;
    accounts.AddUser("kyt-srch-b");
    EXPECT_EQ(RunAs("kyt-srch-b", "caniquery", m_Instance->Instance()),
              "child: connect 00000000\nchild: caniquery 00000000 0\n");
    ASSERT_EQ(SetGlobal(u"QueriesDisabled", u"false"), "no error");
    EXPECT_EQ(RunAs("kyt-srch-b", "caniquery", m_Instance->Instance()),
              "child: connect 00000000\nchild: caniquery 00000000 -1\n");
}

// ---- An instance that indexed the licence texts and a few pages ----


constexpr const char* ACCOUNT_A = "kyt-srch-a";
constexpr const char* ACCOUNT_B = "kyt-srch-b";
constexpr const char* PAGES_ROOT = "/usr/share/doc/python3.11/html";
constexpr const char* PAGES[] = {"tutorial/introduction.html", "library/json.html", "howto/sorting.html",
                                 "library/string.html", "library/shutil.html"};
// The words only the two marker files hold.
constexpr const char* PUBLIC_WORD = "kytopublicmarker";
constexpr const char* PRIVATE_WORD = "kytoprivatemarker";

// How the instance names an account: domain, backslash, user.
std::u16string AccountName(uid_t uid)
{
    const Platform::SidBytes sid = Platform::UserSid(uid);
    const VorskSecurity::SecurityIDPtr user =
        VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size());
    return user->GetDomain() + u"\\" + user->GetName();
}

// Physical index 3, stemming off, with the collections "Licences" (1) and
// "Pages" (2), each a file source over its folder indexing security.
class IndexedSearch : public SearchEndToEnd {
protected:
    void SetUp() override
    {
        SearchEndToEnd::SetUp();
        if (HasFatalFailure())
            return;
        m_WithAccounts = Vorsk::Testing::SystemAccounts::Available() &&
                         std::system("command -v setpriv >/dev/null 2>&1") == 0;
        std::u16string allowed = StandaloneInstance::OwnAccount();
        if (m_WithAccounts) {
            m_Accounts = std::make_unique<Vorsk::Testing::SystemAccounts>();
            m_Accounts->AddUser(ACCOUNT_A);
            m_Accounts->AddUser(ACCOUNT_B);
            allowed += u";" + AccountName(Vorsk::Testing::SystemAccounts::Uid(ACCOUNT_A)) + u";" +
                       AccountName(Vorsk::Testing::SystemAccounts::Uid(ACCOUNT_B));
        }
        m_Licences = m_Instance->Folder().File("licences");
        m_Pages = m_Instance->Folder().File("pages");
        std::filesystem::create_directory(m_Licences);
        std::filesystem::create_directory(m_Pages);
        std::size_t documents = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/share/common-licenses")) {
            if (!entry.is_regular_file() || entry.is_symlink())
                continue;
            std::filesystem::copy_file(entry.path(), m_Licences + "/" + entry.path().filename().string() + ".txt");
            ++documents;
        }
        Vorsk::Testing::WriteFile(m_Licences + "/public-note.txt",
                                  std::string("A note for everyone: ") + PUBLIC_WORD + ".\n");
        const std::string privateFile = m_Licences + "/private-note.txt";
        Vorsk::Testing::WriteFile(privateFile, std::string("A note for one reader: ") + PRIVATE_WORD + ".\n");
        ::chmod(privateFile.c_str(), 0600);
        if (m_WithAccounts) {
            ASSERT_EQ(::chown(privateFile.c_str(), Vorsk::Testing::SystemAccounts::Uid(ACCOUNT_A),
                              Vorsk::Testing::SystemAccounts::Gid(ACCOUNT_A)),
                      0);
        }
        documents += 2;
        for (const char* page : PAGES) {
            const std::string target = m_Pages + "/" + std::filesystem::path(page).filename().string();
            std::filesystem::copy_file(std::string(PAGES_ROOT) + "/" + page, target);
            ++documents;
        }
        m_Documents = documents;

        Tolvan::RequestChangeConfig request;
        Tolvan::Testing::AddCreation(request, u"/Kyto/PhysicalIndexes", PhysicalIndex(allowed));
        ASSERT_EQ(m_Instance->Change(request), "no error") << m_Instance->Errors();
        // The new sources take a refresh once the instance has started them.
        for (const char16_t* source :
             {u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1", u"/Kyto/PhysicalIndexes/3/Collections/2/Sources/1"}) {
            std::string answer;
            EXPECT_TRUE(StandaloneInstance::WaitUntil([&] {
                answer = m_Instance->RefreshSource(source);
                return answer == "no error";
            })) << answer;
        }
        // Every file indexed and committed.
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return IndexedDocuments() >= m_Documents; }))
            << IndexedDocuments() << " of " << m_Documents << "\n"
            << m_Instance->Errors();
    }

    // A file source over `folder` indexing security; with `htmlCopies` it
    // keeps an HTML copy of each document.
    Tolvan::Testing::NewSection Source(const std::string& folder, bool htmlCopies) const
    {
        const std::u16string address = Platform::WidenUtf8("file://" + folder + "/");
        return {u"1",
                u"Source",
                {{u"Name", u"Files"},
                 {u"SchemeType", u"files"},
                 {u"Recursive", u"true"},
                 {u"IndexSecurity", u"true"},
                 {u"GenerateHTML", htmlCopies ? u"true" : u"false"}},
                {{u"StartingAddresses", u"", {}, {{u"1", u"StartingAddress", {{u"Address", address}}, {}}}},
                 {u"AddressPatterns",
                  u"",
                  {},
                  {{u"1", u"AddressPattern", {{u"Expression", address + u"*"}, {u"Allowed", u"true"}}, {}}}},
                 {u"DocumentTypes", u"", {}, {}},
                 {u"Fields", u"", {}, {}}}};
    }

    Tolvan::Testing::NewSection PhysicalIndex(const std::u16string& allowed) const
    {
        using Tolvan::Testing::NewSection;
        const std::u16string slicePath = Platform::WidenUtf8(m_Instance->Folder().File("slice-3"));
        const NewSection slice{u"1", u"Slice", {{u"Name", u"Slice 1"}, {u"IndexFilesPath", slicePath}}, {}};
        NewSection licences{u"1",
                            u"Collection",
                            {{u"Name", u"Licences"}, {u"Description", u"The licence texts"}, {u"AllowedUsers", allowed}},
                            {{u"Sources", u"", {}, {Source(m_Licences, false)}}}};
        licences.MadeWithParent = true;
        const NewSection pages{u"2",
                               u"Collection",
                               {{u"Name", u"Pages"}, {u"Description", u"Python pages"}, {u"AllowedUsers", allowed}},
                               {{u"Sources", u"", {}, {Source(m_Pages, true)}}}};
        return {u"3",
                u"PhysicalIndex",
                {{u"Name", u"Documentation"}, {u"StemmingType", u"nostemming"}},
                {{u"Mirrors", u"", {}, {{u"1", u"Mirror", {{u"Name", u"Mirror 1"}}, {{u"Slices", u"", {}, {slice}}}}}},
                 {u"Collections", u"", {}, {licences, pages}},
                 {u"FieldAliases", u"", {}, {}},
                 {u"FixedResults", u"", {}, {}}}};
    }

    // What the instance holds now, after a commit.
    std::size_t IndexedDocuments() const
    {
        if (m_Instance->Commit() != "no error")
            return 0;
        auto client = m_Instance->Client();
        Tolvan::RequestRetrieveInformations request;
        request.SetForceRefresh(true);
        const auto result = client->Ask<Tolvan::ResultRetrieveInformations>(
            Tolvan::InstanceMessages::RetrieveInformation, request);
        client->End();
        return result.NumberOfDocuments();
    }

    // The files of the Licences folder holding every word (grep -rliw).
    std::set<std::string> Grep(const std::vector<std::string>& words) const
    {
        std::set<std::string> found;
        bool first = true;
        for (const std::string& word : words) {
            std::set<std::string> these;
            std::istringstream lines(Vorsk::Testing::CommandOutput("grep -rliw '" + word + "' '" + m_Licences + "'"));
            for (std::string line; std::getline(lines, line);)
                if (!line.empty())
                    these.insert("file://" + line);
            if (first)
                found = these;
            else {
                std::set<std::string> both;
                std::set_intersection(found.begin(), found.end(), these.begin(), these.end(),
                                      std::inserter(both, both.end()));
                found = both;
            }
            first = false;
        }
        return found;
    }

    // A query of `expression` in the collections named, `count` results a page.
    Ref<ISearchQuery2> Query(const std::u16string& expression, const std::vector<std::u16string>& collections = {u"Licences"},
                             std::int32_t count = 100)
    {
        Ref<ISearchQuery2> query;
        EXPECT_EQ(m_Search->CreateQuery(query.Out()), S_OK);
        EXPECT_EQ(query->put_Expression(Text(expression)), S_OK);
        EXPECT_EQ(query->put_NumberOfResults(count), S_OK);
        EXPECT_EQ(query->put_Collections(Names(collections)), S_OK);
        // The instance's first physical index (1) has a collection too.
        EXPECT_EQ(query->put_PhysicalIndexID(3), S_OK);
        return query;
    }

    void ConnectSearch() { m_Search = Connected(); }

    bool m_WithAccounts = false;
    std::unique_ptr<Vorsk::Testing::SystemAccounts> m_Accounts;
    std::string m_Licences;
    std::string m_Pages;
    std::size_t m_Documents = 0;
    Ref<ISearch2> m_Search;
};

TEST_F(IndexedSearch, TheLimitAndTheCountOfTheInstance)
{
    ConnectSearch();
    Ref<ISearchQuery2> query = Query(u"warranty");
    std::int32_t maximum = 0;
    ASSERT_EQ(query->get_MaximumResultsPerQuery(&maximum), S_OK);
    EXPECT_EQ(maximum, 1000);
    ASSERT_EQ(SetGlobal(u"MaximumResults", u"250"), "no error");
    ASSERT_EQ(Query(u"warranty")->get_MaximumResultsPerQuery(&maximum), S_OK);
    EXPECT_EQ(maximum, 250);

    // Counted over every document: an administrator's alone.
    ASSERT_EQ(query->ExecuteDocumentCount(), S_OK);
    std::int32_t total = -1;
    ASSERT_EQ(query->get_TotalCount(&total), S_OK);
    EXPECT_EQ(static_cast<std::size_t>(total), Grep({"warranty"}).size());
    ISearchResults2* results = nullptr;
    ASSERT_EQ(query->get_Results(&results), S_OK);
    Ref<ISearchResults2> held(results);
    std::int32_t count = -1;
    ASSERT_EQ(held->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    if (!m_WithAccounts)
        GTEST_SKIP() << "other accounts need root, useradd and setpriv";
    const std::string output = RunAs(ACCOUNT_B, "count", m_Instance->Instance(), "warranty");
    EXPECT_EQ(output, "child: connect 00000000\nchild: count 80040201 -1 The access is denied.\n");
}

// The four ids of a unique id text.
Tolvan::DocumentAddress AddressOf(const std::u16string& uniqueId)
{
    unsigned physical = 0, mirror = 0, slice = 0, document = 0;
    std::sscanf(Utf8(uniqueId).c_str(), "%u.%u.%u.%u", &physical, &mirror, &slice, &document);
    Tolvan::DocumentAddress address;
    address.SetPhysicalIndexID(static_cast<std::uint16_t>(physical));
    address.SetMirrorID(static_cast<std::uint16_t>(mirror));
    address.SetSliceID(static_cast<std::uint16_t>(slice));
    address.SetDocumentID(document);
    return address;
}

// A sink that keeps what it gets.
class KeptOutput : public Tolvan::HighlightOutputSink {
public:
    bool Write(const void* bytes, std::uint32_t count) override
    {
        Bytes.append(static_cast<const char*>(bytes), count);
        return true;
    }
    bool Commit() override { return true; }
    bool Flush() override { return true; }
    bool IsClientConnected() override { return true; }
    std::string Bytes;
};

TEST_F(IndexedSearch, TheHighlighterWritesWhatThePipeGives)
{
    ConnectSearch();
    Ref<ISearchQuery2> query = Query(u"sorting", {u"Pages"});
    ASSERT_EQ(query->Execute(), S_OK);
    Ref<ISearchResults2> results;
    ASSERT_EQ(query->get_Results(results.Out()), S_OK);
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(results->get_Item(1, &item), S_OK);
    Ref<ISearchResult2> first = TakeItem<ISearchResult2>(item);
    BSTR text = nullptr;
    ASSERT_EQ(first->get_UniqueID(&text), S_OK);
    const Tolvan::DocumentAddress address = AddressOf(Take(text));

    // The document with the query's highlights, as the instance sends it.
    Tolvan::RequestLoadDocumentAndHighlights load;
    static_cast<Tolvan::DocumentAddress&>(load) = address;
    load.SetExpression(u"sorting");
    auto client = m_Instance->Client();
    Tolvan::ResultLoadDocumentAndHighlights loaded =
        client->Ask<Tolvan::ResultLoadDocumentAndHighlights>(Tolvan::InstanceMessages::LoadDocumentAndHighlights, load);
    client->End();
    ASSERT_TRUE(loaded.Document().GetDocument());
    const Vorsk::SmartPtr<COMSearchDocument> document =
        COMSearchDocument::Create(static_cast<COMSearch2*>(m_Search.Get()), loaded.Document(), 0);

    // Into a file stream.
    const std::string path = m_Instance->Folder().File("highlighted.html");
    {
        VorskFile::CFileT<std::uint32_t> file(path);
        file.Open(VorskFile::CFileBase::MODE_CREATE);
        VorskFile::OCFileBufferT<std::uint32_t> buffer(&file, 0);
        auto* stream = new VorskCOM::ISSHelper(&buffer, VorskCOM::ISSHelper::WRITABLE, false);
        stream->AddRef();
        Ref<IQueryHighlighter> highlighter;
        ASSERT_EQ(m_Search->get_QueryHighlighter(highlighter.Out()), S_OK);
        EXPECT_EQ(highlighter->HighlightQueryInDocument(document.Get(), Text(u"sorting"), stream), S_OK);
        stream->Release();
        buffer.Flush();
        file.Close();
    }
    const std::string written = Vorsk::Testing::ReadFile(path);

    // What the landed reader gives a plain pipe client for the same request.
    Tolvan::RequestHighlightQueryInDocument request;
    static_cast<Tolvan::DocumentAddress&>(request) = address;
    const Tolvan::IndexedDocument& record = *loaded.Document().GetDocument();
    const std::u16string uri = Platform::WidenUtf8(record.GetURI());
    request.SetURI(record.GetIsCaseSensitive() ? uri : Vorsk::ToLower(uri));
    request.SetCollectionID(record.GetCollectionID());
    request.SetSourceID(record.GetSourceID());
    request.SetQuery(u"sorting");
    auto plain = m_Instance->Client();
    {
        Vorsk::BinaryStream stream(plain->Pipe());
        stream << static_cast<std::uint32_t>(Tolvan::InstanceMessages::HighlightQueryInDocument) << request;
        Tolvan::WriteOptionalUserPrefs(stream, nullptr);
        plain->Pipe().EndMessage();
    }
    KeptOutput kept;
    Tolvan::ResultHighlightQueryInDocumentReader reader(kept);
    Tolvan::ResultDefaultCommand envelope;
    reader.Receive(plain->Pipe(), envelope);
    plain->End();
    EXPECT_EQ(KytoServiceNS::Testing::AnswerError(envelope), "no error");
    ASSERT_FALSE(kept.Bytes.empty());
    EXPECT_EQ(written.size(), kept.Bytes.size());
    EXPECT_TRUE(written == kept.Bytes);
    // The instance's highlight markup around the word.
    const std::string markup = "<b style='color:black;background-color:#ffff66'>";
    const std::size_t marked = written.find(markup);
    ASSERT_NE(marked, std::string::npos);
    EXPECT_EQ(Vorsk::ToLower(written.substr(marked + markup.size(), 7)), "sorting");
}

} // namespace EndToEnd
} // namespace KytoSearch::Testing
