// A slice's figures: the per-collection counters and pending transactions
// it hands to the container's statistics, its disk use (stores, the
// information file, transaction files; what a stopped slice counts; stores
// the settings leave out), its host and its folder, figures read while the
// reader applies files and the slice stops, and the refusal of a stopped
// slice.

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include "../support/ConvertedDocumentWriter.h"

#include "SliceFixture.h"

#include "VorskTestSupport.h"

#include <Platform/ComputerName.h>
#include <Platform/Utf8.h>

#include <Tolvan/Document.h>
#include <Tolvan/IndexStatistics.h>

#include <VorskCore/VorskLogCallInterface.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace SliceStatisticsTests {

using Tolvan::KeywordIndexEngine;

// The tests write transaction files while the slice is stopped and then let its reader apply them.
// Since a document's collection and size follow from its number alone, the expected figures can be
// worked out beforehand.
class SliceStatistics : public SliceTxTest::SliceFixture {
protected:
    // The size is read from disk at each call. file_size throws when the file is missing, so the
    // slice must have written Index.info before this is used.
    std::uint64_t InfoSize() const { return std::filesystem::file_size(Folder() + "/Index.info"); }

    // Committed transaction files of `documents` documents each (collections
    // 1 and 2 in turn, original sizes 100 + n), the slice stopped.
    void WriteTransactions(std::uint32_t count, std::uint32_t documents)
    {
        // The first sequence number is asked of the folder, not fixed, so the new files follow
        // whatever is already there.
        WriteTransactionFiles(Tolvan::SliceTransactionFiles::NextSequenceNumber(Folder()), count, documents,
                              MakeDocument);
    }

    // Static and dependent on nothing but n, so it can be handed to WriteTransactionFiles as a
    // plain function.
    static Vorsk::SmartPtr<const Tolvan::Document> MakeDocument(std::uint32_t n)
    {
        Tolvan::Testing::ConvertedDocument converted;
        converted.Terms.push_back({"common", 0x0001, {0}});
        converted.Terms.push_back({"doc" + std::to_string(n), 0x0001, {1}});
        converted.SpellingWords.emplace_back(u"common", 1);
        Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document);
        document->URI(Platform::WidenUtf8("file:///doc/" + std::to_string(n)));
        document->Title(u"Document");
        // Even numbers go to collection 1 and odd ones to collection 2: n = 4 gives 1, n = 5 gives
        // 2.
        document->SetCollectionID(static_cast<std::uint16_t>(1 + n % 2));
        document->SetSourceID(1);
        // Each document has a different size, so a collection's total shows which documents were
        // counted and not just how many.
        document->OriginalSize(100 + n);
        Tolvan::Testing::SetConvertedDocument(*document, converted);
        return document;
    }

    // Starts read-write and waits (up to 30 s) until every waiting file is
    // applied.
    void StartAndApply()
    {
        Slice().Start(false);
        // A steady clock keeps the limit right even if the system time is changed during the wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Both signs are needed: no .trn file left in the folder and a pending count of 0. With
        // only one of them a test could read its figures while the other still shows work.
        while (!Tolvan::SliceTransactionFiles::List(Folder(), ".trn").empty() ||
               Slice().GetPendingTransactions() != 0) {
            // A failed ASSERT returns from this helper only; the calling test is marked as failed
            // but runs on.
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the reader did not apply the files";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    Tolvan::KeywordIndexEngineSliceStatistics Entry(const Tolvan::KeywordIndexEngineStatistics& statistics) const
    {
        Tolvan::KeywordIndexEngineSliceStatistics entry;
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. If the
        // entry is missing, the failure is recorded and the caller still gets an object.
        EXPECT_TRUE(statistics.GetSliceStats(1, 2, 3, entry));
        return entry;
    }

    void WriteFile(const std::string& name, std::size_t size) const
    {
        Vorsk::Testing::WriteFile(Folder() + "/" + name, std::string(size, 'x'));
    }

};

TEST_F(SliceStatistics, AppliedDocumentsAreCountedPerCollectionWithNothingPending)
{
    // Two files of three documents give the numbers 0 to 5, three for each collection.
    WriteTransactions(2, 3);
    StartAndApply();
    Tolvan::KeywordIndexEngineStatistics statistics;
    Slice().GetStatistics(statistics);
    ASSERT_EQ(statistics.GetSlicesStats().size(), 1u);
    const Tolvan::KeywordIndexEngineSliceStatistics entry = Entry(statistics);
    EXPECT_EQ(entry.GetPendingTransactions(), 0u);
    EXPECT_EQ(Slice().GetPendingTransactions(), 0u);
    // Fatal, because at() below would throw for a missing collection.
    ASSERT_EQ(entry.GetCollectionsStats().size(), 2u);
    // Document n is in collection 1 + n % 2.
    Tolvan::KeywordIndexEngineCollectionStatistics first;
    first.NumberOfDocuments = 3;
    // Documents 0, 2 and 4, together 306; the odd ones, 1, 3 and 5, make 309 in collection 2.
    first.OriginalSize = 100 + 102 + 104;
    Tolvan::KeywordIndexEngineCollectionStatistics second;
    second.NumberOfDocuments = 3;
    second.OriginalSize = 101 + 103 + 105;
    EXPECT_EQ(entry.GetCollectionsStats().at(1), first);
    EXPECT_EQ(entry.GetCollectionsStats().at(2), second);
    // No transaction file waits: the stores and "Index.info".
    EXPECT_EQ(entry.GetDiskSpaceUsed(), Slice().GetDiskSpaceUsed());
    // More than the information file alone shows that the stores are counted while the slice runs.
    EXPECT_GT(entry.GetDiskSpaceUsed(), InfoSize());
    Slice().Stop(false);
    EXPECT_TRUE(m_Log->Errors().empty());
}

TEST_F(SliceStatistics, DiskUseCountsTheInformationFileAndTransactionFilesButNotOneBeingWritten)
{
    Slice().Start(true);
    // Taken before the extra files exist, so it holds the stores and Index.info and serves as the
    // base for the last check.
    const std::uint64_t started = Slice().GetDiskSpaceUsed();
    Slice().Stop(false);
    // Stopped: "Index.info" alone.
    EXPECT_EQ(Slice().GetDiskSpaceUsed(), InfoSize());

    WriteFile("Index-0000000050.trn", 100);
    WriteFile("Index-0000000051.trc", 30);
    WriteFile("Index-0000000052.trd", 7);
    WriteFile("Index-0000000053.ttp", 1000); // being written
    WriteFile("Other-0000000054.trn", 1000);
    WriteFile("Index.info.tmp", 1000);
    std::filesystem::create_directories(Folder() + "/Transactions");
    Vorsk::Testing::WriteFile(Folder() + "/Transactions/Index-0000000049.trb", std::string(1000, 'x'));
    // Only the first three files count: 100 + 30 + 7 = 137. The others have 1000 bytes each, so
    // counting one by mistake could not go unnoticed.
    EXPECT_EQ(Slice().GetDiskSpaceUsed(), InfoSize() + 137);

    // Started read-only (no reader), the same files on top of the stores.
    Slice().Start(true);
    // Read-only matters here, because a reader would try to apply the .trn file, which holds
    // nothing but the letter x.
    EXPECT_EQ(Slice().GetDiskSpaceUsed(), started + 137);
    Slice().Stop(false);
}

TEST_F(SliceStatistics, ACollectionTheStoreNoLongerCountsStaysWithZeroCounters)
{
    WriteTransactions(1, 4);
    StartAndApply();
    Tolvan::KeywordIndexEngineStatistics statistics;
    Slice().GetStatistics(statistics);
    ASSERT_EQ(Entry(statistics).GetCollectionsStats().size(), 2u);
    Slice().Stop(false);
    Slice().DeleteIndex();
    // Makes the folder again if DeleteIndex removed it and does nothing if it is still there.
    std::filesystem::create_directories(Folder());

    // The same slice over an empty folder: its record keeps both
    // collections, zeroed.
    StartAndApply();
    // The object still holds the figures of the first run. Both collections must come back from
    // the slice with zero counters, not with the old values.
    Slice().GetStatistics(statistics);
    const Tolvan::KeywordIndexEngineSliceStatistics entry = Entry(statistics);
    ASSERT_EQ(entry.GetCollectionsStats().size(), 2u);
    for (const auto& [collection, counters] : entry.GetCollectionsStats())
        EXPECT_EQ(counters, Tolvan::KeywordIndexEngineCollectionStatistics()) << collection;
    Slice().Stop(false);
}

TEST_F(SliceStatistics, ASecondCallReplacesTheSlicesEntryAndLeavesOthersAlone)
{
    WriteTransactions(1, 2);
    StartAndApply();
    Tolvan::KeywordIndexEngineStatistics statistics;
    Tolvan::KeywordIndexEngineSliceStatistics stale;
    Tolvan::KeywordIndexEngineCollectionStatistics junk;
    junk.NumberOfDocuments = 77;
    stale.SetCollectionStats(9, junk);
    stale.SetDiskSpaceUsed(12345);
    stale.SetPendingTransactions(5);
    // The same made-up entry goes under this slice's key and under a neighbour's, so the test can
    // tell replacing the one from touching the other.
    statistics.SetSliceStats(1, 2, 3, stale);
    statistics.SetSliceStats(1, 2, 4, stale);

    Slice().GetStatistics(statistics);
    const Tolvan::KeywordIndexEngineSliceStatistics once = Entry(statistics);
    Slice().GetStatistics(statistics);
    const Tolvan::KeywordIndexEngineSliceStatistics twice = Entry(statistics);
    // Figures that were added up instead of replaced would differ here: 2 documents after the
    // first call, 4 after the second.
    EXPECT_EQ(once, twice);
    // Collection 9 came only from the made-up entry; its absence shows that the old entry was
    // replaced as a whole and not merged.
    EXPECT_EQ(twice.GetCollectionsStats().count(9), 0u);
    EXPECT_EQ(twice.GetTotalNumberOfDocuments(), 2u);
    EXPECT_EQ(statistics.GetSlicesStats().size(), 2u);
    Tolvan::KeywordIndexEngineSliceStatistics other;
    ASSERT_TRUE(statistics.GetSliceStats(1, 2, 4, other));
    EXPECT_EQ(other, stale);
    Slice().Stop(false);
}

TEST_F(SliceStatistics, StoresTheSettingsLeaveOutAddNothing)
{
    // Every optional store made once, then left on disk.
    EnableOptionalStores(true);
    NewSlice().Start(false);
    Slice().Stop(false);

    EnableOptionalStores(false);
    NewSlice().Start(true);
    // The files of the optional stores are still in the folder, but with the settings off they
    // must not enter this figure.
    const std::uint64_t without = Slice().GetDiskSpaceUsed();
    Slice().Stop(false);

    EnableOptionalStores(true);
    // The optional share is measured by opening the three stores directly, independently of the
    // slice. Each is held by a temporary pointer, so it is released at the end of its statement,
    // before the slice opens the same files.
    std::uint64_t optional = 0;
    {
        const Tolvan::KeywordIndexEngineInternalConfig config(m_Config);
        optional += Vorsk::SmartPtr<Tolvan::WordCorrectorLexicon>(new Tolvan::WordCorrectorLexicon(config, true))
                        ->GetDiskSpaceUsed();
        optional += Vorsk::SmartPtr<Tolvan::RotatedLexicon>(new Tolvan::RotatedLexicon(config, true))->GetDiskSpaceUsed();
        optional += Vorsk::SmartPtr<Tolvan::FileSecurity>(new Tolvan::FileSecurity(config, true))->GetDiskSpaceUsed();
    }
    // With a sum of 0 the comparison below would hold even if the slice ignored these stores.
    EXPECT_GT(optional, 0u);
    NewSlice().Start(true);
    EXPECT_EQ(Slice().GetDiskSpaceUsed(), without + optional);
    Slice().Stop(false);
}

TEST_F(SliceStatistics, FiguresReadWhileTheReaderAppliesAndTheSliceStops)
{
    WriteTransactions(6, 5);
    // The reference is taken before the thread starts, so the thread works on this one slice and
    // does not go through Slice() itself.
    KeywordIndexEngine& slice = Slice();
    std::atomic<bool> done{false};
    std::atomic<std::uint32_t> reads{0};
    std::thread reader([&] {
        while (!done) {
            Tolvan::KeywordIndexEngineStatistics statistics;
            try {
                slice.GetStatistics(statistics);
                const Tolvan::KeywordIndexEngineSliceStatistics entry = Entry(statistics);
                // Six files of five documents make 30. A read can fall at any point of the work,
                // so only upper limits can be checked here.
                EXPECT_LE(entry.GetTotalNumberOfDocuments(), 30u);
                EXPECT_LE(entry.GetPendingTransactions(), 6u);
                ++reads;
            } catch (const Tolvan::KIEIndexNotStarted&) {
                // Between the stop and the next start.
            }
            // Outside the try block, because disk use is also answered by a stopped slice, which
            // still counts Index.info.
            EXPECT_GT(slice.GetDiskSpaceUsed(), 0u);
        }
    });
    // The first turn applies the six files; the later ones find none waiting and serve to bring
    // further stops and starts under the reading thread.
    for (int turn = 0; turn < 3; ++turn) {
        StartAndApply();
        Slice().Stop(false);
    }
    StartAndApply();
    // Must come before join, since the thread ends only when it sees this flag.
    done = true;
    reader.join();
    Tolvan::KeywordIndexEngineStatistics statistics;
    Slice().GetStatistics(statistics);
    EXPECT_EQ(Entry(statistics).GetTotalNumberOfDocuments(), 30u);
    EXPECT_EQ(Entry(statistics).GetPendingTransactions(), 0u);
    // Rules out a run in which each read was refused and the limits inside the thread were never
    // tested.
    EXPECT_GT(reads.load(), 0u);
    Slice().Stop(false);
}

TEST_F(SliceStatistics, AStoppedSliceRefusesStatisticsWithOneLoggedLine)
{
    Tolvan::KeywordIndexEngineStatistics statistics;
    EXPECT_THROW(Slice().GetStatistics(statistics), Tolvan::KIEIndexNotStarted);
    // The refusal comes before anything is entered, so the caller's object stays empty.
    EXPECT_TRUE(statistics.GetSlicesStats().empty());
    const std::vector<std::u16string> errors = m_Log->Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], u" : KeywordIndexEngine::GetStatistics");
    // Unlike GetStatistics, this call does not refuse a stopped slice but answers 0.
    EXPECT_EQ(Slice().GetPendingTransactions(), 0u);
}

TEST_F(SliceStatistics, HostAndFolderAreThoseOfTheComputerAndTheSettings)
{
    EXPECT_EQ(Slice().GetHostName(), Platform::ComputerName());
    // Without this, two empty names would satisfy the comparison above.
    EXPECT_FALSE(Slice().GetHostName().empty());
    EXPECT_EQ(Slice().GetIndexFilesPath(), Platform::WidenUtf8(Folder()));
}

} // namespace SliceStatisticsTests
