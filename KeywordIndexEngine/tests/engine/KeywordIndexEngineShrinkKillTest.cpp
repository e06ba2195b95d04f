// Crash safety of a slice's compaction. A child process settles what the
// previous one left as the container's state files direct ("in progress":
// DeleteShrink keeps the old files; "done": ApplyShrink swaps the copy
// in), starts the slice, commits a transaction of additions and one of
// deletions, then compacts: the state "in progress" on disk, Shrink, then
// either the state "done" and ApplyShrink or DeleteShrink, and the state
// removed. It is killed (SIGKILL) after a random number of passes of the
// numbered steps of Shrink, ApplyShrink and DeleteShrink. The parent then
// settles the same way and checks that every committed document is found,
// by its address and by the word only it holds, and nothing else.

#include "SliceShrinkTestSupport.h"

#include "../support/StoreKillSupport.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "../support/SlicePostings.h"

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/FileSmallTerms.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/Term.h>

#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskPath.h>


#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace SliceShrinkTest {

using Tolvan::KeywordIndexEngine;
using Tolvan::Testing::KIECrashPoint;

constexpr std::uint32_t SHRINK_KILL_DOCUMENTS = 4;

class SliceShrinkKills : public testing::Test {
protected:
    SliceShrinkKills() : m_Config(SliceTxTest::SliceTxConfig(m_Scratch.File("slice")))
    {
        m_Config.SetEnableWordCorrectorLexicon(true);
        m_Config.SetEnableWildcards(true);
    }

    // The container's state: "inp", "done" or "" (none).
    std::string State() const
    {
        const std::string path = m_Scratch.File("state");
        if (!VorskFile::PathT<char>(path).IsFile())
            return std::string();
        VorskFile::CFileT<std::uint32_t> file(path);
        file.Open(VorskFile::CFileBase::MODE_READ);
        std::string text(file.Size(), '\0');
        if (!text.empty())
            file.Read(text.data(), 1, static_cast<std::uint32_t>(text.size()), true);
        return text;
    }
    void SetState(const std::string& text) const
    {
        const std::string path = m_Scratch.File("state");
        if (text.empty()) {
            VorskFile::PathT<char>(path).Delete(true);
            VorskFile::SyncFolderOf(path);
            return;
        }
        {
            VorskFile::CFileT<std::uint32_t> file(path + ".tmp");
            file.Open(VorskFile::CFileBase::MODE_CREATE);
            file.Write(text.data(), 1, static_cast<std::uint32_t>(text.size()));
            file.Flush();
            file.Close();
        }
        VorskFile::DurableRename(path + ".tmp", path);
    }

    // What the next start does with the state files.
    void Settle(KeywordIndexEngine& slice) const
    {
        slice.DoRecovery(false);
        const std::string state = State();
        if (state == "done")
            slice.ApplyShrink();
        else if (state == "inp")
            slice.DeleteShrink();
        SetState(std::string());
    }

    void Round(KIECrashPoint point, std::uint32_t passes, bool apply)
    {
        const auto arm = [point, passes] {
            StoreKillTest::g_StoreKillPoint = point;
            StoreKillTest::g_StoreKillPasses = passes;
            Tolvan::Testing::SetKIECrashPointHook(&StoreKillTest::KillStoreAtPoint);
        };
        const std::uint32_t first = m_Next;
        const std::set<std::uint32_t> live = m_Live;
        const Vorsk::Testing::ChildOutcome child = Vorsk::Testing::RunChild(arm, 0, [&](int descriptor) {
            KeywordIndexEngine slice(m_Config, Tolvan::RankingEngineConfig());
            slice.AddSupportedCollection(1);
            Settle(slice);
            slice.Start(false);
            std::set<std::uint32_t> added;
            for (std::uint32_t n = first; n < first + SHRINK_KILL_DOCUMENTS; ++n)
                added.insert(n);
            AddCommitted(slice, added);
            Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, first);
            if (const auto gone = Deleted(live))
                DeleteCommitted(slice, {*gone});
            Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, first);
            SetState("inp");
            slice.Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), {});
            if (apply) {
                SetState("done");
                slice.ApplyShrink();
            } else {
                slice.DeleteShrink();
            }
            SetState(std::string());
            slice.Stop(false);
        });
        ASSERT_FALSE(child.failed);
        m_Kills += child.killed ? 1 : 0;
        for (const Vorsk::Testing::ChildMessage& message : child.messages) {
            if (message.kind == Vorsk::Testing::CHILD_END) {
                for (std::uint32_t n = first; n < first + SHRINK_KILL_DOCUMENTS; ++n)
                    m_Live.insert(n);
                m_Next = first + SHRINK_KILL_DOCUMENTS;
            } else if (const auto gone = Deleted(live)) {
                m_Live.erase(*gone);
            }
        }
        Vorsk::Testing::WaitForReleasedFiles(m_Scratch.File("slice"));
        try {
            Check();
        } catch (...) {
            ADD_FAILURE() << "the checks failed after " << (child.killed ? "a kill" : "a whole run");
            throw;
        }
    }

    // The document the child deletes: one of those before its own.
    static std::optional<std::uint32_t> Deleted(const std::set<std::uint32_t>& live)
    {
        if (live.size() < 2)
            return std::nullopt;
        return *std::next(live.begin(), static_cast<std::ptrdiff_t>(live.size() / 2));
    }

    void TearDown() override
    {
        if (HasFailure())
            for (const std::u16string& error : m_Log->Errors())
                std::cerr << Platform::NarrowToUtf8(error) << '\n';
    }

    void Check()
    {
        KeywordIndexEngine slice(m_Config, Tolvan::RankingEngineConfig());
        slice.Initialize(m_Log.Get());
        slice.AddSupportedCollection(1);
        Settle(slice);
        EXPECT_FALSE(VorskFile::PathT<char>(m_Scratch.File("slice") + "/Shrink").Exists());

        // The postings of each document's own word, from the files.
        const std::uint32_t last = m_Next;
        slice.Start(false);
        slice.Flush();
        slice.Stop(false);
        std::map<std::uint32_t, std::set<std::uint32_t>> posted = SliceTesting::ReadPostedDocuments(
            Tolvan::KeywordIndexEngineInternalConfig(m_Config), last,
            [](std::uint32_t n) { return SliceTxTest::SliceTxWord(n); });
        slice.Start(true);
        ExpectHolds(slice, m_Live, last, false);
        for (std::uint32_t n = 1; n < last; ++n) {
            SCOPED_TRACE(n);
            std::uint32_t found = 0;
            for (std::uint32_t id : posted[n]) {
                const auto byWord = slice.LoadDocument(id, {}, true);
                found += byWord && byWord->GetURI() == Platform::NarrowToUtf8(SliceTxTest::SliceTxAddress(n)) ? 1 : 0;
            }
            EXPECT_EQ(found, m_Live.contains(n) ? 1u : 0u);
        }
        slice.Stop(false);
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    Vorsk::SmartPtr<SliceTxTest::SliceTxLog> m_Log{new SliceTxTest::SliceTxLog};
    Tolvan::KeywordIndexEngineConfig m_Config;
    std::set<std::uint32_t> m_Live;
    std::uint32_t m_Next = 1;
    std::uint32_t m_Kills = 0;
};

TEST_F(SliceShrinkKills, TheOldOrTheCompactedSliceIsWholeAfterAKillAtAnyStep)
{
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 98)));
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 6, 60);
    struct Plan {
        KIECrashPoint point;
        std::uint32_t passes; // the steps of one call
        bool apply;
    };
    const Plan plans[] = {
        {KIECrashPoint::SLICE_SHRINK_STEP, 16, true},
        {KIECrashPoint::SLICE_APPLY_SHRINK_STEP, 24, true},
        {KIECrashPoint::SLICE_DELETE_SHRINK_STEP, 22, false},
    };
    std::uint32_t expected = 0;
    for (const Plan& plan : plans)
        for (std::uint64_t round = 0; round < rounds; ++round) {
            const std::uint32_t passes = random() % plan.passes;
            SCOPED_TRACE(testing::Message() << "point " << static_cast<int>(plan.point) << " after " << passes);
            Round(plan.point, passes, plan.apply);
            ++expected;
        }
    Tolvan::Testing::SetKIECrashPointHook(nullptr);
    // Most rounds die where they were meant to.
    EXPECT_GE(m_Kills, expected / 2);
    RecordProperty("kills", static_cast<int>(m_Kills));
    EXPECT_FALSE(m_Live.empty());
}

} // namespace SliceShrinkTest
