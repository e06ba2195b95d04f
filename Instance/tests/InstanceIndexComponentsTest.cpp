// Physical indexes, mirrors, slices and collections put into a real index
// container in a scratch folder and taken out, the instance's tables and
// the highlighter's settings they fill, and the field aliases and pinned
// results carried into the container, down to queries that use them.

#include "InstanceCorpusTestSupport.h"
#include "InstanceTestAccounts.h"
#include "InstanceTestSupport.h"
#include "InstanceValidationSupport.h"

#include <KeywordIndexCorpus/IndexCorpus.h>
#include <KeywordIndexCorpus/PageQuery.h>

#include <KeywordIndexEngine/FixedResultDocumentKey.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/QueryHighlighterConfig.h>
#include <KeywordIndexEngine/QueryHighlighterScheduler.h>

#include <VorskConfig/VorskXMLConfig.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskPath.h>
#include <VorskLanguage/VorskThesaurus.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace InstanceComponentsTests {

using Tolvan::ConfigHelpers;
using Tolvan::Instance;
using Tolvan::InstanceTesting;
using Tolvan::Testing::FixedResultXml;
using Tolvan::Testing::Raises;
using Tolvan::KeywordIndexEngineContainer;
using Tolvan::KeywordIndexEngineContainerConfig;
using Severity = Vorsk::LogEntryCallInterface::EntrySeverities;
using ConstSectionPtr = VorskConfig::XMLConfig::ConstSectionPtr;

// Records each entry twice: its comment when it is opened ("open: ") and
// when it is closed (its severity's name).
class EntryRecorder : public Vorsk::LogCallInterface {
public:
    // The comment is turned into text at once because it can change while the entry is open: a
    // slice's entry opens as "Starting the slice 1." and closes as "Near slice started."
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        Add(u"open: " + entry->GetComment());
    }
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        // The array is indexed with the severity itself, so the names must stand in the order of
        // the severity values, starting at 0, and a new severity needs a name here.
        static const std::u16string names[] = {u"NORMAL: ", u"IMPORTANT: ", u"WARNING: ", u"ERROR: ", u"FATAL: "};
        Add(names[entry->GetSeverity()] + entry->GetComment());
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

    // Returns a copy made under the lock, so a caller can walk through it while further entries
    // arrive.
    std::vector<std::u16string> Lines() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Lines;
    }
    // The lines that begin with `prefix`, in order.
    std::vector<std::u16string> Starting(const std::u16string& prefix) const
    {
        // Works on the copy from Lines() without taking the lock here: std::mutex is not
        // recursive, so holding it across that call would deadlock.
        std::vector<std::u16string> lines;
        for (const std::u16string& line : Lines())
            if (line.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(line);
        return lines;
    }
    // Lets a test drop what its preparation logged, so that later checks see only the entries of
    // the step in question.
    void Clear()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Lines.clear();
    }

private:
    void Add(const std::u16string& line)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Lines.push_back(line);
    }

    // Guards m_Lines; mutable so that the const Lines() can take it.
    mutable std::mutex m_Lock;
    std::vector<std::u16string> m_Lines;
};

// The text goes into the attribute unescaped, so it must hold no quotes, ampersands or angle
// brackets.
std::string Value(const std::string& name, const std::string& text)
{
    return "<" + name + " value=\"" + text + "\"/>";
}

// The host decides whether the slice gets an engine on this machine, and the folder is where that
// engine puts its index.
std::string Slice(const std::string& id, const std::string& name, const std::string& host, const std::string& folder)
{
    return "<Slice ID=\"" + id + "\">" + Value("Name", name) + Value("HostName", host) +
           Value("IndexFilesPath", folder) + "</Slice>";
}

// The mirror's ID is fixed at 1; StartIndex() and the paths beginning with /Mirrors/1 in the tests
// depend on it, so an index here has at most this one mirror.
std::string Mirror(const std::string& slices)
{
    return "<Mirrors><Mirror ID=\"1\">" + Value("Name", "M") + "<Slices>" + slices + "</Slices></Mirror></Mirrors>";
}

std::string Source(const std::string& id, const std::string& values = std::string())
{
    return "<Source ID=\"" + id + "\">" + Value("Name", "Source " + id) + values + "</Source>";
}

// Unlike Source(), this adds no name by itself, so callers put Name into the values. The Sources
// section is written even when it is empty.
std::string Collection(const std::string& id, const std::string& values, const std::string& sources = std::string())
{
    return "<Collection ID=\"" + id + "\">" + values + "<Sources>" + sources + "</Sources></Collection>";
}

// Physical index `id` named `name`, holding `content` (values and sections).
std::string Index(const std::string& id, const std::string& name, const std::string& content)
{
    return "<PhysicalIndex ID=\"" + id + "\">" + Value("Name", name) + content + "</PhysicalIndex>";
}

std::string Indexes(const std::string& indexes)
{
    return "<PhysicalIndexes>" + indexes + "</PhysicalIndexes>";
}

// Takes the same ID text that Index() writes into the ID attribute, so a test uses one string both
// to build an index and to find it again.
std::u16string IndexPath(const std::string& id)
{
    return ConfigHelpers::SECTION_PHYSICAL_INDEXES + u"/" + Platform::WidenUtf8(id);
}

// A directory iterator promises no order, so the names are sorted to make two listings comparable.
// Subfolders are listed by name but not entered.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The settings are reached through the scheduler's GetInstance(), not through the instance under
// test. A caller takes a QueryHighlighterConfigReadLock first and holds it for as long as it uses
// a reference into them.
Tolvan::QueryHighlighterConfig& Highlighter()
{
    return Tolvan::QueryHighlighterScheduler::GetInstance()->Config();
}

// A test calls Open() before anything else, because the other helpers work on the instance it
// leaves behind, and then StartIndex() or single steps of it. Open() may be called again in the
// same test, which replaces the recorder and the settings.
class InstanceComponentsTest : public Tolvan::Testing::InstanceTest {
protected:
    // An instance over `sections` (the Global section holds the working
    // folders) with a container in place, not started.
    Instance& Open(const std::string& sections)
    {
        // Skipped on a second Open() and when a test has set the path itself; in both cases
        // nothing is written here.
        if (m_StopWordsFile.empty()) {
            m_StopWordsFile = Folder("instance.stp");
            Vorsk::Testing::WriteFile(m_StopWordsFile, "the\n");
        }
        // Each Open() gets a new recorder, so entries of an earlier instance never mix with those
        // of the current one.
        m_Entries = new EntryRecorder;
        Prepare({}, sections, Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Entries.Get()));
        m_Entries->Clear(); // the start message of the logs
        // The fixture's own settings object, built from the instance's. StartIndex() hands it to
        // StartPhysicalIndex, which puts the index's pinned results into it.
        m_Settings = std::make_unique<KeywordIndexEngineContainerConfig>(InstanceTesting::GetKIECConfig(*m_Instance));
        InstanceTesting::MakeContainer(*m_Instance);
        return *m_Instance;
    }
    void TearDown() override
    {
        // A test that never got as far as Open() has no container to drop. The container goes
        // before the base fixture takes down the rest.
        if (m_Instance)
            InstanceTesting::DropContainer(*m_Instance);
        InstanceTest::TearDown();
    }

    KeywordIndexEngineContainer& Container() { return InstanceTesting::Container(*m_Instance); }
    ConstSectionPtr Section(const std::u16string& path) const { return InstanceTesting::Section(*m_Instance, path); }
    // The second argument is appended as it stands and so must begin with a slash: "3" and
    // "/Mirrors/1" give the path of index 3 followed by /Mirrors/1.
    ConstSectionPtr Item(const std::string& index, const std::u16string& below) const
    {
        return Section(IndexPath(index) + below);
    }

    // What a start does for physical index `id`: the index, its mirrors and
    // its collections.
    void StartIndex(const std::string& id)
    {
        const ConstSectionPtr index = Section(IndexPath(id));
        // The index has to come first: the container refuses a collection for an index it does not
        // hold with KIEInvalidPhysicalIndexID.
        InstanceTesting::StartPhysicalIndex(*m_Instance, index, *m_Settings);
        // Mirrors and collections are both optional, so an index built with empty content is
        // started alone.
        if (index->SectionExists(ConfigHelpers::SECTION_TYPE_MIRRORS))
            InstanceTesting::StartMirror(*m_Instance, index, Item(id, u"/Mirrors/1"));
        std::vector<std::u16string> collections;
        if (index->SectionExists(ConfigHelpers::SECTION_TYPE_COLLECTIONS))
            index->GetConstSection(ConfigHelpers::SECTION_TYPE_COLLECTIONS)
                ->EnumSections(collections, ConfigHelpers::SECTION_TYPE_COLLECTION);
        // The enumerated names are the collections' IDs, such as "1" and "3", and therefore serve
        // directly as the last part of the path.
        for (const std::u16string& collection : collections)
            InstanceTesting::StartCollection(*m_Instance, index, Item(id, u"/Collections/" + collection));
    }

    std::string Folder(const std::string& name) const { return m_Files.File(name); }

    Vorsk::SmartPtr<EntryRecorder> m_Entries;
    // Outlives the single start calls, so the query fixture can pass it on to the container once
    // the pinned results are in it.
    std::unique_ptr<KeywordIndexEngineContainerConfig> m_Settings;

};

// ---- Slices ----

TEST_F(InstanceComponentsTest, SlicesOfThisHostGetAnEngineOthersNone)
{
    // The capitals in LOCALHOST show that case does not matter when a slice's host is compared
    // with this machine. The second slice names another host and must get no engine.
    Open(Indexes(Index("3", "Main",
                       Mirror(Slice("1", "Near", "LOCALHOST", Folder("near")) +
                              Slice("2", "Far", "searchbox", Folder("far"))))));
    StartIndex("3");
    // An engine makes its index folder.
    EXPECT_TRUE(std::filesystem::is_directory(Folder("near")));
    EXPECT_FALSE(std::filesystem::exists(Folder("far")));
    // Both slices log that they started, the remote one too, so the log does not tell whether an
    // engine was made; only the folders checked above do. A slice's entry opens with its ID and
    // closes with its name.
    EXPECT_EQ(m_Entries->Lines(), (std::vector<std::u16string>{
                                      u"open: Starting the index Main.",
                                      u"NORMAL: Main index started.",
                                      u"open: Starting the slice 1.",
                                      u"NORMAL: Near slice started.",
                                      u"open: Starting the slice 2.",
                                      u"NORMAL: Far slice started.",
                                  }));

    const ConstSectionPtr index = Section(IndexPath("3"));
    const ConstSectionPtr mirror = Item("3", u"/Mirrors/1");
    // The container does not hold the remote slice.
    EXPECT_FALSE(Raises<Tolvan::KIEInvalidSliceID>([&] {
                     InstanceTesting::RemoveSlice(*m_Instance, index, mirror, Item("3", u"/Mirrors/1/Slices/2"));
                 }).empty());
    // This takes away the only slice the container held, and its mirror goes with it. That is why
    // the same call repeated below fails on the mirror's ID and not on the slice's.
    InstanceTesting::RemoveSlice(*m_Instance, index, mirror, Item("3", u"/Mirrors/1/Slices/1"));
    Raises<Tolvan::KIEInvalidMirrorID>(
        [&] { InstanceTesting::RemoveSlice(*m_Instance, index, mirror, Item("3", u"/Mirrors/1/Slices/1")); });
}

TEST_F(InstanceComponentsTest, ASliceThatFailsToStartLeavesItsEntryWithItsOpeningText)
{
    Open(Indexes(Index("3", "Main", Mirror(Slice("1", "Near", "localhost", Folder("near"))))));
    // The index is started by itself rather than through StartIndex(), so that the mirror's start
    // can be called twice on the same index.
    InstanceTesting::StartPhysicalIndex(*m_Instance, Section(IndexPath("3")), *m_Settings);
    // The same slice twice: the container refuses the second.
    InstanceTesting::StartMirror(*m_Instance, Section(IndexPath("3")), Item("3", u"/Mirrors/1"));
    // Drops the entries of the successful start, which would otherwise bring "Near slice started."
    // into the comparison.
    m_Entries->Clear();
    Raises<Tolvan::KIEInvalidMirrorID>(
        [&] { InstanceTesting::StartMirror(*m_Instance, Section(IndexPath("3")), Item("3", u"/Mirrors/1")); });
    // The closing text is set only when a start succeeds. After the exception the entry still
    // closes, at normal severity and with the text it was opened with.
    EXPECT_EQ(m_Entries->Starting(u"NORMAL: "), (std::vector<std::u16string>{u"NORMAL: Starting the slice 1."}));
}

// ---- Collections ----

TEST_F(InstanceComponentsTest, CollectionsGrantTheirResolvedAccountsAndFillTheTables)
{
    // Must live through the whole test: the account names are resolved when the collection starts
    // and again by accountsOf below.
    Tolvan::Testing::TestAccountFiles accounts;
    // The list has a leading, a doubled and a trailing semicolon around four names. The empty
    // parts give neither an account nor an error, so two accounts and two errors remain: jdoe and
    // staff are granted, nobody1 and nobody2 are reported.
    Open(Indexes(Index("3", "Main",
                       "<Collections>" +
                           Collection("1", Value("Name", "Alpha") +
                                               Value("AllowedUsers", ";nobody1;jdoe;;staff;nobody2;") +
                                               Value("DeniedUsers", "admin")) +
                           "</Collections>")));
    StartIndex("3");

    const auto accountsOf = [&](const std::u16string& list) {
        // Allowed() returns some accounts even for an empty list. They are taken out again, so
        // that only those named in the list are compared with the collection's descriptor.
        auto allowed = InstanceTesting::Allowed(*m_Instance, list);
        for (const auto& always : InstanceTesting::Allowed(*m_Instance, u""))
            allowed.erase(always);
        return allowed;
    };
    const auto descriptor = Container().GetAccessControlList(3, 1);
    EXPECT_EQ(descriptor->GetAllowedList(), accountsOf(u"jdoe;staff"));
    // Without the count, the comparison above would also hold if no name were resolved and both
    // sets were empty.
    EXPECT_EQ(descriptor->GetAllowedList().size(), 2u);
    EXPECT_EQ(descriptor->GetDeniedList(), accountsOf(u"admin"));
    // The accounts are taken in order; those that name nobody are left out.
    EXPECT_EQ(m_Entries->Starting(u"ERROR: The domain or user"),
              (std::vector<std::u16string>{u"ERROR: The domain or user nobody1 is invalid.",
                                           u"ERROR: The domain or user nobody2 is invalid."}));

    using Key = std::pair<std::uint16_t, std::uint16_t>;
    // The table by name is keyed by the index ID and the name in capitals, while the table by ID
    // keeps the name as configured: Alpha is looked up as ALPHA but read back as Alpha.
    EXPECT_EQ(InstanceTesting::CollectionIDsByName(*m_Instance),
              (std::map<std::pair<std::uint16_t, std::u16string>, std::uint16_t>{{{3, u"ALPHA"}, 1}}));
    EXPECT_EQ(InstanceTesting::CollectionNamesByID(*m_Instance), (std::map<Key, std::u16string>{{{3, 1}, u"Alpha"}}));
    EXPECT_EQ(InstanceTesting::CollectionSectionsByID(*m_Instance),
              (std::map<Key, std::u16string>{{{3, 1}, u"/Kyto/PhysicalIndexes/3/Collections/1"}}));

    // A second start of the collection: the container refuses it. Once the
    // container's collection is gone (as the collection visitor leaves it,
    // its table entries erased only by that visitor), a start under another
    // name keeps the entries of the first: only a new key is added.
    const ConstSectionPtr collection = Item("3", u"/Collections/1");
    Raises<Tolvan::KIEInvalidCollectionID>(
        [&] { InstanceTesting::StartCollection(*m_Instance, Section(IndexPath("3")), collection); });
    Container().RemoveCollectionForPhysical(3, 1);
    // The name is changed in the instance's live configuration, so the next start reads Beta
    // although it is handed the section fetched earlier.
    const auto section = InstanceTesting::Config(*m_Instance).GetSection(IndexPath("3") + u"/Collections/1");
    *section->GetValue(ConfigHelpers::NAME) = std::u16string(u"Beta");
    InstanceTesting::StartCollection(*m_Instance, Section(IndexPath("3")), collection);
    // The key of index 3 and collection 1 is already there, so its name stays Alpha. BETA is a new
    // key in the other table and is added, after which both names lead to collection 1.
    EXPECT_EQ(InstanceTesting::CollectionNamesByID(*m_Instance), (std::map<Key, std::u16string>{{{3, 1}, u"Alpha"}}));
    using NameKey = std::pair<std::uint16_t, std::u16string>;
    EXPECT_EQ(InstanceTesting::CollectionIDsByName(*m_Instance),
              (std::map<NameKey, std::uint16_t>{{{3, u"ALPHA"}, 1}, {{3, u"BETA"}, 1}}));
}

// ---- Thesaurus, stop words and the highlighter ----

TEST_F(InstanceComponentsTest, AnIndexGetsItsThesaurusOrAnEmptyOne)
{
    const std::string created = Folder("MainThesaurus.xml");
    const std::string invalid = Folder("invalid.xml");
    const std::string valid = Folder("valid.xml");
    // The text breaks off inside open elements, so it cannot be parsed as XML.
    Vorsk::Testing::WriteFile(invalid, "<mappings><mapping keyword=\"car\"><synonyms>");
    Vorsk::Testing::WriteFile(valid, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<mappings>"
                                     "<mapping keyword=\"car\" type=\"or\"><synonyms><synonym value=\"auto\"/>"
                                     "</synonyms></mapping></mappings>\r\n");
    // Warning holds the expected beginning of the single warning, or nothing when none may appear.
    // Expand is varied on its own, since the setting has to be kept even where the thesaurus ends
    // up empty.
    const struct {
        std::string Path;
        bool Expand;
        bool Empty;
        std::u16string Warning;
    } cases[] = {
        {"", false, true, u""},
        {created, true, true, u""},
        {valid, true, false, u""},
        {invalid, false, true, u"WARNING: The thesaurus is invalid:  "},
        // A folder: no file is made, and reading it fails.
        {Folder("logs"), false, true,
         u"WARNING: The path to the thesaurus file is invalid: " + Platform::WidenUtf8(Folder("logs")) + u"."},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Path);
        Open(Indexes(Index("3", "Main",
                           Value("ThesaurusFilePath", entry.Path) +
                               Value("ThesaurusExpandFields", entry.Expand ? "true" : "false"))));
        // Listed after Open() and before the start, so that a difference can come only from a file
        // the start has made.
        const std::vector<std::string> before = FolderEntries(Folder("config"));
        StartIndex("3");

        // There must be an entry with a thesaurus object in every case, also after a failed read;
        // at() throws if the entry is missing.
        const auto& thesaurus = InstanceTesting::Thesauri(*m_Instance).at(3);
        ASSERT_TRUE(thesaurus.Thesaurus);
        EXPECT_EQ(thesaurus.Thesaurus->IsEmpty(), entry.Empty);
        EXPECT_EQ(thesaurus.ExpandFields, entry.Expand);
        const std::vector<std::u16string> warnings = m_Entries->Starting(u"WARNING: ");
        if (entry.Warning.empty()) {
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            // Only the beginning is compared, so any detail that follows it in the warning does
            // not matter.
            EXPECT_EQ(warnings[0].substr(0, entry.Warning.size()), entry.Warning);
        }
        // The index starts whatever its thesaurus.
        EXPECT_EQ(m_Entries->Lines().back(), u"NORMAL: Main index started.");
        if (entry.Path.empty()) {
            EXPECT_EQ(FolderEntries(Folder("config")), before);
        }
    }
    // The missing file was made with the content of a thesaurus without
    // mappings, byte for byte.
    EXPECT_EQ(Vorsk::Testing::ReadFile(created), "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
                                                 "<mappings>\r\n"
                                                 "</mappings>\r\n");
    // The size pins down the line ends as well: 43 bytes of declaration, 10 and 11 for the opening
    // and closing tags, and three line ends of two bytes each make 70, which leaves no room for a
    // byte order mark.
    EXPECT_EQ(Vorsk::Testing::ReadFile(created).size(), 70u);
}

TEST_F(InstanceComponentsTest, TheHighlighterGetsTheIndexsStopWordsAndStemming)
{
    // With the path already set, Open() does not write its usual file with the word "the"; the
    // words expected below are those of own.stp.
    m_StopWordsFile = Folder("instance.stp");
    Vorsk::Testing::WriteFile(Folder("own.stp"), "Quokka\nwombat\n");
    Open(Indexes(Index("7", "Main", Value("StopWordsFilePath", Folder("own.stp")) + Value("StemmingType", "porter"))));
    StartIndex("7");
    const VorskLanguage::StopWords& table = InstanceTesting::StopWordLists(*m_Instance).at(7);
    // The words are kept in lower case: "Quokka" in the file is found as "quokka".
    EXPECT_EQ(table.Words(), (std::set<std::u16string>{u"quokka", u"wombat"}));
    // Held to the end of the test because the settings below are a reference into the shared
    // configuration.
    Tolvan::QueryHighlighterConfigReadLock hold(Highlighter());
    const Tolvan::QueryHighlighterConfig::PhysicalIndexSettings& settings = Highlighter().SettingsForPhysical(7);
    ASSERT_TRUE(settings.StopWords);
    // The highlighter's list is compared by content with the instance's own table for index 7.
    EXPECT_EQ(*settings.StopWords, table);
    EXPECT_EQ(settings.Stemming, VorskLanguage::Language::PORTER_STEMMING);
}

TEST_F(InstanceComponentsTest, ARemovedIndexKeepsItsThesaurusAndStopWords)
{
    Open(Indexes(Index("5", "Gone",
                       Mirror(Slice("1", "Only", "localhost", Folder("gone"))) + "<Collections>" +
                           Collection("1", Value("Name", "Empty")) + "</Collections>")));
    StartIndex("5");
    InstanceTesting::RemovePhysicalIndex(*m_Instance, IndexPath("5"));
    EXPECT_EQ(InstanceTesting::Thesauri(*m_Instance).count(5), 1u);
    EXPECT_EQ(InstanceTesting::StopWordLists(*m_Instance).count(5), 1u);
    // Shows that the index has really left the container. The two counts above would also be 1 if
    // nothing had been removed.
    EXPECT_EQ(Raises<Tolvan::KIEInvalidPhysicalIndexID>([&] { Container().AddCollectionForPhysical(5, 9); }),
              u"The index (id: 5) does not exist.");
}

// ---- Field aliases ----

TEST_F(InstanceComponentsTest, FieldAliasesReplaceTheIndexsAliases)
{
    const std::string aliases = "<FieldAliases><FieldAlias ID=\"1\">" + Value("Name", "Writer") +
                                Value("MapTo", "Author") + "</FieldAlias><FieldAlias ID=\"2\">" +
                                Value("Name", "Heading") + Value("MapTo", "Title") + "</FieldAlias></FieldAliases>";
    // The three ways an index can be configured: no alias section, an empty one, and one with two
    // aliases.
    Open(Indexes(Index("3", "None", "") + Index("4", "Empty", "<FieldAliases/>") + Index("5", "Two", aliases)));
    KeywordIndexEngineContainer::FieldAliasMap found;
    for (const char* id : {"3", "4"}) {
        SCOPED_TRACE(id);
        StartIndex(id);
        // An alias is planted first, so that the empty map below proves SetFieldAliases removed
        // it. This holds even for index 3, which has no alias section at all.
        Container().AddCustomFieldAlias(ConfigHelpers::ItemID(Platform::WidenUtf8(id)), u"old", u"field");
        InstanceTesting::SetFieldAliases(*m_Instance, Section(IndexPath(id)));
        found.clear();
        Container().GetCustomFieldAliases(found);
        EXPECT_TRUE(found.empty());
    }
    StartIndex("5");
    InstanceTesting::SetFieldAliases(*m_Instance, Section(IndexPath("5")));
    found.clear();
    Container().GetCustomFieldAliases(found);
    // Alias and field both come back in lower case: Writer mapped to Author is found as writer and
    // author.
    EXPECT_EQ(found, (KeywordIndexEngineContainer::FieldAliasMap{{u"heading", u"title"}, {u"writer", u"author"}}));
}

// ---- Pinned results ----

// Sources 1 of collection 1 (addresses not case-sensitive) and 5 of
// collection 3 (a mail store: always case-sensitive).
std::string PinnedSources()
{
    return "<Collections>" +
           Collection("1", Value("Name", "One"), Source("1", Value("CaseSensitive", "false"))) +
           Collection("3", Value("Name", "Three"),
                      Source("5", Value("SchemeType", "exchange") + Value("CaseSensitive", "false"))) +
           "</Collections>";
}

TEST_F(InstanceComponentsTest, PinnedResultsAreRebuiltPerIndexInConfigurationOrder)
{
    // Each result lists address, collection, source and a last number, which the key takes
    // directly after the address: the values 1, 1, 2 of a.txt become Key(address, 2, 1, 1), and 3,
    // 5, 1 of the mail address become Key(address, 1, 3, 5).
    const std::string fixed =
        "<FixedResults>" +
        FixedResultXml("1", {"Kyto"}, {{"file:///srv/a.txt  ", "1", "1", "2"}, {"file:///srv/x", "2", "5", "1"}}) +
        FixedResultXml("2", {"search", "index"}, {{"mapi://store/b", "3", "5", "1"}}) +
        FixedResultXml("3", {"off"}, {{"file:///srv/c.txt", "1", "1", "1"}}, false) + "</FixedResults>";
    Open(Indexes(Index("3", "Main", PinnedSources() + fixed) + Index("4", "Plain", "")));
    using Key = Tolvan::FixedResultDocumentKey;
    using Entry = KeywordIndexEngineContainerConfig::FixedResult;
    const std::vector<Entry> expected = {
        // The blanks after the address go; a result whose source is not
        // configured is left out.
        {{u"Kyto"}, {Key(u"file:///srv/a.txt", 2, 1, 1, false)}},
        {{u"search", u"index"}, {Key(u"mapi://store/b", 1, 3, 5, true)}},
        // Disabled: nothing read, but the entry counts.
        {{}, {}},
    };
    KeywordIndexEngineContainerConfig::FixedResultsMap table;
    const Entry kept = {{u"earlier"}, {}};
    // Index 4 has no pinned results configured; this entry shows whether an update leaves it
    // alone.
    table[4] = {kept};
    // The second run must replace the index's entries and not append to them: the size stays 3 and
    // does not grow to 6.
    for (int run = 0; run < 2; ++run) {
        InstanceTesting::UpdateFixedResults(*m_Instance, Section(IndexPath("3")), table);
        ASSERT_EQ(table.at(3).size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(table.at(3)[i].first, expected[i].first) << i;
            ASSERT_EQ(table.at(3)[i].second, expected[i].second) << i;
            // Compared on its own, so the check does not depend on whether the equality of two
            // keys takes this flag into account.
            for (std::size_t k = 0; k < expected[i].second.size(); ++k)
                EXPECT_EQ(table.at(3)[i].second[k].CaseSensitive, expected[i].second[k].CaseSensitive);
        }
    }
    // Without "FixedResults" the index's earlier entry stays.
    InstanceTesting::UpdateFixedResults(*m_Instance, Section(IndexPath("4")), table);
    ASSERT_EQ(table.at(4).size(), 1u);
    EXPECT_EQ(table.at(4)[0].first, kept.first);
}

TEST_F(InstanceComponentsTest, APinnedResultMustNameAConfiguredSource)
{
    const std::string fixed = "<FixedResults>" + FixedResultXml("1", {"kyto"}, {{"file:///srv/a.txt", "1", "1", "1"}}) +
                              FixedResultXml("2", {"mail"}, {{"mapi://store/b", "3", "5", "1"}, {"x", "2", "5", "1"}}) +
                              "</FixedResults>";
    Open(Indexes(Index("3", "Main", PinnedSources() + fixed) + Index("4", "Plain", "")));
    // Source 5 lives under collection 3, not 2.
    std::set<std::pair<std::uint16_t, std::uint16_t>> sources = {{1, 1}, {3, 5}};
    // Validation raises an exception where UpdateFixedResults merely leaves the result out. The
    // path in the message points to pinned entry 2 and, within it, result 2, the one bound to
    // collection 2 and source 5.
    EXPECT_EQ(Raises<Instance::InvalidConfigException>(
                  [&] { InstanceTesting::ValidateFixedResults(*m_Instance, Section(IndexPath("3")), sources); }),
              u"The top result is bound to an invalid source (/Kyto/PhysicalIndexes/3/FixedResults/2/Results/2).");
    // Validation goes by the set it is given and not by the collections in the configuration: with
    // the pair 2 and 5 added, the unchanged section passes, although no collection 2 is
    // configured.
    sources.emplace(2, 5);
    EXPECT_NO_THROW(InstanceTesting::ValidateFixedResults(*m_Instance, Section(IndexPath("3")), sources));
    // An index without pinned results has nothing to check, but the section
    // is required.
    Raises<VorskConfig::XMLConfig::CannotFindSectionException>(
        [&] { InstanceTesting::ValidateFixedResults(*m_Instance, Section(IndexPath("4")), sources); });
}

// ---- Queries through the container ----

// One index started as the instance's start puts it together, two
// documents, and queries that use its alias and its pinned result.
class InstanceComponentsQueryTest : public InstanceComponentsTest {
protected:
    // Must agree with the "3" given to Index(), StartIndex() and IndexPath() in SetUp().
    static constexpr std::uint16_t INDEX_ID = 3;

    void SetUp() override
    {
        InstanceComponentsTest::SetUp();
        std::filesystem::create_directories(Folder("documents"));
        // The address is needed for the configuration before the file exists. It is built in the
        // same way as in Address(), so the pinned result and the document indexed later have the
        // same address.
        m_Pinned = KeywordIndexCorpus::CorpusURI(Folder("documents/b.txt"));
        const std::string content =
            Value("DocumentLevelSecurity", "false") + Value("StemmingType", "nostemming") +
            Mirror(Slice("1", "Only", "localhost", Folder("slice"))) + "<Collections>" +
            Collection("1", Value("Name", "Documents"), Source("1", Value("CaseSensitive", "true"))) +
            "</Collections><FieldAliases><FieldAlias ID=\"1\">" + Value("Name", "Writer") + Value("MapTo", "Author") +
            "</FieldAlias></FieldAliases><FixedResults>" +
            FixedResultXml("1", {"Kestrel"}, {{Platform::NarrowToUtf8(m_Pinned), "1", "1", "1"}}) + "</FixedResults>";
        Open(Indexes(Index("3", "Main", content)));
        StartIndex("3");
        // The collection's settings name no accounts, so access is granted here for the queries to
        // reach its documents.
        Container().AddAccessControlEntry(INDEX_ID, 1, VorskSecurity::ObjectSecurityDescriptor::Allowed,
                                          Tolvan::Testing::Everyone());
        Container().Start(false);
        // As the instance's start does, with the container running.
        InstanceTesting::SetFieldAliases(*m_Instance, Section(IndexPath("3")));
        // The pinned results that StartPhysicalIndex put in the settings.
        Container().SetKeywordIndexEngineContainerConfig(*m_Settings);
        // Comes after the settings have been handed over, since the pinned results to be taken up
        // are in them.
        Container().UpdateFixedResults(true);

        // "a" answers "kestrel" far better than "b" and has an author.
        Add("a.txt", "Kestrel\nThe kestrel hovers; a kestrel, a kestrel and a kestrel over the meadow.\n", true);
        Add("b.txt", "Harbour\nShips wait in the harbour while one kestrel passes.\n", false);
        // Brings the two documents into the index before a test sends its first query.
        Container().Flush();
    }
    void TearDown() override
    {
        // A running container is stopped before the base class drops it. SetUp() may have failed
        // before the start, hence the check.
        if (m_Instance && Container().IsStarted())
            Container().Stop(true);
        InstanceComponentsTest::TearDown();
    }

    void Add(const std::string& name, const std::string& text, bool withAuthor)
    {
        // The source key names index 3, collection 1 and source 1, the same source the pinned
        // result is bound to.
        Tolvan::Testing::IndexTextFile(Container(), Folder("documents/" + name), text,
                                       Tolvan::SourceKey(INDEX_ID, 1, 1), withAuthor ? "Author" : "");
    }

    // The addresses answering `query`, in result order.
    std::vector<std::u16string> Answers(const std::u16string& query)
    {
        return Tolvan::Testing::AnswerAddresses(Container(), query, INDEX_ID, 1);
    }

    std::u16string Address(const std::string& name) const
    {
        return KeywordIndexCorpus::CorpusURI(Folder("documents/" + name));
    }

    std::u16string m_Pinned;
};

TEST_F(InstanceComponentsQueryTest, APinnedDocumentHeadsItsQuery)
{
    // The pinned keyword is configured as "Kestrel" and the query is in lower case, so the match
    // must ignore case.
    const std::vector<std::u16string> pinned = Answers(u"kestrel");
    ASSERT_EQ(pinned.size(), 2u);
    // The word occurs five times in a.txt and once in b.txt, so b.txt can be expected first only
    // because it is pinned. The longer query below does not call up the pin, and b.txt, which
    // lacks "meadow", is not found at all.
    EXPECT_EQ(pinned[0], Address("b.txt"));
    // Another query ranks as it finds.
    EXPECT_EQ(Answers(u"kestrel meadow"), (std::vector<std::u16string>{Address("a.txt")}));
}

TEST_F(InstanceComponentsQueryTest, AnAliasFindsWhatItsFieldFinds)
{
    const std::vector<std::u16string> byField = Answers(u"@author = ada");
    // The expected address is stated outright, because the comparison with the alias below would
    // also hold for two empty answers.
    EXPECT_EQ(byField, (std::vector<std::u16string>{Address("a.txt")}));
    EXPECT_EQ(Answers(u"@writer = ada"), byField);
    // An unknown field finds nothing, which shows that the name before the equals sign counts and
    // that @writer works through its alias.
    EXPECT_TRUE(Answers(u"@nosuch = ada").empty());
}

} // namespace InstanceComponentsTests
