// A configuration change applied to a running instance as a change request
// applies it: the removals first whatever order the client chose, a new
// physical index in the container before its inner sections, the
// highlighter's settings read again once, a record right below the root
// committed without a visitor; after a visitor's error the configuration is
// as it was and the applied records are undone, newest first; a full disk
// is neither committed nor undone.

#include "InstanceConfigTransactionSupport.h"
#include "InstanceDiskSpaceSupport.h"
#include "InstanceVisitorsTestSupport.h"

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/QueryHighlighterScheduler.h>

#include <VorskFile/VorskFileExceptions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

namespace InstanceApplyModificationsTests {

using namespace Tolvan::Testing::Visitors;
using Tolvan::RequestChangeConfig;

class ApplyModificationsTest : public VisitorsTest {
protected:
    // Physical index 3 with its slice and the collection 1 "Docs".
    Instance& OpenMain(std::uint32_t state = STARTED_WRITABLE)
    {
        return Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice31"))), Collection("1", "Docs"))), state);
    }
    void ApplyChange() { InstanceTesting::ApplyConfigModifications(*m_Instance); }
    Config::SectionPtr NewCollection(const std::u16string& index, const std::u16string& id, const std::u16string& name)
    {
        const Config::SectionPtr collection =
            Edit(ConfigHelpers::SECTION_PHYSICAL_INDEXES + u"/" + index + u"/Collections")
                ->CreateSection(id, ConfigHelpers::SECTION_TYPE_COLLECTION);
        collection->CreateValue(ConfigHelpers::NAME, name);
        return collection;
    }
    // Where the line `text` was logged first; the end when it was not.
    std::ptrdiff_t LoggedAt(const std::u16string& text) const
    {
        const std::vector<std::u16string> lines = Logged();
        return std::find(lines.begin(), lines.end(), text) - lines.begin();
    }
    bool ContainerHasCollection(std::uint16_t index, std::uint16_t collection)
    {
        try {
            Container().AddCollectionForPhysical(index, collection);
        } catch (const Tolvan::KIEInvalidCollectionID&) {
            return true;
        }
        Container().RemoveCollectionForPhysical(index, collection);
        return false;
    }
    const auto& Names() const { return InstanceTesting::CollectionIDsByName(*m_Instance); }
};

// The client gives the new collection the name of one it then removes: the
// removal still goes first, so the name finds the new collection.
TEST_F(ApplyModificationsTest, RemovalsComeFirstWhateverTheClientsOrder)
{
    OpenMain();
    NewCollection(u"3", u"5", u"Docs");
    Edit(IndexPath("3") + u"/Collections")->RemoveSection(u"1");
    ApplyChange();

    EXPECT_LT(LoggedAt(u"NORMAL: Deleting the collection Docs."), LoggedAt(u"NORMAL: The collection Docs was created."));
    ASSERT_EQ(Names().count({3, u"DOCS"}), 1u);
    EXPECT_EQ(Names().at({3, u"DOCS"}), 5);
    EXPECT_TRUE(ContainerHasCollection(3, 5));
    EXPECT_FALSE(ContainerHasCollection(3, 1));
    EXPECT_TRUE(Recorded().empty());
}

// A new physical index is in the container, with its thesaurus, before its
// slice and collection start in the last pass; the container's structure
// lock is free again afterwards.
TEST_F(ApplyModificationsTest, ANewPhysicalIndexStartsBeforeItsInnerSections)
{
    OpenMain();
    const Config::SectionPtr index = Edit(ConfigHelpers::SECTION_PHYSICAL_INDEXES)
                                         ->CreateSection(u"4", ConfigHelpers::SECTION_TYPE_PHYSICAL_INDEX);
    index->CreateValue(ConfigHelpers::NAME, u"Second");
    const Config::SectionPtr slice = index->CreateSection(ConfigHelpers::SECTION_TYPE_MIRRORS, u"")
                                         ->CreateSection(u"1", ConfigHelpers::SECTION_TYPE_MIRROR)
                                         ->CreateSection(ConfigHelpers::SECTION_TYPE_SLICES, u"")
                                         ->CreateSection(u"1", ConfigHelpers::SECTION_TYPE_SLICE);
    slice->CreateValue(ConfigHelpers::NAME, u"Only");
    slice->CreateValue(ConfigHelpers::HOSTNAME_NAME, u"localhost");
    slice->CreateValue(ConfigHelpers::INDEX_FILES_PATH_NAME, File("slice41"));
    index->CreateSection(ConfigHelpers::SECTION_TYPE_COLLECTIONS, u"");
    NewCollection(u"4", u"2", u"News");
    ApplyChange();

    EXPECT_LT(LoggedAt(u"NORMAL: Second index started."), LoggedAt(u"NORMAL: The collection News was created."));
    EXPECT_EQ(InstanceTesting::Thesauri(*m_Instance).count(4), 1u);
    EXPECT_EQ(Names().at({4, u"NEWS"}), 2);
    EXPECT_TRUE(ContainerHasCollection(4, 2));
    // The slice runs: a second one of its identifiers is refused.
    Tolvan::KeywordIndexEngineConfig settings = InstanceTesting::GetSliceConfig(*m_Instance, u"4", u"1", u"1");
    auto again = std::make_unique<Tolvan::KeywordIndexEngine>(settings, InstanceTesting::GetRankingConfig(*m_Instance, u"4"));
    EXPECT_ANY_THROW(Container().AddSliceIndex(again.get(), 4, 1, 1));
    auto locked = std::async(std::launch::async, [&] {
        Container().Lock();
        Container().Unlock();
    });
    EXPECT_EQ(locked.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(Recorded().empty());
}

// The highlighter's settings are read again once per change that touches
// them, however many of their values changed, and never for another
// change: each reading reports the header file that does not open.
TEST_F(ApplyModificationsTest, TheHighlighterIsReadAgainOncePerChangeOfItsOwn)
{
    OpenMain();
    const std::string header = File("missing-header.html");
    const std::u16string warning =
        u"WARNING: Cannot open highlight result header file: \"" + Platform::WidenUtf8(header) + u"\". ";
    if (!Section(ConfigHelpers::SECTION_SEPARATOR)->SectionExists(ConfigHelpers::SECTION_QUERY_HIGHLIGHTER)) {
        Edit(ConfigHelpers::SECTION_SEPARATOR)->CreateSection(ConfigHelpers::SECTION_QUERY_HIGHLIGHTER, u"");
        InstanceTesting::Config(*m_Instance).CommitModifications();
    }
    const Config::SectionPtr highlighter = Edit(u"/Kyto/" + ConfigHelpers::SECTION_QUERY_HIGHLIGHTER);
    *highlighter->GetValue(ConfigHelpers::QH_RESULT_HEADER_FILE_PATH) = header;
    *highlighter->GetValue(ConfigHelpers::QH_THREAD_COUNT) = std::uint32_t{3};
    *highlighter->GetValue(ConfigHelpers::QH_USE_STEMMING) = false;
    ApplyChange();
    const auto warnings = [&] {
        const std::vector<std::u16string> lines = Logged();
        return std::count(lines.begin(), lines.end(), warning);
    };
    EXPECT_EQ(warnings(), 1);
    EXPECT_TRUE(Recorded().empty());
    {
        Tolvan::QueryHighlighterConfig& settings = Tolvan::QueryHighlighterScheduler::GetInstance()->Config();
        EXPECT_EQ(settings.ThreadCount(), 3u);
        EXPECT_FALSE(settings.DefaultUserPrefs().UseStemming);
    }

    *Edit(IndexPath("3") + u"/Collections/1")->GetValue(ConfigHelpers::NAME) = u"Renamed";
    ApplyChange();
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(Names().at({3, u"RENAMED"}), 1);
}

// A value right below the root reaches no visitor and is committed: a
// rollback keeps it.
TEST_F(ApplyModificationsTest, ARecordRightBelowTheRootIsCommittedAlone)
{
    OpenMain();
    Edit(u"/Kyto")->CreateValue(u"Note", u"kept");
    ASSERT_EQ(InstanceTesting::SplitModificationPath(Recorded().front().Path).size(), 1u);
    ApplyChange();
    EXPECT_TRUE(Recorded().empty());
    InstanceTesting::Config(*m_Instance).RollbackModifications();
    EXPECT_EQ(Text(u"/Kyto", u"Note"), u"kept");
}

// The slice of the third record cannot start: its folder would lie below
// a plain file. The two collections applied before it are removed again,
// the later first, and the configuration is as before the change.
TEST_F(ApplyModificationsTest, AFailingVisitorUndoesTheAppliedRecordsNewestFirst)
{
    OpenMain();
    Vorsk::Testing::WriteFile(File("plain"), "not a folder");
    NewCollection(u"3", u"7", u"Seven");
    NewCollection(u"3", u"8", u"Eight");
    const Config::SectionPtr slice =
        Edit(IndexPath("3") + u"/Mirrors/1/Slices")->CreateSection(u"2", ConfigHelpers::SECTION_TYPE_SLICE);
    slice->CreateValue(ConfigHelpers::NAME, u"Broken");
    slice->CreateValue(ConfigHelpers::HOSTNAME_NAME, u"localhost");
    slice->CreateValue(ConfigHelpers::INDEX_FILES_PATH_NAME, File("plain") + "/slice");

    std::u16string error;
    try {
        ApplyChange();
        ADD_FAILURE() << "no exception";
    } catch (const Vorsk::Exception& failure) {
        error = failure.What();
    }
    EXPECT_FALSE(error.empty());

    const std::ptrdiff_t eight = LoggedAt(u"NORMAL: Deleting the collection Eight.");
    const std::ptrdiff_t seven = LoggedAt(u"NORMAL: Deleting the collection Seven.");
    EXPECT_LT(eight, seven);
    EXPECT_LT(seven, static_cast<std::ptrdiff_t>(Logged().size()));
    EXPECT_EQ(Names().count({3, u"SEVEN"}), 0u);
    EXPECT_EQ(Names().count({3, u"EIGHT"}), 0u);
    EXPECT_FALSE(ContainerHasCollection(3, 7));
    EXPECT_FALSE(ContainerHasCollection(3, 8));
    EXPECT_TRUE(Recorded().empty());
    EXPECT_FALSE(Section(IndexPath("3") + u"/Collections")->SectionExists(u"7"));
    EXPECT_FALSE(Section(IndexPath("3") + u"/Mirrors/1/Slices")->SectionExists(u"2"));
    EXPECT_EQ(Names().at({3, u"DOCS"}), 1);
}

// A thesaurus file that cannot be written for lack of space: the error
// goes on, and the change stays recorded, neither committed nor undone,
// with what the visitors applied before it.
TEST_F(ApplyModificationsTest, AFullDiskIsNeitherCommittedNorUndone)
{
    const Vorsk::Testing::VolumeResult outcome =
        Vorsk::Testing::RunOnSmallVolume(64 * 1024, [&](const std::string& volume) {
            // The rename is listed before the thesaurus of the later index.
            Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice31"))), Collection("1", "Docs")) +
                         Index("4", Mirror("1", Slice("1", File("slice41"))), "")),
                 STOPPED);
            Tolvan::Testing::FillVolume(volume + "/filler");
            *Edit(IndexPath("3") + u"/Collections/1")->GetValue(ConfigHelpers::NAME) = u"Renamed";
            *Edit(IndexPath("4"))->GetValue(ConfigHelpers::THESAURUS_PATH) = volume + "/thesaurus.xml";
            bool full = false;
            try {
                ApplyChange();
            } catch (const VorskFile::FileNotEnoughFreeSpace&) {
                full = true;
            }
            const bool recorded = Recorded().size() == 2;
            const bool renamed = Names().count({3, u"RENAMED"}) == 1;
            const bool kept = Text(IndexPath("4"), ConfigHelpers::THESAURUS_PATH) ==
                              Platform::WidenUtf8(volume + "/thesaurus.xml");
            Close();
            if (!(full && recorded && renamed && kept))
                std::fprintf(stderr, "full %d recorded %d renamed %d kept %d\n", full, recorded, renamed, kept);
            return full && recorded && renamed && kept;
        });
    if (outcome == Vorsk::Testing::VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no small volume can be mounted here";
    EXPECT_EQ(outcome, Vorsk::Testing::VolumeResult::PASSED);
}

// Through the pipe: the client of the change above gets the visitor's
// error, and the configuration and the tables are as before.
class ApplyThroughThePipeTest : public Tolvan::Testing::InstanceTest {};

TEST_F(ApplyThroughThePipeTest, TheClientGetsTheVisitorsError)
{
    Vorsk::Testing::WriteFile(m_Files.File("plain"), "not a folder");
    Run({}, "<Converters/><PhysicalIndexes>" + Tolvan::Testing::PhysicalIndexXml().Xml(m_Files.File("slice")) +
                "</PhysicalIndexes>");
    using Tolvan::Testing::Change;
    const std::u16string collections = u"/Kyto/PhysicalIndexes/3/Collections";
    const std::u16string slices = u"/Kyto/PhysicalIndexes/3/Mirrors/1/Slices";
    Tolvan::Testing::ConfigClient client(PipeName());
    const Tolvan::ResultChangeConfig result = client.ChangeConfig({
        Change(RequestChangeConfig::CreateSection, collections, u"7", u"", u"Collection"),
        Change(RequestChangeConfig::CreateValue, collections + u"/7", u"Name", u"Seven"),
        Change(RequestChangeConfig::CreateSection, slices, u"2", u"", u"Slice"),
        Change(RequestChangeConfig::CreateValue, slices + u"/2", u"Name", u"Broken"),
        Change(RequestChangeConfig::CreateValue, slices + u"/2", u"HostName", u"localhost"),
        Change(RequestChangeConfig::CreateValue, slices + u"/2", u"IndexFilesPath",
               Platform::WidenUtf8(m_Files.File("plain") + "/slice")),
    });
    ASSERT_TRUE(result.GetResultError().Error());
    const std::vector<RecordingLog::Line> lines = m_Log->Lines();
    const auto cannot = std::find(lines.begin(), lines.end(),
                                  RecordingLog::Line{u"The configuration cannot be updated.", Severity::ERROR});
    ASSERT_NE(cannot, lines.end());
    ASSERT_NE(cannot + 1, lines.end());
    // The text logged after message 5 is the visitor's.
    EXPECT_EQ(result.GetResultError().ErrorMessage(), (cannot + 1)->Text);
    EXPECT_EQ(result.GetCode(), Instance::RESULT_FAILED);
    EXPECT_LT(std::find(lines.begin(), lines.end(),
                        RecordingLog::Line{u"The collection Seven was created.", Severity::NORMAL}),
              cannot);
    EXPECT_EQ(m_Log->Count(u"Deleting the collection Seven."), 1u);
    EXPECT_EQ(InstanceTesting::CollectionIDsByName(*m_Instance).count({3, u"SEVEN"}), 0u);
    EXPECT_FALSE(InstanceTesting::Section(*m_Instance, collections)->SectionExists(u"7"));
}

} // namespace InstanceApplyModificationsTests
