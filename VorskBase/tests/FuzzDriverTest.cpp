// The fuzz driver of the normal build, over a target with planted faults:
// its mutations reach a fault a seed is a few bytes away from, the input is
// written where it replays, the same seed finds it at the same run, and a
// seed that hangs or grows past the memory limit is named.

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace {

struct Outcome {
    std::string output;
    int status = -1; // the shell's: 128 + n for a process ended by signal n
};

Outcome RunProbe(const std::string& arguments)
{
    const std::string text =
        Vorsk::Testing::CommandOutput(std::string(VORSK_FUZZ_DRIVER_PROBE) + " " + arguments + " 2>&1; echo \"status $?\"");
    Outcome outcome;
    const std::size_t at = text.rfind("status ");
    if (at != std::string::npos) {
        outcome.output = text.substr(0, at);
        outcome.status = std::stoi(text.substr(at + 7));
    }
    return outcome;
}

// The artifact path the driver named in its report ("written to <path>").
std::string WrittenArtifact(const std::string& output)
{
    const std::string marker = "written to ";
    const std::size_t at = output.find(marker);
    if (at == std::string::npos)
        return {};
    const std::size_t end = output.find('\n', at);
    return output.substr(at + marker.size(), end - at - marker.size());
}

TEST(FuzzDriver, MutationsReachAPlantedFaultWhoseInputReplays)
{
    Vorsk::Testing::ScratchDirectory scratch;
    const std::string seeds = scratch.File("seeds");
    std::filesystem::create_directory(seeds);
    scratch.Create("seeds/near", "KYA");
    scratch.Create("seeds/other", "{\"a\": 12}");
    const std::string options = "-seed=7 -runs=2000000 -artifact_prefix=" + scratch.Path() + "/ " + seeds;

    const Outcome first = RunProbe(options);
    EXPECT_EQ(first.status, 128 + SIGABRT) << first.output;
    const std::string artifact = WrittenArtifact(first.output);
    ASSERT_FALSE(artifact.empty()) << first.output;
    EXPECT_EQ(Vorsk::Testing::ReadFile(artifact).substr(0, 3), "KY!");
    EXPECT_NE(artifact.find("/crash-7-"), std::string::npos) << artifact;

    // The same seed makes the same inputs.
    const Outcome second = RunProbe(options);
    EXPECT_EQ(WrittenArtifact(second.output), artifact) << second.output;

    // Named on the command line, the artifact is a seed that fails by name.
    const Outcome replay = RunProbe(artifact);
    EXPECT_EQ(replay.status, 128 + SIGABRT);
    EXPECT_NE(replay.output.find("crash on " + artifact), std::string::npos) << replay.output;
}

TEST(FuzzDriver, SeedsThatHangOrGrowAreNamed)
{
    Vorsk::Testing::ScratchDirectory scratch;
    const std::string hang = scratch.Create("hang", "HANG");
    const Outcome hung = RunProbe("-timeout=1 " + hang);
    EXPECT_EQ(hung.status, 128 + SIGALRM);
    EXPECT_NE(hung.output.find("timeout on " + hang), std::string::npos) << hung.output;

    const std::string grow = scratch.Create("grow", "GROW");
    const Outcome grown = RunProbe("-rss_limit_mb=24 " + grow);
    EXPECT_EQ(grown.status, 1);
    EXPECT_NE(grown.output.find("oom on " + grow), std::string::npos) << grown.output;
    // Under the limit it passes.
    EXPECT_EQ(RunProbe("-rss_limit_mb=256 " + grow).status, 0);
}

TEST(FuzzDriver, CleanTargetRunsItsSeedsThenMutationsAndPasses)
{
    Vorsk::Testing::ScratchDirectory scratch;
    const std::string seed = scratch.Create("seed", "ABCDEFGH 123");
    const Outcome outcome = RunProbe("-seed=3 -runs=5000 -max_len=64 -artifact_prefix=" + scratch.Path() + "/ " + seed);
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("6 inputs ran"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("5000 mutated inputs ran"), std::string::npos) << outcome.output;
}

} // namespace
