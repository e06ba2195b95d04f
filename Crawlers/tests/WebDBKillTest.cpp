// The four web tables killed (SIGKILL) at numbered steps of their trees'
// commits, between the pre-commits and the commits, and at random moments.
// A child adds, erases, updates through iterators and takes to-download
// batches, committing the four tables as the crawler does: it saves the
// state it is about to commit, pre-commits all four, writes the
// transaction's number to a marker file, commits all four and reports the
// commit. After each kill the parent reopens the tables, settles a prepared
// commit in the marker's direction (commit when the marker names the
// transaction the child was in, else roll back) and checks that the tables
// equal that state, or the last one committed, and that every version file
// is whole.
//
// CI runs a short loop; under KYTO_SOAK=1 KYTO_KILL_ROUNDS rounds (default 200).

#include <Crawlers/WebDBAlias.h>
#include <Crawlers/WebDBInProcess.h>
#include <Crawlers/WebDBNotIndexed.h>
#include <Crawlers/WebDBToDownloadURIs.h>

#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"
#include "../../VorskBTree/src/VorskBTreeCrashPoints.h"

#include <VorskFile/VorskSafeReplace.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace Tolvan {
namespace {

using VorskBTree::Testing::CrashPoint;

// A child that no kill reaches ends after this many transactions. The next child opens the same
// tables and goes on with the next number, so later rounds work on trees that already hold
// records.
constexpr std::uint32_t TRANSACTIONS_PER_CHILD = 4;
// Change draws from these three sources alone, and Dump walks the alias and not-indexed tables
// source by source, so a record stored under any other key would be missing from the comparison.
// The keys stand in table order.
const SourceKey SOURCES[] = {SourceKey(1, 1, 1), SourceKey(1, 1, 2), SourceKey(1, 2, 0)};

// The hook is a plain function pointer without a context argument, so its target and its count
// live in globals. COUNT names no target: a child killed by delay leaves all three as they are.
CrashPoint g_Target = CrashPoint::COUNT;
std::uint32_t g_Occurrence = 0;
std::uint32_t g_Seen = 0;

void KillAtTarget(CrashPoint point)
{
    // The counter moves only when the point matches, since the left operand is tested first. With
    // COMMIT_3 and occurrence 2, the first COMMIT_3 passes, other points don't count, and the
    // second COMMIT_3 kills.
    if (point == g_Target && ++g_Seen == g_Occurrence)
        Vorsk::Testing::KillSelf();
}

// Throws when the file can't be replaced, so a transaction doesn't go on to its next step without
// its state or its marker written.
void Save(const std::string& name, const std::string& bytes)
{
    if (VorskFile::SafeReplace::Replace(name, bytes).Failed())
        throw std::runtime_error("cannot write " + name);
}

// The four tables over one folder, taken through each phase in the same order. Each has its own
// tree and its own transaction, so a kill can leave some of them a phase ahead of the others; the
// marker file is what makes them one transaction.
struct Tables {
    explicit Tables(const std::string& folder)
        : Alias(folder, 1024), InProcess(folder), NotIndexed(folder, 1024), ToDownload(folder, 512)
    {
    }

    // Has to finish for all four tables before the marker is written, because the marker promises
    // that each of them can still be committed after a kill.
    void PreCommit()
    {
        Alias.PreCommit();
        InProcess.PreCommit();
        NotIndexed.PreCommit();
        ToDownload.PreCommit();
    }
    // The parent calls this on freshly opened tables too. Some of the four may have committed
    // before the kill and the rest only prepared, so the test relies on Commit finishing the
    // prepared ones and changing nothing in the others.
    void Commit()
    {
        Alias.Commit();
        InProcess.Commit();
        NotIndexed.Commit();
        ToDownload.Commit();
    }
    // Runs in the parent only, on reopened tables of which none, some or all four had been
    // pre-committed when the child died.
    void Rollback()
    {
        Alias.Rollback();
        InProcess.Rollback();
        NotIndexed.Rollback();
        ToDownload.Rollback();
    }

    // Every record of the four tables as text.
    std::string Dump()
    {
        std::string text;
        // Of the source key only two numbers are written. That is enough here, because the source
        // ids 1, 2 and 0 already tell the three sources apart.
        const auto key = [&text](const char* table, const WebDBKey& at) {
            text += std::string(table) + ' ' + std::to_string(at.Source.GetSourceID()) + ' ' +
                    std::to_string(at.Source.GetCollectionID()) + ' ' + at.URI + ' ';
        };
        for (const SourceKey& source : SOURCES) {
            for (auto at = Alias.Begin(source); at != Alias.End(source); ++at) {
                key("a", at->first);
                text += at->second.URICaption + ' ' + std::to_string(at->second.Depth) + ' ' +
                        std::to_string(at->second.ModifiedDate.UTCTime()) + ' ' +
                        std::to_string(at->second.RetrievedDate.UTCTime()) + '\n';
            }
            // The visit date is the clock time at which the child added the record. The seed alone
            // therefore can't reproduce this text, and the parent compares with the state the
            // child saved rather than with one it computes.
            for (auto at = NotIndexed.Begin(source); at != NotIndexed.End(source); ++at) {
                key("n", at->first);
                text += at->second.URICaption + ' ' + std::to_string(at->second.CRC) + ' ' +
                        std::to_string(at->second.DeleteCount) + ' ' + std::to_string(at->second.Depth) + ' ' +
                        std::to_string(at->second.VisitDate.UTCTime()) + '\n';
            }
        }
        // The in-process and to-download tables are walked whole, without a source. The second
        // value field of an in-process record is left out; Change gives it the value 1 each time.
        for (auto at = InProcess.Begin(); at != InProcess.End(); ++at) {
            key("i", at->first);
            text += at->second.URICaption + ' ' + std::to_string(at->second.RefreshMode) + ' ' +
                    std::to_string(at->second.Origin) + '\n';
        }
        for (const auto& [at, data] : ToDownload.GetMap()) {
            key("t", at);
            text += data.URICaption + ' ' + std::to_string(data.Depth) + ' ' + std::to_string(data.RefreshMode) + '\n';
        }
        return text;
    }

    WebDBAlias Alias;
    WebDBInProcess InProcess;
    WebDBNotIndexed NotIndexed;
    WebDBToDownloadURIs ToDownload;
};

// One transaction of random changes to the four tables.
void Change(Tables& tables, std::mt19937& random)
{
    // Yields 0 to count - 1, so count must not be 0.
    const auto pick = [&random](std::uint32_t count) { return static_cast<std::uint32_t>(random() % count); };
    const auto uri = [&pick] { return u"http://h/" + std::u16string(1 + pick(6), static_cast<char16_t>(u'a' + pick(3))); };
    // Lengths from 0 to 3999 bytes make the record sizes differ widely, so a tree page holds a
    // varying number of records.
    const auto caption = [&pick] { return std::string(pick(4000), static_cast<char>('a' + pick(26))); };
    // The number of operations, 1 to 12, is drawn once in the loop's initialiser and not again on
    // each pass.
    for (std::uint32_t i = 0, operations = 1 + pick(12); i < operations; ++i) {
        const SourceKey& source = SOURCES[pick(3)];
        switch (pick(9)) {
        case 0:
            tables.Alias.Add(source, uri(),
                             WebDBAlias::DocumentInfo{caption(), pick(9), Vorsk::DateTime(static_cast<std::int32_t>(pick(1000))), {}});
            break;
        case 1: {
            // LowerBound gives the first record at or after the address, so the address itself
            // need not be stored. The End test must come first: End can stand on the next source's
            // first record, which an erase or update would then hit.
            WebDBAlias::AliasIterator at = tables.Alias.LowerBound(source, uri());
            if (at == tables.Alias.End(source))
                break;
            if (pick(2) == 0) {
                tables.Alias.Erase(at);
            } else {
                // The stored value is changed through a copy that Update writes back to the tree.
                WebDBAlias::DocumentInfo info = at->second;
                info.RetrievedDate = Vorsk::DateTime(static_cast<std::int32_t>(pick(100000)));
                tables.Alias.Update(at, info);
            }
            break;
        }
        case 2:
            tables.InProcess.Add(source, uri(),
                                 WebDBInProcess::DocumentInfo{caption(), 1, static_cast<std::int32_t>(pick(6)),
                                                              static_cast<std::int32_t>(pick(4))});
            break;
        case 3:
            if (pick(2) == 0) {
                // The address may be absent, in which case the erase leaves the table as it is.
                tables.InProcess.Erase(source, uri());
            } else if (tables.InProcess.Size() != 0) {
                // The size test before this keeps Begin from being End, which has no record to
                // erase.
                auto at = tables.InProcess.Begin();
                tables.InProcess.Erase(at);
            }
            break;
        case 4: {
            const std::string text = caption();
            tables.NotIndexed.Add(source, uri(), std::u16string(text.begin(), text.end()), pick(1u << 30), pick(5));
            break;
        }
        case 5: {
            WebDBNotIndexed::Iterator at;
            if (!tables.NotIndexed.Find(source, uri(), at))
                break;
            if (pick(3) == 0) {
                tables.NotIndexed.Erase(at);
            } else {
                WebDBNotIndexed::DocumentInfo info = at->second;
                ++info.DeleteCount;
                tables.NotIndexed.Update(at, info);
            }
            break;
        }
        case 6:
            // Clears a source's whole run in about one of 72 operations (1/9 times 1/8), rarely
            // enough for the table to fill up in between.
            if (pick(8) == 0)
                tables.NotIndexed.Erase(source);
            break;
        case 7: {
            const std::string text = caption();
            tables.ToDownload.AddURI(source, {uri(), std::u16string(text.begin(), text.end()), pick(9),
                                              static_cast<std::int32_t>(pick(6))});
            break;
        }
        default: {
            std::vector<WebDBToDownloadURIs::DocumentInfo> taken;
            // Taking a batch removes its records from the table, so this is a change that has to
            // be committed or rolled back like the others. A count of 0 takes nothing.
            tables.ToDownload.GetURIs(source, pick(5), taken);
            break;
        }
        }
    }
}

class WebDBKillTest : public ::testing::Test {
protected:
    std::string Folder() const { return m_Scratch.Path() + "/db/"; }
    // One file per transaction number, outside the table folder. A child killed while it saves the
    // state of transaction 7 leaves the file of transaction 6 intact for the comparison.
    std::string StateFile(std::uint32_t index) const { return m_Scratch.File("state-" + std::to_string(index)); }

    // Runs one child from transaction `m_Next` on; checks the tables it leaves.
    void Round(CrashPoint point, std::uint32_t occurrence, std::uint32_t delay, std::uint32_t seed)
    {
        const std::string marker = m_Scratch.File("marker");
        const std::uint32_t first = m_Next;
        const auto arm = [point, occurrence] {
            if (point == CrashPoint::COUNT)
                return;
            g_Target = point;
            g_Occurrence = occurrence;
            g_Seen = 0;
            VorskBTree::Testing::SetCrashPointHook(&KillAtTarget);
        };
        // A round either arms a crash point and passes delay 0, or passes COUNT with a delay,
        // which gives the kill at a random moment.
        const Vorsk::Testing::ChildOutcome outcome = Vorsk::Testing::RunChild(arm, delay, [&](int descriptor) {
            std::mt19937 random(seed);
            Tables tables(Folder());
            for (std::uint32_t index = first; index < first + TRANSACTIONS_PER_CHILD; ++index) {
                // Sent before the first change, so the parent knows the number before it can turn
                // up in the marker.
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, index);
                Change(tables, random);
                // Must come before the pre-commit: from there on a kill may end in a commit on
                // restart, and the parent needs this state to compare with.
                Save(StateFile(index), tables.Dump());
                tables.PreCommit();
                // Written after all four pre-commits and before the first commit. Earlier, a kill
                // could leave the marker naming a transaction that one table had not prepared;
                // later, a table could have committed with no marker to bring the others along.
                Save(marker, std::to_string(index));
                // Between the pre-commits and the commits, now and then.
                if (random() % 8 == 0)
                    Vorsk::Testing::KillSelf();
                tables.Commit();
                // A kill between the last commit and this message leaves the transaction begun but
                // not ended, though all four tables hold it. The marker settles that case.
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, index);
            }
        });
        ASSERT_FALSE(outcome.failed) << "child failed at seed " << seed;
        m_Killed += outcome.killed ? 1 : 0;
        Vorsk::Testing::WaitForReleasedFiles(m_Scratch.Path());

        // Both start from what earlier rounds left, for a child that dies before it sends a
        // message.
        std::uint32_t lastBegun = m_Next - 1;
        std::uint32_t lastEnded = m_LastCommitted;
        for (const Vorsk::Testing::ChildMessage& message : outcome.messages) {
            if (message.kind == Vorsk::Testing::CHILD_BEGIN) {
                lastBegun = message.index;
                m_Next = message.index + 1;
            } else {
                lastEnded = message.index;
            }
        }
        // Comes before the marker is read, because the kill may have fallen inside the Replace
        // that was writing it.
        VorskFile::SafeReplace::Promote(marker);
        struct stat status {};
        const std::string markerText = ::stat(marker.c_str(), &status) == 0 ? Vorsk::Testing::ReadFile(marker) : "";
        // A marker with an older number means the last transaction never got past its pre-commits.
        // The m_Next test covers a child that began nothing: with first 5 and the marker still at
        // 4 from an earlier round, lastBegun is also 4 and would match, but m_Next is still 5, so
        // the tables are rolled back.
        const bool decided = !markerText.empty() && std::stoul(markerText) == lastBegun && m_Next > first;

        Tables tables(Folder());
        std::string expected;
        if (decided) {
            tables.Commit();
            // Counts only transactions whose end was not reported. A child that finished all its
            // transactions also comes through this branch, with nothing left to settle.
            m_Decided += lastEnded != lastBegun ? 1 : 0;
            m_LastCommitted = lastBegun;
        } else {
            tables.Rollback();
            // If transaction 6 was begun and the marker still says 5, the last reported end is the
            // state the tables must return to.
            m_LastCommitted = lastEnded;
        }
        // 0 stands for no commit yet; expected then stays empty, which is what Dump gives for four
        // empty tables.
        if (m_LastCommitted != 0)
            expected = Vorsk::Testing::ReadFile(StateFile(m_LastCommitted));
        EXPECT_EQ(tables.Dump(), expected) << "point " << static_cast<int>(point) << " occurrence " << occurrence
                                           << " delay " << delay << " seed " << seed
                                           << (decided ? " (committed on restart)" : " (rolled back on restart)");
        for (const auto& [name, version] : {std::pair<const char*, const char*>{"WebCrawler.avs", "3"},
                                            {"WebCrawler.ivs", "5"}, {"WebCrawler.nvs", "4"}, {"WebCrawler.tvs", "4"}})
            EXPECT_EQ(Vorsk::Testing::ReadFile(Folder() + name), version);
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    // Numbers start at 1 so that 0 can mean "none" in m_LastCommitted. Both carry over from round
    // to round, as the table folder does.
    std::uint32_t m_Next = 1;
    std::uint32_t m_LastCommitted = 0;
    std::uint32_t m_Killed = 0;
    std::uint32_t m_Decided = 0;
};

TEST_F(WebDBKillTest, KilledAnywhereTheTablesHoldTheLastCommit)
{
    ASSERT_EQ(::mkdir(Folder().c_str(), 0700), 0);
    const CrashPoint points[] = {CrashPoint::PRE_COMMIT_3, CrashPoint::PRE_COMMIT_7, CrashPoint::PRE_COMMIT_11,
                                 CrashPoint::COMMIT_1,     CrashPoint::COMMIT_3,     CrashPoint::COMMIT_5,
                                 CrashPoint::APPLY_ENTRY,  CrashPoint::APPLY_HEADER, CrashPoint::FILE_GROWN};
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 12, 200);
    // The fixed seed gives the same points, occurrences, delays and child seeds on each run,
    // though where a delayed kill lands still depends on timing.
    std::mt19937 random(20261218);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const auto seed = static_cast<std::uint32_t>(random());
        // Every third round kills by delay, the others at a crash point: of 12 rounds, 4 and 8.
        if (round % 3 == 2) {
            Round(CrashPoint::COUNT, 0, 1000 + static_cast<std::uint32_t>(random() % 80000), seed);
        } else {
            // Occurrences 1 to 8 fall in the four trees' steps of the first transactions.
            const CrashPoint point = points[random() % std::size(points)];
            Round(point, 1 + static_cast<std::uint32_t>(random() % 8), 0, seed);
        }
        // Later rounds build on the tables of this one, so after a failure they would only report
        // it again.
        if (HasFailure())
            return;
    }
    // A child may finish its four transactions before its target or delay is reached, so not every
    // round kills. This bound keeps the test from passing when few kills happened.
    EXPECT_GE(m_Killed, rounds / 2);
    std::printf("%u rounds: %u children killed, %u commits settled forward on restart\n",
                static_cast<unsigned>(rounds), m_Killed, m_Decided);
}

} // namespace
} // namespace Tolvan
