// How `kie index` runs and how `kie query` pages: the progress line on a
// terminal (a pseudo-terminal here; redrawn in place at most once a second
// from the start and wiped before the summary, never drawn off a terminal),
// Ctrl-C (what was done is kept and said, and a second run finishes the
// work), and results past the most a query reaches (numbered as the engine
// placed them, with a note that only the first ones can be listed).

#include "KieProgress.h"
#include "KieToolTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace KieRunTests {

using KieToolTesting::KieOutcome;
using KieToolTesting::Quoted;
using KieToolTesting::RunKie;
using KieToolTesting::RunningKie;

class KieRun : public testing::Test {
protected:
    // `count` small text files, each with the word "plover" and one of its
    // own.
    void MakeFiles(std::size_t count) const
    {
        std::filesystem::create_directories(m_Scratch.File("docs"));
        for (std::size_t i = 0; i < count; ++i)
            std::ofstream(m_Scratch.File("docs/n" + std::to_string(i) + ".txt"))
                << "Note " << i << "\nThe plover runs along the tide line, note" << i << " says.\n";
    }
    std::string Docs() const { return m_Scratch.File("docs"); }
    std::string Index() const { return m_Scratch.File("index"); }

    Vorsk::Testing::ScratchDirectory m_Scratch;
};

constexpr char DRAW[] = "\r\033[K";

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(KieRun, OnATerminalOneProgressLineIsRedrawnAtMostOnceASecond)
{
    MakeFiles(60);
    const auto start = std::chrono::steady_clock::now();
    RunningKie kie({"index", Index(), Docs(), "--converters", "1"}, true);
    ASSERT_GT(kie.Pid(), 0);
    // Drawn from the start, before the first file is indexed.
    ASSERT_TRUE(kie.ReadUntil(std::string(DRAW) + "kie: ")) << kie.Output();
    EXPECT_EQ(kie.Wait(), 0) << kie.Output();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string& output = kie.Output();
    // Every drawing starts with the wipe; the line is wiped once more at
    // the end, before the summary, which stands on a line of its own.
    const std::size_t draws = Occurrences(output, std::string(DRAW) + "kie: ");
    EXPECT_GE(draws, 1u);
    EXPECT_LE(static_cast<double>(draws), seconds + 2) << output;
    const std::size_t summary = output.find("Indexed in ");
    ASSERT_NE(summary, std::string::npos) << output;
    EXPECT_EQ(output.rfind(DRAW, summary), summary - std::string(DRAW).size()) << output;
    EXPECT_NE(output.find(": 60 added"), std::string::npos) << output;
    // No line of batches on a terminal: the progress line says it all.
    EXPECT_EQ(output.find("changes committed"), std::string::npos) << output;
    // What the line says, once the folder is walked.
    if (draws > 1) {
        EXPECT_NE(output.find("60 files found, "), std::string::npos) << output;
    }
}

TEST_F(KieRun, OffATerminalNothingIsDrawn)
{
    MakeFiles(5);
    const KieOutcome run = RunKie("index " + Quoted(Index()) + " " + Quoted(Docs()) + " --batch 2");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("\033[K"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\r'), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  2 changes committed\n"), std::string::npos) << run.output;
}

// The line's wording: the files found while walking, then what is done of
// what is to read, the rate and the time left.
TEST(KieProgressLine, SaysWhatIsFoundDoneAndLeft)
{
    Kie::SynchronizeProgress progress;
    progress.Found = 120;
    EXPECT_EQ(Kie::ProgressLine::Describe(progress, 0, 0, 0.2), "kie: 120 files found...");
    progress.Walked = true;
    progress.ToDo = 100;
    progress.Passed = 10;
    EXPECT_EQ(Kie::ProgressLine::Describe(progress, 0, 0, 0.2), "kie: 120 files found, 0 converted, 0 indexed of 100 to read");
    EXPECT_EQ(Kie::ProgressLine::Describe(progress, 45, 40, 10),
              "kie: 120 files found, 45 converted, 40 indexed of 100 to read, 5.0 files/s, about 10 s left");
    EXPECT_EQ(Kie::ProgressLine::Describe(progress, 90, 90, 100),
              "kie: 120 files found, 90 converted, 90 indexed of 100 to read, 1.0 files/s");
}

TEST_F(KieRun, CtrlCKeepsWhatWasDoneAndASecondRunFinishes)
{
    MakeFiles(400);
    RunningKie kie({"index", Index(), Docs(), "--batch", "10", "--converters", "1"}, false);
    ASSERT_GT(kie.Pid(), 0);
    // Once a batch is committed, there is work left to interrupt.
    ASSERT_TRUE(kie.ReadUntil("changes committed\n")) << kie.Output();
    ASSERT_EQ(::kill(kie.Pid(), SIGINT), 0);
    EXPECT_EQ(kie.Wait(), 130) << kie.Output();
    const std::string& output = kie.Output();
    // kie ends by itself in well under a second; on a machine too busy for
    // its grace period it ends as a kill would, its last commit standing,
    // and says so. Either way the next run does the rest.
    const std::size_t line = output.find("Interrupted after ");
    const bool ended = line != std::string::npos;
    unsigned kept = 0;
    unsigned added = 0;
    if (ended) {
        ASSERT_EQ(std::sscanf(output.c_str() + output.find(": ", line), ": %u changes kept (%u added", &kept, &added),
                  2)
            << output;
        EXPECT_EQ(kept, added);
        EXPECT_GE(added, 10u);
        EXPECT_LT(added, 400u) << "the run was interrupted before its end";
        EXPECT_NE(output.find("The index holds " + std::to_string(added) + " documents"), std::string::npos) << output;
        EXPECT_NE(output.find("run kie index again to finish the work"), std::string::npos) << output;
        // What was kept is there, closed cleanly.
        EXPECT_TRUE(std::filesystem::exists(Index() + "/kie.checksums"));
    } else {
        ASSERT_NE(output.find("kie: interrupted, and the run did not end within"), std::string::npos) << output;
    }

    const KieOutcome rest = RunKie("index " + Quoted(Index()) + " " + Quoted(Docs()));
    ASSERT_EQ(rest.status, 0) << rest.output;
    if (ended) {
        EXPECT_NE(rest.output.find(": " + std::to_string(400 - added) + " added, 0 updated, 0 deleted, " +
                                   std::to_string(added) + " unchanged"),
                  std::string::npos)
            << rest.output;
    } else {
        // At least the batch seen committed stands.
        unsigned restAdded = 0;
        unsigned unchanged = 0;
        const std::size_t summary = rest.output.find("Indexed in ");
        ASSERT_NE(summary, std::string::npos) << rest.output;
        ASSERT_EQ(std::sscanf(rest.output.c_str() + rest.output.find(": ", summary),
                              ": %u added, 0 updated, 0 deleted, %u unchanged", &restAdded, &unchanged),
                  2)
            << rest.output;
        EXPECT_EQ(restAdded + unchanged, 400u) << rest.output;
        EXPECT_GE(unchanged, 10u) << rest.output;
    }
    EXPECT_NE(rest.output.find("The index holds 400 documents"), std::string::npos) << rest.output;
}

// On 30 matching files with at most 20 results a query: pages that reach
// past the 20th are cut there, a first result past it gives the last page,
// each result numbered as placed, and kie says only the first 20 can be
// listed.
TEST_F(KieRun, ResultsPastTheMaximumAreNumberedAsPlacedAndSaidSo)
{
    MakeFiles(30);
    ASSERT_EQ(RunKie("index " + Quoted(Index()) + " " + Quoted(Docs()) + " --maximum-results 20").status, 0);
    struct Case {
        const char* paging;
        unsigned first; // the number of the first result listed
        unsigned last;
    };
    for (const Case& c : {Case{"--first 0 --count 30", 1, 20}, Case{"--first 10 --count 30", 11, 20},
                          Case{"--first 25 --count 10", 11, 20}, Case{"--first 1000 --count 1000", 1, 20}}) {
        SCOPED_TRACE(c.paging);
        const KieOutcome answer = RunKie("query " + Quoted(Index()) + " plover " + c.paging);
        ASSERT_EQ(answer.status, 0) << answer.output;
        EXPECT_NE(answer.output.find("30 documents match plover"), std::string::npos) << answer.output;
        EXPECT_NE(answer.output.find("kie: only the first 20 matches can be listed; these are " +
                                     std::to_string(c.first) + " to " + std::to_string(c.last)),
                  std::string::npos)
            << answer.output;
        EXPECT_NE(answer.output.find("\n" + std::to_string(c.first) + ". "), std::string::npos) << answer.output;
        EXPECT_NE(answer.output.find("\n" + std::to_string(c.last) + ". "), std::string::npos) << answer.output;
        EXPECT_EQ(answer.output.find("\n" + std::to_string(c.first - 1) + ". "), std::string::npos) << answer.output;
        EXPECT_EQ(answer.output.find("\n" + std::to_string(c.last + 1) + ". "), std::string::npos) << answer.output;
    }
    // A page within the first 20 says nothing of the kind.
    const KieOutcome within = RunKie("query " + Quoted(Index()) + " plover --first 5 --count 10");
    EXPECT_EQ(within.output.find("only the first"), std::string::npos) << within.output;
    EXPECT_NE(within.output.find("\n6. "), std::string::npos) << within.output;
    EXPECT_NE(within.output.find("\n15. "), std::string::npos) << within.output;
}

} // namespace KieRunTests
