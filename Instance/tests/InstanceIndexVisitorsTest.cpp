// The visitors of the index structure and of the collections, applied to
// an instance whose container runs over a scratch folder: each test makes
// a change in the configuration in memory, hands its recorded
// modifications to the visitors as a change request does, and looks at the
// container, the instance's tables, its log and the committed
// configuration.

#include "InstanceTestAccounts.h"
#include "InstanceValidationSupport.h"
#include "InstanceVisitorsTestSupport.h"

#include <KeywordIndexEngine/KIEException.h>

#include <VorskLanguage/VorskThesaurus.h>
#include <VorskSecurity/VorskNetworkID.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace InstanceIndexVisitorsTests {

using namespace Tolvan::Testing::Visitors;
using InstanceIndexVisitorsTest = VisitorsTest;

// ---- The frame ----

TEST_F(InstanceIndexVisitorsTest, PathsAreCutIntoTheirComponents)
{
    using Components = std::vector<std::u16string>;
    // A slash at either end adds no empty component, so callers can take the first component as
    // the root name and the last as the id without trimming.
    EXPECT_EQ(InstanceTesting::SplitModificationPath(u"/Kyto/PhysicalIndexes/3/"),
              (Components{u"Kyto", u"PhysicalIndexes", u"3"}));
    EXPECT_EQ(InstanceTesting::SplitModificationPath(u"/Kyto/Global"), (Components{u"Kyto", u"Global"}));
    // Empty pieces are dropped wherever they occur: the doubled slashes in front and in the middle
    // and the one at the end leave just "a" and "b".
    EXPECT_EQ(InstanceTesting::SplitModificationPath(u"//a//b/"), (Components{u"a", u"b"}));
    EXPECT_TRUE(InstanceTesting::SplitModificationPath(u"/").empty());
    EXPECT_TRUE(InstanceTesting::SplitModificationPath(u"").empty());
}

// ---- Physical indexes ----

TEST_F(InstanceIndexVisitorsTest, DocumentLevelSecurityKeepsItsValueWhateverTheState)
{
    enum class Change { UPDATED, REMOVED, CREATED };
    // Two states times three changes make six runs, each on a freshly opened instance, so no run
    // starts from the value another one put back.
    for (const std::uint32_t state : {STARTED_WRITABLE, STOPPED}) {
        for (const Change change : {Change::UPDATED, Change::REMOVED, Change::CREATED}) {
            SCOPED_TRACE(std::to_string(state) + " " + std::to_string(static_cast<int>(change)));
            // Created: the index inherits the definitions' "true" until then.
            const std::string own = change == Change::CREATED ? "" : Value("DocumentLevelSecurity", "false");
            // With an empty string for its own value, the index section has no
            // DocumentLevelSecurity at all, which is what makes the later CreateValue a creation
            // rather than an update.
            Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice"))), "", own)), state);
            const Config::SectionPtr index = Edit(IndexPath("3"));
            switch (change) {
            case Change::UPDATED: *index->GetValue(u"DocumentLevelSecurity") = std::u16string(u"true"); break;
            case Change::REMOVED: index->RemoveValue(u"DocumentLevelSecurity"); break;
            case Change::CREATED: index->CreateValue(u"DocumentLevelSecurity", u"false"); break;
            }
            Apply();
            // An update or a removal is put back to the index's own "false". A creation is undone
            // by taking the value out again, so the text read is the inherited "true" and not the
            // "false" that was asked for.
            EXPECT_EQ(Text(IndexPath("3"), u"DocumentLevelSecurity"), change == Change::CREATED ? u"true" : u"false");
            // This tells an own value from an inherited one: after the refused creation the text
            // still reads "true", yet the section itself must hold nothing.
            EXPECT_EQ(index->ValueExists(u"DocumentLevelSecurity", false), change != Change::CREATED);
            EXPECT_EQ(Lines(Severity::ERROR), (std::vector<std::u16string>{Refused(u"DocumentLevelSecurity")}));
            // Putting the old value back must not leave a modification of its own behind, or the
            // next change would carry it to the visitors as well.
            EXPECT_TRUE(Recorded().empty());
        }
    }
}

TEST_F(InstanceIndexVisitorsTest, ANewIndexWithoutThesaurusGetsTheDefaultFileBeforeItStarts)
{
    // The default file is named after the index. Slashes in the name become underscores while dots
    // between them stay, so "up/../down" gives "up_.._downThesaurus.xml"; a name of just two dots
    // becomes a single underscore. A path that was given is stored unchanged.
    const struct {
        std::string Name;
        std::string Thesaurus; // as given
        std::string Expected;  // as stored
    } cases[] = {
        {"Side", "", File("config/SideThesaurus.xml")},
        // The file stays in the configuration folder.
        {"up/../down", "", File("config/up_.._downThesaurus.xml")},
        {"..", "", File("config/_Thesaurus.xml")},
        {"Own", File("own.xml"), File("own.xml")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Name);
        Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice"))), "")));
        const Config::SectionPtr created =
            Edit(ConfigHelpers::SECTION_PHYSICAL_INDEXES)->CreateSection(u"5", u"PhysicalIndex");
        created->CreateValue(u"Name", Platform::WidenUtf8(entry.Name));
        // The value is left out altogether when the case gives no path, because it is the missing
        // value that calls for the default.
        if (!entry.Thesaurus.empty())
            created->CreateValue(u"ThesaurusFilePath", Platform::WidenUtf8(entry.Thesaurus));
        Apply();
        EXPECT_EQ(Section(IndexPath("5"))->GetConstValue(u"ThesaurusFilePath")->AsString(), entry.Expected);
        // Started with that file: made empty, installed.
        EXPECT_EQ(Vorsk::Testing::ReadFile(entry.Expected), ConfigHelpers::EMPTY_THESAURUS_CONTENT);
        // An assertion and not an expectation, since the lookup with at(5) below would throw if
        // the entry were missing.
        ASSERT_EQ(InstanceTesting::Thesauri(*m_Instance).count(5), 1u);
        EXPECT_TRUE(InstanceTesting::Thesauri(*m_Instance).at(5).Thesaurus->IsEmpty());
        // Adding a collection under the unused id 9 works only if the container knows index 5; for
        // an unknown index the same call raises KIEInvalidPhysicalIndexID.
        EXPECT_NO_THROW(Container().AddCollectionForPhysical(5, 9));
        EXPECT_TRUE(Recorded().empty());
        std::filesystem::remove(entry.Expected);
    }

    // Stopped: the default is named, nothing starts.
    Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice"))), "")), STOPPED);
    Edit(ConfigHelpers::SECTION_PHYSICAL_INDEXES)
        ->CreateSection(u"5", u"PhysicalIndex")
        ->CreateValue(u"Name", u"Later");
    Apply();
    EXPECT_EQ(Section(IndexPath("5"))->GetConstValue(u"ThesaurusFilePath")->AsString(),
              File("config/LaterThesaurus.xml"));
    EXPECT_FALSE(std::filesystem::exists(File("config/LaterThesaurus.xml")));
    EXPECT_EQ(InstanceTesting::Thesauri(*m_Instance).count(5), 0u);
}

// The changes run one after another on the same instance, and their order matters: the valid file
// comes first, so the empty thesaurus seen after the missing file must be a replacement and not
// what was there from the start.
TEST_F(InstanceIndexVisitorsTest, ThesaurusValuesInstallTheThesaurusAgain)
{
    const std::string missing = File("missing.xml");
    const std::string invalid = File("invalid.xml");
    const std::string valid = File("valid.xml");
    // The text breaks off before its closing tags, so it is not well-formed XML.
    Vorsk::Testing::WriteFile(invalid, "<mappings><mapping keyword=\"car\"><synonyms>");
    Vorsk::Testing::WriteFile(valid, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<mappings>"
                                     "<mapping keyword=\"car\" type=\"or\"><synonyms><synonym value=\"auto\"/>"
                                     "</synonyms></mapping></mappings>\r\n");
    Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice"))), "")));
    // The entry is looked up anew at each call, because a change may replace the thesaurus and a
    // copy taken earlier would show the old one.
    const auto entry = [&] { return InstanceTesting::Thesauri(*m_Instance).at(3); };

    *Edit(IndexPath("3"))->GetValue(u"ThesaurusFilePath") = valid;
    Apply();
    EXPECT_FALSE(entry().Thesaurus->IsEmpty());
    EXPECT_FALSE(entry().ExpandFields);

    // A file that does not exist is made as an empty thesaurus.
    *Edit(IndexPath("3"))->GetValue(u"ThesaurusFilePath") = missing;
    Apply();
    EXPECT_TRUE(entry().Thesaurus->IsEmpty());
    // The size is read from the disk to show that the file was really written, not merely treated
    // as empty in memory.
    EXPECT_EQ(Vorsk::Testing::ReadFile(missing).size(), 70u);
    // A missing file is no reason for a warning. This also sets the count to zero before the
    // invalid file, so the single warning expected below can come from that file alone.
    EXPECT_TRUE(Lines(Severity::WARNING).empty());

    *Edit(IndexPath("3"))->GetValue(u"ThesaurusFilePath") = invalid;
    Apply();
    EXPECT_TRUE(entry().Thesaurus->IsEmpty());
    ASSERT_EQ(Lines(Severity::WARNING).size(), 1u);
    // A reverse search limited to position 0 can match at the very start only, so this is a prefix
    // test; whatever follows the prefix is not compared.
    EXPECT_EQ(Lines(Severity::WARNING)[0].rfind(u"The thesaurus is invalid:  ", 0), 0u);

    // The flag alone, on a stopped instance too.
    Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice"))), "", Value("ThesaurusFilePath", valid))), STOPPED);
    *Edit(IndexPath("3"))->GetValue(u"ThesaurusExpandFields") = true;
    Apply();
    // A changed thesaurus value takes effect in a stopped instance, with the file's content at
    // hand, whereas an index newly created in a stopped instance gets no entry in the table.
    EXPECT_TRUE(entry().ExpandFields);
    EXPECT_FALSE(entry().Thesaurus->IsEmpty());
}

// Ranking belongs to the index but is used by the engine of each slice, so one changed value has
// to be handed to every slice's engine. Stemming and stop words are accepted in the configuration
// without a log line and without touching the installed thesaurus.
TEST_F(InstanceIndexVisitorsTest, RankingValuesReachTheSlicesStemmingDoesNot)
{
    Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice1")) + Slice("2", File("slice2"))), "")));
    // If the ranking started out at 17, the checks after the change would pass even when nothing
    // had been passed on.
    ASSERT_NE(Engine(3, 1, 1).GetRankingConfig().GetTitleMult(), 17);
    *Edit(IndexPath("3"))->GetValue(u"TitleMult") = 17u;
    Apply();
    EXPECT_EQ(Engine(3, 1, 1).GetRankingConfig().GetTitleMult(), 17);
    EXPECT_EQ(Engine(3, 1, 2).GetRankingConfig().GetTitleMult(), 17);

    const auto thesaurus = InstanceTesting::Thesauri(*m_Instance).at(3).Thesaurus;
    *Edit(IndexPath("3"))->GetValue(u"StemmingType") = std::u16string(u"nostemming");
    *Edit(IndexPath("3"))->GetValue(u"StopWordsFilePath") = File("other.stp");
    Apply();
    // The pointers are compared rather than the contents, so that installing the same file again
    // would be noticed too.
    EXPECT_EQ(InstanceTesting::Thesauri(*m_Instance).at(3).Thesaurus.Get(), thesaurus.Get());
    // The text after the stream operator is evaluated only when the check fails, so front() is not
    // called on an empty log.
    EXPECT_TRUE(Logged().empty()) << Platform::NarrowToUtf8(Logged().front());
}

TEST_F(InstanceIndexVisitorsTest, ARemovedIndexLeavesTheContainerAndTheTables)
{
    // Both indexes have a collection with id 1 and the name "Docs". Removing entries by collection
    // id or name alone, without the index id, would take those of index 4 as well.
    Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice3"))), Collection("1", "Docs")) +
                 Index("4", Mirror("1", Slice("1", File("slice4"))), Collection("1", "Docs"))));
    Edit(ConfigHelpers::SECTION_PHYSICAL_INDEXES)->RemoveSection(u"3");
    Apply();
    EXPECT_EQ(Raises<Tolvan::KIEInvalidPhysicalIndexID>([&] { Container().AddCollectionForPhysical(3, 9); }),
              u"The index (id: 3) does not exist.");
    using NameKey = std::pair<std::uint16_t, std::u16string>;
    using Key = std::pair<std::uint16_t, std::uint16_t>;
    // The table by name is keyed by the upper-case form, "DOCS", while the table by id keeps the
    // name as written, "Docs". Comparing whole maps also catches entries left over from index 3.
    EXPECT_EQ(InstanceTesting::CollectionIDsByName(*m_Instance), (std::map<NameKey, std::uint16_t>{{{4, u"DOCS"}, 1}}));
    EXPECT_EQ(InstanceTesting::CollectionNamesByID(*m_Instance), (std::map<Key, std::u16string>{{{4, 1}, u"Docs"}}));
    EXPECT_EQ(InstanceTesting::CollectionSectionsByID(*m_Instance).count({3, 1}), 0u);
    // Its thesaurus stays, as the removal of an index leaves it.
    EXPECT_EQ(InstanceTesting::Thesauri(*m_Instance).count(3), 1u);
}

// A fresh set-up's index "Main": its collection has no "Sources" and is
// walked as empty, so the index goes whole; the other one stays.
TEST_F(InstanceIndexVisitorsTest, AnIndexWhoseCollectionHasNoSourcesIsRemoved)
{
    // The section is written out by hand with nothing but a name, so the walk over the collection
    // finds no "Sources" child.
    const std::string bare = "<Collection ID=\"1\">" + Value("Name", "Default") + "</Collection>";
    Open(Indexes(Index("1", Mirror("1", Slice("1", File("slice1"))), bare) +
                 Index("4", Mirror("1", Slice("1", File("slice4"))), Collection("1", "Docs"))));
    Edit(ConfigHelpers::SECTION_PHYSICAL_INDEXES)->RemoveSection(u"1");
    // A throw while the collection is walked would end the change early, which is why this is
    // checked apart from the container and the tables below.
    EXPECT_NO_THROW(Apply());
    EXPECT_EQ(Raises<Tolvan::KIEInvalidPhysicalIndexID>([&] { Container().AddCollectionForPhysical(1, 9); }),
              u"The index (id: 1) does not exist.");
    using Key = std::pair<std::uint16_t, std::uint16_t>;
    EXPECT_EQ(InstanceTesting::CollectionNamesByID(*m_Instance), (std::map<Key, std::u16string>{{{4, 1}, u"Docs"}}));
}

// ---- Slices and mirrors ----

TEST_F(InstanceIndexVisitorsTest, ACreatedSliceStartsOnceAndCoversItsLaterRecords)
{
    // Creating a section and then filling it gives one record, and the visitor of that record
    // starts the slice from the finished section. Records that follow for paths inside the new
    // section must be passed over, otherwise the slice would be handled a second time.
    Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice1"))), "")));
    const std::u16string slices = IndexPath("3") + u"/Mirrors/1/Slices";
    const Config::SectionPtr created = Edit(slices)->CreateSection(u"2", u"Slice");
    created->CreateValue(u"Name", u"Second");
    created->CreateValue(u"IndexFilesPath", Platform::WidenUtf8(File("slice2")));
    InstanceTesting::Modifications modifications = Recorded();
    // The two values set after CreateSection have no records of their own; the creation of the
    // section stands for them.
    ASSERT_EQ(modifications.size(), 1u);
    // A later record of the new slice that, were it visited, would be
    // refused and logged.
    modifications.push_back({Config::VALUE_UPDATED, u"HostName", slices + u"/2/", Config::SectionPtr(),
                             Config::ValuePtr(new Config::Value(u"HostName", slices + u"/2/", u"elsewhere", nullptr))});
    Apply(modifications);

    EXPECT_TRUE(std::filesystem::is_directory(File("slice2")));
    // Slice 2 was given no HostName, so "localhost" is the value it falls back to, and the
    // additional record has not disturbed it.
    EXPECT_EQ(Text(slices + u"/2", u"HostName"), u"localhost");
    EXPECT_TRUE(Logged().empty()) << Platform::NarrowToUtf8(Logged().front());
    // The container holds it.
    EXPECT_EQ(Raises<Vorsk::Exception>([&] {
                  // A second engine for the same slice is offered just to provoke the refusal of a
                  // taken id. The unique pointer still owns it, so it is freed when the exception
                  // leaves the lambda.
                  auto again = std::make_unique<Tolvan::KeywordIndexEngine>(
                      InstanceTesting::GetSliceConfig(*m_Instance, u"3", u"1", u"2"),
                      InstanceTesting::GetRankingConfig(*m_Instance, u"3"));
                  Container().AddSliceIndex(again.get(), 3, 1, 2);
              }),
              u"The slice (id: 2) already exists in this index (id: 3) and mirror (id: 1).");
    // The container's configuration is committed when the change ends.
    EXPECT_NE(m_Instance->GetState() & Instance::STATE_COMMIT_CONTAINER_CONFIG, 0u);
}

TEST_F(InstanceIndexVisitorsTest, SliceValuesReachTheirEngineButHostAndFolderStay)
{
    // Slice 1 runs here, while slice 2 is hosted on "searchbox"; the same change to both shows
    // that the second is passed over without an error.
    Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice1")) + Slice("2", File("far"), "searchbox")), "")));
    const std::u16string slice = IndexPath("3") + u"/Mirrors/1/Slices/1";
    for (const std::u16string name : {u"HostName", u"IndexFilesPath"}) {
        SCOPED_TRACE(Platform::NarrowToUtf8(name));
        const std::u16string before = Text(slice, name);
        *Edit(slice)->GetValue(name) = File("elsewhere");
        Apply();
        EXPECT_EQ(Text(slice, name), before);
        // The log grows over both rounds of the loop, so only its last line belongs to the value
        // just tried.
        EXPECT_EQ(Logged().back(), u"ERROR: " + Refused(name));
    }
    // The two refusals above would otherwise still be in the log when it is expected to be empty
    // below.
    m_Log->Clear();
    *Edit(slice)->GetValue(u"QueryCacheSize") = 2048u;
    // A slice hosted elsewhere has no engine here to be told.
    *Edit(IndexPath("3") + u"/Mirrors/1/Slices/2")->GetValue(u"QueryCacheSize") = 2048u;
    Apply();
    // The engine holds the configured number times 1024: 2048 in the configuration becomes 2097152
    // in the engine.
    EXPECT_EQ(Engine(3, 1, 1).GetConfig()->GetQueryCacheSize(), 2048u * 1024u);
    EXPECT_TRUE(Logged().empty()) << Platform::NarrowToUtf8(Logged().front());

    // Stopped: nothing runs to be told; the host still cannot change.
    Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice1"))), "")), STOPPED);
    *Edit(slice)->GetValue(u"QueryCacheSize") = 512u;
    *Edit(slice)->GetValue(u"HostName") = std::u16string(u"searchbox");
    Apply();
    // A refusal affects only its own value: the cache size changed together with the host name is
    // kept, and it is stored as given, 512, without the factor the engine applies.
    EXPECT_EQ(Text(slice, u"QueryCacheSize"), u"512");
    EXPECT_EQ(Text(slice, u"HostName"), u"localhost");
    EXPECT_EQ(Lines(Severity::ERROR), (std::vector<std::u16string>{Refused(u"HostName")}));
}

TEST_F(InstanceIndexVisitorsTest, ARemovedMirrorTakesItsSlicesANewOneStartsItsOwn)
{
    // Mirror 1 mixes two local slices with one on another host, which has no engine here, so
    // removing the mirror must get past that slice. Mirror 2 is there to show that its neighbour
    // is left alone.
    Open(Indexes(Index("3",
                       Mirror("1", Slice("1", File("a1")) + Slice("2", File("a2")) +
                                       Slice("3", File("far"), "remote")) +
                           Mirror("2", Slice("1", File("b1"))),
                       "")));
    const auto files = [&](const std::string& folder) {
        std::size_t count = 0;
        // The directory iterator throws on a folder that does not exist, so a missing folder is
        // counted as zero files, the same as an emptied one.
        if (!std::filesystem::exists(folder))
            return count;
        for (auto entry = std::filesystem::recursive_directory_iterator(folder);
             entry != std::filesystem::recursive_directory_iterator(); ++entry)
            count += entry->is_regular_file() ? 1 : 0;
        return count;
    };
    // Without files at the start, the zero expected after the removal would prove nothing.
    ASSERT_NE(files(File("a1")), 0u);
    Edit(IndexPath("3") + u"/Mirrors")->RemoveSection(u"1");
    Apply();
    // The mirror went with its last slice; the slices' files went too.
    Raises<Tolvan::KIEInvalidMirrorID>([&] { Container().RemoveSliceIndex(3, 1, 1, false); });
    EXPECT_EQ(files(File("a1")), 0u);
    // The call names mirror 2 and its slice 1, so it succeeds only if both are still in the
    // container.
    EXPECT_NO_THROW(Container().SetKeywordIndexEngineConfig(
        3, 2, 1, InstanceTesting::GetSliceConfig(*m_Instance, u"3", u"2", u"1")));

    // A new mirror and its two slices, as a client creates them.
    const Config::SectionPtr mirror = Edit(IndexPath("3") + u"/Mirrors")->CreateSection(u"4", u"Mirror");
    mirror->CreateValue(u"Name", u"Fourth");
    const Config::SectionPtr slices = mirror->CreateSection(u"Slices", u"");
    // The id is also appended to the folder name, giving "new1" and "new2", so the two slices do
    // not share a folder.
    for (const char16_t* id : {u"1", u"2"}) {
        const Config::SectionPtr slice = slices->CreateSection(id, u"Slice");
        slice->CreateValue(u"Name", u"New");
        slice->CreateValue(u"IndexFilesPath", Platform::WidenUtf8(File("new")) + id);
    }
    Apply();
    EXPECT_TRUE(std::filesystem::is_directory(File("new1")));
    EXPECT_TRUE(std::filesystem::is_directory(File("new2")));
    // Each removal succeeds only if that slice was started; the pair shows that one new mirror
    // section started both slices inside it.
    EXPECT_NO_THROW(Container().RemoveSliceIndex(3, 4, 2, false));
    EXPECT_NO_THROW(Container().RemoveSliceIndex(3, 4, 1, false));
}

// ---- Collections ----

TEST_F(InstanceIndexVisitorsTest, ACreatedCollectionStartsOnce)
{
    Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice"))), Collection("1", "Docs"))));
    Edit(IndexPath("3") + u"/Collections")->CreateSection(u"2", u"Collection")->CreateValue(u"Name", u"Fresh");
    Apply();
    // The whole log is compared, so starting the collection twice would show up as a second line.
    EXPECT_EQ(Logged(), (std::vector<std::u16string>{u"NORMAL: The collection Fresh was created."}));
    // Adding id 2 again must be refused, which shows that the visitor has already put it into the
    // container.
    Raises<Tolvan::KIEInvalidCollectionID>([&] { Container().AddCollectionForPhysical(3, 2); });
    EXPECT_EQ(InstanceTesting::CollectionIDsByName(*m_Instance).at({3, u"FRESH"}), 2u);
    EXPECT_EQ(InstanceTesting::CollectionNamesByID(*m_Instance).at({3, 2}), u"Fresh");
    EXPECT_EQ(InstanceTesting::CollectionSectionsByID(*m_Instance).at({3, 2}),
              u"/Kyto/PhysicalIndexes/3/Collections/2");
}

TEST_F(InstanceIndexVisitorsTest, ARemovedCollectionWithoutSourcesLeavesEvenAReadOnlyInstance)
{
    const std::string source = Tolvan::Testing::SourceXml().Xml();
    const std::string indexes =
        Indexes(Index("3", Mirror("1", Slice("1", File("slice"))),
                      Collection("1", "Docs", "", source) + Collection("2", "Empty")));
    const std::vector<std::u16string> removed = {u"NORMAL: Deleting the collection Empty.",
                                                 u"NORMAL: Empty collection deleted."};
    for (const std::uint32_t state : {STARTED_READ_ONLY, STARTED_WRITABLE, STOPPED}) {
        SCOPED_TRACE(state);
        Open(indexes, state);
        Edit(IndexPath("3") + u"/Collections")->RemoveSection(u"2");
        Apply();
        // A stopped instance has no container to ask, so there only the tables and the log are
        // checked.
        if (HasContainer()) {
            // The reverse of the check for a created collection: the id can be added again only
            // because the removal has freed it.
            EXPECT_NO_THROW(Container().AddCollectionForPhysical(3, 2));
        }
        EXPECT_EQ(InstanceTesting::CollectionIDsByName(*m_Instance).count({3, u"EMPTY"}), 0u);
        EXPECT_EQ(InstanceTesting::CollectionNamesByID(*m_Instance).count({3, 2}), 0u);
        EXPECT_EQ(InstanceTesting::CollectionSectionsByID(*m_Instance).count({3, 2}), 0u);
        EXPECT_EQ(Logged(), removed);
    }

    // With a source, read-only: the sources cannot be stopped there.
    Open(indexes, STARTED_READ_ONLY);
    Edit(IndexPath("3") + u"/Collections")->RemoveSection(u"1");
    EXPECT_EQ(Raises<Instance::InvalidConfigException>([&] { Apply(); }),
              u"The requested operation cannot be performed in read-only mode.");
    // The exception leaves the removal halfway: the opening line is logged, the closing "Docs
    // collection deleted." is not, and the container still refuses id 1 as taken.
    EXPECT_EQ(Logged(), (std::vector<std::u16string>{u"NORMAL: Deleting the collection Docs."}));
    Raises<Tolvan::KIEInvalidCollectionID>([&] { Container().AddCollectionForPhysical(3, 1); });

    // Stopped: nothing runs; the tables and the log follow.
    Open(indexes, STOPPED);
    Edit(IndexPath("3") + u"/Collections")->RemoveSection(u"1");
    Apply();
    EXPECT_EQ(Logged(), (std::vector<std::u16string>{u"NORMAL: Deleting the collection Docs.",
                                                     u"NORMAL: Docs collection deleted."}));
}

TEST_F(InstanceIndexVisitorsTest, AccountsOnSeveralLinesAreGrantedAndStoredOnOne)
{
    Tolvan::Testing::TestAccountFiles accounts;
    const std::u16string collection = IndexPath("3") + u"/Collections/1";
    // The lookup for an empty list yields the accounts that are included in any case. They are
    // taken out, so the set holds just what the named accounts add and can be compared with the
    // descriptor's lists.
    const auto accountsOf = [&](const std::u16string& list) {
        auto allowed = InstanceTesting::Allowed(*m_Instance, list);
        for (const auto& always : InstanceTesting::Allowed(*m_Instance, u""))
            allowed.erase(always);
        return allowed;
    };
    // Line breaks are stored as "; " and a trailing one is dropped. An unknown account stays in
    // the stored text although it is not granted: "nobody1" is kept in the middle of the third
    // list but is missing from the granted accounts.
    const struct {
        std::u16string Allowed;
        std::u16string Stored;
        std::u16string Granted;
        std::size_t Unknown;
    } cases[] = {
        {u"jdoe\r\nadmin\r\nS-1-1-0", u"jdoe; admin; S-1-1-0", u"jdoe;admin;S-1-1-0", 0},
        // One line: kept as written.
        {u"jdoe;admin", u"jdoe;admin", u"jdoe;admin", 0},
        // An account that names nobody is left out; the others are granted.
        {u"jdoe\r\nnobody1\r\nadmin\r\n", u"jdoe; nobody1; admin", u"jdoe;admin", 1},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(Platform::NarrowToUtf8(entry.Allowed));
        Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice"))),
                           Collection("1", "Docs", Value("AllowedUsers", "jdoe") + Value("DeniedUsers", "staff")))));
        *Edit(collection)->GetValue(u"AllowedUsers") = entry.Allowed;
        Apply();
        EXPECT_EQ(Text(collection, u"AllowedUsers"), entry.Stored);
        const auto descriptor = Container().GetAccessControlList(3, 1);
        EXPECT_EQ(descriptor->GetAllowedList(), accountsOf(entry.Granted));
        // The denied list is granted again with it.
        EXPECT_EQ(descriptor->GetDeniedList(), accountsOf(u"staff"));
        EXPECT_EQ(Lines(Severity::ERROR).size(), entry.Unknown);
        // The visitor rewrites the value in its one-line form, and that must not be recorded as a
        // further change.
        EXPECT_TRUE(Recorded().empty());
    }

    // Both lists changed in one change are granted once.
    Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice"))), Collection("1", "Docs"))));
    *Edit(collection)->GetValue(u"AllowedUsers") = std::u16string(u"jdoe;nobody1");
    *Edit(collection)->GetValue(u"DeniedUsers") = std::u16string(u"admin");
    Apply();
    EXPECT_EQ(Container().GetAccessControlList(3, 1)->GetDeniedList(), accountsOf(u"admin"));
    // Granting once for each changed list would look up "nobody1" twice and log it twice; the
    // single line shows that both lists were handled together.
    EXPECT_EQ(Lines(Severity::ERROR), (std::vector<std::u16string>{u"The domain or user nobody1 is invalid."}));
}

TEST_F(InstanceIndexVisitorsTest, ARenamedCollectionResolvesByItsNewNameOnly)
{
    Open(Indexes(
        Index("3", Mirror("1", Slice("1", File("slice"))), Collection("1", "Docs") + Collection("2", "Other"))));
    *Edit(IndexPath("3") + u"/Collections/1")->GetValue(u"Name") = std::u16string(u"Reports");
    Apply();
    using NameKey = std::pair<std::uint16_t, std::u16string>;
    // The whole map is compared, so an entry left under the old key "DOCS" would fail the test, as
    // would any loss of the untouched collection 2.
    EXPECT_EQ(InstanceTesting::CollectionIDsByName(*m_Instance),
              (std::map<NameKey, std::uint16_t>{{{3, u"OTHER"}, 2}, {{3, u"REPORTS"}, 1}}));
    EXPECT_EQ(InstanceTesting::CollectionNamesByID(*m_Instance).at({3, 1}), u"Reports");
    // The section path is built from ids and not from names, so a rename leaves it as it was.
    EXPECT_EQ(InstanceTesting::CollectionSectionsByID(*m_Instance).at({3, 1}),
              u"/Kyto/PhysicalIndexes/3/Collections/1");
}

} // namespace InstanceIndexVisitorsTests
