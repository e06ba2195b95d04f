// A child adds, deletes and re-ranks documents through a transactions
// writer and is killed with SIGKILL at each step of PreCommit, Commit and
// recovery, and at random moments. After the writer's recovery (commit
// pending once a ".trc" exists and the commit was decided) the folder
// holds the complete ".trn" or no transaction at all, the id map agrees
// with it, and no in-slice id is handed out twice.

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include "../../src/files/KIECrashPoints.h"
#include "../support/ConvertedDocumentWriter.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"

#include <Tolvan/IndexStatistics.h>

#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskPath.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace {

using Tolvan::FileDocIdIndexId;
using Tolvan::FileTransactionsWriter;
using Tolvan::Testing::KIECrashPoint;

// Index ids run from 1 to this number while a new map hands out in-slice ids from 0 up, so Check()
// expects index id 40 at in-slice id 39.
constexpr std::uint32_t WRITER_KILL_DOCUMENTS = 40;

// The hook is installed as a plain function and cannot capture the chosen step, so the arm lambdas
// leave it here. COUNT stands for no chosen step.
KIECrashPoint g_WriterKillPoint = KIECrashPoint::COUNT;

void KillWriterAtPoint(KIECrashPoint point)
{
    if (point == g_WriterKillPoint)
        Vorsk::Testing::KillSelf();
}

bool WriterKillFileExists(const std::string& path)
{
    return VorskFile::PathT<char>(path).IsFile();
}

// Round() runs the writer in a child, lets a second child die during recovery if asked, then has
// Check() finish the recovery in this process. What one stage leaves for the next is the files in
// the folder, so every round needs a folder of its own.
class WriterKill : public testing::Test {
protected:
    WriterKill()
    {
        UseFolder(m_Folder.Path());
        m_Config.SetDocumentLevelSecurity(false);
    }

    // Path and configuration must change together: Name() and Decided() are built from m_Path,
    // while the map and the writer take the folder from m_Config. The path is widened char by
    // char, which is right for ASCII.
    void UseFolder(const std::string& folder)
    {
        m_Path = folder;
        m_Config.SetIndexFilesPath(std::u16string(folder.begin(), folder.end()));
    }

    std::string Name() const { return Tolvan::SliceTransactionFiles::FileName(m_Path, 1); }
    std::string Decided() const { return m_Path + "/commit-decided"; }

    // The child's work: one transaction of documents 1..N (index ids),
    // document 2 deleted again, document 3 re-ranked.
    void WriteTransaction()
    {
        Vorsk::SmartPtr<FileDocIdIndexId> map(new FileDocIdIndexId(m_Config, false));
        map->RecoveryDone();
        // The writer is given the mutex by reference, so lock is declared before it and outlives
        // it.
        Tolvan::KeywordIndexEngineSliceStatistics statistics;
        std::mutex lock;
        Vorsk::SmartPtr<FileTransactionsWriter> writer(
            new FileTransactionsWriter(m_Config, map, Name(), statistics, lock, nullptr));
        for (std::uint32_t id = 1; id <= WRITER_KILL_DOCUMENTS; ++id) {
            Tolvan::Testing::ConvertedDocument converted;
            // The 200 numbers are consecutive modulo 500, so a document has no term twice:
            // document 1 uses term31 to term230, document 2 term62 to term261. Positions ascend
            // because id is at least 1.
            for (std::uint32_t t = 0; t < 200; ++t)
                converted.Terms.push_back({"term" + std::to_string((id * 31 + t) % 500), 0, {t, t + id}});
            Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document);
            document->URI(u"file:///d/" + std::u16string(1, char16_t(u'A' + id % 26)));
            document->SetCollectionID(1);
            Tolvan::Testing::SetConvertedDocument(*document, converted);
            writer->AddDocument(document, id);
        }
        // Index id 2 in collection 1 holds in-slice id 1. Its record is already in the
        // transaction, so Check() looks for 1 among the skipped ids and still counts 40 records.
        writer->DeleteDocuments({{2, 1}});
        Vorsk::FastVector<Tolvan::RankChange> ranks;
        ranks.push_back({3, 0.5f});
        writer->UpdateDocumentsRank(ranks);
        writer->PreCommit();
        // The container's decision to commit, durable before the commit.
        std::ofstream(Decided()).put('1');
        // Only the presence of the file is tested later, so it is the folder entry that has to
        // last; the byte inside carries no meaning.
        VorskFile::SyncFolderOf(Decided());
        writer->Commit();
    }

    // Both files are needed. A ".trc" without the decision has to be rolled back, and a decision
    // without a ".trc" leaves nothing to promote, as when the child dies after the final rename.
    bool CommitPending() const
    {
        return WriterKillFileExists(Name() + Tolvan::SliceTransactionFiles::PRECOMMITTED) &&
               WriterKillFileExists(Decided());
    }

    void Recover(KIECrashPoint killAt)
    {
        // Read before the child starts, because the recovery in the child changes the very files
        // this answer is taken from.
        const bool pending = CommitPending();
        const auto arm = [killAt] {
            g_WriterKillPoint = killAt;
            Tolvan::Testing::SetKIECrashPointHook(&KillWriterAtPoint);
        };
        const Vorsk::Testing::ChildOutcome child = Vorsk::Testing::RunChild(arm, 0, [&](int) {
            Vorsk::SmartPtr<FileDocIdIndexId> map(new FileDocIdIndexId(m_Config, false));
            FileTransactionsWriter::DoRecovery(m_Config, map, pending, nullptr);
        });
        ASSERT_FALSE(child.failed);
    }

    // Recovers in this process and checks what is left.
    void Check()
    {
        Vorsk::SmartPtr<FileDocIdIndexId> map(new FileDocIdIndexId(m_Config, false));
        // CommitPending() is asked afresh here: a recovery killed halfway may already have
        // resolved the ".trc", and the second recovery must start from what is on disk now.
        FileTransactionsWriter::DoRecovery(m_Config, map, CommitPending(), nullptr);
        EXPECT_FALSE(WriterKillFileExists(Name() + Tolvan::SliceTransactionFiles::WRITING));
        EXPECT_FALSE(WriterKillFileExists(Name() + Tolvan::SliceTransactionFiles::PRECOMMITTED));
        const bool committed = WriterKillFileExists(Name());
        m_Committed += committed ? 1 : 0;
        if (committed) {
            Tolvan::KIETransaction journal(Name(), true);
            journal.Open(true);
            // The trailer is read first, then the records up to their end, then the sections.
            const Tolvan::SliceTransactionLayout::Trailer trailer = Tolvan::SliceTransactionLayout::ReadTrailer(journal);
            EXPECT_EQ(trailer.SkippedIDs, std::vector<std::uint32_t>{1});
            Tolvan::SliceTransactionLayout::DocumentRecord record;
            std::uint32_t documents = 0;
            while (Tolvan::SliceTransactionLayout::ReadDocument(journal, record, false))
                EXPECT_EQ(record.DocumentID, documents++);
            EXPECT_EQ(documents, WRITER_KILL_DOCUMENTS);
            const auto sections = Tolvan::SliceTransactionLayout::ReadSections(journal);
            EXPECT_EQ(sections.RankChanges.size(), 1u);
            journal.Close();
        }
        for (std::uint32_t id = 1; id <= WRITER_KILL_DOCUMENTS; ++id) {
            // After a commit index id 1 maps to 0 and index id 3 to 2, while the deleted id 2 maps
            // to nothing. After a rollback no id maps to anything.
            const std::uint32_t expected = committed && id != 2 ? id - 1 : FileDocIdIndexId::NO_DOCUMENT;
            ASSERT_EQ(map->GetDocId(id), expected) << id;
        }
        // The next id is beyond every committed one.
        const std::uint32_t next = map->AddDocument(1000);
        if (committed) {
            // In-slice ids 0 to 39 are in the file, so 40 is the lowest free one. A higher id
            // passes too, since gaps do no harm but a repeated id would.
            EXPECT_GE(next, WRITER_KILL_DOCUMENTS);
        }
    }

    // A step with delay 0 kills at that step; COUNT with a delay kills at a moment instead.
    // m_Kills counts the writer's child alone, not a child killed in recovery.
    void Round(KIECrashPoint writerPoint, std::uint32_t delay, KIECrashPoint recoveryPoint = KIECrashPoint::COUNT)
    {
        const auto arm = [writerPoint] {
            g_WriterKillPoint = writerPoint;
            Tolvan::Testing::SetKIECrashPointHook(&KillWriterAtPoint);
        };
        const Vorsk::Testing::ChildOutcome child =
            Vorsk::Testing::RunChild(arm, delay, [&](int) { WriteTransaction(); });
        ASSERT_FALSE(child.failed);
        m_Kills += child.killed ? 1 : 0;
        if (recoveryPoint != KIECrashPoint::COUNT)
            Recover(recoveryPoint);
        Check();
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::string m_Path;
    Tolvan::KeywordIndexEngineInternalConfig m_Config;
    std::uint32_t m_Kills = 0;
    std::uint32_t m_Committed = 0;
};

// The last two steps lie in Commit, after the decision file is written; for those the step test
// also demands that the transaction survived.
const KIECrashPoint g_WriterSteps[] = {
    KIECrashPoint::WRITER_BODY_WRITTEN,     KIECrashPoint::WRITER_MAP_PRECOMMITTED,
    KIECrashPoint::JOURNAL_BODY_FINISHED,   KIECrashPoint::JOURNAL_HEADER_WRITTEN,
    KIECrashPoint::JOURNAL_CLOSED,          KIECrashPoint::WRITER_JOURNAL_CLOSED,
    KIECrashPoint::WRITER_TRAILER_WRITTEN,  KIECrashPoint::WRITER_PRECOMMIT_RENAMED,
    KIECrashPoint::WRITER_MAP_COMMITTED,    KIECrashPoint::WRITER_COMMIT_RENAMED,
};

class WriterKillStep : public WriterKill, public testing::WithParamInterface<KIECrashPoint> {};

TEST_P(WriterKillStep, AtEachStepOfPreCommitAndCommit)
{
    Round(GetParam(), 0);
    // Shows that the step was really reached. Without this a child that ran to its end would pass
    // Check() and the step would go untested.
    EXPECT_EQ(m_Kills, 1u);
    // Past the decision the transaction is there.
    if (GetParam() == KIECrashPoint::WRITER_MAP_COMMITTED || GetParam() == KIECrashPoint::WRITER_COMMIT_RENAMED) {
        EXPECT_EQ(m_Committed, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, WriterKillStep, testing::ValuesIn(g_WriterSteps),
                         [](const testing::TestParamInfo<KIECrashPoint>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and wants them unique, hence the number of the enumerator.
                             return "Point" + std::to_string(static_cast<int>(info.param));
                         });

TEST_F(WriterKill, AtEachStepOfRecovery)
{
    for (const KIECrashPoint writerPoint : {KIECrashPoint::WRITER_PRECOMMIT_RENAMED, KIECrashPoint::WRITER_MAP_COMMITTED,
                                            KIECrashPoint::WRITER_TRAILER_WRITTEN}) {
        for (const KIECrashPoint recoveryPoint :
             {KIECrashPoint::RECOVERY_TEMPORARY_DELETED, KIECrashPoint::RECOVERY_MAP_RESOLVED,
              KIECrashPoint::RECOVERY_FILES_RESOLVED}) {
            // Writer step times 100 plus recovery step, so a failure names the pair among the nine
            // rounds.
            SCOPED_TRACE(static_cast<int>(writerPoint) * 100 + static_cast<int>(recoveryPoint));
            const Vorsk::Testing::ScratchDirectory folder;
            UseFolder(folder.Path());
            Round(writerPoint, 0, recoveryPoint);
        }
    }
}

TEST_F(WriterKill, AtRandomMoments)
{
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 7)));
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 10, 100);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        // Gives delays from 1000 to 60999. The trace prints the delay, and the seed fixes the
        // whole sequence of delays, though not the exact instruction at which a child dies.
        const std::uint32_t delay = 1000 + random() % 60000;
        SCOPED_TRACE(delay);
        const Vorsk::Testing::ScratchDirectory folder;
        UseFolder(folder.Path());
        Round(KIECrashPoint::COUNT, delay);
    }
}

} // namespace
