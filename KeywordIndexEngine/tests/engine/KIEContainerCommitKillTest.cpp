// The container's commit killed (SIGKILL) in a child process at every step
// from the first pre-commit to the marker's removal, then at random
// moments. The participants keep their state in files: the real URI store,
// documents manager, link graph and security cache, two commit wrappers
// and two slices whose state is a number in a file. After the kill the
// parent starts the container (recovery) and finds every participant at
// the same transaction: the interrupted one when the marker was left, and
// otherwise either that one (the kill came after the last commit step) or
// the one before, never a mix.

#include "ContainerTestSupport.h"

#include "../../src/files/KIECrashPoints.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"

#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

namespace {

using ContainerTesting::ContainerCallJournal;
using ContainerTesting::ContainerFakeSlice;
using ContainerTesting::ContainerRecordingLog;
using Testing = Tolvan::KeywordIndexEngineContainerTesting;
using Tolvan::Testing::KIECrashPoint;

// A number kept in "<path>": the first phase writes it to "<path>.prepared"
// (on disk), the second renames that over "<path>", a rollback deletes it.
class FileStateParticipant {
public:
    explicit FileStateParticipant(std::string path) : m_Path(std::move(path)) {}

    void Set(std::int64_t value) { m_Pending = value; }
    // The text goes to ".tmp" first and is flushed and closed before the rename, so ".prepared" is
    // never seen half written. A kill before the rename leaves at most a ".tmp" file, which
    // neither Commit nor Rollback reads.
    void PreCommit()
    {
        const std::string text = std::to_string(m_Pending);
        VorskFile::CFileT<std::uint32_t> file(m_Path + ".tmp");
        file.Open(VorskFile::CFileBase::MODE_CREATE);
        file.Write(text.data(), 1, static_cast<std::uint32_t>(text.size()));
        file.Flush();
        file.Close();
        VorskFile::DurableRename(m_Path + ".tmp", m_Path + ".prepared");
        // Reached once the prepared file is in place: a kill here leaves the new number prepared
        // while "<path>" still holds the old one.
        Tolvan::Testing::ReachKIECrashPoint(KIECrashPoint::CONTAINER_COMMIT_STEP);
    }
    // Can be run again. If the kill came after the rename, recovery calls this a second time,
    // finds no ".prepared" and leaves the committed number alone. CommitMarkerExists serves here
    // as a plain test for a file.
    void Commit()
    {
        if (Tolvan::CommitMarkerExists(m_Path + ".prepared"))
            VorskFile::DurableRename(m_Path + ".prepared", m_Path);
        Tolvan::Testing::ReachKIECrashPoint(KIECrashPoint::CONTAINER_COMMIT_STEP);
    }
    // The result of the removal is ignored, so a rollback with nothing prepared changes nothing.
    void Rollback() { std::remove((m_Path + ".prepared").c_str()); }
    // The committed number; -1 before the first commit.
    std::int64_t Value() const
    {
        // Reads only the committed file, so a number that is merely prepared does not count. If
        // the file is missing the stream has already failed and the extraction leaves -1
        // untouched, which is below every transaction number, including 0.
        std::ifstream file(m_Path);
        std::int64_t value = -1;
        file >> value;
        return value;
    }

private:
    std::string m_Path;
    std::int64_t m_Pending = -1;
};

// Passes the two phases on to a file state. The set of processed documents is ignored, because the
// number given through Set is all that this participant commits.
class FileStateWrapper : public Tolvan::CommitWrapper {
public:
    explicit FileStateWrapper(std::string path) : State(std::move(path)) {}
    FileStateParticipant State;

    void Pause() override {}
    void Resume() override {}
    void Lock() override {}
    void Unlock() override {}
    void PreCommit(const Tolvan::ProcessedDocumentSet&) override { State.PreCommit(); }
    void Commit() override { State.Commit(); }
    void Rollback() override { State.Rollback(); }
};

class FileStateSlice : public ContainerFakeSlice {
public:
    FileStateSlice(std::string path, ContainerCallJournal& journal) : ContainerFakeSlice("slice", journal), State(std::move(path)) {}
    FileStateParticipant State;

    void PreCommit() override { State.PreCommit(); }
    void Commit() override { State.Commit(); }
    // True finishes the interrupted commit from the prepared file, false drops that file. Both end
    // with no ".prepared" left over for the next transaction.
    void DoRecovery(bool direction) override
    {
        if (direction)
            State.Commit();
        else
            State.Rollback();
    }
};

// How many commit steps may still pass before the kill; Round sets it in the child before
// installing the hook.
std::atomic<std::uint32_t> g_ContainerKillPasses{0};

void KillContainerAtStep(KIECrashPoint point)
{
    // The point is compared first, so other crash points do not use up a pass. fetch_sub returns
    // the value before the subtraction: set to 2, the hook sees 2, then 1, then 0, and the third
    // step kills the process.
    if (point == KIECrashPoint::CONTAINER_COMMIT_STEP && g_ContainerKillPasses.fetch_sub(1) == 0)
        Vorsk::Testing::KillSelf();
}

std::atomic<std::uint32_t> g_ContainerStepsSeen{0};

void CountContainerSteps(KIECrashPoint point)
{
    if (point == KIECrashPoint::CONTAINER_COMMIT_STEP)
        ++g_ContainerStepsSeen;
}

class ContainerCommitKill : public testing::Test {
protected:
    ContainerCommitKill() : m_Log(new ContainerRecordingLog())
    {
        // Both paths are the scratch folder, which is where Round looks for the marker file. The
        // links ranking engine is switched on because the transactions and the checks use the link
        // graph.
        m_Config.SetConfigPath(Platform::WidenUtf8(m_Scratch.Path()));
        m_Config.SetIndexFilesPath(Platform::WidenUtf8(m_Scratch.Path()));
        m_Config.SetEnableLinksRankingEngine(true);
    }

    // A container over the files, started without its thread.
    struct Running {
        std::unique_ptr<Tolvan::KeywordIndexEngineContainer> container;
        // Points into the slices and wrappers given to the container, so it may be used only while
        // the container lives.
        std::vector<FileStateParticipant*> states;
    };
    // Builds the same participants over the same paths on each call. That is how a new container,
    // in the child or in the parent, picks up the state that the previous one left on disk.
    Running Open()
    {
        Running running;
        running.container = std::make_unique<Tolvan::KeywordIndexEngineContainer>(m_Config, m_Log);
        running.container->AddPhysicalIndex(1);
        for (std::uint16_t id = 0; id < 2; ++id) {
            auto* slice = new FileStateSlice(m_Scratch.Path() + "/slice" + std::to_string(id), m_Journal);
            running.states.push_back(&slice->State);
            running.container->AddSliceIndex(slice, 1, 0, id);
        }
        for (int index = 0; index < 2; ++index) {
            Vorsk::SmartPtr<FileStateWrapper> wrapper(new FileStateWrapper(m_Scratch.Path() + "/wrapper" + std::to_string(index)));
            running.states.push_back(&wrapper->State);
            running.container->AddCommitWrapper(wrapper);
        }
        Testing::Start(*running.container, false, nullptr, false);
        return running;
    }

    static std::u16string Address(std::uint32_t index) { return u"file:///doc-" + Platform::WidenUtf8(std::to_string(index)); }

    // Transaction `index`: a record in every participant, then the commit.
    static void RunTransaction(Running& running, std::uint32_t index)
    {
        Tolvan::KeywordIndexEngineContainer& container = *running.container;
        // Numbers only grow from one transaction to the next, and Holds relies on that when it
        // compares with >=.
        for (FileStateParticipant* state : running.states)
            state->Set(index);
        Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document());
        document->URI(Address(index));
        std::uint32_t id = 0;
        Testing::URIStore(container).AddURI(Address(index), Tolvan::SourceKey(1, 0, 0), document, id, true);
        const std::string bytes = "copy " + std::to_string(index);
        VorskFile::MemoryBuffer data(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        Testing::State(container).CachedDocuments->AddOrUpdate(data, Address(index), u"1;0;0", Vorsk::DateTime(5), false);
        Testing::State(container).LinkGraph->AddLink(Address(index), {u"file:///target"}, 1, 0, 0);
        // Nothing was queued through CommitIfNeeded, so the commit has to be forced. A commit that
        // did not run must not pass unnoticed, since the child would then report a finished
        // transaction that was never written.
        if (!Testing::Commit(container, true))
            throw std::runtime_error("the forced commit did not run");
    }

    // Whether transaction `index` is in each participant.
    static std::vector<bool> Holds(Running& running, std::uint32_t index)
    {
        Tolvan::KeywordIndexEngineContainer& container = *running.container;
        std::vector<bool> holds;
        // A file state keeps only its latest number, so 7 also proves that transaction 5 went in.
        // The stores asked below keep a record per transaction and are asked for this very one.
        for (FileStateParticipant* state : running.states)
            holds.push_back(state->Value() >= static_cast<std::int64_t>(index));
        holds.push_back(Testing::URIStore(container).GetDocumentId(Platform::NarrowToUtf8(Address(index)),
                                                                   Tolvan::SourceKey(1, 0, 0)) !=
                        Tolvan::KIECFileURIDocument::NO_DOCUMENT);
        holds.push_back(Testing::State(container).CachedDocuments->Exists(Address(index), u"1;0;0"));
        std::vector<std::u16string> links;
        holds.push_back(Testing::State(container).LinkGraph->GetForwardLinks(Address(index), links));
        return holds;
    }

    // One child, killed at the step `passes` (or after `delay` µs), then
    // the parent's recovery and checks.
    void Round(bool atStep, std::uint32_t passes, std::uint32_t delay, std::uint32_t perChild)
    {
        const std::uint32_t first = m_Next;
        const auto arm = [atStep, passes] {
            // The count is set before the hook is installed, so the hook cannot work with an old
            // value. In a round with a random delay no hook is installed.
            g_ContainerKillPasses = passes;
            if (atStep)
                Tolvan::Testing::SetKIECrashPointHook(&KillContainerAtStep);
        };
        const Vorsk::Testing::ChildOutcome child = Vorsk::Testing::RunChild(arm, delay, [&](int descriptor) {
            Running running = Open();
            for (std::uint32_t index = first; index < first + perChild; ++index) {
                // Told before the work starts and again after the commit returned, so that the
                // parent can tell an interrupted transaction from a finished one.
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, index);
                RunTransaction(running, index);
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, index);
            }
            Testing::Stop(*running.container);
        });
        ASSERT_FALSE(child.failed);
        // With a random delay the child may finish before the kill, and such a round is not
        // counted.
        m_Kills += child.killed ? 1 : 0;

        bool inFlight = false;
        std::uint32_t last = first;
        for (const Vorsk::Testing::ChildMessage& message : child.messages) {
            // The last message decides. After begin 5, end 5, begin 6 the transaction in flight is
            // 6 and the next round starts at 7, so a number that was rolled back is not used
            // again. A child killed before its first message has used no number.
            inFlight = message.kind == Vorsk::Testing::CHILD_BEGIN;
            last = message.index;
        }
        m_Next = child.messages.empty() ? first : last + 1;
        // Has to be read before Open, because the recovery in the start removes the marker.
        const bool marker = Tolvan::CommitMarkerExists(m_Scratch.Path() + "/KIECCommit.sentry");

        Running running = Open();
        EXPECT_FALSE(Tolvan::CommitMarkerExists(m_Scratch.Path() + "/KIECCommit.sentry"));
        if (!child.messages.empty()) {
            const std::vector<bool> holds = Holds(running, last);
            const bool all = std::all_of(holds.begin(), holds.end(), [](bool held) { return held; });
            const bool none = std::none_of(holds.begin(), holds.end(), [](bool held) { return held; });
            // The marker means that every participant had pre-committed, so recovery must go
            // forward; a finished transaction must be whole as well. With neither, the kill came
            // before the marker was written or after it was removed, and both outcomes are allowed
            // as long as all agree.
            if (marker || !inFlight) {
                EXPECT_TRUE(all) << "transaction " << last << (marker ? " with the marker" : " finished");
            } else {
                EXPECT_TRUE(all || none) << "transaction " << last << " is in some participants only";
            }
            if (inFlight && !marker && none)
                ++m_RolledBack;
            // The last transaction known whole is in every participant.
            const std::vector<bool> before = Holds(running, m_Whole);
            EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](bool held) { return held; }));
            // Raised only after the check above, so each round also proves that an earlier
            // transaction outlived this kill and its recovery.
            if (all)
                m_Whole = last;
        }
        Testing::Stop(*running.container);
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    Tolvan::KeywordIndexEngineContainerConfig m_Config;
    ContainerCallJournal m_Journal;
    Vorsk::SmartPtr<ContainerRecordingLog> m_Log;
    std::uint32_t m_Next = 0;
    // The last transaction that every participant holds.
    std::uint32_t m_Whole = 0;
    std::uint32_t m_Kills = 0;
    std::uint32_t m_RolledBack = 0;
};

TEST_F(ContainerCommitKill, EveryStepAndRandomMoments)
{
    // The steps of one commit, counted in this process.
    {
        Running running = Open();
        // Installed after the start and taken away before the stop, so only the steps of this one
        // commit are counted.
        Tolvan::Testing::SetKIECrashPointHook(&CountContainerSteps);
        // Transaction 0 commits undisturbed, which makes the initial m_Whole of 0 true for the
        // rounds that follow.
        RunTransaction(running, m_Next++);
        Tolvan::Testing::SetKIECrashPointHook(nullptr);
        Testing::Stop(*running.container);
    }
    const std::uint32_t steps = g_ContainerStepsSeen;
    // The four file states alone report eight steps, one for each phase, so at least seven more
    // must come from the rest of the commit. A lower count would mean that some steps are no
    // longer being tested.
    ASSERT_GE(steps, 15u);
    RecordProperty("steps", static_cast<int>(steps));

    for (std::uint32_t step = 0; step < steps; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        Round(true, step, 0, 1);
    }
    // Equal only if each chosen step was really reached; a child that ran past its step would end
    // without a kill.
    EXPECT_EQ(m_Kills, steps);
    // At least one kill must have come early enough to be rolled back, otherwise that branch was
    // never checked.
    EXPECT_GT(m_RolledBack, 0u);

    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 95)));
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 8, 80);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        // Between 2000 and 81999 µs, so that kills can also fall outside the marked steps, such as
        // in the start, between transactions or in the stop.
        const std::uint32_t delay = 2000 + random() % 80000;
        SCOPED_TRACE(testing::Message() << "delay " << delay);
        Round(false, 0, delay, 4);
    }
}

} // namespace
