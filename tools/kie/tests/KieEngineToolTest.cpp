// `kie engine` end to end: the whole engine (container, two slices, stores)
// over a small folder: adding, replacing an address, deleting, committing,
// querying, the statistics and compaction, each command a new process that starts and
// stops the engine.

#include "KieToolTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace KieEngineToolTests {

using EngineOutcome = KieToolTesting::KieOutcome;

// Runs with the default KieRun, so paths handed to it must be absolute; the delete step below
// calls RunKie itself because it needs the scratch folder as its working directory.
EngineOutcome RunKieEngine(const std::string& arguments)
{
    return KieToolTesting::RunKie("engine " + arguments);
}

// The steps share one index and build on each other, so their order matters: 3 documents after the
// add, still 3 after the replacement, 2 after the deletion and the compaction. ASSERT stops the
// test where a failed command would make the later counts meaningless.
TEST(KieEngineTool, AddReplaceDeleteQueryAndStatistics)
{
    Vorsk::Testing::ScratchDirectory scratch;
    std::filesystem::create_directories(scratch.File("pages"));
    scratch.Create("pages/kestrel.txt", "Kestrels\nThe kestrel hovers over the meadow.\n");
    scratch.Create("pages/heron.txt", "Herons\nThe heron waits in the shallow river.\n");
    scratch.Create("pages/owl.html", "<html><head><title>Owls</title></head><body><p>The owl hunts at night "
                                     "over the meadow.</p></body></html>");
    // The quotes keep a path with spaces one argument, and the trailing space lets each step
    // append its command word directly.
    const std::string index = "'" + scratch.File("index") + "' ";
    const std::string pages = "'" + scratch.File("pages") + "'";

    // Three files with a batch of 2 cannot fit in one batch, so the total of 3 also covers an add
    // split over batches.
    EngineOutcome outcome = RunKieEngine(index + "add " + pages + " --batch 2");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("Added 3 documents and replaced 0; the index holds 3"), std::string::npos)
        << outcome.output;

    outcome = RunKieEngine(index + "query meadow");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    // The kestrel and owl pages hold the word; the heron page does not yet.
    EXPECT_NE(outcome.output.find("2 documents match meadow"), std::string::npos) << outcome.output;

    // The same address again replaces its document.
    scratch.Create("pages/heron.txt", "Herons\nThe heron stands in the meadow at dawn.\n");
    outcome = RunKieEngine(index + "add '" + scratch.File("pages/heron.txt") + "'");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("Added 0 documents and replaced 1; the index holds 3"), std::string::npos)
        << outcome.output;
    outcome = RunKieEngine(index + "query meadow");
    EXPECT_NE(outcome.output.find("3 documents match meadow"), std::string::npos) << outcome.output;
    outcome = RunKieEngine(index + "query river");
    // Only the heron's first text had "river", so no match shows that the replaced words are gone,
    // not just that new ones were added.
    EXPECT_NE(outcome.output.find("0 documents match river"), std::string::npos) << outcome.output;

    // Deletion takes any spelling of the file, relative ones too.
    outcome = KieToolTesting::RunKie("engine " + index + "delete ./pages/../pages//owl.html",
                                     KieToolTesting::KieRun{scratch.Path(), false});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    // The path reduces to pages/owl.html, the address it was added under, leaving 3 - 1 = 2.
    EXPECT_NE(outcome.output.find("Removed 1 document; the index holds 2 documents"), std::string::npos)
        << outcome.output;
    EXPECT_EQ(RunKieEngine(index + "commit").status, 0);

    outcome = RunKieEngine(index + "stats");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    // The line break tells the total apart from a longer phrase such as "2 documents match".
    EXPECT_NE(outcome.output.find("2 documents\n"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("slice 0: "), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("slice 1: "), std::string::npos) << outcome.output;

    // Compaction drops the deleted page; the others answer as before.
    outcome = RunKieEngine(index + "shrink");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("Compacted 2 documents"), std::string::npos) << outcome.output;
    outcome = RunKieEngine(index + "query meadow");
    EXPECT_NE(outcome.output.find("2 documents match meadow"), std::string::npos) << outcome.output;
    // The count alone would not show which two pages matched, so the deleted one is ruled out by
    // name.
    EXPECT_EQ(outcome.output.find("owl.html"), std::string::npos) << outcome.output;
    outcome = RunKieEngine(index + "query dawn");
    // "dawn" came in with the replacement, which must survive compaction too.
    EXPECT_NE(outcome.output.find("heron.txt"), std::string::npos) << outcome.output;

    // No index there, a wrong command.
    EXPECT_EQ(RunKieEngine("'" + scratch.File("none") + "' stats").status, 1);
    // The index exists here, so status 2 comes from the unknown command, unlike the 1 for a
    // missing index.
    EXPECT_EQ(RunKieEngine(index + "shuffle").status, 2);
}

} // namespace KieEngineToolTests
