// The objects below the physical indexes against a real stand-alone
// instance, through administrators' scripts run by KytoScript: what the
// scripts add is what the instance starts and keeps.

#include "AdminScriptSupport.h"
#include "AdminTestSupport.h"
#include "StandaloneInstance.h"

#include <KytoAdmin/AdminErrors.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/HighlightQueryRecords.h>
#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <VorskBase/VorskString.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace KytoAdmin::Testing::IndexObjectsEndToEnd {

using namespace Platform;
using Tolvan::Testing::StandaloneInstance;

// The first lines of every script: the root, connected to the instance
// named by the script's first word.
const std::string CONNECT = "var admin = WScript.CreateObject(\"KytoAdmin.Admin.3.0\");\n"
                            "admin.Connect(\"localhost\", WScript.Arguments.toArray()[0], false, \"\");\n"
                            "var indexes = admin.PhysicalIndexes;\n";

ScriptRun RunScript(const StandaloneInstance& instance, const std::string& name, const std::string& text)
{
    return RunKytoScript(instance.Folder().Path(), {instance.Folder().Create(name, CONNECT + text), instance.Instance()});
}

// The section `path` as the instance holds it now.
Tolvan::ResultRetrieveConfigSection Fetch(const StandaloneInstance& instance, const std::u16string& path)
{
    auto client = instance.Client();
    Tolvan::RequestRetrieveConfigSection request;
    request.SetSection(path);
    auto result = client->Ask<Tolvan::ResultRetrieveConfigSection>(Tolvan::InstanceMessages::RetrieveConfigSection,
                                                                   request);
    client->End();
    return result;
}

// Whether the instance's System log (its files of any day) holds `text` (as UTF-8 or UTF-16)
// within the fixture's wait.
bool WaitForSystemLog(const StandaloneInstance& instance, const std::string& text)
{
    std::string wide;
    for (const char c : text) {
        wide.push_back(c);
        wide.push_back('\0');
    }
    return StandaloneInstance::WaitUntil([&] {
        std::error_code ignored;
        for (const auto& file : std::filesystem::directory_iterator(instance.LogFilesPath(), ignored)) {
            const std::string name = file.path().filename().string();
            if (name.rfind("System", 0) != 0 || file.path().extension() != ".log")
                continue;
            const std::string log = Vorsk::Testing::ReadFile(file.path().string());
            if (log.find(text) != std::string::npos || log.find(wide) != std::string::npos)
                return true;
        }
        return false;
    });
}

// A script adds the index "Archive" with a mirror and a slice in a scratch
// folder: the instance starts it, a new root finds it whole; a slice on a
// host that is no host name is refused and nothing of it is applied; the
// set-up's own index "Main" goes whole.
TEST(IndexObjectsEndToEnd, AScriptAddsAnIndexTheInstanceStarts)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ASSERT_EQ(RunKytoScript(instance.Folder().Path(), {"-RegServer", KYTO_ADMIN_MODULE}).status, 0);
    const std::string folder = instance.Folder().File("archive-slice");
    std::filesystem::create_directories(folder);

    // The System log keeps every entry once the instance starts again.
    ScriptRun run = RunScript(instance, "log.js",
                              "admin.SetAdvancedProperty(\"SystemLogLevel\", \"all\");\n"
                              "admin.ApplyChanges();\n"
                              "admin.Shutdown();\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(instance.Wait(), 0) << instance.Errors();
    ASSERT_TRUE(instance.Start());
    ASSERT_TRUE(instance.WaitUntilStarted()) << instance.Errors();

    run = RunScript(instance, "add.js",
                              "var index = indexes.Add(\"Archive\");\n"
                              "var mirror = index.Mirrors.Add(\"Copy\");\n"
                              "var slice = mirror.Slices.Add(\"Part\", \"" + folder + "\", \"localhost\");\n"
                              "WScript.Echo(index.ID + \" \" + mirror.ID + \" \" + slice.ID);\n"
                              "WScript.Echo(admin.ApplyChanges());\n");
    ASSERT_EQ(run.status, 0) << run.errors << instance.Errors();
    const auto lines = OutputLines(run.output);
    ASSERT_EQ(lines.size(), 2u) << run.output;
    EXPECT_EQ(lines[0], "2 0 0");
    EXPECT_TRUE(WaitForSystemLog(instance, "Archive index started.")) << instance.Errors();

    run = RunScript(instance, "list.js",
                    "var index = indexes.ItemByName(\"archive\");\n"
                    "var mirror = index.Mirrors.ItemByName(\"Copy\");\n"
                    "var slice = mirror.Slices.ItemByName(\"part\");\n"
                    "WScript.Echo(indexes.Count + \" \" + index.Name + \" \" + index.Mirrors.Count + \" \" + mirror.Name +"
                    " \" \" + mirror.Slices.Count + \" \" + slice.Name + \" \" + slice.HostName);\n"
                    "WScript.Echo(slice.IndexFilesPath);\n"
                    "try { mirror.Slices.Add(\"Bad\", \"" + folder + "-bad\", \"bad_host\"); WScript.Echo(\"added\"); }\n"
                    "catch (e) { WScript.Echo(e.number); }\n"
                    "WScript.Echo(mirror.Slices.Count);\n"
                    "WScript.Echo(admin.ApplyChanges());\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(OutputLines(run.output),
              (std::vector<std::string>{"2 Archive 1 Copy 1 Part localhost", folder,
                                        std::to_string(static_cast<std::int32_t>(KYTOADMIN_E_INVALID_VALUE)), "1",
                                        "none"}));
    const auto slices = Fetch(instance, u"/Kyto/PhysicalIndexes/2/Mirrors/0/Slices");
    std::u16string error;
    ASSERT_FALSE(slices.GetError(error)) << Utf8(error);
    std::vector<std::u16string> ids;
    slices.Section()->EnumSections(ids, u"Slice");
    EXPECT_EQ(ids, std::vector<std::u16string>{u"0"});

    // The set-up's index: its collection has no sources yet.
    run = RunScript(instance, "remove.js",
                    "indexes.Remove(indexes.ItemByName(\"Main\").ID);\n"
                    "admin.ApplyChanges();\n"
                    "WScript.Echo(indexes.Count);\n");
    ASSERT_EQ(run.status, 0) << run.errors << instance.Errors();
    EXPECT_EQ(run.output, "1\n");
    const auto removed = Fetch(instance, u"/Kyto/PhysicalIndexes/1");
    EXPECT_TRUE(removed.GetError(error));
    instance.Kill();
}

// ---- The main road ----

// Pages of the Python documentation, where the system has them.
constexpr char PAGES[] = "/usr/share/doc/python3.11/html/tutorial";
constexpr char TITLED_PAGE[] = "appetite.html";
constexpr char16_t TITLE_WORD[] = u"Whetting";

// A few of the tutorial's pages in `share`; false when there are none.
bool CopyTutorialPages(const std::string& share)
{
    if (!std::filesystem::is_regular_file(std::string(PAGES) + "/" + TITLED_PAGE))
        return false;
    std::filesystem::create_directories(share);
    for (const char* page : {TITLED_PAGE, "interpreter.html", "introduction.html", "controlflow.html"})
        std::filesystem::copy_file(std::string(PAGES) + "/" + page, share + "/" + page);
    return true;
}

// The addresses a query for `word` finds in `collection` of `index`, once
// the instance has committed what it indexed (code 21).
std::vector<std::string> FoundIn(const StandaloneInstance& instance, std::uint16_t index,
                                 const std::u16string& collection, const std::u16string& word)
{
    auto client = instance.Client();
    EXPECT_EQ(KytoServiceNS::Testing::AnswerError(client->Ask(Tolvan::InstanceMessages::FlushAllDocuments)),
              "no error");
    Tolvan::RequestPerformQuery request;
    request.Expression(word);
    request.Collections({collection});
    request.NumberOfResult(100);
    request.PhysicalIndexID(index);
    const auto result = client->Ask<Tolvan::ResultPerformQueryReader>(Tolvan::InstanceMessages::PerformQuery, request);
    std::vector<std::string> addresses;
    for (const Tolvan::QueryResultPtr& entry : result.GetResultsV())
        addresses.push_back(entry->Document.GetURI());
    client->End();
    return addresses;
}

// The results of a query for `word` in `collection` of `index`: their
// addresses, and whether each came pinned.
std::vector<std::pair<std::string, bool>> ResultsIn(const StandaloneInstance& instance, std::uint16_t index,
                                                   const std::u16string& collection, const std::u16string& word)
{
    auto client = instance.Client();
    Tolvan::RequestPerformQuery request;
    request.Expression(word);
    request.Collections({collection});
    request.NumberOfResult(100);
    request.PhysicalIndexID(index);
    const auto result = client->Ask<Tolvan::ResultPerformQueryReader>(Tolvan::InstanceMessages::PerformQuery, request);
    std::vector<std::pair<std::string, bool>> found;
    for (const Tolvan::QueryResultPtr& entry : result.GetResultsV())
        found.emplace_back(entry->Document.GetURI(), entry->Fixed);
    client->End();
    return found;
}

// Whether `condition` comes to hold within a generous deadline.
bool Eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

// One script builds a whole index: a mirror and a slice, the collection
// "Docs" that this test's account may search, a file source over a few
// pages in it; it applies and refreshes the source. The pages are found by
// a word of a title, and a new root shows the collection's account by name.
TEST(IndexObjectsEndToEnd, AScriptBuildsAnIndexWhosePagesAreFound)
{
    StandaloneInstance instance;
    const std::string share = instance.Folder().File("pages");
    if (!CopyTutorialPages(share))
        GTEST_SKIP() << "no pages in " << PAGES;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ASSERT_EQ(RunKytoScript(instance.Folder().Path(), {"-RegServer", KYTO_ADMIN_MODULE}).status, 0);
    const std::string folder = instance.Folder().File("guides-slice");
    std::filesystem::create_directories(folder);
    const std::string account = Utf8(StandaloneInstance::OwnAccount());
    std::string escaped;
    for (const char c : account)
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);

    ScriptRun run = RunScript(instance, "build.js",
                              "var index = indexes.Add(\"Guides\");\n"
                              "index.Mirrors.Add(\"Copy\").Slices.Add(\"Part\", \"" + folder + "\", \"localhost\");\n"
                              "var docs = index.Collections.Add(\"Docs\", \"The tutorial\");\n"
                              "docs.AllowedUsers = \"" + escaped + "\";\n"
                              "var source = docs.Sources.Add(\"Pages\", \"" + share + "\", \"files\");\n"
                              "WScript.Echo(admin.ApplyChanges());\n"
                              "source.Refresh(0);\n"
                              "WScript.Echo(index.ID);\n");
    ASSERT_EQ(run.status, 0) << run.errors << instance.Errors();
    const auto lines = OutputLines(run.output);
    ASSERT_EQ(lines.size(), 2u) << run.output;
    const auto index = static_cast<std::uint16_t>(std::stoi(lines[1]));
    const std::string page = "file://" + share + "/" + TITLED_PAGE;
    EXPECT_TRUE(Eventually([&] {
        const auto found = FoundIn(instance, index, u"Docs", TITLE_WORD);
        return std::find(found.begin(), found.end(), page) != found.end();
    })) << instance.Errors();

    run = RunScript(instance, "read.js",
                    "var docs = indexes.ItemByName(\"guides\").Collections.ItemByName(\"docs\");\n"
                    "WScript.Echo(docs.Description);\n"
                    "WScript.Echo(docs.AllowedUsers);\n"
                    "WScript.Echo(docs.Sources.Count);\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto read = OutputLines(run.output);
    ASSERT_EQ(read.size(), 3u) << run.output;
    EXPECT_EQ(read[0], "The tutorial");
    // The account's name as the instance's lists show it: lower case, then
    // its identifier after the bar.
    EXPECT_EQ(read[1].substr(0, read[1].find('|')), Utf8(Vorsk::ToLower(StandaloneInstance::OwnAccount())));
    EXPECT_EQ(read[2], "1");
    instance.Kill();
}

// A field read from the pages' metadata and an alias of it: a query by
// either finds the page whose metadata holds the word, not the page whose
// text does.
TEST(IndexObjectsEndToEnd, AFieldAndItsAliasFindThePageByItsMetadata)
{
    StandaloneInstance instance;
    const std::string share = instance.Folder().File("share");
    std::filesystem::create_directories(share);
    Vorsk::Testing::WriteFile(share + "/fish.html",
                              "<html><head><title>Fish</title><meta name=\"keywords\" content=\"zebrafish\"></head>"
                              "<body><p>Striped fish of the aquarium.</p></body></html>");
    Vorsk::Testing::WriteFile(share + "/other.html",
                              "<html><head><title>Other</title><meta name=\"keywords\" content=\"salmon\"></head>"
                              "<body><p>Not a zebrafish at all.</p></body></html>");
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Documentation", share), "no error") << instance.Errors();
    ASSERT_EQ(RunKytoScript(instance.Folder().Path(), {"-RegServer", KYTO_ADMIN_MODULE}).status, 0);
    ScriptRun run = RunScript(instance, "field.js",
                              "var index = indexes.ItemByName(\"Documentation\");\n"
                              "var source = index.Collections.ItemByName(\"Docs\").Sources.ItemByName(\"Pages\");\n"
                              "var field = source.Fields.Add(\"Keywords\", \"keywords\");\n"
                              "var alias = index.FieldAliases.Add(\"kw\", \"Keywords\");\n"
                              "WScript.Echo(field.ID + \" \" + field.IsSystemField + \" \" + alias.MapTo);\n"
                              "WScript.Echo(admin.ApplyChanges());\n"
                              "source.Refresh(0);\n");
    ASSERT_EQ(run.status, 0) << run.errors << instance.Errors();
    const auto lines = OutputLines(run.output);
    ASSERT_EQ(lines.size(), 2u) << run.output;
    EXPECT_EQ(lines[0], "0 false Keywords");
    const std::vector<std::string> fish{"file://" + share + "/fish.html"};
    const std::vector<std::string> other{"file://" + share + "/other.html"};
    // Both pages indexed: the other one is found by its own keyword.
    EXPECT_TRUE(Eventually([&] { return FoundIn(instance, 3, u"Docs", u"@Keywords = salmon") == other; }))
        << instance.Errors();
    EXPECT_EQ(FoundIn(instance, 3, u"Docs", u"fish"), fish);
    EXPECT_EQ(FoundIn(instance, 3, u"Docs", u"@Keywords = zebrafish"), fish);
    EXPECT_EQ(FoundIn(instance, 3, u"Docs", u"@kw = zebrafish"), fish);
    instance.Kill();
}

// A pinned result puts a page at the head of the answers to its query
// text; one whose document names a source the index lacks is refused when
// applied, and nothing of it stays.
TEST(IndexObjectsEndToEnd, APinnedPageComesFirst)
{
    StandaloneInstance instance;
    const std::string share = instance.Folder().File("pages");
    if (!CopyTutorialPages(share))
        GTEST_SKIP() << "no pages in " << PAGES;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Documentation", share), "no error") << instance.Errors();
    ASSERT_EQ(instance.RefreshSource(u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1"), "no error");
    std::vector<std::pair<std::string, bool>> before;
    EXPECT_TRUE(Eventually([&] {
        FoundIn(instance, 3, u"Docs", u"python");
        before = ResultsIn(instance, 3, u"Docs", u"python");
        return before.size() >= 3;
    })) << instance.Errors();
    ASSERT_GE(before.size(), 2u);
    const std::string page = before.back().first;
    ASSERT_NE(before.front().first, page);
    EXPECT_FALSE(before.back().second);
    ASSERT_EQ(RunKytoScript(instance.Folder().Path(), {"-RegServer", KYTO_ADMIN_MODULE}).status, 0);

    ScriptRun run = RunScript(instance, "pin.js",
                              "var index = indexes.ItemByName(\"Documentation\");\n"
                              "var pinned = index.FixedResults.Add(\"tutorial\");\n"
                              "pinned.FixedQueriesForResults.Add(\"python\");\n"
                              "var page = pinned.FixedResultsForQueries.Add(\"" + page + "\");\n"
                              "page.CollectionID = 1;\n"
                              "page.SourceID = 1;\n"
                              "WScript.Echo(admin.ApplyChanges());\n");
    ASSERT_EQ(run.status, 0) << run.errors << instance.Errors();
    const auto after = ResultsIn(instance, 3, u"Docs", u"python");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front().first, page);
    EXPECT_TRUE(after.front().second);

    run = RunScript(instance, "broken.js",
                    "var pinned = indexes.ItemByName(\"Documentation\").FixedResults.Add(\"broken\");\n"
                    "pinned.FixedQueriesForResults.Add(\"snake\");\n"
                    "var page = pinned.FixedResultsForQueries.Add(\"" + page + "\");\n"
                    "page.CollectionID = 1;\n"
                    "page.SourceID = 9;\n"
                    "try { admin.ApplyChanges(); WScript.Echo(\"applied\"); }\n"
                    "catch (e) { WScript.Echo(e.description); }\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto lines = OutputLines(run.output);
    ASSERT_EQ(lines.size(), 1u) << run.output;
    EXPECT_EQ(lines[0], "The top result is bound to an invalid source (/Kyto/PhysicalIndexes/3/FixedResults/1/Results/0).");
    const auto kept = Fetch(instance, u"/Kyto/PhysicalIndexes/3/FixedResults");
    std::u16string error;
    ASSERT_FALSE(kept.GetError(error)) << Utf8(error);
    std::vector<std::u16string> ids;
    kept.Section()->EnumSections(ids, u"FixedResult");
    EXPECT_EQ(ids, std::vector<std::u16string>{u"0"});
    instance.Kill();
}

} // namespace KytoAdmin::Testing::IndexObjectsEndToEnd

namespace KytoAdmin::Testing::IndexObjectsEndToEnd {

// The instance's highlighting of the query `text` on `index` (code 1013).
std::u16string Highlighted(const StandaloneInstance& instance, std::uint16_t index, const std::u16string& text)
{
    auto client = instance.Client();
    Tolvan::RequestHighlightQuery request;
    request.SetQuery(text);
    request.SetPhysicalIndexID(index);
    const auto result = client->Ask<Tolvan::ResultHighlightQuery>(Tolvan::InstanceMessages::HighlightQuery, request);
    client->End();
    std::u16string error;
    EXPECT_FALSE(result.GetError(error)) << Utf8(error);
    return result.GetHighlightedQuery();
}

// A script replaces the highlight tags by one pair: the instance's
// highlighter takes it once the change is applied.
TEST(IndexObjectsEndToEnd, AScriptsHighlightTagsMarkTheQueryWords)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Documentation"), "no error") << instance.Errors();
    ASSERT_EQ(RunKytoScript(instance.Folder().Path(), {"-RegServer", KYTO_ADMIN_MODULE}).status, 0);
    const std::u16string before = Highlighted(instance, 3, u"python");
    ASSERT_NE(before.find(u"python"), std::u16string::npos) << Utf8(before);
    ASSERT_EQ(before.find(u"[[python]]"), std::u16string::npos) << Utf8(before);

    const ScriptRun run = RunScript(instance, "tags.js",
                                    "var tags = admin.QueryHighlighterConfig.HighlightTags;\n"
                                    "tags.RemoveAll();\n"
                                    "var tag = tags.Add(\"[[\", \"]]\");\n"
                                    "WScript.Echo(tags.Count + \" \" + tag.ID + \" \" + tag.Start + tag.End);\n"
                                    "WScript.Echo(admin.ApplyChanges());\n");
    ASSERT_EQ(run.status, 0) << run.errors << instance.Errors();
    const auto lines = OutputLines(run.output);
    ASSERT_EQ(lines.size(), 2u) << run.output;
    EXPECT_EQ(lines[0], "1 0 [[]]");
    EXPECT_EQ(Utf8(Highlighted(instance, 3, u"python")), "[[python]]");

    // A new root finds the one tag the instance keeps.
    const ScriptRun list = RunScript(instance, "list.js",
                                     "var tags = admin.QueryHighlighterConfig.HighlightTags;\n"
                                     "var tag = tags.Item(0);\n"
                                     "WScript.Echo(tags.Count + \" \" + tag.Start + \" \" + tag.End);\n");
    ASSERT_EQ(list.status, 0) << list.errors;
    EXPECT_EQ(OutputLines(list.output), std::vector<std::string>{"1 [[ ]]"});
    instance.Kill();
}

} // namespace KytoAdmin::Testing::IndexObjectsEndToEnd

namespace KytoAdmin::Testing::IndexObjectsEndToEnd {

// The instance's expansion of the query `text` on `index` (code 1007).
std::u16string Expanded(const StandaloneInstance& instance, std::uint16_t index, const std::u16string& text)
{
    auto client = instance.Client();
    Tolvan::RequestExpandedQuery request;
    request.Expression(text);
    request.PhysicalIndexID(index);
    const auto result = client->Ask<Tolvan::ResultExpandedQuery>(Tolvan::InstanceMessages::ExpandedQuery, request);
    client->End();
    return result.ExpandedQuery();
}

// A script gives an index a thesaurus file, loads the (empty) thesaurus,
// adds a bidirectional mapping and saves it: the instance's queries expand
// with it at once, and a second script's thesaurus holds it.
TEST(IndexObjectsEndToEnd, AScriptsThesaurusExpandsTheQueries)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Documentation"), "no error") << instance.Errors();
    ASSERT_EQ(RunKytoScript(instance.Folder().Path(), {"-RegServer", KYTO_ADMIN_MODULE}).status, 0);
    const std::string file = instance.Folder().File("thesaurus.xml");
    EXPECT_EQ(Utf8(Expanded(instance, 3, u"car")).find("automobile"), std::string::npos);

    ScriptRun run = RunScript(instance, "save.js",
                              "var index = indexes.ItemByName(\"Documentation\");\n"
                              "index.SetAdvancedProperty(\"ThesaurusFilePath\", \"" + file + "\");\n"
                              "WScript.Echo(admin.ApplyChanges());\n"
                              "var thesaurus = index.Thesaurus;\n"
                              "WScript.Echo(new VBArray(thesaurus.Keywords).toArray().length);\n"
                              "thesaurus.AddKeyword(\"car\", [\"automobile\", \"auto\"], false, true);\n"
                              "thesaurus.Save();\n");
    ASSERT_EQ(run.status, 0) << run.errors << instance.Errors();
    auto lines = OutputLines(run.output);
    ASSERT_EQ(lines.size(), 2u) << run.output;
    EXPECT_EQ(lines[1], "0");
    const std::string expanded = Utf8(Expanded(instance, 3, u"car"));
    EXPECT_NE(expanded.find("automobile"), std::string::npos) << expanded;
    EXPECT_TRUE(std::filesystem::is_regular_file(file));

    run = RunScript(instance, "list.js",
                    "var thesaurus = indexes.ItemByName(\"Documentation\").Thesaurus;\n"
                    "WScript.Echo(new VBArray(thesaurus.Keywords).toArray().join(\",\"));\n"
                    "WScript.Echo(thesaurus.Generated(\"auto\") + \" \" + thesaurus.Generated(\"car\") + \" \" +"
                    " thesaurus.Bidirectional(\"car\"));\n"
                    "WScript.Echo(new VBArray(thesaurus.Synonyms(\"CAR\")).toArray().join(\",\"));\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(OutputLines(run.output),
              (std::vector<std::string>{"auto,automobile,car", "true false true", "automobile,auto"}));
    instance.Kill();
}

} // namespace KytoAdmin::Testing::IndexObjectsEndToEnd

namespace KytoAdmin::Testing::IndexObjectsEndToEnd {

// With every query logged, a file source's pages crawled into one
// collection: a script's index statistics count them, and its query
// statistics of a period holding today count the queries sent since.
TEST(IndexObjectsEndToEnd, AScriptsStatisticsCountThePagesAndTheQueries)
{
    StandaloneInstance instance;
    const std::string share = instance.Folder().File("pages");
    if (!CopyTutorialPages(share))
        GTEST_SKIP() << "no pages in " << PAGES;
    std::size_t pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(share))
        pages += entry.is_regular_file() ? 1 : 0;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ASSERT_EQ(RunKytoScript(instance.Folder().Path(), {"-RegServer", KYTO_ADMIN_MODULE}).status, 0);
    // The Queries log takes its level when the instance starts.
    ScriptRun run = RunScript(instance, "logging.js",
                              "admin.SetAdvancedProperty(\"QueryLogging\", true);\n"
                              "admin.SetAdvancedProperty(\"QueryLogLevel\", \"all\");\n"
                              "admin.ApplyChanges();\n"
                              "admin.Shutdown();\n");
    ASSERT_EQ(run.status, 0) << run.errors << instance.Errors();
    ASSERT_EQ(instance.Wait(), 0) << instance.Errors();
    ASSERT_TRUE(instance.Start());
    ASSERT_TRUE(instance.WaitUntilStarted()) << instance.Errors();
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Documentation", share), "no error") << instance.Errors();
    ASSERT_EQ(instance.RefreshSource(u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1"), "no error");

    // The figures once every page is indexed and committed.
    const std::string expected = std::to_string(pages) + " " + std::to_string(pages);
    std::string counted;
    EXPECT_TRUE(Eventually([&] {
        instance.Commit();
        run = RunScript(instance, "statistics.js",
                        "var s = admin.Statistics(true);\n"
                        "WScript.Echo(s.CollectionNumberOfDocuments(3, 1) + \" \" +"
                        " s.PhysicalIndexNumberOfDocuments(3));\n");
        counted = run.output;
        return run.status == 0 && OutputLines(run.output) == std::vector<std::string>{expected};
    })) << counted << run.errors << instance.Errors();

    // No query so far; then three, counted once they are logged.
    const std::string period = "var now = new Date().getTime();\n"
                               "var q = admin.GetQueryStatistics(new Date(now - 86400000), new Date(now + 86400000),"
                               " [\"Docs\"], 3);\n";
    run = RunScript(instance, "before.js", period + "WScript.Echo(q.NumberOfQueries);\n");
    ASSERT_EQ(run.status, 0) << run.errors << instance.Errors();
    const auto before = OutputLines(run.output);
    ASSERT_EQ(before.size(), 1u) << run.output;
    EXPECT_EQ(before[0], "0");
    for (const char16_t* word : {u"python", u"tutorial", u"interpreter"})
        ResultsIn(instance, 3, u"Docs", word);
    EXPECT_TRUE(Eventually([&] {
        run = RunScript(instance, "after.js", period + "WScript.Echo(q.NumberOfQueries);\n");
        counted = run.output;
        return run.status == 0 && OutputLines(run.output) == std::vector<std::string>{"3"};
    })) << counted << run.errors << instance.Errors();
    // The whole default period, 1970-01-01 to 2038-01-18 03:14:07 (the
    // instance's own largest date), is 24854 days.
    run = RunScript(instance, "default.js",
                    "var q = admin.GetQueryStatistics(new Date(1970, 0, 1), new Date(2038, 0, 18, 3, 14, 7),"
                    " [\"Docs\"], 3);\n"
                    "WScript.Echo(q.NumberOfQueries, q.AverageQueriesPerDay === q.NumberOfQueries / 24854);\n");
    ASSERT_EQ(run.status, 0) << run.errors << instance.Errors();
    EXPECT_EQ(OutputLines(run.output), std::vector<std::string>{"3 true"}) << run.output;
    instance.Kill();
}

} // namespace KytoAdmin::Testing::IndexObjectsEndToEnd
