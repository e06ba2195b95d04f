// Crash tests: a tree must reopen, sound, in its last stable state
// whatever instant its process died or its machine lost power.
//
// Process deaths: a child process runs random transactions (insertions,
// erasures, updates; commits, rollbacks and their variants) and is killed
// with SIGKILL at every numbered step of the commit protocol, of recovery
// and of rollback (a test-only hook), and at random moments. The parent
// models every transaction, reopens a copy of the file, validates it and
// compares its records with the state the step allows; a prepared commit
// must read as the old state, and give the new one by Commit and the old
// one by Rollback. The original file goes on to the next child, which thus
// also recovers from the previous crash (and may be killed while doing so).
//
// Power cuts: the same transactions run in this process while a test double
// (BTreeDurableImage.h) keeps what the device would hold; at every step the
// image a power cut would leave - only flushed pages, and flushed pages
// plus a random part of the pages written since - is opened and checked
// the same way, recovery steps of that image included.
//
// The runs are seeded (VORSK_BTREE_SEED, printed on failure) and bounded
// for continuous integration; KYTO_SOAK=1 runs ten times as many rounds,
// or n times as many with VORSK_BTREE_SOAK=<n>, each with its own seed.

#include <VorskBTree/VorskBTreeExceptions.h>

#include "BTreeCrashWorkload.h"
#include "BTreeDurableImage.h"
#include "BTreeTestSupport.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace VorskBTree {
namespace {

using Testing::OracleOf;
using Testing::CrashMap;
using Testing::CrashPoint;
using Testing::Ending;
using Testing::MakeTransaction;
using Testing::Oracle;
using Testing::Outcome;
using Testing::Progress;
using Testing::ScratchDirectory;
using Access = BTreeTestAccess;

constexpr std::uint32_t OPERATIONS = 40; // at most, per transaction
constexpr std::uint32_t RECORDS = 500;   // the size the trees stay near

std::uint64_t Seed()
{
    const char* text = std::getenv("VORSK_BTREE_SEED");
    return text != nullptr ? std::strtoull(text, nullptr, 0) : 20240617;
}

std::uint32_t SoakRounds()
{
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("VORSK_BTREE_SOAK", 1, 10);
    return rounds > 0 ? static_cast<std::uint32_t>(rounds) : 1;
}

std::string Describe(const Oracle& state)
{
    return std::to_string(state.size()) + " records";
}

void CopyFile(const std::string& from, const std::string& to)
{
    Testing::WriteFile(to, Testing::ReadFile(from));
}

// Opens the tree file `path` and checks it against what the step allows:
// `old` or `next` when not prepared (as `allowed` says), or a prepared
// commit that reads `old`, commits to `next` and rolls back to `old`.
// Returns the state read (after resolving nothing) and whether a commit is
// prepared. Works on copies: `path` is left as it is.
struct Verdict {
    Oracle state;
    bool prepared = false;
};

Verdict CheckOrThrow(const std::string& path, const std::string& scratch, const Oracle& old, const Oracle& next,
                     const std::set<Outcome>& allowed, const std::string& label)
{
    Verdict verdict;
    const std::string copy = scratch + "/check.btr";
    CopyFile(path, copy);
    {
        CrashMap map(copy);
        EXPECT_NO_THROW(map.ValidateTree()) << label;
        verdict.state = OracleOf(map);
        verdict.prepared = Access::CommitPrepared(map);
    }
    if (verdict.prepared) {
        EXPECT_TRUE(allowed.contains(Outcome::PREPARED)) << label << ": a commit is prepared";
        EXPECT_TRUE(verdict.state == old) << label << ": a prepared tree reads " << Describe(verdict.state)
                                          << ", not the old " << Describe(old);
        for (const bool commit : {true, false}) {
            CopyFile(path, copy);
            CrashMap map(copy);
            if (commit)
                map.Commit();
            else
                map.Rollback();
            EXPECT_NO_THROW(map.ValidateTree()) << label;
            EXPECT_TRUE(OracleOf(map) == (commit ? next : old))
                << label << (commit ? ": Commit" : ": Rollback") << " of the prepared commit";
            EXPECT_FALSE(Access::CommitPrepared(map)) << label;
        }
    } else {
        const bool isOld = allowed.contains(Outcome::OLD) && verdict.state == old;
        const bool isNew = allowed.contains(Outcome::NEW) && verdict.state == next;
        EXPECT_TRUE(isOld || isNew) << label << ": reads " << Describe(verdict.state) << "; old "
                                    << Describe(old) << ", new " << Describe(next);
    }
    return verdict;
}

Verdict Check(const std::string& path, const std::string& scratch, const Oracle& old, const Oracle& next,
              const std::set<Outcome>& allowed, const std::string& label)
{
    try {
        return CheckOrThrow(path, scratch, old, next, allowed, label);
    } catch (const Vorsk::BaseException& e) {
        ADD_FAILURE() << label << ": " << Vorsk::Testing::Utf8(e.What());
    } catch (const std::exception& e) {
        ADD_FAILURE() << label << ": " << e.what();
    }
    return {};
}

// ---- Process deaths ------------------------------------------------------------

CrashPoint g_Target = CrashPoint::COUNT;
std::uint32_t g_Occurrence = 0;
std::uint32_t g_Seen = 0;

void KillHere(CrashPoint point)
{
    if (point == g_Target && ++g_Seen == g_Occurrence)
        ::kill(::getpid(), SIGKILL);
}

enum MessageKind : std::uint32_t { OPENED = 1, BEGIN = 2, END = 3 };
struct Message {
    std::uint32_t kind;
    std::uint32_t index;
};

struct Plan {
    // Killed at the `occurrence`th time `point` is reached, or (point
    // COUNT) after `delay` microseconds; or not at all (both unset).
    CrashPoint point = CrashPoint::COUNT;
    std::uint32_t occurrence = 0;
    std::uint32_t delay = 0;
    std::uint32_t count = 6; // transactions
    std::uint32_t records = RECORDS;       // the size the transactions keep the tree near
    std::uint32_t operations = OPERATIONS; // at most, per transaction
    bool commitPrepared = true; // how the child resolves a prepared commit it finds
};

void Send(int descriptor, std::uint32_t kind, std::uint32_t index)
{
    const Message message{kind, index};
    if (::write(descriptor, &message, sizeof message) != sizeof message)
        ::_exit(4);
}

[[noreturn]] void Child(const std::string& path, std::uint64_t seed, const Plan& plan, std::uint32_t start,
                        int descriptor)
{
    if (plan.point != CrashPoint::COUNT) {
        g_Target = plan.point;
        g_Occurrence = plan.occurrence;
        g_Seen = 0;
        Testing::SetCrashPointHook(&KillHere);
    }
    int code = 0;
    try {
        CrashMap map(path);
        if (Access::CommitPrepared(map)) {
            if (plan.commitPrepared)
                map.Commit();
            else
                map.Rollback();
        }
        Progress progress;
        progress.Start(OracleOf(map));
        Send(descriptor, OPENED, 0);
        for (std::uint32_t index = start; index < start + plan.count; ++index) {
            Send(descriptor, BEGIN, index);
            const auto transaction = MakeTransaction(seed, index, progress.working, plan.operations, plan.records);
            Testing::Run(transaction, map);
            progress.Finish(transaction);
            Send(descriptor, END, index);
        }
    } catch (...) {
        code = 3;
    }
    ::_exit(code);
}

class KillRun {
public:
    KillRun(const std::string& folder, std::uint64_t seed) : m_Folder(folder), m_Path(folder + "/tree.btr"), m_Seed(seed)
    {
    }

    void Scenario(const Plan& plan, const std::string& label)
    {
        SCOPED_TRACE(label);
        // What the child starts from once it has resolved a prepared commit.
        const Oracle openOld = m_Prepared ? m_Prepared->first : m_State;
        const Oracle openNew = m_Prepared ? m_Prepared->second : m_State;
        const Oracle start = plan.commitPrepared ? openNew : openOld;

        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(channel[0]);
            Child(m_Path, m_Seed, plan, m_Next, channel[1]);
        }
        ::close(channel[1]);
        if (plan.point == CrashPoint::COUNT && plan.delay != 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(plan.delay));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::vector<Message> messages;
        Message message;
        while (::read(channel[0], &message, sizeof message) == sizeof message)
            messages.push_back(message);
        ::close(channel[0]);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "the child failed (status " << status << ")";
        if (killed)
            ++m_Kills;

        // The transactions the child finished, and the one it was in.
        Progress model;
        model.Start(start);
        bool opened = false;
        bool inside = false;
        std::uint32_t current = 0;
        for (const Message& at : messages) {
            if (at.kind == OPENED) {
                opened = true;
            } else if (at.kind == BEGIN) {
                inside = true;
                current = at.index;
                m_Next = at.index + 1;
            } else {
                model.Finish(MakeTransaction(m_Seed, at.index, model.working, plan.operations, plan.records));
                inside = false;
            }
        }

        Oracle old = model.committed;
        Oracle next = model.committed;
        std::set<Outcome> allowed{Outcome::OLD};
        if (!opened) {
            // Died while opening: recovering, or resolving a prepared commit.
            old = openOld;
            next = openNew;
            if (m_Prepared)
                allowed = {Outcome::OLD, Outcome::PREPARED, Outcome::NEW};
        } else if (inside) {
            const auto transaction = MakeTransaction(m_Seed, current, model.working, plan.operations, plan.records);
            next = model.After(transaction);
            const Ending ending = transaction.ending;
            if (ending == Ending::COMMIT || ending == Ending::DOUBLE_PREPARE)
                allowed = {Outcome::OLD, Outcome::PREPARED, Outcome::NEW};
            else if (ending == Ending::PREPARE_ROLLBACK)
                allowed = {Outcome::OLD, Outcome::PREPARED};
        }
        if (killed && plan.point != CrashPoint::COUNT) {
            // Killed at a known step: exactly one outcome.
            const Outcome outcome = Testing::OutcomeOf(plan.point);
            allowed = {outcome == Outcome::REOPENED ? Outcome::OLD : outcome};
        }

        const Verdict verdict = Check(m_Path, m_Folder, old, next, allowed, label);
        if (std::getenv("VORSK_BTREE_VERBOSE") != nullptr)
            std::printf("%s: %s, %zu messages, %zu records, %s%s\n", label.c_str(), killed ? "killed" : "finished",
                        messages.size(), verdict.state.size(), verdict.prepared ? "prepared, " : "",
                        verdict.state == next && verdict.state != old ? "new" : "old");
        if (verdict.prepared)
            m_Prepared = std::make_pair(old, next);
        else {
            m_Prepared.reset();
            m_State = verdict.state;
        }
    }

    std::uint32_t Kills() const { return m_Kills; }

private:
    std::string m_Folder;
    std::string m_Path;
    std::uint64_t m_Seed;
    Oracle m_State;
    std::optional<std::pair<Oracle, Oracle>> m_Prepared;
    std::uint32_t m_Next = 0;
    std::uint32_t m_Kills = 0;
};

bool Reachable(CrashPoint point)
{
    // A second page index block takes more than 8172 page numbers (half a
    // gigabyte of pages): its steps are checked by the power cuts below.
    return point != CrashPoint::INDEX_BLOCK_OFFSET && point != CrashPoint::INDEX_BLOCK_COUNT &&
           Testing::OutcomeOf(point) != Outcome::REOPENED;
}

TEST(Crash, KilledAtEveryStepTheTreeReopensInItsLastStableState)
{
    for (std::uint32_t round = 0; round < SoakRounds(); ++round) {
        const std::uint64_t seed = Seed() + round;
        SCOPED_TRACE("seed " + std::to_string(seed) + " (VORSK_BTREE_SEED)");
        ScratchDirectory scratch;
        KillRun run(scratch.Path(), seed);
        std::mt19937 random(static_cast<std::uint32_t>(seed));
        run.Scenario(Plan{}, "filling");
        // The file grows first: larger transactions make it.
        std::vector<CrashPoint> targets{CrashPoint::FILE_GROWN};
        for (std::uint32_t point = 0; point < static_cast<std::uint32_t>(CrashPoint::COUNT); ++point) {
            if (Reachable(static_cast<CrashPoint>(point)) && static_cast<CrashPoint>(point) != CrashPoint::FILE_GROWN)
                targets.push_back(static_cast<CrashPoint>(point));
        }
        for (const CrashPoint target : targets) {
            // Until the child dies there (some steps come with some
            // endings only: the rare ones are taken at their first time).
            const bool rare = target == CrashPoint::PRE_COMMIT_CLEARED || target == CrashPoint::ROLLBACK_1 ||
                              target == CrashPoint::ROLLBACK_2 || target == CrashPoint::FILE_GROWN;
            for (std::uint32_t attempt = 0; attempt < 10; ++attempt) {
                Plan plan;
                plan.point = target;
                plan.occurrence = 1 + random() % (target == CrashPoint::APPLY_ENTRY ? 20 : rare ? 1 : 2);
                plan.count = 12;
                plan.commitPrepared = random() % 2 == 0;
                if (target == CrashPoint::FILE_GROWN) {
                    plan.records = 8 * RECORDS;
                    plan.operations = 10 * OPERATIONS;
                }
                const std::uint32_t kills = run.Kills();
                run.Scenario(plan, std::string("killed at ") + Testing::Name(target) + " #" +
                                       std::to_string(plan.occurrence));
                if (::testing::Test::HasFatalFailure())
                    return;
                if (run.Kills() != kills)
                    break;
                EXPECT_LT(attempt, 9u) << Testing::Name(target) << " was never reached";
            }
        }
        // Recovery interrupted in turn: a commit stopped in its second
        // phase, then the next open killed at each recovery step.
        for (const CrashPoint recovery : {CrashPoint::RECOVERY_APPLIED, CrashPoint::RECOVERY_1,
                                          CrashPoint::RECOVERY_2, CrashPoint::RECOVERY_3}) {
            for (const CrashPoint stop : {CrashPoint::COMMIT_1, CrashPoint::APPLY_ENTRY}) {
                Plan plan;
                plan.point = stop;
                plan.occurrence = 1;
                run.Scenario(plan, std::string("killed at ") + Testing::Name(stop));
                plan.point = recovery;
                run.Scenario(plan, std::string("recovery killed at ") + Testing::Name(recovery));
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        }
        EXPECT_GE(run.Kills(), 30u);
    }
}

TEST(Crash, KilledAtRandomMomentsTheTreeReopensInItsLastStableState)
{
    for (std::uint32_t round = 0; round < SoakRounds(); ++round) {
        const std::uint64_t seed = Seed() + 1000 + round;
        SCOPED_TRACE("seed " + std::to_string(seed) + " (VORSK_BTREE_SEED)");
        ScratchDirectory scratch;
        KillRun run(scratch.Path(), seed);
        std::mt19937 random(static_cast<std::uint32_t>(seed));
        run.Scenario(Plan{}, "filling");
        for (std::uint32_t kill = 0; kill < 24; ++kill) {
            Plan plan;
            plan.delay = 1000 + random() % 60000;
            plan.count = 40;
            plan.commitPrepared = random() % 2 == 0;
            run.Scenario(plan, "killed after " + std::to_string(plan.delay) + " us");
            if (::testing::Test::HasFatalFailure())
                return;
        }
        EXPECT_GT(run.Kills(), 12u);
    }
}

// ---- Power cuts ----------------------------------------------------------------

// What the tree running at a step must show once the machine lost power
// there: a frame per tree being watched (the workload's, and an image's
// while it recovers).
struct Frame {
    std::string path;   // the tree file
    std::string folder; // for its images
    Oracle old;
    Oracle next;
    // What a cut between two numbered steps may leave: anything the
    // transaction's ending allows.
    std::set<Outcome> anywhere{Outcome::OLD};
    bool watching = false;
    std::uint32_t depth = 0;
};

std::vector<Frame*> g_Frames;
std::mt19937* g_Random = nullptr;
std::uint32_t g_Checks = 0;
std::string g_Label;

void CheckImage(const std::string& image, const Frame& frame, const std::set<Outcome>& allowed,
                const std::string& where, bool harsh)
{
    ++g_Checks;
    const std::string label = g_Label + ", power cut " + where + (harsh ? " (flushed pages only)" : " (some pages written back)");
    const std::string path = frame.folder + "/image" + std::to_string(frame.depth) + ".btr";
    Testing::WriteFile(path, image);
    // The image's own recovery is watched too, one level down, where the
    // state it must reach is known; sampled.
    if (frame.depth == 0 && harsh && allowed.size() == 1 && (*g_Random)() % 3 == 0) {
        Frame recovery;
        recovery.path = path;
        recovery.folder = frame.folder;
        recovery.old = frame.old;
        recovery.next = frame.next;
        recovery.anywhere = allowed; // what the image must open as, at any moment of its opening
        recovery.depth = frame.depth + 1;
        recovery.watching = true;
        Testing::DurableImage::Track(path);
        g_Frames.push_back(&recovery);
        const std::string outer = g_Label;
        g_Label = label + ", then in its recovery";
        try {
            const CrashMap map(path); // recovery runs here, watched
        } catch (const Vorsk::BaseException& e) {
            ADD_FAILURE() << label << ": " << Vorsk::Testing::Utf8(e.What());
        } catch (const std::exception& e) {
            ADD_FAILURE() << label << ": " << e.what();
        }
        g_Label = outer;
        g_Frames.pop_back();
        Testing::DurableImage::Untrack(path);
        Testing::WriteFile(path, image);
    }
    Check(path, frame.folder, frame.old, frame.next, allowed, label);
}

// At a numbered step: exactly the step's outcome.
void PowerCutAtStep(CrashPoint point)
{
    if (g_Frames.empty() || !g_Frames.back()->watching)
        return;
    Frame& frame = *g_Frames.back();
    // Entries of a committed block: a sample of them.
    if (point == CrashPoint::APPLY_ENTRY && (*g_Random)() % 24 != 0)
        return;
    // The steps of recovery happen while an image opens: they must leave
    // what that image must open as.
    const Outcome outcome = Testing::OutcomeOf(point);
    const std::set<Outcome> allowed = outcome == Outcome::REOPENED ? frame.anywhere : std::set<Outcome>{outcome};
    const std::string where = std::string("at ") + Testing::Name(point);
    frame.watching = false;
    CheckImage(Testing::DurableImage::Image(frame.path), frame, allowed, where, true);
    if ((*g_Random)() % 2 == 0)
        CheckImage(Testing::DurableImage::Image(frame.path, g_Random), frame, allowed, where, false);
    frame.watching = true;
}

// Right after any flush of the watched file: what the ending allows.
void PowerCutAfterFlush(const std::string& path)
{
    if (g_Frames.empty() || !g_Frames.back()->watching || g_Frames.back()->path != path)
        return;
    Frame& frame = *g_Frames.back();
    if ((*g_Random)() % 3 != 0)
        return;
    frame.watching = false;
    CheckImage(Testing::DurableImage::Image(frame.path), frame, frame.anywhere, "after a flush", true);
    frame.watching = true;
}

TEST(Crash, PowerCutAtEveryStepLeavesTheLastStableState)
{
    for (std::uint32_t round = 0; round < SoakRounds(); ++round) {
        const std::uint64_t seed = Seed() + 2000 + round;
        SCOPED_TRACE("seed " + std::to_string(seed) + " (VORSK_BTREE_SEED)");
        ScratchDirectory scratch;
        const std::string path = scratch.File("tree.btr");
        std::mt19937 random(static_cast<std::uint32_t>(seed));
        g_Random = &random;
        g_Checks = 0;

        Progress progress;
        std::uint32_t index = 0;
        {
            // Filled, committed and closed: the file is on the device.
            CrashMap map(path);
            progress.Start(OracleOf(map));
            for (; index < 4; ++index) {
                const auto transaction = MakeTransaction(seed, index, progress.working, OPERATIONS, RECORDS);
                Testing::Run(transaction, map);
                progress.Finish(transaction);
            }
        }
        Testing::DurableImage::Track(path);
        Frame frame;
        frame.path = path;
        frame.folder = scratch.Path();
        g_Frames = {&frame};
        Testing::SetCrashPointHook(&PowerCutAtStep);
        Testing::DurableImage::SetFlushObserver(&PowerCutAfterFlush);
        {
            CrashMap map(path);
            progress.Start(OracleOf(map));
            // A page index block added outside the protocol, its two steps
            // watched (the crash runs never need one).
            frame.old = frame.next = progress.committed;
            frame.watching = true;
            g_Label = "adding an index block";
            Access::AddIndexBlock(map);
            const std::uint32_t transactions = 6;
            for (std::uint32_t step = 0; step < transactions; ++step, ++index) {
                const auto transaction = MakeTransaction(seed, index, progress.working, OPERATIONS, RECORDS);
                frame.old = progress.committed;
                frame.next = progress.After(transaction);
                switch (transaction.ending) {
                case Ending::COMMIT:
                case Ending::DOUBLE_PREPARE: frame.anywhere = {Outcome::OLD, Outcome::PREPARED, Outcome::NEW}; break;
                case Ending::PREPARE_ROLLBACK: frame.anywhere = {Outcome::OLD, Outcome::PREPARED}; break;
                default: frame.anywhere = {Outcome::OLD}; break;
                }
                g_Label = "transaction " + std::to_string(index);
                Testing::Run(transaction, map);
                progress.Finish(transaction);
                if (::testing::Test::HasFailure())
                    break;
            }
            frame.watching = false;
        }
        Testing::SetCrashPointHook(nullptr);
        Testing::DurableImage::SetFlushObserver(nullptr);
        g_Frames.clear();
        EXPECT_GT(Testing::DurableImage::FlushesSeen(path), 0u);
        Testing::DurableImage::Untrack(path);
        EXPECT_GT(g_Checks, 50u);
        if (std::getenv("VORSK_BTREE_VERBOSE") != nullptr)
            std::printf("%u images checked\n", g_Checks);
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST(Crash, TheDoubleKeepsOnlyFlushedBytes)
{
    // The double itself: bytes written through a view are not in the image
    // until they are flushed.
    ScratchDirectory scratch;
    const std::string path = scratch.File("plain.bin");
    Testing::WriteFile(path, std::string(2 * 65536, 'o'));
    Testing::DurableImage::Track(path);
    {
        VorskFile::MemoryMapFile file(path);
        file.Open(VorskFile::MemoryMapFile::MODE_READ_WRITE);
        auto* bytes = static_cast<char*>(file.GetView(65536, 0));
        bytes[10] = 'x';
        bytes[5000] = 'y';
        std::string image = Testing::DurableImage::Image(path);
        EXPECT_EQ(image[65536 + 10], 'o');
        file.FlushView(65536, 16);
        image = Testing::DurableImage::Image(path);
        EXPECT_EQ(image[65536 + 10], 'x');
        EXPECT_EQ(image[65536 + 5000], 'o'); // another memory page
        std::mt19937 random(1);
        bool seen = false;
        for (int draw = 0; draw < 20 && !seen; ++draw)
            seen = Testing::DurableImage::Image(path, &random)[65536 + 5000] == 'y';
        EXPECT_TRUE(seen) << "a torn image may hold unflushed pages";
        file.Flush();
        EXPECT_EQ(Testing::DurableImage::Image(path)[65536 + 5000], 'y');
    }
    Testing::DurableImage::Untrack(path);
}

} // namespace
} // namespace VorskBTree
