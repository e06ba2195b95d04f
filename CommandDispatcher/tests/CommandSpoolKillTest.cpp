// Kill test of the spool file: a child process accepts random commands,
// converts and applies some, and loops over pre-commit, commit marker,
// commit, marker removal. It is killed (SIGKILL) at every numbered step of
// the spool file code and at random. A restart then commits when the
// marker exists and rolls back otherwise; the pending commands must be
// those of the last commit that returned (or of the marked one): none
// lost, none twice, and no ".new" outlives a rollback.
//
// The parent knows what each commit held by running the same workload,
// from a copy of the same files, in its own process.

#include "SpoolTestSupport.h"

#include "../src/CommandSpooler/SpoolFileCrashPoints.h"

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskPath.h>
#include <VorskKilledChild.h>
#include <VorskSoak.h>
#include <VorskTestSupport.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <tuple>

namespace Tolvan {
namespace {

using namespace Testing;
using Vorsk::Testing::ChildMessage;
using Vorsk::Testing::Tell;
using Vorsk::Testing::ScratchDirectory;

using PendingEntry = std::tuple<std::int32_t, std::uint16_t, std::uint16_t, std::uint16_t, std::u16string, std::uint32_t>;
using PendingState = std::set<PendingEntry>;

const char* const SPOOL_FILES[] = {"CDSpooledCommands.new", "CDSpooledCommands.lst", "commit.marker"};
constexpr std::uint32_t KILL_ITERATIONS = 8;

bool FileExists(const std::string& path)
{
    return VorskFile::PathT<char>(path).Exists();
}

void CopySpoolFiles(const std::string& from, const std::string& to)
{
    for (const char* name : SPOOL_FILES) {
        const std::string target = to + "/" + name;
        std::remove(target.c_str());
        if (FileExists(from + "/" + name))
            Vorsk::Testing::WriteFile(target, Vorsk::Testing::ReadFile(from + "/" + name));
    }
}

// The pending commands; with `saved`, only those a spool file keeps (an
// internal add comes back only when a stopped spool saved its document
// from the indexing queue).
PendingState StateOf(const CommandSpooler& spool, bool saved)
{
    const CommandSpooler::Contents contents = spool.GetContents();
    std::set<const Command*> indexing;
    for (const CommandPtr& command : contents.indexingQueue)
        indexing.insert(command.Get());
    PendingState state;
    for (const CommandPtr& command : contents.pending) {
        if (saved && command->GetType() == Command::INTERNAL_ADD && !(contents.stopped && indexing.count(command.Get())))
            continue;
        const SourceKey& key = command->GetSourceKey();
        state.emplace(command->GetType(), key.GetPhysicalIndexID(), key.GetCollectionID(), key.GetSourceID(),
                      command->GetURI(), command->GetID());
    }
    return state;
}

// The index's recovery: commit when its marker exists, else roll back.
void Restart(CommandSpooler& spool, const std::string& folder)
{
    const std::string marker = folder + "/commit.marker";
    if (FileExists(marker)) {
        spool.Commit();
        std::remove(marker.c_str());
    } else {
        spool.Rollback();
    }
}

struct WorkloadHooks {
    std::function<void(std::uint32_t)> begin;   // before a pre-commit
    std::function<void(std::uint32_t)> end;     // after a commit returned
    std::vector<PendingState>* saved = nullptr; // what each commit holds
};

void RunWorkload(const std::string& folder, std::uint32_t seed, bool stopped, const WorkloadHooks& hooks)
{
    CommandSpooler spool(folder, 8, Vorsk::SmartPtr<Vorsk::LogCallInterface>(),
                         Vorsk::SmartPtr<Vorsk::LogCallInterface>());
    VorskThread::EventSemaphore stop(true, false);
    Restart(spool, folder);
    if (stopped)
        spool.Stop();
    std::mt19937 random(seed);
    const SourceKey sources[] = {SourceKey(1, 1, 1), SourceKey(1, 1, 2)};
    std::vector<AddCommandPtr> converting;
    for (std::uint32_t iteration = 0; iteration < KILL_ITERATIONS; ++iteration) {
        for (std::uint32_t step = random() % 12; step > 0; --step) {
            const SourceKey& key = sources[random() % 2];
            const std::u16string uri = u"d/" + std::u16string(1, char16_t(u'a' + random() % 8));
            const CommandSpooler::Contents contents = spool.GetContents();
            switch (random() % 6) {
            case 0:
            case 1:
                // A crawler never blocks here: single-threaded, nobody would free a place.
                if (spool.ConversionPlaces().Holders() < spool.ConversionPlaces().MaxCount())
                    spool.AddCommand(MakeAdd(key, uri));
                break;
            case 2:
                if (random() % 2 == 0)
                    spool.AddCommand(MakeDelete(key, uri, false));
                else
                    spool.AddCommand(
                        CommandPtr(new UpdateCommand(key, uri, true, 1, Vorsk::DateTime(1), LogEntryPtr())));
                break;
            case 3:
                if (!contents.conversionQueue.empty() || !contents.attachmentQueue.empty())
                    converting.push_back(spool.GetNextCommandToConvert(stop));
                break;
            case 4:
                if (!converting.empty()) {
                    const AddCommandPtr command = converting.front();
                    converting.erase(converting.begin());
                    Vorsk::ByteStreamBuf attachments;
                    if (command->GetType() == Command::ADD && random() % 3 == 0)
                        StreamAttachments(attachments, {command->GetURI() + u"?1", command->GetURI() + u"?2"});
                    spool.CommandConverted(command, attachments);
                }
                break;
            default:
                if (!contents.indexingQueue.empty())
                    spool.CommandIndexed(spool.GetNextCommandToIndex(stop));
                break;
            }
        }
        if (hooks.saved != nullptr)
            hooks.saved->push_back(StateOf(spool, true));
        if (hooks.begin)
            hooks.begin(iteration);
        spool.Precommit();
        Vorsk::Testing::WriteFile(folder + "/commit.marker", "marked");
        spool.Commit();
        if (hooks.end)
            hooks.end(iteration);
        std::remove((folder + "/commit.marker").c_str());
    }
}

// The child's crash hook: killed at the `occurrence`-th time it reaches `point`.
SpoolCrashPoint g_KillPoint = SpoolCrashPoint::COUNT;
std::uint32_t g_KillOccurrence = 0;

void KillAtPoint(SpoolCrashPoint point)
{
    if (point == g_KillPoint && --g_KillOccurrence == 0)
        Vorsk::Testing::KillSelf();
}

TEST(CommandSpoolKillTest, NoAcceptedCommandIsLostOrComesBackTwice)
{
    ScratchDirectory live;
    ScratchDirectory replay;
    struct Round {
        SpoolCrashPoint point;
        std::uint32_t occurrence;
        std::uint32_t delay; // microseconds; 0: the crash point decides
    };
    std::vector<Round> rounds;
    for (std::uint32_t occurrence : {1u, 4u})
        for (std::uint8_t point = 0; point < static_cast<std::uint8_t>(SpoolCrashPoint::COUNT); ++point)
            rounds.push_back({static_cast<SpoolCrashPoint>(point), occurrence, 0});
    const std::uint64_t randomKills = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 6, 200);
    std::mt19937 delays(17);
    for (std::uint64_t i = 0; i < randomKills; ++i)
        rounds.push_back({SpoolCrashPoint::COUNT, 0, static_cast<std::uint32_t>(200 + delays() % 20000)});

    PendingState committed; // what a restart of `live` gives now
    std::uint32_t killed = 0;
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        SCOPED_TRACE(r);
        const Round& round = rounds[r];
        const std::uint32_t seed = static_cast<std::uint32_t>(r + 1);
        const bool stopped = r % 2 == 1;
        // What each commit of this round holds, from the same files.
        CopySpoolFiles(live.Path(), replay.Path());
        std::vector<PendingState> saved;
        RunWorkload(replay.Path(), seed, stopped, WorkloadHooks{{}, {}, &saved});

        const Vorsk::Testing::ChildOutcome outcome = Vorsk::Testing::RunChild(
            [&] {
                g_KillPoint = round.point;
                g_KillOccurrence = round.occurrence;
                SetSpoolCrashPointHook(round.delay == 0 ? &KillAtPoint : nullptr);
            },
            round.delay,
            [&](int descriptor) {
                RunWorkload(live.Path(), seed, stopped,
                            WorkloadHooks{[&](std::uint32_t i) { Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, i); },
                                          [&](std::uint32_t i) { Tell(descriptor, Vorsk::Testing::CHILD_END, i); },
                                          nullptr});
            });
        ASSERT_FALSE(outcome.failed) << "the child failed";
        killed += outcome.killed ? 1 : 0;
        std::optional<std::uint32_t> begun;
        std::optional<std::uint32_t> ended;
        for (const ChildMessage& message : outcome.messages)
            (message.kind == Vorsk::Testing::CHILD_BEGIN ? begun : ended) = message.index;
        PendingState expected = committed;
        if (FileExists(live.File("commit.marker"))) {
            ASSERT_TRUE(begun.has_value());
            expected = saved[*begun];
        } else if (ended) {
            expected = saved[*ended];
        }

        CommandSpooler spool(live.Path(), 8, Vorsk::SmartPtr<Vorsk::LogCallInterface>(),
                             Vorsk::SmartPtr<Vorsk::LogCallInterface>());
        const bool rollingBack = !FileExists(live.File("commit.marker"));
        Restart(spool, live.Path());
        if (rollingBack) {
            EXPECT_FALSE(FileExists(live.File("CDSpooledCommands.new")));
        }
        committed = StateOf(spool, false);
        EXPECT_EQ(committed, expected) << "point " << int(round.point) << " occurrence " << round.occurrence
                                       << " delay " << round.delay << (stopped ? " stopped" : " running");
        if (HasFailure())
            return;
    }
    EXPECT_GT(killed, rounds.size() / 2);
}

} // namespace
} // namespace Tolvan
