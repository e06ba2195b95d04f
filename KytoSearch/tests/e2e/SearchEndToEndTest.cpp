// The search server against a real stand-alone instance: the service
// program run over a test hive, set up by first-time setup. Callers other
// than this process's account are this test program run again under a test
// account (setpriv), which prints what its search objects answered.

#include "SearchTestSupport.h"

#include "ActiveContentCheck.h"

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

#include <VorskCOMHelper/VorskCOMClassRegistry.h>
#include <VorskCOMHelper/VorskSafeArray.h>
#include <VorskCOMHelper/VorskStreamHelpers.h>

#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskCFileBuffer.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

// Drives the search objects against a live instance, started afresh for each fixture test and
// killed after it, and checks their answers against other sources such as grep over the same
// files, a plain pipe client and xmllint. SearchEndToEnd starts and sets up the instance;
// IndexedSearch adds files and a physical index and waits until they are committed before a test
// body runs. To act as another account, RunAs starts this program again with the
// SearchAsAccount.Child filter, passes action, instance and argument in three environment
// variables, and returns the "child: " lines, which the tests compare as text.
constexpr const char* CHILD_VARIABLE = "KYTO_SEARCH_E2E_CHILD";
constexpr const char* INSTANCE_VARIABLE = "KYTO_SEARCH_E2E_INSTANCE";
// Its meaning depends on the action: the query expression for "count" and "query", the unique id
// for "load". The "caniquery" action does not use it.
constexpr const char* ARGUMENT_VARIABLE = "KYTO_SEARCH_E2E_ARGUMENT";

// Eight upper-case hex digits, zero-padded, so that the parent can compare fixed text: S_OK prints
// as 00000000 and E_FAIL as 80004005. The cast is needed because %X takes an unsigned value.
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
    // readlink writes no terminator and returns the number of bytes it wrote, so the string starts
    // at PATH_MAX and is then cut to that number. Without the cut the path would carry trailing
    // zero characters into the command line.
    std::string self(PATH_MAX, '\0');
    self.resize(static_cast<std::size_t>(::readlink("/proc/self/exe", self.data(), self.size())));
    const std::string uid = std::to_string(Vorsk::Testing::SystemAccounts::Uid(user));
    const std::string gid = std::to_string(Vorsk::Testing::SystemAccounts::Gid(user));
    ::setenv(CHILD_VARIABLE, action.c_str(), 1);
    ::setenv(INSTANCE_VARIABLE, instance.c_str(), 1);
    // The child inherits the environment as it stands here, so the three variables must be set
    // before this call. Clearing the supplementary groups leaves the child just the account's own
    // user and group, which the file permission checks depend on. The grep drops the test
    // framework's own output, so callers can compare the result exactly.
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
    // Builds an array that this object owns. Its lower bound is 0, so the loop index serves both
    // the vector and the array.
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
            // Frees the item's BSTR straight after the put, which relies on SafeArrayPutElement
            // having stored its own copy of the VARIANT.
            Platform::VariantClear(&item);
        }
    }
    // Clearing the VARIANT destroys the array together with the texts in it.
    ~NameList() { Platform::VariantClear(&m_Value); }
    // A copied list would hold the same array pointer, and the two destructors would destroy the
    // array twice.
    NameList(const NameList&) = delete;
    NameList& operator=(const NameList&) = delete;
    // Hands out a shallow copy that points to the same array. The receiver must not clear it, and
    // it is valid only while the list lives. A temporary passed as in
    // put_Collections(Names({...})) lives until the end of that statement, which covers the call.
    operator Platform::VARIANT() const { return m_Value; }

private:
    Platform::VARIANT m_Value;
};

// Returns the list by value although it cannot be copied: the object is constructed directly in
// the caller's place, so no copy or move takes place.
inline NameList Names(const std::vector<std::u16string>& names)
{
    return NameList(names);
}

// The child's side: a search object connected to the instance, one action,
// its answers printed as "child: ..." lines.
TEST(SearchAsAccount, Child)
{
    // The variable doubles as the switch. In an ordinary run of all tests it is not set and this
    // test skips itself; RunAs sets it around the child process and removes it afterwards.
    const char* action = std::getenv(CHILD_VARIABLE);
    if (action == nullptr)
        GTEST_SKIP() << "run by the end-to-end tests under a test account";
    const std::string instance = std::getenv(INSTANCE_VARIABLE);
    Ref<ISearch2> search = CreateSearch2();
    // The code is printed and not asserted, because the parent compares the printed lines. A
    // failed connect therefore shows up there as a different first line.
    const HRESULT connected = search->Connect(Text(u"localhost"), Text(Platform::WidenUtf8(instance)), VARIANT_FALSE,
                                              Text(u""));
    std::printf("child: connect %s\n", Hex(connected).c_str());
    const std::string what = action;
    const char* argument = std::getenv(ARGUMENT_VARIABLE);
    const std::u16string word = Platform::WidenUtf8(argument != nullptr ? argument : "");
    if (what == "caniquery") {
        // Starts as true so that a printed 0 must come from the server. VARIANT_TRUE is -1, which
        // is why the parent expects "-1" for yes.
        VARIANT_BOOL can = VARIANT_TRUE;
        const HRESULT asked = search->get_CanIQuery(&can);
        std::printf("child: caniquery %s %d\n", Hex(asked).c_str(), can);
    } else if (what == "count" || what == "query") {
        ISearchQuery2* made = nullptr;
        search->CreateQuery(&made);
        // CreateQuery hands over a counted reference; the Ref adopts it and releases it at the end
        // of the branch.
        Ref<ISearchQuery2> query(made);
        query->put_Expression(Text(word));
        query->put_NumberOfResults(100);
        query->put_Collections(Names({u"Licences", u"Pages"}));
        query->put_PhysicalIndexID(3);
        // Drops error information left by earlier calls, so that the description printed below
        // belongs to the calls that follow. Without an error the description is empty and the line
        // ends in a space after the total, as in "child: query 00000000 1 ", which the parent's
        // expected texts include.
        ClearErrorInfo();
        const HRESULT executed = what == "count" ? query->ExecuteDocumentCount() : query->Execute();
        // Starts at -1, a number that no real count can be. It is also what the parent expects to
        // see after a refused count.
        std::int32_t total = -1;
        query->get_TotalCount(&total);
        std::printf("child: %s %s %d %s\n", what.c_str(), Hex(executed).c_str(), total,
                    Utf8(TakeErrorInfo().description).c_str());
        ISearchResults2* results = nullptr;
        // Results are listed only after a successful run. After "count" the collection is expected
        // to be empty, so that action adds no result lines.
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
                // The address comes first and the unique id last, so that the parent can cut the
                // id out as the text between the known address and the line end.
                std::printf("child: result %s %s\n", Utf8(Take(uri)).c_str(), Utf8(Take(id)).c_str());
            }
        }
        if (what == "query") {
            BSTR xml = nullptr;
            const HRESULT rendered = query->get_XML(&xml);
            // Take gives "(null)" for a null text, so the search below also works when get_XML
            // delivered nothing.
            const std::u16string text = Take(xml);
            // Prints 1 if the document holds at least one result element. The closing bracket in
            // the pattern keeps a longer tag such as <results> from matching.
            std::printf("child: xml %s %d\n", Hex(rendered).c_str(),
                        text.find(u"<result>") != std::u16string::npos ? 1 : 0);
        }
    } else if (what == "load") {
        ISearchDocument* document = nullptr;
        // Empties the thread's record so that the description printed after the load is that of
        // the load.
        ClearErrorInfo();
        const HRESULT loaded = search->LoadDocument(Text(word), Text(u""), 0, &document);
        // Only the code and the description are reported, so a delivered document is released at
        // once.
        if (document != nullptr)
            document->Release();
        std::printf("child: load %s %s\n", Hex(loaded).c_str(), Utf8(TakeErrorInfo().description).c_str());
    }
    // Output to a pipe is buffered in blocks. Flushing here sends the lines on before the test
    // framework goes on with its own work.
    std::fflush(stdout);
}

// Gives each test an instance of its own, so a setting changed in one test, such as
// QueriesDisabled, cannot reach another.
class SearchEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        m_Instance = std::make_unique<StandaloneInstance>();
        // The order matters: the process has to run and its setup pipe has to answer before
        // first-time setup can be sent. A failed assertion leaves this method only, so a derived
        // SetUp has to ask for it itself.
        ASSERT_TRUE(m_Instance->Start());
        ASSERT_TRUE(m_Instance->WaitForSetupPipe()) << m_Instance->Errors();
        ASSERT_EQ(m_Instance->SetUp(), "no error") << m_Instance->Errors();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, so the instance is killed in that case too. The
        // check covers the case that it was never created.
        if (m_Instance)
            m_Instance->Kill();
    }

    // Sets a value of the instance's Global section (code 5).
    std::string SetGlobal(const std::u16string& name, const std::u16string& value)
    {
        // Returns the instance's answer as text; callers compare it with "no error".
        return m_Instance->SetGlobalValues({{name, value}});
    }

    // A new search object connected to this test's instance. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value; after a failure the caller still
    // gets the unconnected object.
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
    // Preset to the opposite of the expected answer, so that the check shows the call wrote it.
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
    // The first 65 characters end with "Err", after the two spaces that follow the sentence. What
    // comes after that is left open.
    EXPECT_EQ(record.description.substr(0, 65), u"Cannot connect to the server localhost and instance nowhere.  Err");

    // Queries disabled: an administrator still may, any other account not
    // (a refused check is the answer false, not an error).
    ASSERT_EQ(SetGlobal(u"QueriesDisabled", u"true"), "no error");
    // The same connected object is asked again, so the changed setting has to take effect without
    // a new connection.
    EXPECT_EQ(search->get_CanIQuery(&can), S_OK);
    EXPECT_EQ(can, VARIANT_TRUE);
    // The shell's command -v returns a non-zero status if setpriv is not installed. The checks
    // above have already run by then; the skip only leaves out those that need a second account.
    if (!Vorsk::Testing::SystemAccounts::Available() || std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "other accounts need root, useradd and setpriv";
    Vorsk::Testing::SystemAccounts accounts;
    accounts.AddUser("kyt-srch-b");
    // Both calls succeed and the answer is 0. An error code in the second line would mean that the
    // refusal had surfaced as a failure.
    EXPECT_EQ(RunAs("kyt-srch-b", "caniquery", m_Instance->Instance()),
              "child: connect 00000000\nchild: caniquery 00000000 0\n");
    // Switching the setting back and asking again shows that the refusal came from the setting and
    // not from the account.
    ASSERT_EQ(SetGlobal(u"QueriesDisabled", u"false"), "no error");
    EXPECT_EQ(RunAs("kyt-srch-b", "caniquery", m_Instance->Instance()),
              "child: connect 00000000\nchild: caniquery 00000000 -1\n");
}

// ---- An instance that indexed the licence texts and a few pages ----


constexpr const char* ACCOUNT_A = "kyt-srch-a";
constexpr const char* ACCOUNT_B = "kyt-srch-b";
constexpr const char* PAGES_ROOT = "/usr/share/doc/python3.11/html";
// The pages are copied into one flat folder under their file names, so the last parts of these
// paths must differ from one another. The tests rely on sorting.html being among them.
constexpr const char* PAGES[] = {"tutorial/introduction.html", "library/json.html", "howto/sorting.html",
                                 "library/string.html", "library/shutil.html"};
// The notes of the Pages folder, and the word each of them holds.
constexpr int NOTES = 40;
// The misspelled query "documentaton" has to be corrected to this word, which is why all the notes
// repeat it.
constexpr const char* FREQUENT_WORD = "documentation";
// A page with each kind of active content, and the word only it holds.
constexpr const char* ACTIVE_PAGE = "active.html";
// Mixes ordinary content that must survive, such as text, links, an image and a submit button,
// with markup that must not. The textarea at the end is a special case: HTML ends a textarea at
// the first closing tag, even one inside what looks like an attribute, so the second img with its
// onerror becomes a real element for a browser.
constexpr const char* ACTIVE_CONTENT =
    "<html><head><title>Harbour zqactive notes</title>"
    "<meta http-equiv=\"refresh\" content=\"0;url=http://evil.example/\">"
    "<script>document.title = 'ran';</script></head>"
    "<body onload=\"alert(1)\"><p>The zqactive harbour opens at dawn when the boats come back.</p>"
    "<p><a href=\"javascript:alert(2)\">zqactive tides</a> <a href=\"http://example.com/harbour\">the harbour</a>"
    " <a href=\"boats.html#moorings\">moorings</a></p><img src=\"pic.png\" onerror=\"alert(3)\">"
    "<iframe src=\"http://evil.example/frame\"></iframe><object data=\"file:///etc/passwd\"></object>"
    "<embed src=\"x.swf\"><svg onload=\"alert(4)\"><a xlink:href=\"javascript:alert(5)\"><text>zqactive</text></a></svg>"
    "<form action=\"javascript:alert(6)\"><input type=\"submit\" value=\"Send\"></form>"
    "<textarea><img title=\"</textarea><img src=x onerror=alert(7)>\"></textarea></body></html>\n";
// The words only the two marker files hold.
constexpr const char* PUBLIC_WORD = "kytopublicmarker";
// Stands in private-note.txt, whose mode is 0600 and whose owner becomes ACCOUNT_A. A query for it
// therefore tells the two accounts apart.
constexpr const char* PRIVATE_WORD = "kytoprivatemarker";

// How the instance names an account: domain, backslash, user.
std::u16string AccountName(uid_t uid)
{
    // Goes from the uid through its SID to the cached security id, whose domain and name form the
    // text. The result goes into the collections' AllowedUsers value.
    const Platform::SidBytes sid = Platform::UserSid(uid);
    const VorskSecurity::SecurityIDPtr user =
        VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size());
    return user->GetDomain() + u"\\" + user->GetName();
}

// Physical index 3, stemming off, with the collections "Licences" (1) and
// "Pages" (2), each a file source over its folder indexing security.
class IndexedSearch : public SearchEndToEnd {
protected:
    // The steps build on one another. Accounts come first because their names go into the
    // collections' AllowedUsers, then the files, then the configuration that points to the
    // folders, then a refresh of each source, and last the wait for the commit. A test body can
    // thus take the index as complete.
    void SetUp() override
    {
        SearchEndToEnd::SetUp();
        // An assertion that fails in the base SetUp returns from that method only. Without this
        // check the code below would go on with an instance that may not be running.
        if (HasFatalFailure())
            return;
        m_WithAccounts = Vorsk::Testing::SystemAccounts::Available() &&
                         std::system("command -v setpriv >/dev/null 2>&1") == 0;
        // The account running the tests is on the list in any case. With test accounts the list
        // grows to three names separated by semicolons: own;domain\kyt-srch-a;domain\kyt-srch-b.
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
        // The accounts read a file only where the kernel lets them, through
        // the folders above it too: the scratch folder (root's) lets them pass.
        ::chmod(m_Instance->Folder().Path().c_str(), 0711);
        std::filesystem::create_directory(m_Licences);
        std::filesystem::create_directory(m_Pages);
        // Counts the files as they are written; the wait at the end compares the index with this
        // number. A file added here without raising the count could still be missing when a test
        // starts.
        std::size_t documents = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/share/common-licenses")) {
            // is_regular_file follows symbolic links, so links need a test of their own. Otherwise
            // a licence would be copied once more under each link's name.
            if (!entry.is_regular_file() || entry.is_symlink())
                continue;
            // Adds an extension to the name, so that GPL-3 becomes GPL-3.txt.
            std::filesystem::copy_file(entry.path(), m_Licences + "/" + entry.path().filename().string() + ".txt");
            ++documents;
        }
        Vorsk::Testing::WriteFile(m_Licences + "/public-note.txt",
                                  std::string("A note for everyone: ") + PUBLIC_WORD + ".\n");
        const std::string privateFile = m_Licences + "/private-note.txt";
        Vorsk::Testing::WriteFile(privateFile, std::string("A note for one reader: ") + PRIVATE_WORD + ".\n");
        ::chmod(privateFile.c_str(), 0600);
        if (m_WithAccounts) {
            // Handing the file over makes ACCOUNT_A its only reader apart from root. It is an
            // ASSERT because the account tests would prove nothing with the file still owned by
            // this process.
            ASSERT_EQ(::chown(privateFile.c_str(), Vorsk::Testing::SystemAccounts::Uid(ACCOUNT_A),
                              Vorsk::Testing::SystemAccounts::Gid(ACCOUNT_A)),
                      0);
        }
        // The public and the private note written just above.
        documents += 2;
        for (const char* page : PAGES) {
            const std::string target = m_Pages + "/" + std::filesystem::path(page).filename().string();
            // Copies from the installed Python documentation. copy_file throws if a page is
            // missing, so the fixture fails here and not later with an unexplained number of
            // documents.
            std::filesystem::copy_file(std::string(PAGES_ROOT) + "/" + page, target);
            ++documents;
        }
        // A page of an author who would run script in a search page.
        Vorsk::Testing::WriteFile(m_Pages + "/" + ACTIVE_PAGE, ACTIVE_CONTENT);
        ++documents;
        // Notes whose summaries make one word frequent enough for the
        // word corrector.
        for (int i = 0; i < NOTES; ++i) {
            // Forty files with the same sentence and different names. They are near copies of one
            // another but still count as forty documents in the index.
            Vorsk::Testing::WriteFile(m_Pages + "/note-" + std::to_string(i) + ".txt",
                                      std::string("Every note points to the ") + FREQUENT_WORD + " of the library.\n");
            ++documents;
        }
        m_Documents = documents;

        Tolvan::RequestChangeConfig request;
        // Places the new index, with its slices, collections and sources, under the
        // PhysicalIndexes section, so that one request creates the whole tree.
        Tolvan::Testing::AddCreation(request, u"/Kyto/PhysicalIndexes", PhysicalIndex(allowed));
        ASSERT_EQ(m_Instance->Change(request), "no error") << m_Instance->Errors();
        // The new sources take a refresh once the instance has started them.
        for (const char16_t* source :
             {u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1", u"/Kyto/PhysicalIndexes/3/Collections/2/Sources/1"}) {
            // Declared outside the polling function so that the last answer is still there to be
            // printed when the wait gives up.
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
        // Each section is written as its id, its element name, its values and its child sections.
        // List sections such as StartingAddresses carry their own name as the id and leave the
        // element name empty.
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

    // The ids given here form the paths used elsewhere: index 3, collection 2 and source 1 make
    // /Kyto/PhysicalIndexes/3/Collections/2/Sources/1, which SetUp refreshes. Changing one means
    // changing those paths, and the index id in Query and in the child as well.
    Tolvan::Testing::NewSection PhysicalIndex(const std::u16string& allowed) const
    {
        using Tolvan::Testing::NewSection;
        // The index files lie in the instance's own scratch folder, next to the two document
        // folders.
        const std::u16string slicePath = Platform::WidenUtf8(m_Instance->Folder().File("slice-3"));
        const NewSection slice{u"1", u"Slice", {{u"Name", u"Slice 1"}, {u"IndexFilesPath", slicePath}}, {}};
        NewSection licences{u"1",
                            u"Collection",
                            {{u"Name", u"Licences"}, {u"Description", u"The licence texts"}, {u"AllowedUsers", allowed}},
                            {{u"Sources", u"", {}, {Source(m_Licences, false)}}}};
        licences.MadeWithParent = true;
        // Pages is the collection whose source keeps HTML copies. The tests that highlight a page
        // or write its stored version therefore search in it and not in Licences.
        const NewSection pages{u"2",
                               u"Collection",
                               {{u"Name", u"Pages"}, {u"Description", u"Python pages"}, {u"AllowedUsers", allowed}},
                               {{u"Sources", u"", {}, {Source(m_Pages, true)}}}};
        // Stemming is off so that a query word matches just itself. The comparisons with grep -w
        // and the checks of highlighted words depend on that.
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
        // A failed commit counts as 0 documents, so the polling in SetUp tries again.
        if (m_Instance->Commit() != "no error")
            return 0;
        auto client = m_Instance->Client();
        Tolvan::RequestRetrieveInformations request;
        // Asks for freshly collected figures, since the caller polls for a number that is still
        // growing.
        request.SetForceRefresh(true);
        const auto result = client->Ask<Tolvan::ResultRetrieveInformations>(
            Tolvan::InstanceMessages::RetrieveInformation, request);
        // Ends this client's session before returning; each poll opens a new one.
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
            // The first word's files are the starting set. Intersecting them with the still empty
            // set would leave nothing for any list of words.
            if (first)
                found = these;
            else {
                std::set<std::string> both;
                // set_intersection needs both ranges sorted, which std::set guarantees. For
                // "patent" and "trademark" this leaves the files that hold both, as the AND query
                // should.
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
        // Prepares a query but does not execute it, so a test can still change it, for example
        // with put_FirstResult. m_Search must be connected before.
        Ref<ISearchQuery2> query;
        EXPECT_EQ(m_Search->CreateQuery(query.Out()), S_OK);
        EXPECT_EQ(query->put_Expression(Text(expression)), S_OK);
        EXPECT_EQ(query->put_NumberOfResults(count), S_OK);
        EXPECT_EQ(query->put_Collections(Names(collections)), S_OK);
        // Some licences are near copies of others (versions of one text).
        EXPECT_EQ(query->put_FilterDuplicates(VARIANT_FALSE), S_OK);
        // The instance's first physical index (1) has a collection too.
        EXPECT_EQ(query->put_PhysicalIndexID(3), S_OK);
        return query;
    }

    // Kept apart from SetUp because one test creates m_Search through its ProgID instead, and
    // others work only through child processes or the script host.
    void ConnectSearch() { m_Search = Connected(); }

    // The document at `address` with the highlights of `expression`, as
    // the instance sends it.
    Tolvan::ResultLoadDocumentAndHighlights LoadWithHighlights(const Tolvan::DocumentAddress& address,
                                                               const std::u16string& expression) const
    {
        Tolvan::RequestLoadDocumentAndHighlights load;
        // The request derives from DocumentAddress, so this copies the address part alone and
        // leaves the request's other members as they were constructed.
        static_cast<Tolvan::DocumentAddress&>(load) = address;
        load.SetExpression(expression);
        auto client = m_Instance->Client();
        Tolvan::ResultLoadDocumentAndHighlights loaded =
            client->Ask<Tolvan::ResultLoadDocumentAndHighlights>(Tolvan::InstanceMessages::LoadDocumentAndHighlights, load);
        client->End();
        return loaded;
    }

    // Without test accounts the private file stays with this process, and the parts of the tests
    // that need a second account skip themselves.
    bool m_WithAccounts = false;
    std::unique_ptr<Vorsk::Testing::SystemAccounts> m_Accounts;
    std::string m_Licences;
    std::string m_Pages;
    // The number of files SetUp wrote into both folders, and so the least the index must hold
    // before a test starts.
    std::size_t m_Documents = 0;
    // Still held when TearDown kills the instance: it is released with the fixture object, which
    // is destroyed after that.
    Ref<ISearch2> m_Search;
};

// Checks the limit an instance reports before and after its setting changes, and the counting run,
// which fills the total but delivers no results.
TEST_F(IndexedSearch, TheLimitAndTheCountOfTheInstance)
{
    ConnectSearch();
    Ref<ISearchQuery2> query = Query(u"warranty");
    std::int32_t maximum = 0;
    ASSERT_EQ(query->get_MaximumResultsPerQuery(&maximum), S_OK);
    EXPECT_EQ(maximum, 1000);
    ASSERT_EQ(SetGlobal(u"MaximumResults", u"250"), "no error");
    // Asks a newly made query, so the value is the one the instance reports after the change.
    ASSERT_EQ(Query(u"warranty")->get_MaximumResultsPerQuery(&maximum), S_OK);
    EXPECT_EQ(maximum, 250);

    // Counted over every document: an administrator's alone.
    ASSERT_EQ(query->ExecuteDocumentCount(), S_OK);
    std::int32_t total = -1;
    ASSERT_EQ(query->get_TotalCount(&total), S_OK);
    // Grep runs over all files without regard to the query's caller, which fits a count over every
    // document, the private note included.
    EXPECT_EQ(static_cast<std::size_t>(total), Grep({"warranty"}).size());
    ISearchResults2* results = nullptr;
    ASSERT_EQ(query->get_Results(&results), S_OK);
    Ref<ISearchResults2> held(results);
    std::int32_t count = -1;
    ASSERT_EQ(held->get_Count(&count), S_OK);
    // The total is set while the result collection exists and is empty. Callers must not take an
    // empty collection for a total of 0.
    EXPECT_EQ(count, 0);
    if (!m_WithAccounts)
        GTEST_SKIP() << "other accounts need root, useradd and setpriv";
    const std::string output = RunAs(ACCOUNT_B, "count", m_Instance->Instance(), "warranty");
    // The connection itself succeeds; it is the count that is refused. The total stays at -1 and
    // the description reaches the caller through the thread's error information.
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
    // Appends by count and not up to a zero byte, so the content may hold any bytes. This and the
    // other methods report success throughout, so the sink itself never gives the reader a reason
    // to stop.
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

// Sends the same highlighting request in two ways, through the COM highlighter into a file and by
// hand over a pipe, and expects the same bytes. The hand-made request must therefore match the
// highlighter's in address, URI, collection, source and query.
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
    // Turns the first result's id text back into the numeric address that the pipe requests take.
    const Tolvan::DocumentAddress address = AddressOf(Take(text));

    // The document with the query's highlights, as the instance sends it.
    const Tolvan::ResultLoadDocumentAndHighlights loaded = LoadWithHighlights(address, u"sorting");
    ASSERT_TRUE(loaded.Document().GetDocument());
    // The cast down to COMSearch2 works because the search object was created in this process
    // through the module's class object, so the pointer leads to the object itself.
    const Vorsk::SmartPtr<COMSearchDocument> document =
        COMSearchDocument::Create(static_cast<COMSearch2*>(m_Search.Get()), loaded.Document(), 0);

    // Into a file stream.
    const std::string path = m_Instance->Folder().File("highlighted.html");
    {
        VorskFile::CFileT<std::uint32_t> file(path);
        file.Open(VorskFile::CFileBase::MODE_CREATE);
        VorskFile::OCFileBufferT<std::uint32_t> buffer(&file, 0);
        // The stream keeps a pointer to the buffer, and the buffer one to the file, both local to
        // this block. So the order at the end is fixed: release the stream, flush the buffer,
        // close the file. The AddRef pairs with that release.
        auto* stream = new VorskCOM::ISSHelper(&buffer, VorskCOM::ISSHelper::WRITABLE, false);
        stream->AddRef();
        Ref<IQueryHighlighter> highlighter;
        ASSERT_EQ(m_Search->get_QueryHighlighter(highlighter.Out()), S_OK);
        EXPECT_EQ(highlighter->HighlightQueryInDocument(document.Get(), Text(u"sorting"), stream), S_OK);
        stream->Release();
        buffer.Flush();
        file.Close();
    }
    // Read after the block has flushed and closed the file; earlier, the last bytes could still be
    // in the buffer.
    const std::string written = Vorsk::Testing::ReadFile(path);

    // What the landed reader gives a plain pipe client for the same request.
    Tolvan::RequestHighlightQueryInDocument request;
    static_cast<Tolvan::DocumentAddress&>(request) = address;
    const Tolvan::IndexedDocument& record = *loaded.Document().GetDocument();
    const std::u16string uri = Platform::WidenUtf8(record.GetURI());
    // The address is sent in lower case unless the document's record says that its case matters.
    request.SetURI(record.GetIsCaseSensitive() ? uri : Vorsk::ToLower(uri));
    request.SetCollectionID(record.GetCollectionID());
    request.SetSourceID(record.GetSourceID());
    request.SetQuery(u"sorting");
    auto plain = m_Instance->Client();
    {
        Vorsk::BinaryStream stream(plain->Pipe());
        // The message number goes first, then the request, then the optional user preferences,
        // here none. EndMessage closes the message after all three are written.
        stream << static_cast<std::uint32_t>(Tolvan::InstanceMessages::HighlightQueryInDocument) << request;
        Tolvan::WriteOptionalUserPrefs(stream, nullptr);
        plain->Pipe().EndMessage();
    }
    KeptOutput kept;
    // The reader passes the document's bytes to the sink, while the outcome of the command goes
    // into the envelope. Both are checked, since an error need not show in the bytes.
    Tolvan::ResultHighlightQueryInDocumentReader reader(kept);
    Tolvan::ResultDefaultCommand envelope;
    reader.Receive(plain->Pipe(), envelope);
    plain->End();
    EXPECT_EQ(KytoServiceNS::Testing::AnswerError(envelope), "no error");
    // Two empty outputs would also be equal, so the comparison needs this first.
    ASSERT_FALSE(kept.Bytes.empty());
    EXPECT_EQ(written.size(), kept.Bytes.size());
    // Compared inside EXPECT_TRUE so that a difference does not print two whole pages; the sizes
    // above give the first hint.
    EXPECT_TRUE(written == kept.Bytes);
    // The instance's highlight markup around the word.
    const std::string markup = "<b style='color:black;background-color:#ffff66'>";
    const std::size_t marked = written.find(markup);
    ASSERT_NE(marked, std::string::npos);
    // Seven is the length of "sorting". The document's own spelling is kept inside the markup, so
    // it is lower-cased for the comparison.
    EXPECT_EQ(Vorsk::ToLower(written.substr(marked + markup.size(), 7)), "sorting");
}

// ---- The objects as a page uses them ----

// The results of an executed query: each result's address, unique id and
// the result itself.
struct Found {
    // Kept in UTF-8 to compare with the paths from Grep, while the unique id stays in UTF-16
    // because it goes back into LoadDocument as it is.
    std::string uri;
    std::u16string uniqueId;
    Ref<ISearchResult2> result;
};

// Needs an executed query. Results come in their ranked order, which the paging and XML tests
// compare. If there is no collection the list is empty and the failure is recorded.
std::vector<Found> ResultsOf(ISearchQuery2* query)
{
    std::vector<Found> found;
    Ref<ISearchResults2> results;
    EXPECT_EQ(query->get_Results(results.Out()), S_OK);
    if (!results)
        return found;
    std::int32_t count = 0;
    results->get_Count(&count);
    for (std::int32_t i = 1; i <= count; ++i) {
        VARIANT item;
        VariantInit(&item);
        results->get_Item(i, &item);
        Found each;
        each.result = TakeItem<ISearchResult2>(item);
        BSTR text = nullptr;
        each.result->get_URI(&text);
        each.uri = Utf8(Take(text));
        // Reuses the same variable: Take has already freed the address text it held.
        each.result->get_UniqueID(&text);
        each.uniqueId = Take(text);
        found.push_back(std::move(each));
    }
    return found;
}

// The spans of a collection in `text`, lower-cased.
std::vector<std::u16string> Covered(IHighlights* highlights, const std::u16string& text)
{
    // Cuts each span out of the text, so a test can compare words instead of numbers: {0, 7} in
    // "Sorting HOW TO" gives "sorting". An offset beyond the end gives "(outside)", because substr
    // would throw there. A length that runs past the end gives the rest of the text, which then
    // fails the comparison.
    std::vector<std::u16string> covered;
    std::int32_t count = 0;
    highlights->get_Count(&count);
    for (std::int32_t i = 1; i <= count; ++i) {
        VARIANT item;
        VariantInit(&item);
        highlights->get_Item(i, &item);
        Ref<IHighlight> highlight = TakeItem<IHighlight>(item);
        std::int32_t offset = 0;
        std::int32_t length = 0;
        highlight->get_Offset(&offset);
        highlight->get_Length(&length);
        covered.push_back(offset >= 0 && static_cast<std::size_t>(offset) <= text.size()
                              ? Vorsk::ToLower(text.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)))
                              : u"(outside)");
    }
    return covered;
}

// How often `word` (lower case) stands in `text` as a whole word.
std::size_t WholeWords(const std::u16string& text, const std::u16string& word)
{
    const std::u16string lower = Vorsk::ToLower(text);
    const auto letter = [](char16_t unit) { return (unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9'); };
    std::size_t count = 0;
    for (std::size_t at = lower.find(word); at != std::u16string::npos; at = lower.find(word, at + 1))
        if ((at == 0 || !letter(lower[at - 1])) && (at + word.size() == lower.size() || !letter(lower[at + word.size()])))
            ++count;
    return count;
}

// Compares whole result sets, totals, paging, highlights and corrections with what the files
// themselves hold. It creates its search object through the registry, so class registration is
// covered as well.
TEST_F(IndexedSearch, QueriesFindWhatGrepFindsWithTheirHighlights)
{
    // The server registered into the instance's hive, made by its ProgID.
    ASSERT_EQ(std::system(("'" + std::string(KYTO_SCRIPT_PROGRAM) + "' -RegServer '" + KYTO_SEARCH_MODULE + "'").c_str()),
              0);
    CLSID clsid{};
    // Works only after the registration above, which wrote the ProgID into the hive that this
    // process reads.
    ASSERT_EQ(VorskCOM::CLSIDFromProgID(u"KytoSearch.Search2.3.0", &clsid), S_OK);
    EXPECT_TRUE(clsid == Search2::uuid);
    ASSERT_EQ(VorskCOM::CoCreateInstance(clsid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER, IID_ISearch2,
                                         reinterpret_cast<void**>(m_Search.Out())),
              S_OK);
    ASSERT_EQ(m_Search->Connect(Text(u"localhost"), Text(Platform::WidenUtf8(m_Instance->Instance())), VARIANT_FALSE,
                                Text(u"")),
              S_OK);

    // Single words and AND pairs: every page of results, as grep finds them.
    const std::vector<std::vector<std::string>> table = {
        {"warranty"}, {"patent"}, {"trademark"}, {"jurisdiction"}, {"sublicense"}, {"merchantability"},
        {"contributor"}, {PUBLIC_WORD}, {"patent", "trademark"}, {"software", "warranty"}, {"licensor", "derivative"},
    };
    for (const std::vector<std::string>& words : table) {
        // Joins the words with AND: {"patent", "trademark"} becomes "patent AND trademark", and a
        // single word stays as it is.
        std::string expression;
        for (const std::string& word : words)
            expression += (expression.empty() ? "" : " AND ") + word;
        SCOPED_TRACE(expression);
        Ref<ISearchQuery2> query = Query(Platform::WidenUtf8(expression));
        ASSERT_EQ(query->Execute(), S_OK);
        const std::set<std::string> expected = Grep(words);
        // Guards against a reference that matches nothing, with which an empty answer would pass.
        ASSERT_FALSE(expected.empty());
        std::set<std::string> found;
        for (const Found& each : ResultsOf(query.Get()))
            found.insert(each.uri);
        EXPECT_EQ(found, expected);
        std::int32_t total = -1;
        ASSERT_EQ(query->get_TotalCount(&total), S_OK);
        // The set above would hide an address that came twice; a total that counted it twice would
        // differ here.
        EXPECT_EQ(static_cast<std::size_t>(total), expected.size());
    }

    // With duplicates filtered (the default), the versions of one text make
    // one result: fewer results than matches, as many as the filtered count.
    Ref<ISearchQuery2> filtered = Query(u"warranty");
    ASSERT_EQ(filtered->put_FilterDuplicates(VARIANT_TRUE), S_OK);
    ASSERT_EQ(filtered->Execute(), S_OK);
    std::int32_t matched = 0;
    std::int32_t kept = 0;
    VARIANT_BOOL wasFiltered = VARIANT_FALSE;
    ASSERT_EQ(filtered->get_TotalCount(&matched), S_OK);
    ASSERT_EQ(filtered->get_TotalCountFiltered(&kept), S_OK);
    ASSERT_EQ(filtered->get_Filtered(&wasFiltered), S_OK);
    // The plain total still counts all matches with filtering on; the reduced number has a
    // property of its own.
    EXPECT_EQ(static_cast<std::size_t>(matched), Grep({"warranty"}).size());
    // Depends on the licence folder holding at least two near copies that both contain the word.
    EXPECT_LT(kept, matched);
    EXPECT_EQ(wasFiltered, VARIANT_TRUE);
    EXPECT_EQ(ResultsOf(filtered.Get()).size(), static_cast<std::size_t>(kept));

    // Pages of three make up the single page, without repeats.
    Ref<ISearchQuery2> whole = Query(u"software");
    ASSERT_EQ(whole->Execute(), S_OK);
    std::vector<std::string> single;
    for (const Found& each : ResultsOf(whole.Get()))
        single.push_back(each.uri);
    // More than six results mean at least three pages of three, so a middle page is tested too.
    ASSERT_GT(single.size(), 6u);
    std::vector<std::string> paged;
    // FirstResult counts from 1, so the pages start at 1, 4, 7 and so on. The last one may hold
    // fewer than three.
    for (std::int32_t first = 1; first <= static_cast<std::int32_t>(single.size()); first += 3) {
        Ref<ISearchQuery2> page = Query(u"software", {u"Licences"}, 3);
        ASSERT_EQ(page->put_FirstResult(first), S_OK);
        ASSERT_EQ(page->Execute(), S_OK);
        const std::vector<Found> results = ResultsOf(page.Get());
        EXPECT_LE(results.size(), 3u);
        for (const Found& each : results)
            paged.push_back(each.uri);
    }
    // Compares lists and not sets, so a changed order, a gap or a repeat at a page border fails.
    EXPECT_EQ(paged, single);

    // The sentences are the documents' summaries: each one's highlights
    // cover the word wherever it stands whole, and nothing else (no stemming
    // in this index); a title that holds it has its highlights over it.
    std::size_t spans = 0;
    // Uses words from both folders, since the sentence and title checks need hits in licence texts
    // as well as in HTML pages.
    for (const char16_t* word : {u"warranty", u"license", u"copy", u"sorting"}) {
        Ref<ISearchQuery2> query = Query(word, {u"Licences", u"Pages"});
        ASSERT_EQ(query->Execute(), S_OK);
        for (const Found& each : ResultsOf(query.Get())) {
            SCOPED_TRACE(each.uri);
            Ref<ISentences> sentences;
            ASSERT_EQ(each.result->get_Sentences(sentences.Out()), S_OK);
            std::int32_t count = 0;
            sentences->get_Count(&count);
            for (std::int32_t i = 1; i <= count; ++i) {
                VARIANT item;
                VariantInit(&item);
                sentences->get_Item(i, &item);
                Ref<ISentence> sentence = TakeItem<ISentence>(item);
                BSTR text = nullptr;
                sentence->get_Text(&text);
                const std::u16string sentenceText = Take(text);
                Ref<IHighlights> highlights;
                ASSERT_EQ(sentence->get_Highlights(highlights.Out()), S_OK);
                const std::vector<std::u16string> covered = Covered(highlights.Get(), sentenceText);
                // Expects the word as many times as it stands whole in the sentence. Two
                // occurrences of "copy" need exactly {"copy", "copy"}; a missing, extra or shifted
                // span changes the list.
                EXPECT_EQ(covered, std::vector<std::u16string>(WholeWords(sentenceText, word), word))
                    << Utf8(sentenceText);
                spans += covered.size();
            }
            BSTR title = nullptr;
            each.result->get_Title(&title);
            const std::u16string titleText = Take(title);
            // Looser than the sentence check: the title may hold the word inside a longer one, and
            // a single span over the word is enough.
            if (Vorsk::ToLower(titleText).find(word) != std::u16string::npos) {
                Ref<IHighlights> highlights;
                ASSERT_EQ(each.result->get_TitleHighlights(highlights.Out()), S_OK);
                const std::vector<std::u16string> covered = Covered(highlights.Get(), titleText);
                EXPECT_NE(std::find(covered.begin(), covered.end(), word), covered.end()) << Utf8(titleText);
            }
        }
    }
    // Makes sure the loops really compared something. If no sentence held a word, all the
    // comparisons above would pass with empty lists.
    EXPECT_GT(spans, 0u);

    // A letter dropped: the correction holds the word where it says.
    Ref<ISearchQuery2> misspelled = Query(u"documentaton", {u"Pages"});
    Ref<IQueryCorrections> corrections;
    // Corrections are asked for without executing the query first.
    ASSERT_EQ(misspelled->get_QueryCorrections(corrections.Out()), S_OK);
    std::int32_t count = 0;
    ASSERT_EQ(corrections->get_Count(&count), S_OK);
    ASSERT_GE(count, 1);
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(corrections->get_Item(1, &item), S_OK);
    Ref<IQueryCorrection> correction = TakeItem<IQueryCorrection>(item);
    BSTR text = nullptr;
    ASSERT_EQ(correction->get_CorrectedQuery(&text), S_OK);
    const std::u16string corrected = Take(text);
    Ref<IWordCorrections> words;
    ASSERT_EQ(correction->get_WordCorrections(words.Out()), S_OK);
    ASSERT_EQ(words->get_Item(1, &item), S_OK);
    Ref<IWordCorrection> word = TakeItem<IWordCorrection>(item);
    std::int32_t offset = -1;
    std::int32_t length = -1;
    ASSERT_EQ(word->get_Offset(&offset), S_OK);
    ASSERT_EQ(word->get_Length(&length), S_OK);
    ASSERT_GE(offset, 0);
    // The offset refers to the corrected text, not to the one typed: "documentation" has 13
    // letters, the misspelled word 12. This bound and the one above must hold before substr is
    // called.
    ASSERT_LE(static_cast<std::size_t>(offset + length), corrected.size());
    EXPECT_EQ(corrected.substr(offset, length), Platform::WidenUtf8(FREQUENT_WORD));
    ASSERT_EQ(word->get_CorrectedWord(&text), S_OK);
    EXPECT_EQ(Take(text), Platform::WidenUtf8(FREQUENT_WORD));
}

// Reads the same index as two accounts. The private note must be found by its owner, and for the
// other account be missing from the results, the XML and a direct load by id.
TEST_F(IndexedSearch, EachAccountFindsWhatItMayRead)
{
    if (!m_WithAccounts)
        GTEST_SKIP() << "other accounts need root, useradd and setpriv";
    const std::string privateFile = "file://" + m_Licences + "/private-note.txt";
    const std::string asA = RunAs(ACCOUNT_A, "query", m_Instance->Instance(), PRIVATE_WORD);
    // One match and no description, hence the space before the line end.
    EXPECT_NE(asA.find("child: query 00000000 1 \n"), std::string::npos) << asA;
    const std::size_t result = asA.find("child: result " + privateFile + " ");
    ASSERT_NE(result, std::string::npos) << asA;
    // The unique id begins after the known prefix and runs to the end of the line. It is passed on
    // to the other account below.
    const std::size_t idStart = result + std::string("child: result " + privateFile + " ").size();
    const std::string uniqueId = asA.substr(idStart, asA.find('\n', idStart) - idStart);
    EXPECT_NE(asA.find("child: xml 00000000 1\n"), std::string::npos) << asA;

    const std::string asB = RunAs(ACCOUNT_B, "query", m_Instance->Instance(), PRIVATE_WORD);
    // The whole output is compared, so no result line may appear. To this account the hidden note
    // is a query with 0 matches, not an error.
    EXPECT_EQ(asB, "child: connect 00000000\nchild: query 00000000 0 \nchild: xml 00000000 0\n");
    const std::string loadAsB = RunAs(ACCOUNT_B, "load", m_Instance->Instance(), uniqueId);
    // Even with a valid id the answer is that the document does not exist, so the caller does not
    // learn that there is one it may not read.
    EXPECT_EQ(loadAsB, "child: connect 00000000\nchild: load 80004005 The requested document does not exist.\n");
    // The public word is everyone's.
    const std::string publicAsB = RunAs(ACCOUNT_B, "query", m_Instance->Instance(), PUBLIC_WORD);
    EXPECT_NE(publicAsB.find("child: query 00000000 1 \n"), std::string::npos) << publicAsB;
}

// Takes one query through its XML form, loads a page with highlights and its stored copy, then
// sends bad input and checks that the objects made before still answer.
TEST_F(IndexedSearch, TheXMLTheDocumentAndBadInput)
{
    ConnectSearch();
    // The second form's document parses; its ids and total are the query's.
    Ref<ISearchQuery2> query = Query(u"patent");
    ASSERT_EQ(query->Execute(), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(query->get_XML(&text), S_OK);
    const std::u16string xml = Take(text);
    // The XML text declares itself as UTF-16, so the file gets the byte order mark FF FE and each
    // unit with its low byte first: "<" becomes 3C 00. Without this, xmllint would reject the file
    // for its encoding.
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : xml) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    const std::string path = m_Instance->Folder().File("results.xml");
    Vorsk::Testing::WriteFile(path, bytes);
    // xmllint ends with 0 only if the document is well-formed; --noout keeps it from printing the
    // document.
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
    std::vector<std::u16string> ids;
    for (std::size_t at = xml.find(u"<uniqueid>"); at != std::u16string::npos; at = xml.find(u"<uniqueid>", at + 1)) {
        // Ten is the length of "<uniqueid>". The id runs from there to the next "<".
        const std::size_t start = at + 10;
        ids.push_back(xml.substr(start, xml.find(u'<', start) - start));
    }
    std::vector<std::u16string> expectedIds;
    for (const Found& each : ResultsOf(query.Get()))
        expectedIds.push_back(each.uniqueId);
    // The XML must list the same results in the same order as the result collection.
    EXPECT_EQ(ids, expectedIds);
    std::int32_t total = 0;
    ASSERT_EQ(query->get_TotalCount(&total), S_OK);
    EXPECT_NE(xml.find(u"<totalcount>" + Platform::WidenUtf8(std::to_string(total)) + u"</totalcount>"),
              std::u16string::npos);

    // A page loaded with the query: its title and address highlights, and
    // its stored copy.
    Ref<ISearchQuery2> sorting = Query(u"sorting", {u"Pages"});
    ASSERT_EQ(sorting->Execute(), S_OK);
    const std::vector<Found> pages = ResultsOf(sorting.Get());
    ASSERT_FALSE(pages.empty());
    const auto page = std::find_if(pages.begin(), pages.end(),
                                   [](const Found& each) { return each.uri.find("/sorting.html") != std::string::npos; });
    ASSERT_NE(page, pages.end());
    Ref<ISearchDocument> document;
    // The expression is passed along with the id, since the title and address highlights below
    // come from it.
    ASSERT_EQ(m_Search->LoadDocument(Text(page->uniqueId), Text(u"sorting"), 0, document.Out()), S_OK);
    ASSERT_EQ(document->get_Title(&text), S_OK);
    const std::u16string title = Take(text);
    EXPECT_NE(title.find(u"Sorting HOW TO"), std::u16string::npos);
    Ref<IHighlights> titleSpans;
    ASSERT_EQ(document->get_TitleHighlights(titleSpans.Out()), S_OK);
    // The title holds the word once, so exactly one span is expected.
    EXPECT_EQ(Covered(titleSpans.Get(), title), std::vector<std::u16string>{u"sorting"});
    ASSERT_EQ(document->get_URI(&text), S_OK);
    const std::u16string uri = Take(text);
    Ref<IHighlights> uriSpans;
    ASSERT_EQ(document->get_URIHighlights(uriSpans.Out()), S_OK);
    const std::vector<std::u16string> inUri = Covered(uriSpans.Get(), uri);
    // Asks only that one span covers the word, as the rest of the address depends on the scratch
    // folder.
    EXPECT_NE(std::find(inUri.begin(), inUri.end(), u"sorting"), inUri.end()) << Utf8(uri);
    const std::string copy = m_Instance->Folder().File("sorting-copy.html");
    {
        VorskFile::CFileT<std::uint32_t> file(copy);
        file.Open(VorskFile::CFileBase::MODE_CREATE);
        VorskFile::OCFileBufferT<std::uint32_t> buffer(&file, 0);
        auto* stream = new VorskCOM::ISSHelper(&buffer, VorskCOM::ISSHelper::WRITABLE, false);
        stream->AddRef();
        EXPECT_EQ(document->WriteHTMLVersion(stream), S_OK);
        stream->Release();
        buffer.Flush();
        // Release, flush and close have to happen in this order before the file is read back, as
        // the stream writes through the buffer into the file.
        file.Close();
    }
    const std::string stored = Vorsk::Testing::ReadFile(copy);
    EXPECT_NE(stored.find("<html"), std::string::npos);
    EXPECT_NE(stored.find("Sorting HOW TO"), std::string::npos);

    // Bad input: a syntax error is an answer; a refused put keeps the
    // results; an instance that does not run; the next query still answers.
    Ref<ISearchQuery2> broken = Query(u"AND AND");
    // Execute succeeds even though the expression cannot be parsed. Callers learn of it from
    // ExceptionType and the empty results, not from the return code.
    ASSERT_EQ(broken->Execute(), S_OK);
    std::int32_t type = 0;
    ASSERT_EQ(broken->get_ExceptionType(&type), S_OK);
    EXPECT_EQ(type, 2);
    EXPECT_TRUE(ResultsOf(broken.Get()).empty());
    EXPECT_EQ(query->put_NumberOfResults(0), E_INVALIDARG);
    // The put was refused, so the query must still hold the results of its last run.
    EXPECT_EQ(ResultsOf(query.Get()).size(), expectedIds.size());
    Ref<ISearch2> nowhere = CreateSearch2();
    ClearErrorInfo();
    EXPECT_EQ(nowhere->Connect(Text(u"localhost"), Text(u"nowhere"), VARIANT_FALSE, Text(u"")), E_FAIL);
    // Sixty characters are the sentence up to and including its full stop.
    EXPECT_EQ(TakeErrorInfo().description.substr(0, 60), u"Cannot connect to the server localhost and instance nowhere.");
    Ref<ISearchQuery2> after = Query(u"patent");
    ASSERT_EQ(after->Execute(), S_OK);
    // Uses the search object that was connected at the start, to show that the failures in between
    // did not harm it.
    EXPECT_EQ(ResultsOf(after.Get()).size(), expectedIds.size());

    // The collections the caller may search.
    Ref<ISearchCollections> collections;
    ASSERT_EQ(m_Search->get_Collections(collections.Out()), S_OK);
    std::vector<std::u16string> names;
    std::int32_t count = 0;
    collections->get_Count(&count);
    for (std::int32_t i = 1; i <= count; ++i) {
        VARIANT item;
        VariantInit(&item);
        collections->get_Item(i, &item);
        Ref<ISearchCollection2> collection = TakeItem<ISearchCollection2>(item);
        collection->get_Name(&text);
        const std::u16string name = Take(text);
        std::int32_t physical = 0;
        collection->get_PhysicalIndexID(&physical);
        // Collections of the instance's other physical index are left out, so the list below is
        // just the two that the fixture made.
        if (physical == 3)
            names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Licences", u"Pages"}));
}

// Goes through the same objects from a script, which reaches them by name through automation, and
// so covers the enumerators, the arrays and the default conversions that the C++ tests do not use.
TEST_F(IndexedSearch, AScriptWalksTheObjectModel)
{
    ASSERT_EQ(std::system(("'" + std::string(KYTO_SCRIPT_PROGRAM) + "' -RegServer '" + KYTO_SEARCH_MODULE + "'").c_str()),
              0);
    const std::string script = m_Instance->Folder().File("search.js");
    // The script repeats the highlight rule: in each sentence the spans must cover "copy" as often
    // as the pattern finds it whole, and any deviation raises "wrong". It prints short summary
    // lines, which are checked after the run. Its first argument is the name of the instance.
    Vorsk::Testing::WriteFile(script, R"JS(
var search = WScript.CreateObject("KytoSearch.Search2.3.0");
search.Connect("localhost", WScript.Arguments.toArray()[0], false, "");
var query = search.CreateQuery();
query.Expression = "copy";
query.Collections = ["Licences"];
query.PhysicalIndexID = 3;
query.NumberOfResults = 100;
query.FilterDuplicates = false;
query.Execute();
WScript.Echo("total " + query.TotalCount);
var results = new Enumerator(query.Results);
var spans = 0, wrong = 0, count = 0;
for (; !results.atEnd(); results.moveNext()) {
    var result = results.item();
    count++;
    var sentences = new Enumerator(result.Sentences);
    for (; !sentences.atEnd(); sentences.moveNext()) {
        var sentence = sentences.item();
        var highlights = new Enumerator(sentence.Highlights);
        var here = 0;
        for (; !highlights.atEnd(); highlights.moveNext()) {
            var highlight = highlights.item();
            var covered = sentence.Text.substr(highlight.Offset, highlight.Length).toLowerCase();
            if (covered == "copy") here++; else wrong++;
        }
        var whole = sentence.Text.match(/\bcopy\b/gi);
        if (here != (whole ? whole.length : 0)) wrong++;
        spans += here;
    }
}
WScript.Echo("results " + count + " spans " + (spans > 0 ? "some" : "none") + " wrong " + wrong);
WScript.Echo("ignored " + VBArray(query.IgnoredTerms).toArray().length);
var parsed = query.Parse();
WScript.Echo("mandatory " + new VBArray(parsed.MandatoryTerms).toArray().join(","));
WScript.Echo(query.XML);
)JS");
    // Standard error is merged into the output, so a script error appears in the failure message
    // of the checks below.
    const std::string output = Vorsk::Testing::CommandOutput("'" + std::string(KYTO_SCRIPT_PROGRAM) + "' '" + script +
                                                             "' '" + m_Instance->Instance() + "' 2>&1");
    // The expected number comes from the files and not from the script, so total and enumeration
    // are checked independently.
    const std::size_t expected = Grep({"copy"}).size();
    EXPECT_NE(output.find("total " + std::to_string(expected) + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("results " + std::to_string(expected) + " spans some wrong 0\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("ignored 0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("mandatory copy\n"), std::string::npos) << output;
    // Only the start of the XML is compared: the declaration and the expression as the query
    // received it.
    EXPECT_NE(output.find("<?xml version=\"1.0\" encoding=\"UTF-16\"?><query><expression>copy</expression>"),
              std::string::npos)
        << output;
}

// The page of active content, highlighted and as its cached copy, as a
// search page gets them to stream into its own document: neither holds a
// script, a frame, an object, a base, an event handler or a script address
// (judged as a browser reads the markup), while the text, the links (the
// relative ones resolved against the page's own address, which the
// converter gave its copy), the image and the highlights stay.
TEST_F(IndexedSearch, TheRenderingsOfAPageCarryNoActiveContent)
{
    ConnectSearch();
    Ref<ISearchQuery2> query = Query(u"zqactive", {u"Pages"});
    ASSERT_EQ(query->Execute(), S_OK);
    const std::vector<Found> found = ResultsOf(query.Get());
    // The word stands in this one page, so a single result shows that the right document is being
    // rendered.
    ASSERT_EQ(found.size(), 1u);
    const Tolvan::ResultLoadDocumentAndHighlights loaded = LoadWithHighlights(AddressOf(found[0].uniqueId), u"zqactive");
    ASSERT_TRUE(loaded.Document().GetDocument());
    const Vorsk::SmartPtr<COMSearchDocument> document =
        COMSearchDocument::Create(static_cast<COMSearch2*>(m_Search.Get()), loaded.Document(), 0);
    Ref<IQueryHighlighter> highlighter;
    ASSERT_EQ(m_Search->get_QueryHighlighter(highlighter.Out()), S_OK);
    // What a call writes into a file stream.
    const auto written = [&](const std::string& name, const std::function<HRESULT(IUnknown*)>& write) {
        // The steps for a file stream are shared by both renderings. The write function gets the
        // stream, and the content is returned once the stream is released, the buffer flushed and
        // the file closed.
        const std::string path = m_Instance->Folder().File(name);
        VorskFile::CFileT<std::uint32_t> file(path);
        file.Open(VorskFile::CFileBase::MODE_CREATE);
        VorskFile::OCFileBufferT<std::uint32_t> buffer(&file, 0);
        auto* stream = new VorskCOM::ISSHelper(&buffer, VorskCOM::ISSHelper::WRITABLE, false);
        stream->AddRef();
        EXPECT_EQ(write(stream), S_OK) << name;
        stream->Release();
        buffer.Flush();
        file.Close();
        return Vorsk::Testing::ReadFile(path);
    };
    const std::string highlighted = written("highlighted.html", [&](IUnknown* stream) {
        return highlighter->HighlightQueryInDocument(document.Get(), Text(u"zqactive"), stream);
    });
    const std::string copy = written("copy.html", [&](IUnknown* stream) { return document->WriteHTMLVersion(stream); });
    const std::string folder = "file://" + m_Pages + "/";
    // Both renderings have to meet the same conditions; the trace names the one that failed.
    for (const std::string* rendering : {&highlighted, &copy}) {
        SCOPED_TRACE(rendering == &copy ? "the cached copy" : "the highlighted page");
        // The checker describes what it found, and an empty text means nothing. Comparing with ""
        // puts its finding into the failure message.
        EXPECT_EQ(ActiveContentCheck::ActiveContentIn(*rendering), "") << *rendering;
        // This host occurs only in the refresh and the frame of the page, so any trace of it means
        // that one of them was carried over.
        EXPECT_EQ(rendering->find("evil.example"), std::string::npos) << *rendering;
        EXPECT_NE(rendering->find("harbour opens at dawn"), std::string::npos) << *rendering;
        EXPECT_NE(rendering->find("<a href=\"http://example.com/harbour\">the harbour</a>"), std::string::npos)
            << *rendering;
        // The page has a relative link, boats.html#moorings. In the rendering it has to start with
        // the address of the Pages folder, or it would be resolved against the page that embeds
        // it.
        EXPECT_NE(rendering->find("<a href=\"" + folder + "boats.html#moorings\">moorings</a>"), std::string::npos)
            << *rendering;
        // The closing bracket right after the source shows that the image stayed while its onerror
        // attribute went.
        EXPECT_NE(rendering->find("<img src=\"" + folder + "pic.png\">"), std::string::npos) << *rendering;
        EXPECT_NE(rendering->find("<input type=\"submit\" value=\"Send\">"), std::string::npos) << *rendering;
    }
    const std::string markup = "<b style='color:black;background-color:#ffff66'>zqactive</b>";
    // The word is wrapped where it stands in the sentence, with the text on both sides unchanged.
    EXPECT_NE(highlighted.find("The " + markup + " harbour"), std::string::npos) << highlighted;
    // The stored copy is written without a query, so the highlight markup must not occur in it.
    EXPECT_EQ(copy.find(markup), std::string::npos) << copy;
}

} // namespace EndToEnd
} // namespace KytoSearch::Testing
