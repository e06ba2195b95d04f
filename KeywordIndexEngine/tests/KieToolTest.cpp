// The kie driver end to end over a small folder of HTML pages and text
// files: indexing (and indexing again, which adds nothing), statistics, the
// command-line errors.

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace KieToolTests {

// The status of -1 lies outside the 0 to 255 range of exit codes, so a run that could not be
// started or did not exit normally fails a comparison with 0, 1 or 2.
struct Outcome {
    int status = -1;
    std::string output;
};

// Runs kie with `arguments` (already quoted for the shell), standard error
// joined to the output.
Outcome RunKie(const std::string& arguments)
{
    Outcome outcome;
    // Single quotes keep a program path with spaces as one shell word. The 2>&1 is needed because
    // popen with "r" reads standard output only.
    const std::string command = std::string("'") + KIE_TOOL_PROGRAM + "' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return outcome;
    std::array<char, 4096> buffer;
    // Reading until fread returns 0 drains the pipe before pclose waits, so a long output cannot
    // block the child.
    while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
        outcome.output.append(buffer.data(), got);
    const int status = ::pclose(pipe);
    // pclose returns a wait status rather than the exit code, hence the macros.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// The page tree is built anew for each test, and the index folder is left out so that kie itself
// has to create it.
class KieTool : public testing::Test {
protected:
    KieTool()
    {
        std::filesystem::create_directories(m_Scratch.File("pages/kernel"));
        std::filesystem::create_directories(m_Scratch.File("pages/python"));
        m_Scratch.Create("pages/kernel/irq.html",
                         "<html><head><title>Interrupt handling</title></head><body>"
                         "<p>Every device driver registers an interrupt handler with the kernel.</p>"
                         "<p>The handler runs with interrupts disabled.</p></body></html>");
        m_Scratch.Create("pages/kernel/memory.html",
                         "<html><head><title>Memory allocation</title></head><body>"
                         "<p>The kernel allocator hands out pages of memory to every driver.</p></body></html>");
        m_Scratch.Create("pages/python/lists.txt",
                         "List comprehensions\nA list comprehension builds a list from an iterable.\n"
                         "Generators yield values lazily.\n");
        // Four files lie under pages but the tests expect 3 documents: the .png must be passed
        // over.
        m_Scratch.Create("pages/python/ignored.png", "not a page");
    }

    std::string Index() const { return "'" + m_Scratch.File("index") + "'"; }
    std::string Pages() const { return "'" + m_Scratch.File("pages") + "'"; }

    Vorsk::Testing::ScratchDirectory m_Scratch;
};

TEST_F(KieTool, IndexesAFolderOnceAndReportsItsStatistics)
{
    // A batch of 2 is smaller than the three documents, so the total must hold across that limit
    // too.
    const Outcome first = RunKie("index " + Index() + " " + Pages() + " --batch 2");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("Indexed 3 documents"), std::string::npos) << first.output;

    // Same index and same pages: all three must now be counted as already indexed.
    const Outcome again = RunKie("index " + Index() + " " + Pages());
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("Indexed 0 documents"), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("3 already indexed"), std::string::npos) << again.output;

    const Outcome statistics = RunKie("stats " + Index());
    ASSERT_EQ(statistics.status, 0) << statistics.output;
    // The two kernel pages are expected in collection 1 and the single python text in collection
    // 2.
    EXPECT_NE(statistics.output.find("collection 1: 2 documents"), std::string::npos) << statistics.output;
    EXPECT_NE(statistics.output.find("collection 2: 1 documents"), std::string::npos) << statistics.output;
    EXPECT_NE(statistics.output.find("3 documents, 0 pending transactions"), std::string::npos)
        << statistics.output;
}

TEST_F(KieTool, WrongCommandLinesAndMissingIndexesAreRefused)
{
    // Status 2 stands for a command line that cannot be used: no command, an unknown one, no pages
    // folder, a count that is not a number. Status 1 below is a well-formed command whose index is
    // missing.
    EXPECT_EQ(RunKie("").status, 2);
    EXPECT_EQ(RunKie("frobnicate").status, 2);
    EXPECT_EQ(RunKie("index " + Index()).status, 2);
    EXPECT_EQ(RunKie("query " + Index() + " --count x word").status, 2);
    const Outcome missing = RunKie("stats " + Index());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("no index in"), std::string::npos) << missing.output;
    // Checked after all the runs above, so the refused index and query commands must not have left
    // the folder behind either.
    EXPECT_FALSE(std::filesystem::exists(m_Scratch.File("index"))) << "a query or statistics create nothing";
}

} // namespace KieToolTests
