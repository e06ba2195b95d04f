// Compaction of one slice: Shrink writes a dense copy beside the live
// files, ApplyShrink swaps it in, DeleteShrink and CancelShrink throw it
// away; the free-space tests; what only lives in memory (field aliases,
// per-source ranking settings) survives every restart.

#include "SliceShrinkTestSupport.h"

#include "../../src/files/KIECrashPoints.h"
#include "../../src/engine/SliceShrinkSpace.h"

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/KIEException.h>

#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskPath.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace SliceShrinkTest {

using Tolvan::KeywordIndexEngine;
using Tolvan::Testing::KIECrashPoint;

// The free space the tests report, or none to ask the file system.
std::atomic<std::uint64_t> g_ShrinkTestSpace{0};
std::uint64_t ShrinkTestSpace(const std::string&)
{
    return g_ShrinkTestSpace.load();
}

// The slice the reader hook cancels, and after how long.
std::atomic<KeywordIndexEngine*> g_CancelledSlice{nullptr};
void CancelWhileApplying(KIECrashPoint point)
{
    if (point != KIECrashPoint::READER_RENAMED_APPLYING)
        return;
    if (KeywordIndexEngine* slice = g_CancelledSlice.exchange(nullptr)) {
        // The compaction is waiting for this reader by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        slice->CancelShrink();
    }
}

// A progress entry that records every value set and runs a hook on it.
class RecordingEntry : public Vorsk::LogEntry {
public:
    void SetProgress(double progress) override
    {
        Vorsk::LogEntry::SetProgress(progress);
        std::function<void(double)> hook;
        {
            const std::lock_guard lock(m_Lock);
            m_Values.push_back(progress);
            hook = m_Hook;
        }
        if (hook)
            hook(progress);
    }
    std::vector<double> Values()
    {
        const std::lock_guard lock(m_Lock);
        return m_Values;
    }
    void Hook(std::function<void(double)> hook)
    {
        const std::lock_guard lock(m_Lock);
        m_Hook = std::move(hook);
    }

private:
    std::mutex m_Lock;
    std::vector<double> m_Values;
    std::function<void(double)> m_Hook;
};

bool Contains(const std::vector<double>& values, double value)
{
    for (double v : values)
        if (v > value - 1e-9 && v < value + 1e-9)
            return true;
    return false;
}

class SliceShrink : public testing::Test {
protected:
    SliceShrink() : m_Log(new SliceTxTest::SliceTxLog), m_Config(SliceTxTest::SliceTxConfig(m_Scratch.File("slice")))
    {
        m_Config.SetEnableWordCorrectorLexicon(true);
        m_Config.SetEnableWildcards(true);
        m_Config.GetStemmingIgnoredField().insert("@author");
    }
    void TearDown() override
    {
        // The slice's own account of a failure.
        for (const std::u16string& error : m_Log->Errors())
            RecordProperty("error", Platform::NarrowToUtf8(error));
        if (HasFailure())
            for (const std::u16string& error : m_Log->Errors())
                std::cerr << Platform::NarrowToUtf8(error) << '\n';
    }
    ~SliceShrink() override
    {
        m_Slice.reset();
        Tolvan::Testing::SetAvailableSpaceHook(nullptr);
        Tolvan::Testing::SetKIECrashPointHook(nullptr);
    }

    KeywordIndexEngine& Slice()
    {
        if (!m_Slice) {
            m_Slice = std::make_unique<KeywordIndexEngine>(m_Config, Tolvan::RankingEngineConfig());
            m_Slice->Initialize(m_Log.Get());
            m_Slice->AddSupportedCollection(1);
        }
        return *m_Slice;
    }

    // Documents 1..30 committed, every third deleted again; an alias and a
    // per-source setting that live only in memory.
    void Fill()
    {
        Slice().Start(false);
        std::set<std::uint32_t> all;
        for (std::uint32_t n = 1; n <= LAST; ++n)
            all.insert(n);
        AddCommitted(Slice(), all);
        std::set<std::uint32_t> gone;
        for (std::uint32_t n = 3; n <= LAST; n += 3)
            gone.insert(n);
        DeleteCommitted(Slice(), gone);
        m_Live.clear();
        for (std::uint32_t n : all)
            if (!gone.contains(n))
                m_Live.insert(n);
        Slice().AddFieldAlias(u"writer", u"author");
        Slice().AddRankingEngineConfigSourceInfo(
            1, 7, Tolvan::RankingEngineConfigSourceInfo(VorskNetwork::URI::SCHEME_HTTP, Tolvan::REPUTATION_HIGH));
        Slice().ListRankingEngineConfigSourceInfo(m_Sources);
        ASSERT_EQ(m_Sources.size(), 1u);
    }

    // The in-memory settings are in force, and the slice takes changes.
    void ExpectRunningReadWrite()
    {
        EXPECT_TRUE(Slice().IsStarted());
        EXPECT_FALSE(Slice().IsReadOnly());
        EXPECT_FALSE(Slice().IsCustomFieldStemmable("@writer"));
        KeywordIndexEngine::SourceInfoMap sources;
        Slice().ListRankingEngineConfigSourceInfo(sources);
        EXPECT_EQ(sources, m_Sources);
        EXPECT_FALSE(Slice().HasReaderFailed());
    }

    bool ShrinkFolderExists() const
    {
        return VorskFile::PathT<char>(m_Scratch.File("slice") + "/Shrink").Exists();
    }

    static Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> Entry(RecordingEntry* entry)
    {
        return Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(entry);
    }

    static constexpr std::uint32_t LAST = 30;
    Vorsk::Testing::ScratchDirectory m_Scratch;
    Vorsk::SmartPtr<SliceTxTest::SliceTxLog> m_Log;
    Tolvan::KeywordIndexEngineConfig m_Config;
    std::unique_ptr<KeywordIndexEngine> m_Slice;
    std::set<std::uint32_t> m_Live;
    KeywordIndexEngine::SourceInfoMap m_Sources;
};

TEST_F(SliceShrink, CompactsDensely_KeepsEveryLiveDocument_AndTheInMemorySettings)
{
    Fill();
    const std::uint64_t before = Slice().GetDiskSpaceUsed();
    ExpectHolds(Slice(), m_Live, LAST, false);
    EXPECT_EQ(Slice().GetCurrentDocumentID(), LAST);
    const std::vector<std::set<std::string>> answers = FoundByQuerySet(Slice());
    EXPECT_EQ(answers[0].size(), m_Live.size());

    RecordingEntry* entry = new RecordingEntry;
    const auto held = Entry(entry);
    Slice().Shrink(held, {});
    EXPECT_TRUE(VorskFile::PathT<char>(m_Scratch.File("slice") + "/Shrink/Index.info").IsFile());
    EXPECT_DOUBLE_EQ(entry->GetProgress(), 1.0);
    // Until the swap the slice serves its live files, read-write.
    ExpectHolds(Slice(), m_Live, LAST, false);
    ExpectRunningReadWrite();

    Slice().ApplyShrink();
    EXPECT_FALSE(ShrinkFolderExists());
    ExpectRunningReadWrite();
    ExpectHolds(Slice(), m_Live, LAST);
    EXPECT_EQ(Slice().GetCurrentDocumentID(), m_Live.size());
    EXPECT_LT(Slice().GetDiskSpaceUsed(), before);
    EXPECT_EQ(FoundByQuerySet(Slice()), answers);

    // The compacted slice goes on: a new document gets the next dense id
    // and survives a restart.
    AddCommitted(Slice(), {LAST + 1});
    m_Live.insert(LAST + 1);
    Slice().Stop(false);
    Slice().Start(false);
    ExpectHolds(Slice(), m_Live, LAST + 1);
    EXPECT_TRUE(m_Log->Errors().empty());
}

TEST_F(SliceShrink, RenumbersContainerIdsAndLeavesDenseSlicesAlone)
{
    // No deleted document and no renumbering: nothing moves.
    Slice().Start(false);
    AddCommitted(Slice(), {1, 2, 3, 4});
    Slice().Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), {});
    Slice().ApplyShrink();
    ExpectHolds(Slice(), {1, 2, 3, 4}, 4);

    // Container ids 3 and 4 become 2 and 3 after 2 left the container.
    DeleteCommitted(Slice(), {2});
    Vorsk::FastVector<Tolvan::IdChange> renumbering;
    renumbering.push_back({3, 2});
    renumbering.push_back({4, 3});
    Slice().Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), renumbering);
    Slice().ApplyShrink();
    ExpectHolds(Slice(), {1, 3, 4}, 4, [](std::uint32_t n) { return n >= 3 ? n - 1 : n; });
    EXPECT_EQ(Slice().GetCurrentDocumentID(), 3u);
}

TEST_F(SliceShrink, FreeSpaceEqualToTheDiskUseIsEnoughForShrinkButNotForTheQuestion)
{
    Fill();
    Tolvan::Testing::SetAvailableSpaceHook(&ShrinkTestSpace);
    const std::uint64_t used = Slice().GetDiskSpaceUsed();
    g_ShrinkTestSpace = used;
    EXPECT_FALSE(Slice().HasEnoughFreeSpaceToShrink());
    g_ShrinkTestSpace = used + 1;
    EXPECT_TRUE(Slice().HasEnoughFreeSpaceToShrink());

    g_ShrinkTestSpace = used - 1;
    try {
        Slice().Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), {});
        ADD_FAILURE() << "Shrink ran without room";
    } catch (const VorskFile::FileNotEnoughFreeSpace& error) {
        EXPECT_NE(error.What().find(u"At least " + Platform::WidenUtf8(std::to_string(used >> 20)) + u" MB"),
                  std::u16string::npos);
    }
    EXPECT_FALSE(ShrinkFolderExists());
    ASSERT_EQ(m_Log->Errors().size(), 1u);
    EXPECT_NE(m_Log->Errors()[0].find(u" : KeywordIndexEngine::Shrink"), std::u16string::npos);

    g_ShrinkTestSpace = used;
    Slice().Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), {});
    EXPECT_TRUE(ShrinkFolderExists());
    Slice().DeleteShrink();
    EXPECT_FALSE(ShrinkFolderExists());
    ExpectHolds(Slice(), m_Live, LAST, false);
}

TEST_F(SliceShrink, RefusesAStoppedOrReadOnlySlice)
{
    EXPECT_THROW(Slice().Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), {}), Tolvan::KIEIndexNotStarted);
    Slice().Start(true);
    EXPECT_THROW(Slice().Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), {}), Tolvan::KIEIndexReadOnly);
    EXPECT_FALSE(ShrinkFolderExists());
}

TEST_F(SliceShrink, CancelWhileWaitingForTheReaderCompactsNothing)
{
    Fill();
    // A transaction the reader is still applying when Shrink asks it to
    // drain; the reader cancels the compaction meanwhile.
    Slice().AddDocument(SliceTxTest::SliceTxDocument(LAST + 1), LAST + 1);
    Slice().PreCommit();
    g_CancelledSlice = &Slice();
    Tolvan::Testing::SetKIECrashPointHook(&CancelWhileApplying);
    Slice().Commit();
    RecordingEntry* entry = new RecordingEntry;
    const auto held = Entry(entry);
    Slice().Shrink(held, {});
    Tolvan::Testing::SetKIECrashPointHook(nullptr);
    EXPECT_EQ(g_CancelledSlice.load(), nullptr);

    EXPECT_TRUE(entry->Values().empty());
    EXPECT_FALSE(ShrinkFolderExists());
    ExpectRunningReadWrite();
    // A new reader runs: the waiting transaction and a new one are applied.
    AddCommitted(Slice(), {LAST + 2});
    m_Live.insert({LAST + 1, LAST + 2});
    ExpectHolds(Slice(), m_Live, LAST + 2, false);
    EXPECT_TRUE(m_Log->Errors().empty());
}

TEST_F(SliceShrink, CancelDuringThePostingsStopsTheChainAndRestoresTheSlice)
{
    Fill();
    RecordingEntry* entry = new RecordingEntry;
    const auto held = Entry(entry);
    // The postings step runs from 0.15 to 0.60 of the whole.
    entry->Hook([&](double value) {
        if (value > 0.15 + 1e-9 && value <= 0.60 + 1e-9)
            Slice().CancelShrink();
    });
    Slice().Shrink(held, {});
    const std::vector<double> values = entry->Values();
    ASSERT_FALSE(values.empty());
    for (double value : values)
        EXPECT_LE(value, 0.60 + 1e-9);
    EXPECT_FALSE(ShrinkFolderExists());
    ExpectRunningReadWrite();
    AddCommitted(Slice(), {LAST + 1});
    m_Live.insert(LAST + 1);
    ExpectHolds(Slice(), m_Live, LAST + 1, false);
    EXPECT_TRUE(m_Log->Errors().empty());
}

TEST_F(SliceShrink, AStoreTheSliceLacksAddsItsShareAtOnce)
{
    m_Config.SetEnableWordCorrectorLexicon(false);
    m_Config.SetEnableWildcards(false);
    Fill();
    RecordingEntry* entry = new RecordingEntry;
    const auto held = Entry(entry);
    Slice().Shrink(held, {});
    const std::vector<double> values = entry->Values();
    // Lexicon ends at 0.80, collections at 0.81; security, the word
    // corrector and the wildcards are missing.
    for (double expected : {0.05, 0.15, 0.60, 0.65, 0.80, 0.81, 0.82, 0.83, 0.99})
        EXPECT_TRUE(Contains(values, expected)) << expected << " in " << testing::PrintToString(values);
    ASSERT_FALSE(values.empty());
    EXPECT_DOUBLE_EQ(values.back(), 1.0);
    Slice().ApplyShrink();
    ExpectHolds(Slice(), m_Live, LAST);
}

TEST_F(SliceShrink, ApplyShrinkWithoutACopyOnlyClearsTheFlag_AndOnAStoppedSliceSwapsTheFiles)
{
    Fill();
    Slice().CancelShrink();
    Slice().ApplyShrink();
    ExpectRunningReadWrite();
    ExpectHolds(Slice(), m_Live, LAST, false);

    Slice().Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), {});
    Slice().Stop(false);
    Slice().ApplyShrink();
    EXPECT_FALSE(Slice().IsStarted());
    EXPECT_FALSE(ShrinkFolderExists());
    Slice().DoRecovery(false);
    Slice().Start(false);
    ExpectHolds(Slice(), m_Live, LAST);
    EXPECT_EQ(Slice().GetCurrentDocumentID(), m_Live.size());
}

TEST_F(SliceShrink, DeleteShrinkAfterAFailedShrinkRestartsTheReader)
{
    Fill();
    // A folder where a store's copy must go makes that store fail: first
    // the id map (the reader is stopped by then), then the wildcard
    // lexicon (the slice serves read-only by then).
    for (const char* blocker : {"DocIdIndexId.uri", "Lexicon-Rotated.ltr"}) {
        SCOPED_TRACE(blocker);
        VorskFile::PathT<char>(m_Scratch.File("slice") + "/Shrink/" + blocker).CreateDir();
        EXPECT_ANY_THROW(Slice().Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), {}));
        EXPECT_TRUE(ShrinkFolderExists());
        Slice().DeleteShrink();
        EXPECT_FALSE(ShrinkFolderExists());
        ExpectRunningReadWrite();
        const std::uint32_t next = *m_Live.rbegin() + 1;
        AddCommitted(Slice(), {next});
        m_Live.insert(next);
        ExpectHolds(Slice(), m_Live, next, false);
    }
    // A compaction after them works.
    Slice().Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), {});
    Slice().ApplyShrink();
    ExpectHolds(Slice(), m_Live, *m_Live.rbegin());
    ExpectRunningReadWrite();
}

TEST_F(SliceShrink, WithDocumentSecurityTheCopyKeepsEveryDocument)
{
    m_Config.SetDocumentLevelSecurity(true);
    Slice().Start(false);
    for (std::uint32_t n = 1; n <= 12; ++n)
        Slice().AddDocument(SliceTxTest::SliceTxDocument(n, {}, u"readers"), n);
    Slice().PreCommit();
    Slice().Commit();
    Slice().Flush();
    DeleteCommitted(Slice(), {2, 5, 11});
    Slice().Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), {});
    Slice().ApplyShrink();
    EXPECT_EQ(Slice().GetNumberOfDocuments(), 9u);
    EXPECT_EQ(Slice().GetCurrentDocumentID(), 9u);
    EXPECT_TRUE(m_Log->Errors().empty());
}

} // namespace SliceShrinkTest
