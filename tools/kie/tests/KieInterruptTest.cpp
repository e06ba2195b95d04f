// SIGTERM and SIGINT end `kie index` within a few seconds in every phase
// of a run, with exit status 128 + the signal, and leave the index whole:
// the next run finishes the work, and the index then holds every file.
// Each case waits for kie's own output to show the phase (the progress line
// on a pseudo-terminal while files are converted; a committed batch while
// each file is committed on its own; a conversion module that no longer
// answers), never for a time. The bound on the end is generous: it catches
// a hang, not a slow machine.

#include "KieToolTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace KieInterruptTests {

using KieToolTesting::KieOutcome;
using KieToolTesting::ModuleOf;
using KieToolTesting::Quoted;
using KieToolTesting::RunKie;
using KieToolTesting::RunningKie;

// kie ends itself within 4 s of the signal; this is what a loaded machine
// may add to that, far below a hang.
constexpr std::chrono::seconds BOUND{20};
constexpr std::size_t FILES = 3000;

// The progress line while files are converted: the walk is over and some,
// not all, of the files are converted.
bool Converting(const std::string& output)
{
    const std::size_t line = output.rfind("files found, ");
    if (line == std::string::npos)
        return false;
    unsigned converted = 0;
    unsigned indexed = 0;
    unsigned toRead = 0;
    return std::sscanf(output.c_str() + line, "files found, %u converted, %u indexed of %u to read", &converted, &indexed,
                       &toRead) == 3 &&
           converted > 0 && converted < toRead && toRead == FILES;
}

class KieInterrupt : public testing::Test {
protected:
    // FILES notes of a few kilobytes, each with "plover" and words of its
    // own, so that a run lasts some seconds.
    KieInterrupt()
    {
        std::filesystem::create_directories(Docs());
        for (std::size_t i = 0; i < FILES; ++i) {
            std::ofstream note(Docs() + "/n" + std::to_string(i) + ".txt");
            note << "Note " << i << "\nThe plover runs along the tide line.\n";
            for (std::size_t word = 0; word < 400; ++word)
                note << "w" << (i * 7919 + word * 104729) % 100003 << (word % 12 == 11 ? "\n" : " ");
        }
    }
    std::string Docs() const { return m_Scratch.File("docs"); }
    std::string Index() const { return m_Scratch.File("index"); }

    // The run after the interrupted one: it completes the index.
    void ExpectTheNextRunFinishes(const std::string& interrupted) const
    {
        unsigned kept = 0;
        const std::size_t summary = interrupted.find("Interrupted after ");
        if (summary != std::string::npos) {
            ASSERT_EQ(std::sscanf(interrupted.c_str() + interrupted.find(": ", summary), ": %u change", &kept), 1)
                << interrupted;
            EXPECT_NE(interrupted.find("The index holds " + std::to_string(kept) + " document"), std::string::npos)
                << interrupted;
        } else {
            // The run was ended as a kill ends it.
            EXPECT_NE(interrupted.find("kie: interrupted, and the run did not end within"), std::string::npos)
                << interrupted;
        }
        const KieOutcome rest = RunKie("index " + Quoted(Index()) + " " + Quoted(Docs()));
        ASSERT_EQ(rest.status, 0) << rest.output;
        EXPECT_NE(rest.output.find("The index holds " + std::to_string(FILES) + " documents"), std::string::npos)
            << rest.output;
        if (summary != std::string::npos) {
            EXPECT_NE(rest.output.find(": " + std::to_string(FILES - kept) + " added, 0 updated, 0 deleted, " +
                                       std::to_string(kept) + " unchanged"),
                      std::string::npos)
                << rest.output;
        }
        const KieOutcome found = RunKie("query " + Quoted(Index()) + " plover --count 0");
        EXPECT_NE(found.output.find(std::to_string(FILES) + " documents match plover"), std::string::npos)
            << found.output;
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
};

struct Case {
    const char* phase;
    int signal;
    // On a pseudo-terminal (the progress line), or a pipe.
    bool terminal;
    std::vector<std::string> options;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.phase << (c.signal == SIGTERM ? ", SIGTERM" : ", SIGINT");
}

class KieInterruptPhase : public KieInterrupt, public testing::WithParamInterface<Case> {};

TEST_P(KieInterruptPhase, EndsSoonAndTheNextRunFinishes)
{
    const Case& c = GetParam();
    std::vector<std::string> arguments{"index", Index(), Docs()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    RunningKie kie(arguments, c.terminal);
    ASSERT_GT(kie.Pid(), 0);
    if (std::string(c.phase) == "converting")
        ASSERT_TRUE(kie.ReadUntil(Converting)) << kie.Output();
    else
        ASSERT_TRUE(kie.ReadUntil("  3 changes committed\n")) << kie.Output();
    ASSERT_EQ(::kill(kie.Pid(), c.signal), 0);
    ASSERT_TRUE(kie.Ended(BOUND)) << "kie still runs " << BOUND.count() << " s after the signal\n" << kie.Output();
    EXPECT_EQ(kie.Status(), 128 + c.signal) << kie.Output();
    kie.Wait();
    ExpectTheNextRunFinishes(kie.Output());
}

INSTANTIATE_TEST_SUITE_P(
    Phases, KieInterruptPhase,
    testing::Values(Case{"converting", SIGTERM, true, {"--converters", "1"}},
                    Case{"converting", SIGINT, true, {"--converters", "1"}},
                    // Each file its own commit: the run waits for its
                    // indexing and commits all the time.
                    Case{"indexing", SIGTERM, false, {"--batch", "1", "--converters", "1"}},
                    Case{"indexing", SIGINT, false, {"--batch", "1", "--converters", "1"}}),
    [](const testing::TestParamInfo<Case>& info) {
        return std::string(info.param.phase) + (info.param.signal == SIGTERM ? "Term" : "Int");
    });

// The conversion module stops answering (stopped, as a hung converter
// would leave it) in the middle of the conversions: the signal still ends
// kie in time, though a conversion under way cannot be stopped.
TEST_F(KieInterrupt, EndsWhileTheConversionModuleDoesNotAnswer)
{
    RunningKie kie({"index", Index(), Docs(), "--converters", "1"}, true);
    ASSERT_GT(kie.Pid(), 0);
    ASSERT_TRUE(kie.ReadUntil(Converting)) << kie.Output();
    const pid_t module = ModuleOf(kie.Pid());
    ASSERT_GT(module, 0);
    ASSERT_EQ(::kill(module, SIGSTOP), 0);
    ASSERT_EQ(::kill(kie.Pid(), SIGTERM), 0);
    const bool ended = kie.Ended(BOUND);
    // The stopped module holds kie's output open: it goes now.
    ::kill(module, SIGKILL);
    ASSERT_TRUE(ended) << "kie still runs " << BOUND.count() << " s after the signal\n" << kie.Output();
    EXPECT_EQ(kie.Status(), 128 + SIGTERM) << kie.Output();
    kie.Wait();
    ExpectTheNextRunFinishes(kie.Output());
}

// A signal ignored when kie started (a shell's background job) stays
// ignored, as for any command: the run goes on to its end.
TEST_F(KieInterrupt, AnIgnoredSignalStaysIgnored)
{
    RunningKie kie({"index", Index(), Docs(), "--batch", "1000"}, false, SIGINT);
    ASSERT_GT(kie.Pid(), 0);
    ASSERT_TRUE(kie.ReadUntil("  1000 changes committed\n")) << kie.Output();
    ASSERT_EQ(::kill(kie.Pid(), SIGINT), 0);
    EXPECT_EQ(kie.Wait(), 0) << kie.Output();
    EXPECT_NE(kie.Output().find("The index holds " + std::to_string(FILES) + " documents"), std::string::npos)
        << kie.Output();
}

} // namespace KieInterruptTests
