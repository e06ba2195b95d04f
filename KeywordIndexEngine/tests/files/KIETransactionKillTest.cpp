// A child writing a journal is killed with SIGKILL at each step of Close
// and at random moments. The journal then reads whole or ends in an error
// (the end of the data, a cut compressed stream, or no file to open), and
// every value it does give is the one written there.

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIETransaction.h>

#include "../../src/files/KIECrashPoints.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"

#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskFile/VorskFileExceptions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using Tolvan::KIETransaction;
using Tolvan::Testing::KIECrashPoint;

// The step at which KillJournalAtPoint kills the process. Round passes it through a global because
// the hook is a plain function that receives just the step reached. Rounds that leave the kill to
// a random delay set it to COUNT.
KIECrashPoint g_JournalKillPoint = KIECrashPoint::COUNT;

void KillJournalAtPoint(KIECrashPoint point)
{
    if (point == g_JournalKillPoint)
        Vorsk::Testing::KillSelf();
}

// The value written at position i.
std::uint32_t JournalKillValue(std::uint32_t i)
{
    // Unsigned multiplication wraps, and an odd factor gives each 32-bit position its own value,
    // so a shifted or repeated stretch of the body shows up as a mismatch. Position 1 gives
    // 2654435761, position 2 gives 1013904226.
    return i * 2654435761u;
}

// What a killed journal gave back.
struct JournalKillOutcome {
    // Set once all the expected values were read and matched; an error or a mismatch leaves it
    // false.
    bool whole = false;
    std::uint32_t valuesRead = 0;
};

JournalKillOutcome ReadKilledJournal(const std::string& path, bool compressed, std::uint32_t written)
{
    // Exceptions of types not caught below, such as a refused header version, leave this function
    // and fail the test.
    JournalKillOutcome outcome;
    KIETransaction journal(path, compressed);
    try {
        journal.Open(true);
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
        return outcome;
    } catch (const VorskFile::FileException&) {
        return outcome;
    }
    try {
        // The bound is what the child meant to write, so for a cut journal the normal way out is
        // an exception. The counter moves on after a match and so also names the next position.
        for (; outcome.valuesRead < written; ++outcome.valuesRead) {
            std::uint32_t value;
            journal.GetStream() >> value;
            EXPECT_EQ(value, JournalKillValue(outcome.valuesRead));
            // EXPECT_EQ records a failure but carries on; returning here stops one shifted value
            // from reporting the whole rest of the body.
            if (value != JournalKillValue(outcome.valuesRead))
                return outcome;
        }
        outcome.whole = true;
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
    } catch (const VorskCompression::CompressionException&) {
        // A plain journal has no compressed stream to be cut, so this error is accepted for
        // compressed ones alone.
        EXPECT_TRUE(compressed);
    }
    return outcome;
}

class JournalKill : public testing::TestWithParam<bool> {
protected:
    void Round(KIECrashPoint point, std::uint32_t delay, std::uint32_t count)
    {
        // A new folder for each round keeps one child's leftovers out of the next round's result.
        const Vorsk::Testing::ScratchDirectory folder;
        const std::string path = folder.File("Store.trn");
        const bool compressed = GetParam();
        const auto arm = [point] {
            g_JournalKillPoint = point;
            Tolvan::Testing::SetKIECrashPointHook(&KillJournalAtPoint);
        };
        const Vorsk::Testing::ChildOutcome child = Vorsk::Testing::RunChild(arm, delay, [&](int) {
            KIETransaction journal(path, compressed);
            journal.Open(false);
            if (m_LargeWrites) {
                // Large single writes, which a compressed journal deflates
                // in pieces on its worker threads.
                std::vector<std::uint32_t> values(count);
                for (std::uint32_t i = 0; i < count; ++i)
                    values[i] = JournalKillValue(i);
                for (std::uint32_t at = 0; at < count; at += LARGE_WRITE_VALUES) {
                    // The last write takes what is left: 400000 values make five writes of 70000
                    // and one of 50000.
                    const std::uint32_t n = std::min(LARGE_WRITE_VALUES, count - at);
                    journal.GetStream().Write(values.data() + at, n * 4);
                }
            } else {
                for (std::uint32_t i = 0; i < count; ++i)
                    journal.GetStream() << JournalKillValue(i);
            }
            journal.Close();
        });
        ASSERT_FALSE(child.failed);
        const JournalKillOutcome outcome = ReadKilledJournal(path, compressed, count);
        // A random delay can outlast the writing. The child then ended by itself after Close, and
        // its journal must be complete.
        if (point == KIECrashPoint::COUNT && !child.killed) {
            EXPECT_TRUE(outcome.whole);
        }
        // Past the header's rewrite, the whole body is there.
        if (point == KIECrashPoint::JOURNAL_HEADER_WRITTEN || point == KIECrashPoint::JOURNAL_CLOSED) {
            EXPECT_TRUE(outcome.whole);
        }
        m_Kills += child.killed ? 1 : 0;
    }

    static constexpr std::uint32_t LARGE_WRITE_VALUES = 70000;
    void KillAtEveryStepAndAtRandom();

    std::uint32_t m_Kills = 0;
    bool m_LargeWrites = false;
};

TEST_P(JournalKill, KilledJournalsReadWholeOrEndInAnError)
{
    KillAtEveryStepAndAtRandom();
}

TEST_P(JournalKill, KilledLargeBodiesReadWholeOrEndInAnError)
{
    // Must be set before the rounds start, since the child's code reads it to choose how it
    // writes.
    m_LargeWrites = true;
    KillAtEveryStepAndAtRandom();
}

void JournalKill::KillAtEveryStepAndAtRandom()
{
    const std::uint32_t count = GetParam() ? 400000 : 60000;
    for (KIECrashPoint point :
         {KIECrashPoint::JOURNAL_BODY_FINISHED, KIECrashPoint::JOURNAL_HEADER_WRITTEN, KIECrashPoint::JOURNAL_CLOSED}) {
        SCOPED_TRACE(static_cast<int>(point));
        Round(point, 0, count);
    }
    // Proves that each named step was reached and killed its child. It stands before the random
    // rounds, whose number of kills is not fixed.
    EXPECT_EQ(m_Kills, 3u);
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 5)));
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 8, 80);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        // Gives delays from 300 to 40299; the trace below names the one that failed.
        const std::uint32_t delay = 300 + random() % 40000;
        SCOPED_TRACE(delay);
        Round(KIECrashPoint::COUNT, delay, count);
    }
}

INSTANTIATE_TEST_SUITE_P(CompressedAndPlain, JournalKill, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Compressed" : "Plain"; });

} // namespace
