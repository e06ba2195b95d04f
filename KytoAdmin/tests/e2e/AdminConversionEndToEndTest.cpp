// The conversion objects against a real stand-alone instance, driven by
// administrators' scripts through KytoScript: what the scripts add and set
// is what the instance keeps, and what the objects refuse never reaches
// it.

#include "AdminConversionTestSupport.h"
#include "AdminScriptSupport.h"
#include "StandaloneInstance.h"

#include "COMAdmin.h"
#include "COMSources.h"

#include <KytoAdmin/AdminValueList.h>

#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminModule.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <VorskTestSupport.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace KytoAdmin::Testing::ConversionEndToEnd {

using namespace Platform;
using Tolvan::Testing::StandaloneInstance;

// Waits, generously, until `condition` holds (each try a new look at the
// instance's state).
bool Eventually(const std::function<bool()>& condition)
{
    // The clock is read only after a failed try, so the condition runs at least once and a success
    // is never thrown away for being late. A single try that takes long is not cut short; the
    // limit of 120 seconds only stops further tries.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // The pause keeps the tries from flooding the instance: a condition such as a query
        // through Hits opens a new client and asks for a flush each time.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

// The hits of a query for `words` in "Docs" of physical index `index`,
// once the instance has committed what it indexed (code 21).
std::vector<Tolvan::QueryResultPtr> Hits(const StandaloneInstance& instance, std::uint16_t index,
                                         const std::u16string& words)
{
    auto client = instance.Client();
    // The flush goes first on the same client, so the query that follows sees documents the
    // instance had indexed but not yet committed. The check is an EXPECT, so a refused flush still
    // lets the query run; within Eventually, one such refusal marks the test as failed even when a
    // later try finds hits.
    EXPECT_EQ(KytoServiceNS::Testing::AnswerError(client->Ask(Tolvan::InstanceMessages::FlushAllDocuments)),
              "no error");
    Tolvan::RequestPerformQuery request;
    request.Expression(words);
    request.Collections({u"Docs"});
    // At most 100 hits come back, which also bounds what the callers check when they loop over
    // them.
    request.NumberOfResult(100);
    request.PhysicalIndexID(index);
    const auto result = client->Ask<Tolvan::ResultPerformQueryReader>(Tolvan::InstanceMessages::PerformQuery, request);
    // The answer is already held in `result`, so the conversation with the instance can end before
    // the hits are taken from it.
    client->End();
    return result.GetResultsV();
}

// The section of `path` as the instance keeps it; null with its error text
// in `error`.
VorskConfig::XMLConfig::SectionPtr InstanceSection(const StandaloneInstance& instance, const std::u16string& path,
                                                   std::string* error = nullptr)
{
    // A new client asks the instance itself each time, so a test sees what the instance holds now
    // and not the copy that an administration object keeps and edits.
    auto client = instance.Client();
    Tolvan::RequestRetrieveConfigSection request;
    request.SetSection(path);
    auto result = client->Ask<Tolvan::ResultRetrieveConfigSection>(Tolvan::InstanceMessages::RetrieveConfigSection,
                                                                   request);
    client->End();
    std::u16string text;
    // GetError both tells a refusal and fills `text`. On success `error` is left as it was, so a
    // caller that reuses the string must not take old text for a new refusal.
    if (result.GetError(text)) {
        if (error != nullptr)
            *error = Platform::NarrowToUtf8(text);
        return {};
    }
    return result.Section();
}

std::u16string TextOf(const VorskConfig::XMLConfig::SectionPtr& section, const std::u16string& name)
{
    if (section.IsNull() || !section->ValueExists(name, true))
        return u"<none>";
    return section->GetConstValue(name)->WSValue();
}

// The IDs of the subsections of `type` under `path`.
std::vector<std::u16string> SectionIDs(const StandaloneInstance& instance, const std::u16string& path,
                                       const std::u16string& type)
{
    std::vector<std::u16string> ids;
    // A section that cannot be had gives an empty list, the same as a section without subsections
    // of `type`; a caller that must tell the two apart has to ask InstanceSection itself.
    const auto section = InstanceSection(instance, path);
    if (!section.IsNull())
        section->EnumSections(ids, type);
    return ids;
}

// An instance set up, with the server registered for KytoScript.
class ScriptedInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The steps build on one another: the service must run before it can be set up, and the
        // scripts need the module registered. A failed ASSERT here makes the test framework skip
        // the test body, but TearDown still runs.
        ASSERT_TRUE(m_Instance.Start());
        ASSERT_EQ(m_Instance.SetUp(), "no error") << m_Instance.Errors();
        ASSERT_EQ(Run({"-RegServer", KYTO_ADMIN_MODULE}).status, 0);
    }
    void TearDown() override
    {
        // This is an EXPECT so that a failed unregistration does not return early and leave the
        // instance's process running.
        EXPECT_EQ(Run({"-UnregServer", KYTO_ADMIN_MODULE}).status, 0);
        m_Instance.Kill();
    }
    // Each run gets the instance's folder, the same one that the registration in SetUp ran with,
    // so a script looks for the module where it was registered.
    ScriptRun Run(const std::vector<std::string>& words) { return RunKytoScript(m_Instance.Folder().Path(), words); }
    // Runs `body` after the root's connection; its output lines.
    std::vector<std::string> Script(const std::string& name, const std::string& body)
    {
        const std::string script = m_Instance.Folder().Create(
            name, "var admin = WScript.CreateObject(\"KytoAdmin.Admin.3.0\");\n"
                  "admin.Connect(\"localhost\", WScript.Arguments.toArray()[0], false, \"\");\n" +
                      body + "WScript.Quit(0);\n");
        const ScriptRun run = Run({script, m_Instance.Instance()});
        // These are EXPECTs because a function that returns a value cannot use ASSERT. The lines
        // come back even after a failed run, so callers check how many there are before they index
        // them.
        EXPECT_EQ(run.status, 0) << run.errors << run.output;
        EXPECT_EQ(run.errors, "");
        return OutputLines(run.output);
    }

    // The test framework makes a new fixture object for each test, so each test has its own
    // instance and folder, and nothing that one script applies is seen by another test.
    StandaloneInstance m_Instance;
};

// A converter and a custom converter added by a script are kept with their
// values; an addition whose folder was refused leaves nothing behind.
TEST_F(ScriptedInstance, AddedConvertersAreKept)
{
    const std::string folder = m_Instance.Folder().File("conversions");
    // Writing a file puts the folder in place before the script hands it to Converters.Add. The
    // test itself does not look at .keep again.
    Vorsk::Testing::WriteFile(folder + "/.keep", "");
    const std::string scriptPath = m_Instance.Folder().Create("lines.js", "// converts nothing\n");
    // The script echoes four lines: the converter's ID, the custom converter's ID, the refusal of
    // "tmp/x" and the count after it. The values are set between Add and the first ApplyChanges,
    // so they travel with the additions. The second ApplyChanges comes after the refused Add, so
    // anything that Add had left pending would be sent to the instance and show up in the checks
    // below.
    const auto lines = Script(
        "converters.js",
        "var converter = admin.Converters.Add(\"Second\", \"localhost\", \"" + folder + "\");\n"
        "converter.NumberOfThreads = 3;\n"
        "converter.Description = \"The second converter\";\n"
        "var custom = admin.CustomConverters.Add(\"Lines\", \"" + scriptPath + "\", \"jscript\");\n"
        "WScript.Echo(converter.ID);\n"
        "WScript.Echo(custom.ID);\n"
        "admin.ApplyChanges();\n"
        "try { admin.Converters.Add(\"Third\", \"localhost\", \"tmp/x\"); WScript.Echo(\"added\"); }\n"
        "catch (e) { WScript.Echo(e.description + \" \" + e.number); }\n"
        "WScript.Echo(admin.Converters.Count);\n"
        "admin.ApplyChanges();\n");
    // This must be an ASSERT, since the checks below index `lines` up to 3.
    ASSERT_EQ(lines.size(), 4u);
    const std::u16string id = Platform::WidenUtf8(lines[0]);
    EXPECT_EQ(lines[1], "0");
    // A script sees the error number as a signed 32-bit value, hence the cast: 0x8004020D is
    // echoed as -2147220979.
    EXPECT_EQ(lines[2], "The value tmp/x is invalid. " + std::to_string(static_cast<std::int32_t>(0x8004020D)));

    // The path uses the ID that the script echoed, so the test does not depend on which converters
    // the setup had already made.
    const auto converter = InstanceSection(m_Instance, u"/Kyto/Converters/" + id);
    ASSERT_FALSE(converter.IsNull()) << m_Instance.Errors();
    EXPECT_EQ(TextOf(converter, u"Name"), u"Second");
    EXPECT_EQ(TextOf(converter, u"HostName"), u"localhost");
    EXPECT_EQ(TextOf(converter, u"TempPath"), Platform::WidenUtf8(folder));
    // The script set the number 3; the section keeps its values as text, so it is compared with
    // "3".
    EXPECT_EQ(TextOf(converter, u"NumberOfThreads"), u"3");
    EXPECT_EQ(TextOf(converter, u"Description"), u"The second converter");
    const auto custom = InstanceSection(m_Instance, u"/Kyto/Global/CustomConverters/0");
    ASSERT_FALSE(custom.IsNull());
    EXPECT_EQ(TextOf(custom, u"Name"), u"Lines");
    EXPECT_EQ(TextOf(custom, u"ScriptPath"), Platform::WidenUtf8(scriptPath));
    EXPECT_EQ(TextOf(custom, u"ScriptLanguage"), u"jscript");
    // The refused converter is not among the instance's.
    const auto ids = SectionIDs(m_Instance, u"/Kyto/Converters", u"Converter");
    // The script's own count is held against the instance's list. Had the collection kept the
    // refused converter, its count would be one higher than the number of sections. The loop below
    // then checks by name that the instance has no "Third" either.
    EXPECT_EQ(static_cast<std::size_t>(std::stoi(lines[3])), ids.size());
    for (const std::u16string& kept : ids)
        EXPECT_NE(TextOf(InstanceSection(m_Instance, u"/Kyto/Converters/" + kept), u"Name"), u"Third");
}

// A script's way to the first source of the first collection of the
// physical index `index`.
std::string SourceWalk(int index)
{
    // The statement declares `source`, which the script text appended after it relies on.
    // SourceWalk(3), for example, gives "var source =
    // admin.PhysicalIndexes.Item(3).Collections.Item(1).Sources.Item(1);".
    return "var source = admin.PhysicalIndexes.Item(" + std::to_string(index) +
           ").Collections.Item(1).Sources.Item(1);\n";
}

// ---- A source's XML indexing ----

// The fontconfig files that hold aliases, copied into `share` as ".xml"
// files (the default "XML" document type's extension); how many.
std::size_t CopyFontAliases(const std::string& share)
{
    constexpr char FONT_CONFIGURATION[] = "/usr/share/fontconfig/conf.avail";
    std::size_t copied = 0;
    // Without the folder the result is 0 and `share` is not created; callers take 0 as the sign to
    // skip their test.
    if (!std::filesystem::is_directory(FONT_CONFIGURATION))
        return copied;
    std::filesystem::create_directories(share);
    for (const auto& entry : std::filesystem::directory_iterator(FONT_CONFIGURATION)) {
        const std::string text = Vorsk::Testing::ReadFile(entry.path().string());
        // Files without an alias are left out, since the tests look for records made from alias
        // elements and such files could not give one.
        if (entry.path().extension() != ".conf" || text.find("<alias") == std::string::npos)
            continue;
        // Only the last extension is replaced, so "60-latin.conf" becomes "60-latin.xml" and the
        // number that starts the name stays.
        Vorsk::Testing::WriteFile(share + "/" + entry.path().stem().string() + ".xml", text);
        ++copied;
    }
    return copied;
}

// A root connected to the instance, and a source of it loaded over its
// collection's "Sources" with the root as owner.
class ConnectedSource {
public:
    // Connects a root, fetches the "Sources" section over the root's own connection and loads a
    // COMSources from it. The checks are EXPECTs, as ASSERT cannot be used in a constructor, so a
    // failed step is recorded and the constructor goes on.
    ConnectedSource(const StandaloneInstance& instance, std::uint16_t index)
    {
        m_Admin = MakeRoot();
        EXPECT_EQ(ConnectRoot(*m_Admin, instance.Instance()), S_OK) << Utf8(TakeErrorInfo().description);
        // The tests work through IAdmin, but Load needs the connection and the pending changes,
        // which are taken from the COMAdmin object behind it.
        COMAdmin& root = RootOf(m_Admin);
        const std::string digits = std::to_string(index);
        // The digits are plain ASCII, so copying them one by one into wide characters is correct:
        // index 3 gives "/Kyto/PhysicalIndexes/3/Collections/1".
        m_Collection = u"/Kyto/PhysicalIndexes/" + std::u16string(digits.begin(), digits.end()) + u"/Collections/1";
        SectionPtr container;
        {
            // The request below writes straight to the pipe, so the connection is locked for as
            // long as the pipe is in use. The block ends the lock before Load is given the same
            // connection.
            InstanceConnectionLock lock(*root.Connection());
            Tolvan::ResultRetrieveConfigSection result;
            SendRequestRetrieveConfigSection(m_Collection + u"/Sources", *root.Connection()->GetPipe(), result);
            container = result.Section();
        }
        EXPECT_FALSE(container.IsNull());
        COMSources* created = nullptr;
        EXPECT_EQ(COMSources::CreateInstance(&created), S_OK);
        m_Sources = Vorsk::SmartPtr<COMSources>(created, false);
        if (!container.IsNull()) {
            EXPECT_EQ(CodeOf([&] {
                          // The collection gets the root's own list of pending changes. Edits made
                          // through this source therefore land in the request that the root's
                          // ApplyChanges sends; with a list of its own, Apply would have nothing
                          // of theirs to send.
                          m_Sources->Load(container, false, u"Source", &root, root.Connection(), root.PendingChanges());
                      }),
                      S_OK);
        }
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(m_Sources->get_Item(1, &item), S_OK);
        m_Source = Held<ISource>(item);
    }
    IAdmin& Admin() { return *m_Admin; }
    ISource& Source() { return *m_Source; }
    // This is the path of the same source that the constructor took with get_Item(1). Tests pass
    // it to InstanceSection to read the instance's side of what they changed through Source().
    std::u16string SourcePath() const { return m_Collection + u"/Sources/1"; }
    Vorsk::SmartPtr<IXMLIndexing> Indexing()
    {
        IDispatch* indexing = nullptr;
        EXPECT_EQ(m_Source->get_XMLIndexing(&indexing), S_OK) << Utf8(TakeErrorInfo().description);
        return Asked<IXMLIndexing>(indexing);
    }
    // ApplyChanges: S_OK, or its code with the description in `error`.
    HRESULT Apply(std::u16string* error = nullptr)
    {
        BSTR word = nullptr;
        // An error record left by an earlier call is cleared first, so the description read below
        // belongs to this apply.
        ClearErrorInfo();
        const HRESULT applied = m_Admin->ApplyChanges(&word);
        // The word that ApplyChanges returns is of no interest here, but the caller owns the
        // string. SysFreeString accepts null, so this also holds when the call failed and gave no
        // word.
        SysFreeString(word);
        if (error != nullptr)
            *error = TakeErrorInfo().description;
        return applied;
    }
    // Tests compare this number before and after a refused apply, to show that the refusal neither
    // emptied nor shortened the list.
    std::size_t PendingCount() { return RootOf(m_Admin).PendingChanges()->GetChanges().size(); }

private:
    // Members are destroyed in reverse order, so the source and its collection let go before the
    // root does. Load was given the root's plain address as owner, so the root should stay the
    // first member.
    Vorsk::SmartPtr<IAdmin> m_Admin;
    std::u16string m_Collection;
    Vorsk::SmartPtr<COMSources> m_Sources;
    Vorsk::SmartPtr<ISource> m_Source;
};

// A document definition with a record definition for the aliases of the
// fontconfig files: a refused record path stays pending until it is
// corrected; then a refresh indexes each alias as a record found by the
// family it names. On another source the switch alone applies.
TEST(XMLIndexingEndToEnd, AliasesBecomeRecords)
{
    StandaloneInstance instance;
    const std::string share = instance.Folder().File("fonts");
    // The files are copied before the instance is started, so a machine without them skips the
    // test and no process has to be ended.
    if (CopyFontAliases(share) == 0)
        GTEST_SKIP() << "no fontconfig files with aliases";
    const std::string other = instance.Folder().File("other");
    Vorsk::Testing::WriteFile(other + "/page.html", "<html><title>Page</title></html>");
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Fonts", share), "no error") << instance.Errors();
    ASSERT_EQ(instance.AddPhysicalIndex(4, u"Other", other), "no error") << instance.Errors();

    ConnectedSource fonts(instance, 3);
    // From here the test walks down from the source: XML indexing, its document definitions, a new
    // definition, its record definitions and a new record definition. Nothing is sent to the
    // instance until Apply.
    const auto indexing = fonts.Indexing();
    ASSERT_FALSE(indexing.IsNull());
    IXMLDocumentDefinitions* definitions = nullptr;
    ASSERT_EQ(indexing->get_DocumentDefinitions(&definitions), S_OK) << Utf8(TakeErrorInfo().description);
    // By the rules of COM the caller owns an interface returned through an out parameter. The
    // `false` makes the smart pointer take over that reference without adding another, which would
    // never be released.
    const Vorsk::SmartPtr<IXMLDocumentDefinitions> documents(definitions, false);
    IXMLDocumentDefinition* added = nullptr;
    ASSERT_EQ(documents->Add(&added), S_OK) << Utf8(TakeErrorInfo().description);
    const Vorsk::SmartPtr<IXMLDocumentDefinition> document(added, false);
    IXMLRecordDefinitions* records = nullptr;
    ASSERT_EQ(document->get_RecordDefinitions(&records), S_OK) << Utf8(TakeErrorInfo().description);
    const Vorsk::SmartPtr<IXMLRecordDefinitions> recordDefinitions(records, false);
    IXMLRecordDefinition* record = nullptr;
    // Add accepts the path although it starts with a slash. The rule against it is the instance's,
    // so it shows only at the apply below.
    ASSERT_EQ(recordDefinitions->Add(Text(u"/fontconfig"), &record), S_OK) << Utf8(TakeErrorInfo().description);
    const Vorsk::SmartPtr<IXMLRecordDefinition> alias(record, false);
    // The title is a pattern: "family" names the element inside an alias whose text becomes the
    // record's title. The check of the hits' titles at the end rests on it.
    ASSERT_EQ(alias->put_Title(Text(u"%[family]")), S_OK);
    ASSERT_EQ(alias->put_Body(Text(u"%[family] %[/]")), S_OK);

    // The instance refuses the path, and nothing of the request.
    const std::size_t pending = fonts.PendingCount();
    std::u16string error;
    EXPECT_EQ(fonts.Apply(&error), static_cast<HRESULT>(0x80040219)) << instance.Errors();
    EXPECT_NE(error.find(u"The root XML path cannot be empty, cannot start with a slash ( / )"), std::u16string::npos)
        << Utf8(error);
    // The refused request is still pending in full, so correcting the one path on the same object
    // is enough and the definitions need not be added again.
    EXPECT_EQ(fonts.PendingCount(), pending);
    std::string missing;
    // Only the record's path was wrong, yet the document definition above it must be absent too:
    // the instance takes a request as a whole or not at all.
    EXPECT_TRUE(InstanceSection(instance, fonts.SourcePath() + u"/XMLIndexing/XMLDocumentDefinitions/0", &missing)
                    .IsNull());

    ASSERT_EQ(alias->put_XMLElement(Text(u"fontconfig/alias")), S_OK);
    ASSERT_EQ(fonts.Apply(&error), S_OK) << Utf8(error) << instance.Errors();
    // Both IDs in this path are 0, as each definition is the first of its kind here. Finding the
    // record definition in place shows that the additions made before the refusal went out with
    // the corrected path.
    const auto kept = InstanceSection(
        instance, fonts.SourcePath() + u"/XMLIndexing/XMLDocumentDefinitions/0/RecordDefinitions/0");
    ASSERT_FALSE(kept.IsNull());
    EXPECT_EQ(TextOf(kept, u"XMLElement"), u"fontconfig/alias");
    EXPECT_EQ(TextOf(kept, u"Title"), u"%[family]");

    // The refresh comes after the successful apply, so the files are gone through with the
    // corrected definition in force.
    ASSERT_EQ(fonts.Source().Refresh(VARIANT_FALSE), S_OK) << Utf8(TakeErrorInfo().description);
    std::vector<Tolvan::QueryResultPtr> hits;
    // Indexing goes on in the instance after Refresh has returned, so the query is repeated until
    // it finds something. The lambda captures `hits` by reference, and the loop below checks the
    // hits of the last try.
    EXPECT_TRUE(Eventually([&] {
        hits = Hits(instance, 3, u"Garamond");
        return !hits.empty();
    })) << instance.Errors();
    for (const Tolvan::QueryResultPtr& hit : hits) {
        // A file indexed as one document would contain the word as well. A hit therefore has to be
        // marked as a record and carry the family in its title.
        EXPECT_TRUE(hit->Document.GetIsRecord()) << hit->Document.GetURI();
        EXPECT_NE(hit->Document.GetTitle().find(u"Garamond"), std::u16string::npos) << Utf8(hit->Document.GetTitle());
    }

    // The switch alone on another source: one "XMLIndexing" entry, applied.
    ConnectedSource pages(instance, 4);
    // `pages` has a root, a connection and a list of pending changes of its own, so this apply
    // sends the switch and nothing from `fonts`.
    const auto switchOnly = pages.Indexing();
    ASSERT_EQ(switchOnly->put_IncludeExternalEntities(VARIANT_TRUE), S_OK);
    ASSERT_EQ(pages.Apply(&error), S_OK) << Utf8(error) << instance.Errors();
    EXPECT_EQ(TextOf(InstanceSection(instance, pages.SourcePath() + u"/XMLIndexing"), u"IncludeExternalEntities"),
              u"true");
    instance.Kill();
}

// The same definitions made by an administrator's script: the refused
// record path is refused again while it stays pending, then corrected and
// applied with the definition made before it; the switch alone applies on
// another source.
TEST_F(ScriptedInstance, AScriptMakesAliasesRecords)
{
    const std::string share = m_Instance.Folder().File("fonts");
    // SetUp has already started the instance at this point; skipping is still fine, because
    // TearDown runs for a skipped test too and ends it.
    if (CopyFontAliases(share) == 0)
        GTEST_SKIP() << "no fontconfig files with aliases";
    const std::string other = m_Instance.Folder().File("other");
    Vorsk::Testing::WriteFile(other + "/page.html", "<html><title>Page</title></html>");
    ASSERT_EQ(m_Instance.AddPhysicalIndex(3, u"Fonts", share), "no error") << m_Instance.Errors();
    ASSERT_EQ(m_Instance.AddPhysicalIndex(4, u"Other", other), "no error") << m_Instance.Errors();
    // Four lines come out: the two refusals from the loop, the number of document definitions and
    // the switch read back. The loop applies twice without changing anything in between, which
    // shows that the first refusal did not drop the request. An "applied" in place of a refusal
    // would fail the comparisons below.
    const auto lines = Script("aliases.js", SourceWalk(3) +
                                                "var documents = source.XMLIndexing.DocumentDefinitions;\n"
                                                "var record = documents.Add().RecordDefinitions.Add(\"/fontconfig\");\n"
                                                "record.Title = \"%[family]\";\n"
                                                "record.Body = \"%[family] %[/]\";\n"
                                                "for (var i = 0; i < 2; ++i) {\n"
                                                "  try { admin.ApplyChanges(); WScript.Echo(\"applied\"); }\n"
                                                "  catch (e) { WScript.Echo(e.number + \" \" + e.description); }\n"
                                                "}\n"
                                                "record.XMLElement = \"fontconfig/alias\";\n"
                                                "admin.ApplyChanges();\n"
                                                "WScript.Echo(documents.Count);\n"
                                                "source.Refresh(false);\n"
                                                "var pages = admin.PhysicalIndexes.Item(4).Collections.Item(1)"
                                                ".Sources.Item(1);\n"
                                                "pages.XMLIndexing.IncludeExternalEntities = true;\n"
                                                "admin.ApplyChanges();\n"
                                                "WScript.Echo(pages.XMLIndexing.IncludeExternalEntities);\n");
    ASSERT_EQ(lines.size(), 4u) << m_Instance.Errors();
    const std::string refused = std::to_string(static_cast<std::int32_t>(0x80040219));
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix. 0x80040219 as a signed 32-bit number is -2147220967, and the line has to begin with
    // that number and a space.
    EXPECT_EQ(lines[0].rfind(refused + " ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("The root XML path cannot be empty, cannot start with a slash ( / )"), std::string::npos)
        << lines[0];
    // Number and description are both echoed, so equal lines mean that the second apply was
    // refused for the same reason as the first.
    EXPECT_EQ(lines[1], lines[0]);
    // Two refused applies and a successful one leave exactly the one definition the script added,
    // neither doubled nor lost.
    EXPECT_EQ(lines[2], "1");
    EXPECT_EQ(lines[3], "true");

    const std::u16string fonts = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1/XMLIndexing/";
    const auto kept = InstanceSection(m_Instance, fonts + u"XMLDocumentDefinitions/0/RecordDefinitions/0");
    ASSERT_FALSE(kept.IsNull()) << m_Instance.Errors();
    EXPECT_EQ(TextOf(kept, u"XMLElement"), u"fontconfig/alias");
    EXPECT_EQ(TextOf(kept, u"Title"), u"%[family]");
    EXPECT_EQ(TextOf(kept, u"Body"), u"%[family] %[/]");
    EXPECT_EQ(TextOf(InstanceSection(m_Instance, u"/Kyto/PhysicalIndexes/4/Collections/1/Sources/1/XMLIndexing"),
                     u"IncludeExternalEntities"),
              u"true");

    std::vector<Tolvan::QueryResultPtr> hits;
    EXPECT_TRUE(Eventually([&] {
        hits = Hits(m_Instance, 3, u"Garamond");
        return !hits.empty();
    })) << m_Instance.Errors();
    for (const Tolvan::QueryResultPtr& hit : hits) {
        EXPECT_TRUE(hit->Document.GetIsRecord()) << hit->Document.GetURI();
        EXPECT_NE(hit->Document.GetTitle().find(u"Garamond"), std::u16string::npos) << Utf8(hit->Document.GetTitle());
    }
}

// ---- A source's document types ----

// The licence texts of base-files, copied into `share` with the extension
// ".lic"; how many.
std::size_t CopyLicences(const std::string& share)
{
    constexpr char LICENCES[] = "/usr/share/common-licenses";
    std::size_t copied = 0;
    // As in CopyFontAliases, a missing folder gives 0 and the caller skips its test.
    if (!std::filesystem::is_directory(LICENCES))
        return copied;
    std::filesystem::create_directories(share);
    for (const auto& entry : std::filesystem::directory_iterator(LICENCES)) {
        // The test follows symbolic links, so a link to a licence text is copied as a file of its
        // own, while folders are left out.
        if (!entry.is_regular_file())
            continue;
        // The extension is added and not exchanged: "Apache-2.0" becomes "Apache-2.0.lic". Taking
        // the stem first, as for the font files, would cut off the ".0".
        Vorsk::Testing::WriteFile(share + "/" + entry.path().filename().string() + ".lic",
                                  Vorsk::Testing::ReadFile(entry.path().string()));
        ++copied;
    }
    return copied;
}

// The addresses of the hits of a query for `words` in physical index 3.
std::vector<std::string> FoundAddresses(const StandaloneInstance& instance, const std::u16string& words)
{
    std::vector<std::string> addresses;
    for (const Tolvan::QueryResultPtr& hit : Hits(instance, 3, words))
        addresses.push_back(hit->Document.GetURI());
    return addresses;
}

// True when there is at least one address and each ends in ".lic". An empty list counts as false,
// so that Eventually goes on waiting instead of accepting a query without hits. The length is
// tested first, because size() - 4 would wrap round for a shorter address and compare would throw.
bool AllLicences(const std::vector<std::string>& addresses)
{
    if (addresses.empty())
        return false;
    for (const std::string& address : addresses)
        if (address.size() < 4 || address.compare(address.size() - 4, 4, ".lic") != 0)
            return false;
    return true;
}

// A document type for ".lic" files bound to the plain-text converter:
// kept by the instance with its extension, the licences found once
// crawled; an extension another type maps is refused at apply and stays
// pending.
TEST(DocumentTypesEndToEnd, LicencesGetATypeOfTheirOwn)
{
    StandaloneInstance instance;
    const std::string share = instance.Folder().File("licences");
    if (CopyLicences(share) == 0)
        GTEST_SKIP() << "no licence texts";
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Licences", share), "no error") << instance.Errors();
    ConnectedSource licences(instance, 3);
    IDispatch* collection = nullptr;
    ASSERT_EQ(licences.Source().get_DocumentTypes(&collection), S_OK) << Utf8(TakeErrorInfo().description);
    const auto types = Asked<IDocumentTypes>(collection);
    IDocumentType* added = nullptr;
    ASSERT_EQ(types->Add(Text(u"Licences"), &added), S_OK) << Utf8(TakeErrorInfo().description);
    const Vorsk::SmartPtr<IDocumentType> type(added, false);
    IExtensions* list = nullptr;
    ASSERT_EQ(type->get_Extensions(&list), S_OK) << Utf8(TakeErrorInfo().description);
    const Vorsk::SmartPtr<IExtensions> extensions(list, false);
    std::int32_t count = 0;
    // The extension is given in capitals, while the instance is expected to keep "lic" further
    // down, so this also covers the change to small letters. `count` receives the number of
    // extensions after the addition.
    ASSERT_EQ(extensions->Add(Text(u"LIC"), &count), S_OK) << Utf8(TakeErrorInfo().description);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(type->put_BindToConverter(Text(u"plaintext")), S_OK);
    std::u16string error;
    ASSERT_EQ(licences.Apply(&error), S_OK) << Utf8(error) << instance.Errors();

    std::int32_t id = -1;
    // The ID is asked of the object and not assumed, since the source has document types from the
    // definitions beside this one.
    ASSERT_EQ(type->get_ID(&id), S_OK);
    const std::u16string typePath = licences.SourcePath() + u"/DocumentTypes/" + ValueListDetail::NumberText(id);
    const auto kept = InstanceSection(instance, typePath);
    EXPECT_EQ(TextOf(kept, u"Name"), u"Licences");
    EXPECT_EQ(TextOf(kept, u"BindToConverter"), u"plaintext");
    const auto keptExtensions = InstanceSection(instance, typePath + u"/Extension");
    ASSERT_FALSE(keptExtensions.IsNull());
    std::vector<std::u16string> texts;
    std::vector<std::u16string> names;
    // The extensions are the values of a subsection of the type. The names of those values are not
    // assumed; they are listed, and only the texts are compared.
    keptExtensions->EnumValues(names);
    for (const std::u16string& name : names)
        texts.push_back(keptExtensions->GetConstValue(name)->WSValue());
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"lic"}));

    ASSERT_EQ(licences.Source().Refresh(VARIANT_FALSE), S_OK) << Utf8(TakeErrorInfo().description);
    std::vector<std::string> found;
    // Each try replaces `found`. The wait ends once the word has hits and each of them is a ".lic"
    // file, so files that were crawled under the new type.
    EXPECT_TRUE(Eventually([&] {
        found = FoundAddresses(instance, u"Apache");
        return AllLicences(found);
    })) << instance.Errors();

    // "txt" belongs to the definitions' "Text" type.
    ASSERT_EQ(extensions->Add(Text(u"txt"), &count), S_OK) << Utf8(TakeErrorInfo().description);
    // The count is taken after the extension was added, so it includes that change. It must be the
    // same after the refused apply.
    const std::size_t pending = licences.PendingCount();
    // Any failing code will do here; the description checked next identifies the refusal.
    EXPECT_NE(licences.Apply(&error), S_OK);
    EXPECT_NE(error.find(u"The txt extension is already mapped (text and licences)."), std::u16string::npos)
        << Utf8(error);
    EXPECT_EQ(licences.PendingCount(), pending);
    instance.Kill();
}

// The same type made by an administrator's script: the instance keeps the
// extension in the type's list and crawls the licences by it; the
// extension another type maps is refused at each apply while it stays
// pending, and never reaches the instance.
TEST_F(ScriptedInstance, AScriptGivesLicencesATypeOfTheirOwn)
{
    const std::string share = m_Instance.Folder().File("licences");
    if (CopyLicences(share) == 0)
        GTEST_SKIP() << "no licence texts";
    ASSERT_EQ(m_Instance.AddPhysicalIndex(3, u"Licences", share), "no error") << m_Instance.Errors();
    // The five lines are the type's ID, the number of extensions after "lic", the number after
    // "txt" and the two refusals. "lic" is applied before "txt" is added, so the good part of the
    // type is with the instance before the clash is made.
    const auto lines = Script("licences.js", SourceWalk(3) +
                                                 "var type = source.DocumentTypes.Add(\"Licences\");\n"
                                                 "WScript.Echo(type.ID);\n"
                                                 "WScript.Echo(type.Extensions.Add(\"lic\"));\n"
                                                 "type.BindToConverter = \"plaintext\";\n"
                                                 "admin.ApplyChanges();\n"
                                                 "source.Refresh(false);\n"
                                                 "WScript.Echo(type.Extensions.Add(\"txt\"));\n"
                                                 "for (var i = 0; i < 2; ++i) {\n"
                                                 "  try { admin.ApplyChanges(); WScript.Echo(\"applied\"); }\n"
                                                 "  catch (e) { WScript.Echo(e.description); }\n"
                                                 "}\n");
    ASSERT_EQ(lines.size(), 5u) << m_Instance.Errors();
    EXPECT_EQ(lines[1], "1");
    // The script's own list accepts "txt" and counts it as the second extension; the clash with
    // the other type is found only at the apply.
    EXPECT_EQ(lines[2], "2");
    EXPECT_NE(lines[3].find("The txt extension is already mapped (text and licences)."), std::string::npos)
        << lines[3];
    EXPECT_EQ(lines[4], lines[3]);

    const std::u16string typePath =
        u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1/DocumentTypes/" + Platform::WidenUtf8(lines[0]);
    const auto kept = InstanceSection(m_Instance, typePath);
    ASSERT_FALSE(kept.IsNull()) << m_Instance.Errors();
    EXPECT_EQ(TextOf(kept, u"Name"), u"Licences");
    EXPECT_EQ(TextOf(kept, u"BindToConverter"), u"plaintext");
    const auto keptExtensions = InstanceSection(m_Instance, typePath + u"/Extension");
    ASSERT_FALSE(keptExtensions.IsNull());
    std::vector<std::u16string> names;
    keptExtensions->EnumValues(names);
    std::vector<std::u16string> texts;
    for (const std::u16string& name : names)
        texts.push_back(keptExtensions->GetConstValue(name)->WSValue());
    // The list must be exactly "lic". This is read after both refused applies, so a "txt" that had
    // got through would appear here.
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"lic"}));

    std::vector<std::string> found;
    // The crawl was asked for before "txt" was added, so the refusals that followed must not keep
    // the licences from being found.
    EXPECT_TRUE(Eventually([&] {
        found = FoundAddresses(m_Instance, u"Apache");
        return AllLicences(found);
    })) << m_Instance.Errors();
}

} // namespace KytoAdmin::Testing::ConversionEndToEnd
