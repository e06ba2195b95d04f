// The URI cache killed (SIGKILL) at random while it updates and commits:
// reopened, it holds exactly the rounds whose commit ran to its end, every
// one whole. CI runs a few kills; KYTO_SOAK=1 runs many.

#include "support/MAPICrawlerTestSupport.h"

#include <Crawlers/MAPIURICache.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace Tolvan {
namespace {

constexpr int ROUNDS = 400;
constexpr int ENTRIES_PER_ROUND = 8;
const SourceKey KILLED_SOURCE(4, 5, 6);

std::u16string RoundEntry(int round, int entry)
{
    const std::string text = std::to_string(round) + ":" + std::to_string(entry);
    return std::u16string(text.begin(), text.end());
}

// The child: one committed round after the other, each reported once its
// commit returned.
[[noreturn]] void UpdateAndCommit(const std::string& directory, int report)
{
    try {
        MAPIURICache cache(directory);
        for (int round = 1; round <= ROUNDS; ++round) {
            for (int entry = 0; entry < ENTRIES_PER_ROUND; ++entry)
                cache.Update(KILLED_SOURCE, RoundEntry(round, entry), u"parent of " + RoundEntry(round, entry));
            cache.PreCommit();
            cache.Commit();
            if (::write(report, &round, sizeof round) != sizeof round)
                ::_exit(2);
        }
    } catch (...) {
        ::_exit(3);
    }
    ::_exit(0);
}

TEST(MAPIURICacheKillTest, ReopensOnTheLastCommitThatReturned)
{
    const int kills = std::getenv("KYTO_SOAK") != nullptr ? 60 : 4;
    std::mt19937 random(20261218);
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE(kill);
        const MAPITesting::ScratchDirectory scratch;
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe[0]);
            UpdateAndCommit(scratch.Directory(), pipe[1]);
        }
        ::close(pipe[1]);
        // Let a random number of commits return, then kill within the next.
        const int wanted = std::uniform_int_distribution<int>(1, 40)(random);
        int reported = 0;
        int round = 0;
        while (reported < wanted && ::read(pipe[0], &round, sizeof round) == sizeof round)
            reported = round;
        ::usleep(std::uniform_int_distribution<unsigned>(0, 3000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Commits that returned after the reads above.
        while (::read(pipe[0], &round, sizeof round) == sizeof round)
            reported = round;
        ::close(pipe[0]);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

        MAPIURICache reopened(scratch.Directory());
        std::u16string value;
        int whole = 0;
        for (int checked = 1; checked <= ROUNDS; ++checked) {
            int present = 0;
            for (int entry = 0; entry < ENTRIES_PER_ROUND; ++entry)
                present += reopened.Lookup(KILLED_SOURCE, RoundEntry(checked, entry), value) ? 1 : 0;
            ASSERT_TRUE(present == 0 || present == ENTRIES_PER_ROUND) << "round " << checked << " is partial";
            if (present == 0)
                break;
            whole = checked;
        }
        // Every reported commit survived; at most the one in flight joined them.
        EXPECT_GE(whole, reported);
        EXPECT_LE(whole, reported + 1);
        EXPECT_EQ(reopened.GetMap().Size(), static_cast<std::uint64_t>(whole) * ENTRIES_PER_ROUND);
    }
}

} // namespace
} // namespace Tolvan
