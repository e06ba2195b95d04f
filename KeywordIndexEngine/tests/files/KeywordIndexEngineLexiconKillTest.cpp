// A child applies random batches of terms and custom-field values to a
// slice lexicon and commits each as the slice does: PreCommit, then the
// information stream saved as the commit sentinel, Commit, then the
// sentinel made the slice's information file. It is killed with SIGKILL
// after each tree's PreCommit and Commit and at random moments. The parent
// then plays the slice at start: it loads the sentinel's stream and
// commits when the sentinel exists, else loads the information file and
// rolls back. Terms and values must then equal the batches the stream
// counts, with every id below the saved counters.

#include "../support/KeywordIndexEngineLexiconTestSupport.h"

#include "../../src/files/KIECrashPoints.h"
// The trees' own steps, inside the lexicon's.
#include "../../VorskBTree/src/VorskBTreeCrashPoints.h"

#include <Tolvan/CustomField.h>

#include "VorskKilledChild.h"
#include "VorskSoak.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

namespace {

using SliceLexiconTesting::Counted;
using SliceLexiconTesting::LittleEndian;
using SliceLexiconTesting::RawRecords;
using Tolvan::CustomField;
using Tolvan::Lexicon;
using Tolvan::Testing::KIECrashPoint;

// Checks that a lexicon's files come back to a whole number of batches however its writing process
// dies. MakeSliceLexiconBatch derives a batch from its index alone, so the killed child and the
// surviving parent agree on the contents without exchanging them. Round runs a child with a crash
// hook or a delay, reopens the folder through StartSlice, advances SliceLexiconModel to the
// recovered batch count and compares. Folder and model live as long as the fixture, so each round
// continues from the files the round before it left. The value files are read raw, after the
// lexicon that recovered them is closed.
KIECrashPoint g_SliceLexiconKillPoint = KIECrashPoint::COUNT;
// Counts down on matching points only, so 1 kills at the first match and 3 at the third. Both
// hooks share it, which works because a round arms just one of them.
std::uint32_t g_SliceLexiconKillArrival = 1;

// The && keeps the countdown from moving on other points. With the point left at COUNT the hook
// does nothing, whatever the arrival.
void KillSliceLexiconAtPoint(KIECrashPoint point)
{
    if (point == g_SliceLexiconKillPoint && --g_SliceLexiconKillArrival == 0)
        Vorsk::Testing::KillSelf();
}

// COUNT stands for not armed here too.
VorskBTree::Testing::CrashPoint g_SliceLexiconTreeKillPoint = VorskBTree::Testing::CrashPoint::COUNT;

void KillSliceLexiconAtTreePoint(VorskBTree::Testing::CrashPoint point)
{
    if (point == g_SliceLexiconTreeKillPoint && --g_SliceLexiconKillArrival == 0)
        Vorsk::Testing::KillSelf();
}

// One transaction's input. The order of both lists matters, because ids are handed out in that
// order.
struct SliceLexiconBatch {
    struct TermAddition {
        std::string Term;
        std::uint32_t Count;
        bool Small;
    };
    std::vector<TermAddition> Terms;
    // The number beside the field is its document, or NO_DOCUMENT for a value that belongs to
    // none.
    std::vector<std::pair<CustomField, std::uint32_t>> Fields;
};

// The generator is seeded from the index and nothing else is drawn from, so batch 5 is the same in
// the child that writes it and in the parent that later applies it to the model.
SliceLexiconBatch MakeSliceLexiconBatch(std::uint32_t index)
{
    std::mt19937 random(index * 104729 + 7);
    SliceLexiconBatch batch;
    // 60 draws from 900 words repeat terms within a batch and across batches, which exercises the
    // path where a term already has an id.
    for (int i = 0; i < 60; ++i) {
        const std::uint32_t word = random() % 900;
        // Words "s..." are small terms.
        const bool small = word % 9 == 0;
        // The prefix follows from the word, so a term is small every time or never: 18 gives
        // "s18", 19 gives "w19". Counts run from 0 to 100.
        batch.Terms.push_back({(small ? "s" : "w") + std::to_string(word), static_cast<std::uint32_t>(random() % 101), small});
    }
    for (int i = 0; i < 30; ++i) {
        const std::uint32_t document = random() % 5000;
        // Values run from -100 to 99, so negative numbers are stored as well.
        const std::int32_t value = static_cast<std::int32_t>(random() % 200) - 100;
        switch (random() % 5) {
        case 0:
            batch.Fields.emplace_back(CustomField("@pages", "@pages", value), document);
            break;
        case 1:
            // This name begins with the whole of "@pages", so a lexicon that compared only the
            // shared part would mix the two fields.
            batch.Fields.emplace_back(CustomField("@pagesx", "@pagesx", value), document);
            break;
        case 2:
            // Eighths have exact binary forms, so the stored bytes can be compared without
            // rounding: -100 gives -12.5.
            batch.Fields.emplace_back(CustomField("@ratio", "@ratio", value / 8.0), document);
            break;
        case 3:
            batch.Fields.emplace_back(CustomField("@when", "@when", Vorsk::DateTime(1700000000 + value * 3600), std::string()),
                                      document);
            break;
        default:
            // The remainder keeps the sign, so the strings run from "v-39" to "v39" (-100 gives
            // "v-20"). So few values make repeats likely, and a repeat must reuse its id.
            batch.Fields.emplace_back(CustomField("@tag", "@tag", "v" + std::to_string(value % 40)),
                                      random() % 2 ? document : Lexicon::NO_DOCUMENT);
            break;
        }
    }
    return batch;
}

// What the lexicon must hold after the first n batches.
struct SliceLexiconModel {
    // Ordinary terms and string values draw from this one counter, so a new string value shifts
    // the ids of the terms in later batches.
    std::uint32_t NextTermID = 0;
    std::uint32_t NextSmallTermID = Lexicon::FIRST_SMALL_TERM_ID;
    std::map<std::string, std::pair<std::uint32_t, bool>> Terms; // id, frequent tree
    // Field name and value to id. The same value under two names is two entries.
    std::map<std::pair<std::string, std::string>, std::uint32_t> Strings;
    // Raw key and data bytes as the value files should hold them. These are lists, not maps,
    // because a repeated record is expected as often as it was added.
    std::vector<std::pair<std::string, std::string>> Doubles, Longs, Dates;
    Lexicon::CustomFieldRegistry Registry;

    // Batches must be applied once each and in index order, since every id depends on what came
    // before.
    void Apply(const SliceLexiconBatch& batch)
    {
        // The lexicon stores the terms, then the fields, in batch order.
        for (const auto& addition : batch.Terms) {
            // The first addition settles both id and tree. A later one with a higher count changes
            // neither.
            if (Terms.count(addition.Term) != 0)
                continue;
            const std::uint32_t id = addition.Small ? NextSmallTermID++ : NextTermID++;
            // Small terms belong to the frequent tree whatever their count; others only above the
            // limit, not at it.
            Terms[addition.Term] = {id, addition.Small || addition.Count > Lexicon::FREQUENT_LIMIT};
        }
        for (const auto& [field, document] : batch.Fields) {
            const std::string& name = field.GetIdxFieldName();
            const std::string documentBytes = LittleEndian(document);
            switch (field.GetType()) {
            case Tolvan::CustomFieldValue::TYPE_STRING: {
                std::string value;
                field.GetValue(value);
                // The counter moves only for a new pair: at 50, a new value takes 50 and leaves
                // 51, while a repeat leaves 51 alone.
                if (Strings.emplace(std::make_pair(name, value), NextTermID).second)
                    ++NextTermID;
                break;
            }
            case Tolvan::CustomFieldValue::TYPE_DOUBLE: {
                double value = 0;
                field.GetValue(value);
                // Number first, then name, with the document as data. Dates and longs follow the
                // same layout; strings differ, see CheckValueFiles.
                Doubles.emplace_back(LittleEndian(value) + Counted(name), documentBytes);
                break;
            }
            case Tolvan::CustomFieldValue::TYPE_DATE: {
                std::uint32_t value = 0;
                field.GetValue(value);
                Dates.emplace_back(LittleEndian(value) + Counted(name), documentBytes);
                break;
            }
            default: {
                std::int32_t value = 0;
                field.GetValue(value);
                Longs.emplace_back(LittleEndian(value) + Counted(name), documentBytes);
                break;
            }
            }
            // emplace leaves an existing entry alone, so the type is that of the field's first use
            // and the maximum carries on across batches.
            Lexicon::CustomFieldInfo& info = Registry.emplace(name, Lexicon::CustomFieldInfo{field.GetType(), 0}).first->second;
            // The marker is no document number and must not raise the maximum. A field seen only
            // without documents stays at 0.
            if (document != Lexicon::NO_DOCUMENT)
                info.MaxDocID = std::max(info.MaxDocID, document);
        }
    }
};

// A file that cannot be opened gives an empty string, so StartSlice tests for existence before it
// calls this.
std::string SliceLexiconReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void SliceLexiconWriteFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes have reached the
    // system before the caller renames the file. That is enough for SIGKILL, which ends the
    // process but not the system's cache.
    std::ofstream(path, std::ios::binary) << bytes;
}

RawRecords SliceLexiconSorted(RawRecords records)
{
    // Trees return records in key order and the model keeps batch order, so both sides are sorted.
    // Duplicates stay and are compared too.
    std::sort(records.begin(), records.end());
    return records;
}

class SliceLexiconKill : public testing::Test {
protected:
    // The slice's information file: the batch count, then the lexicon's
    // stream.
    std::string InfoBytes(const Lexicon& lexicon, std::uint32_t batches)
    {
        // The count goes in first and its stream ends before the lexicon writes to the same
        // buffer. LoadInfoBytes reads in the same order; change both together.
        Vorsk::ByteStreamBuf buffer;
        {
            Vorsk::BinaryStream stream(buffer);
            stream << batches;
        }
        lexicon.SaveInfo(buffer);
        return buffer.Bytes();
    }
    // Loads an information file into the lexicon; returns its batch count.
    std::uint32_t LoadInfoBytes(Lexicon& lexicon, const std::string& bytes)
    {
        Vorsk::ByteStreamBuf buffer(bytes);
        std::uint32_t batches = 0;
        {
            Vorsk::BinaryStream stream(buffer);
            stream >> batches;
        }
        lexicon.LoadInfo(buffer);
        return batches;
    }
    // What a slice does at start; returns the batches committed.
    std::uint32_t StartSlice(Lexicon& lexicon, bool recover)
    {
        // Stays 0 when neither file exists, as on the first start, and batch numbering then begins
        // at 0.
        std::uint32_t batches = 0;
        const std::string sentinel = m_Folder.File("Info.commit");
        const std::string info = m_Folder.File("Info");
        // The sentinel appears only after PreCommit has returned for the whole lexicon, so its
        // presence means the transaction can be finished and its absence means it must be undone.
        const bool commit = std::filesystem::exists(sentinel);
        if (commit)
            batches = LoadInfoBytes(lexicon, SliceLexiconReadFile(sentinel));
        else if (std::filesystem::exists(info))
            batches = LoadInfoBytes(lexicon, SliceLexiconReadFile(info));
        // The child passes false: the parent's last recovery has already renamed the sentinel away
        // and left nothing to finish or undo.
        if (recover) {
            if (commit) {
                // The killed child may have committed part of the trees: a kill at the third
                // arrival leaves three done and three to do. This call has to complete the rest.
                // The loaded stream already describes the state after it.
                lexicon.Commit(SliceLexiconTesting::g_NoStop, nullptr);
                // Only after Commit returns. Renaming earlier would make a death during Commit
                // look like a finished one, and the next start would roll back. The rename also
                // replaces the older information file in one step.
                std::filesystem::rename(sentinel, info);
            } else {
                // Undoes trees that were prepared before the child died without a sentinel.
                lexicon.Rollback();
            }
            // Left behind when the child dies between writing and renaming. It may be incomplete
            // and is never loaded; removing a file that is not there is no error.
            std::filesystem::remove(m_Folder.File("Info.pending"));
        }
        lexicon.RecoveryDone();
        return batches;
    }

    void Round(KIECrashPoint point, std::uint32_t arrival, std::uint32_t delay)
    {
        // The arming is handed to RunChild as a function, because the parent's own recovery runs
        // Commit as well and must not meet an armed hook.
        Round(
            [point, arrival] {
                g_SliceLexiconKillPoint = point;
                g_SliceLexiconKillArrival = arrival;
                Tolvan::Testing::SetKIECrashPointHook(&KillSliceLexiconAtPoint);
            },
            delay);
    }

    void Round(const std::function<void()>& arm, std::uint32_t delay)
    {
        const Vorsk::Testing::ChildOutcome child = Vorsk::Testing::RunChild(arm, delay, [&](int descriptor) {
            const auto lexicon = m_Folder.Open();
            const std::uint32_t first = StartSlice(*lexicon, false);
            // Continues at the recovered count: if 4 batches are committed, this child writes 4, 5
            // and 6.
            for (std::uint32_t index = first; index < first + 3; ++index) {
                const SliceLexiconBatch batch = MakeSliceLexiconBatch(index);
                lexicon->BeginTransaction();
                for (const auto& addition : batch.Terms) {
                    bool added = false;
                    lexicon->AddTerm(addition.Term, addition.Count, addition.Small, added);
                }
                for (const auto& [field, document] : batch.Fields)
                    lexicon->AddCustomField(field, document);
                lexicon->PreCommit(SliceLexiconTesting::g_NoStop);
                // The stream is taken after PreCommit and counts this batch, hence index + 1. It
                // is written under another name and renamed, so a sentinel is never seen half
                // written.
                SliceLexiconWriteFile(m_Folder.File("Info.pending"), InfoBytes(*lexicon, index + 1));
                std::filesystem::rename(m_Folder.File("Info.pending"), m_Folder.File("Info.commit"));
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, index);
                lexicon->Commit(SliceLexiconTesting::g_NoStop, nullptr);
                std::filesystem::rename(m_Folder.File("Info.commit"), m_Folder.File("Info"));
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, index);
            }
        });
        // A fatal assertion leaves only this Round, not the test. The kill is then not counted, so
        // the totals checked by the tests fall short.
        ASSERT_FALSE(child.failed);
        m_Kills += child.killed ? 1 : 0;

        // The block closes the lexicon before CheckValueFiles opens the same files.
        std::uint32_t batches = 0;
        {
            const auto lexicon = m_Folder.Open();
            batches = StartSlice(*lexicon, true);
            // Brings the model up to the recovered count: with 4 applied and 6 recovered, batches
            // 4 and 5 are added.
            while (m_Model.first < batches)
                m_Model.second.Apply(MakeSliceLexiconBatch(m_Model.first++));
            // The loop cannot pass the recovered count, so a difference means the files now hold
            // fewer batches than an earlier round confirmed.
            ASSERT_EQ(m_Model.first, batches) << "a commit was lost";
            Check(*lexicon);
        }
        CheckValueFiles();
    }

    void Check(Lexicon& lexicon)
    {
        const SliceLexiconModel& model = m_Model.second;
        // The counters must match exactly, so a batch that was rolled back may not use up ids.
        EXPECT_EQ(lexicon.GetNextTermID(), model.NextTermID);
        EXPECT_EQ(lexicon.GetNextSmallTermID(), model.NextSmallTermID);
        Lexicon::CustomFieldRegistry registry = lexicon.GetCustomFieldRegistry();
        // No batch adds this field, so the model has no entry for it.
        registry.erase("@sysdocid");
        EXPECT_EQ(registry, model.Registry);
        std::map<std::string, std::pair<std::uint32_t, bool>> terms;
        // Held while both word maps are walked.
        const VorskThread::CriticalSectionLock lock(lexicon.GetWordMapsLock());
        for (const auto& [term, id] : lexicon.GetFrequentWords())
            terms.emplace(term, std::make_pair(id, true));
        // A term has one place, so finding it again after the frequent tree is an error.
        for (const auto& [term, id] : lexicon.GetOtherWords())
            EXPECT_TRUE(terms.emplace(term, std::make_pair(id, false)).second) << term << " twice";
        EXPECT_EQ(terms, model.Terms);
        for (const auto& [term, placed] : terms) {
            const std::uint32_t id = placed.first;
            // An id at or above its counter would be handed out a second time. Small ids have a
            // range of their own, starting at FIRST_SMALL_TERM_ID.
            EXPECT_TRUE(id < lexicon.GetNextTermID() ||
                        (id >= Lexicon::FIRST_SMALL_TERM_ID && id < lexicon.GetNextSmallTermID()))
                << term;
        }
    }

    void CheckValueFiles()
    {
        using SliceLexiconTesting::ReadRawRecords;
        const SliceLexiconModel& model = m_Model.second;
        RawRecords strings;
        for (const auto& [key, id] : model.Strings) {
            EXPECT_LT(id, model.NextTermID);
            // String records put the name before the value and carry the id, not the document.
            strings.emplace_back(Counted(key.first) + Counted(key.second), LittleEndian(id));
        }
        EXPECT_EQ(SliceLexiconSorted(ReadRawRecords<Tolvan::Detail::StringValueTree>(m_Folder.File("LexiconCFS.lcf"))),
                  SliceLexiconSorted(strings));
        EXPECT_EQ(SliceLexiconSorted(ReadRawRecords<Tolvan::Detail::DoubleValueTree>(m_Folder.File("LexiconCFD.lcf"))),
                  SliceLexiconSorted(model.Doubles));
        EXPECT_EQ(SliceLexiconSorted(ReadRawRecords<Tolvan::Detail::LongValueTree>(m_Folder.File("LexiconCFL.lcf"))),
                  SliceLexiconSorted(model.Longs));
        EXPECT_EQ(SliceLexiconSorted(ReadRawRecords<Tolvan::Detail::DateValueTree>(m_Folder.File("LexiconCFT.lcf"))),
                  SliceLexiconSorted(model.Dates));
    }

    SliceLexiconTesting::LexiconFolder m_Folder;
    // Batches applied, and the model after them.
    std::pair<std::uint32_t, SliceLexiconModel> m_Model;
    // Children that really died by the kill. One that finishes before its delay is not counted.
    std::uint32_t m_Kills = 0;
};

TEST_F(SliceLexiconKill, EveryTreeStepAndRandomMoments)
{
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 20261217)));
    std::uint32_t expected = 0;
    // Six trees per step and three batches per child: arrivals 1 to 18.
    for (KIECrashPoint point : {KIECrashPoint::LEXICON_TREE_PRECOMMITTED, KIECrashPoint::LEXICON_TREE_COMMITTED}) {
        // Arrivals 1 to 6 stop after each tree of the first batch; 7 is the first tree of the
        // second, where one batch is already complete.
        for (std::uint32_t arrival = 1; arrival <= 7; ++arrival) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(point) << " at " << arrival);
            Round(point, arrival, 0);
            ++expected;
        }
        SCOPED_TRACE(testing::Message() << static_cast<int>(point) << " late");
        // Gives 7 to 18, somewhere in the second or third batch. A larger arrival would never come
        // and the child would end unkilled.
        Round(point, 7 + random() % 12, 0);
        ++expected;
    }
    // Two steps with eight rounds each, so 16 kills.
    EXPECT_EQ(m_Kills, expected);
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 3, 30);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const std::uint32_t delay = 2000 + random() % 100000;
        SCOPED_TRACE(testing::Message() << "delay " << delay);
        // COUNT matches no step, so only the delay can end the child. It may finish first, which
        // is why kills are not checked after this loop.
        Round(KIECrashPoint::COUNT, 0, delay);
    }
    EXPECT_GT(m_Model.first, 0u);
}

TEST_F(SliceLexiconKill, InsideEachTreesCommitPhases)
{
    using VorskBTree::Testing::CrashPoint;
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 78)));
    // Prepared block written, flushed, marked; applying flag set, block
    // applied, flags cleared; index entries applied.
    for (CrashPoint point : {CrashPoint::PRE_COMMIT_1, CrashPoint::PRE_COMMIT_6, CrashPoint::PRE_COMMIT_9,
                             CrashPoint::PRE_COMMIT_11, CrashPoint::COMMIT_1, CrashPoint::COMMIT_3,
                             CrashPoint::COMMIT_5, CrashPoint::APPLY_ENTRY}) {
        // The child must reach the arrival within its three batches, or the kill count below falls
        // short. Index entries are passed more often, so their range is wider.
        const std::uint32_t arrival = 1 + random() % (point == CrashPoint::APPLY_ENTRY ? 40 : 12);
        SCOPED_TRACE(testing::Message() << "tree point " << static_cast<int>(point) << " at " << arrival);
        Round(
            [point, arrival] {
                g_SliceLexiconTreeKillPoint = point;
                g_SliceLexiconKillArrival = arrival;
                VorskBTree::Testing::SetCrashPointHook(&KillSliceLexiconAtTreePoint);
            },
            0);
    }
    // One kill for each of the eight points listed above.
    EXPECT_EQ(m_Kills, 8u);
    EXPECT_GT(m_Model.first, 0u);
}

} // namespace
