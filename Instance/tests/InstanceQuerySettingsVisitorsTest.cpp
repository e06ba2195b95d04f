// The visitors of the field aliases and of the pinned results, applied to
// an instance whose container runs over two indexed documents: the
// container's aliases and pinned-results settings, and the answers to
// queries that use them.

#include "InstanceCorpusTestSupport.h"
#include "InstanceValidationSupport.h"
#include "InstanceVisitorsTestSupport.h"

#include <KeywordIndexEngine/FixedResultDocumentKey.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace InstanceQuerySettingsVisitorsTests {

using namespace Tolvan::Testing::Visitors;
using Tolvan::Testing::FixedResultXml;

// The id becomes the last part of the section's path, so the alias with id 1 is later edited at
// FieldAliases/1.
std::string Alias(const std::string& id, const std::string& name, const std::string& field)
{
    return "<FieldAlias ID=\"" + id + "\">" + Value("Name", name) + Value("MapTo", field) + "</FieldAlias>";
}

// Collection 1 with source 1, whose addresses are case-sensitive.
std::string Documents()
{
    Tolvan::Testing::SourceXml source;
    source.Extra = Value("CaseSensitive", "true");
    return Collection("1", "Documents", "", source.Xml());
}

using PinnedTable = KeywordIndexEngineContainerConfig::FixedResultsMap;

class QuerySettingsVisitorsTest : public VisitorsTest {
protected:
    static constexpr std::uint16_t INDEX_ID = 3;

    // Index 3 holding `sections` (aliases, pinned results) and two
    // documents: "a" answers "kestrel" far better than "b"; "a" has the
    // author Ada, "b" the editor Ada.
    void OpenWithDocuments(const std::string& sections)
    {
        // The folder comes first because the documents added below are placed in it.
        std::filesystem::create_directories(File("documents"));
        Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice"))), Documents(),
                           Value("DocumentLevelSecurity", "false") + Value("StemmingType", "nostemming") + sections)));
        // With document-level security switched off, access is decided for the collection as a
        // whole, and this entry opens collection 1 to everyone.
        Container().AddAccessControlEntry(INDEX_ID, 1, VorskSecurity::ObjectSecurityDescriptor::Allowed,
                                          Tolvan::Testing::Everyone());
        // The word occurs five times here, title included, and once in b.txt. That gap makes a.txt
        // the first answer whenever nothing is pinned.
        Add("a.txt", "Kestrel\nThe kestrel hovers; a kestrel, a kestrel and a kestrel over the meadow.\n", "Author");
        Add("b.txt", "Harbour\nShips wait in the harbour while one kestrel passes.\n", "Editor");
        // Writes out what was added so that the queries of the tests can find both documents.
        Container().Flush();
    }

    void Add(const std::string& name, const std::string& text, const std::string& field)
    {
        // The key names collection 1 and source 1, the same numbers as in Documents and in the
        // pinned results; a pinned record with other numbers would not point to this document.
        Tolvan::Testing::IndexTextFile(Container(), File("documents/" + name), text,
                                       Tolvan::SourceKey(INDEX_ID, 1, 1), field);
    }

    // The documents answering `query`, by their file names, in result order.
    std::vector<std::string> Answers(const std::u16string& query)
    {
        // Only file names are kept, because the full addresses contain the folder of the test run.
        // The order is kept, since pinning shows in who comes first.
        std::vector<std::string> names;
        for (const std::u16string& address : Tolvan::Testing::AnswerAddresses(Container(), query, INDEX_ID, 1))
            names.push_back(std::filesystem::path(Platform::NarrowToUtf8(address)).filename().string());
        return names;
    }
    std::string Pinned() const
    {
        // Pins the weaker document on purpose: b.txt can lead the answers to "kestrel" only
        // through its pin.
        return Platform::NarrowToUtf8(KeywordIndexCorpus::CorpusURI(File("documents/b.txt")));
    }

    KeywordIndexEngineContainer::FieldAliasMap Aliases()
    {
        // Reads what the container uses, not what the configuration says, so it shows whether a
        // change has taken effect.
        KeywordIndexEngineContainer::FieldAliasMap aliases;
        Container().GetCustomFieldAliases(aliases);
        return aliases;
    }
    // The table is keyed by index number. Each entry pairs its list of queries with the list of
    // documents pinned for them.
    PinnedTable PinnedSettings()
    {
        KeywordIndexEngineContainerConfig settings;
        Container().GetKeywordIndexEngineContainerConfig(settings);
        return settings.GetFixedResults();
    }
};

// ---- Field aliases ----

TEST_F(QuerySettingsVisitorsTest, ANewAliasIsAddedAloneAChangedOneRebuildsThemAll)
{
    OpenWithDocuments("<FieldAliases>" + Alias("1", "Writer", "Author") + "</FieldAliases>");
    InstanceTesting::SetFieldAliases(*m_Instance, Section(IndexPath("3")));
    // The alias is configured as "Writer" and asked for as "writer", so its case does not matter.
    // Ada is the author of a.txt only.
    EXPECT_EQ(Answers(u"@writer = ada"), (std::vector<std::string>{"a.txt"}));
    // Not in the configuration: only a rebuild drops it.
    Container().AddCustomFieldAlias(INDEX_ID, u"kept", u"title");

    const Config::SectionPtr created = Edit(IndexPath("3") + u"/FieldAliases")->CreateSection(u"2", u"FieldAlias");
    created->CreateValue(u"Name", u"Reviser");
    created->CreateValue(u"MapTo", u"Editor");
    Apply();
    using Aliases = KeywordIndexEngineContainer::FieldAliasMap;
    // "kept" is still there, which proves that the new alias was added to the existing ones
    // without a rebuild. Names and fields are held in lower case.
    EXPECT_EQ(this->Aliases(), (Aliases{{u"kept", u"title"}, {u"reviser", u"editor"}, {u"writer", u"author"}}));
    EXPECT_EQ(Answers(u"@reviser = ada"), (std::vector<std::string>{"b.txt"}));

    *Edit(IndexPath("3") + u"/FieldAliases/1")->GetValue(u"MapTo") = std::u16string(u"Editor");
    *Edit(IndexPath("3") + u"/FieldAliases/1")->GetValue(u"Name") = std::u16string(u"Author2");
    Apply();
    // "kept" and the old name "writer" are both gone: the aliases were dropped and set again from
    // the configuration. Adding the changed alias alone would have left the old name working.
    EXPECT_EQ(this->Aliases(), (Aliases{{u"author2", u"editor"}, {u"reviser", u"editor"}}));
    EXPECT_EQ(Answers(u"@author2 = ada"), (std::vector<std::string>{"b.txt"}));
    // Asked before the change: not answered from the slice's cache.
    EXPECT_TRUE(Answers(u"@writer = ada").empty());

    Edit(IndexPath("3") + u"/FieldAliases")->RemoveSection(u"2");
    Apply();
    // Removing a section must also take its alias out of the container; the other one stays.
    EXPECT_EQ(this->Aliases(), (Aliases{{u"author2", u"editor"}}));
    EXPECT_TRUE(Recorded().empty());
}

TEST_F(QuerySettingsVisitorsTest, AliasesOfAStoppedInstanceWaitForItsStart)
{
    Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice"))), "",
                       "<FieldAliases>" + Alias("1", "Writer", "Author") + "</FieldAliases>")),
         STOPPED);
    *Edit(IndexPath("3") + u"/FieldAliases/1")->GetValue(u"MapTo") = std::u16string(u"Editor");
    // This alias has a name but no field to map to. On a stopped instance it is not evaluated, so
    // it leaves nothing in the log.
    Edit(IndexPath("3") + u"/FieldAliases")->CreateSection(u"2", u"FieldAlias")->CreateValue(u"Name", u"Other");
    Apply();
    // The change itself is stored at once, ready to be read at the next start.
    EXPECT_EQ(Text(IndexPath("3") + u"/FieldAliases/1", u"MapTo"), u"Editor");
    EXPECT_TRUE(Logged().empty());
}

// ---- Pinned results ----

TEST_F(QuerySettingsVisitorsTest, ADisabledEntryNoLongerPins)
{
    OpenWithDocuments("<FixedResults>" + FixedResultXml("1", {"Kestrel"}, {{Pinned(), "1", "1", "1"}}) +
                      "</FixedResults>");
    ASSERT_EQ(Answers(u"kestrel").front(), "b.txt");
    *Edit(IndexPath("3") + u"/FixedResults/1")->GetValue(u"Enabled") = false;
    Apply();
    // Both documents still answer, now in their natural order. Disabling removes the pin, not the
    // document.
    EXPECT_EQ(Answers(u"kestrel"), (std::vector<std::string>{"a.txt", "b.txt"}));
    *Edit(IndexPath("3") + u"/FixedResults/1")->GetValue(u"Enabled") = true;
    Apply();
    // Enabling the entry again restores the pin from the unchanged configuration.
    EXPECT_EQ(Answers(u"kestrel").front(), "b.txt");
}

TEST_F(QuerySettingsVisitorsTest, ARemovedQueryUnpinsItsEntryFirst)
{
    OpenWithDocuments("<FixedResults>" + FixedResultXml("1", {"Kestrel", "ships"}, {{Pinned(), "1", "1", "1"}}) +
                      "</FixedResults>");
    ASSERT_EQ(Answers(u"kestrel").front(), "b.txt");
    // Section 1 is the query "Kestrel", so the entry goes on with "ships" alone.
    Edit(IndexPath("3") + u"/FixedResults/1/Queries")->RemoveSection(u"1");
    Apply();
    EXPECT_EQ(Answers(u"kestrel"), (std::vector<std::string>{"a.txt", "b.txt"}));
    const PinnedTable table = PinnedSettings();
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(table.at(3).size(), 1u);
    EXPECT_EQ(table.at(3)[0].first, (std::vector<std::u16string>{u"ships"}));

    // The entry removed: nothing is pinned any more.
    Edit(IndexPath("3") + u"/FixedResults")->RemoveSection(u"1");
    Apply();
    // Without any entry the index has no key in the table. A disabled entry is different: it keeps
    // an empty place, as the last test shows.
    EXPECT_EQ(PinnedSettings().count(3), 0u);
    EXPECT_EQ(Answers(u"kestrel"), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(QuerySettingsVisitorsTest, ANewEntryPinsItsAddressWithoutTrailingBlanks)
{
    OpenWithDocuments("<FixedResults/>");
    // The starting order without pins; without this check the pin could not be credited for the
    // order at the end.
    ASSERT_EQ(Answers(u"kestrel").front(), "a.txt");
    // As a client creates it: the entry, then each of its sections.
    const Config::SectionPtr entry = Edit(IndexPath("3") + u"/FixedResults")->CreateSection(u"1", u"FixedResult");
    entry->CreateValue(u"Enabled", u"true");
    entry->CreateSection(u"Queries", u"")->CreateSection(u"1", u"Query")->CreateValue(u"Value", u"kestrel");
    const Config::SectionPtr result = entry->CreateSection(u"Results", u"")->CreateSection(u"1", u"Result");
    // Two blanks, a tab and a blank follow the address. They must be cut off, because the pin
    // works only when the address equals that of the indexed document.
    result->CreateValue(u"URI", Platform::WidenUtf8(Pinned()) + u"  \t ");
    result->CreateValue(u"CollectionID", u"1");
    result->CreateValue(u"SourceID", u"1");
    result->CreateValue(u"Rank", u"1");
    // A single Apply covers the entry and its nested sections, so the entry has to be read as a
    // whole and not section by section.
    Apply();
    EXPECT_EQ(Answers(u"kestrel").front(), "b.txt");
    const PinnedTable table = PinnedSettings();
    ASSERT_EQ(table.at(3).size(), 1u);
    ASSERT_EQ(table.at(3)[0].second.size(), 1u);
    // The exact comparison shows that the blanks are gone from the stored address and not merely
    // ignored in the search.
    EXPECT_EQ(table.at(3)[0].second[0].URI, Platform::WidenUtf8(Pinned()));
}

TEST_F(QuerySettingsVisitorsTest, EachIndexsPinnedResultsAreRebuiltFromItsOwnRecords)
{
    // No document has this address and none is needed, since the test looks only at the settings
    // table and asks no query.
    const std::string fixed = "<FixedResults>" + FixedResultXml("1", {"kestrel"}, {{"file:///a", "1", "1", "1"}}) +
                              "</FixedResults>";
    // Both indexes use the same collection, source and entry numbers, so only the index number
    // keeps their records apart.
    Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice3"))), Documents(), fixed) +
                 Index("4", Mirror("1", Slice("1", File("slice4"))), Documents(), fixed)));
    // Shows that index 4 starts with its query, so the empty list found later is the effect of the
    // change.
    ASSERT_EQ(PinnedSettings().at(4).at(0).first.size(), 1u);
    // One change of both indexes' pinned results, and a second one of the
    // first index's, covered by the first.
    *Edit(IndexPath("3") + u"/FixedResults/1")->GetValue(u"Enabled") = false;
    *Edit(IndexPath("4") + u"/FixedResults/1")->GetValue(u"Enabled") = false;
    *Edit(IndexPath("3") + u"/FixedResults/1/Queries/1")->GetValue(u"Value") = std::u16string(u"hawk");
    Apply();
    const PinnedTable table = PinnedSettings();
    for (const std::uint16_t index : {3, 4}) {
        SCOPED_TRACE(index);
        ASSERT_EQ(table.at(index).size(), 1u);
        // The disabled entry keeps its place, hence a size of 1, but holds neither queries nor
        // documents. The new query "hawk" is not in the table either, because its entry is
        // disabled.
        EXPECT_TRUE(table.at(index)[0].first.empty());
        EXPECT_TRUE(table.at(index)[0].second.empty());
    }
    EXPECT_TRUE(Recorded().empty());
}

} // namespace InstanceQuerySettingsVisitorsTests
