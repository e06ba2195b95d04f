// The kie driver end to end over a small folder of HTML pages and text
// files: indexing (and indexing again, which adds nothing), statistics,
// words, phrases, AND, OR, NOT, NEAR, wildcards and pages of results, the
// command-line errors.

#include "KieToolTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace KieToolTests {

using Outcome = KieToolTesting::KieOutcome;
using KieToolTesting::RunKie;

// Runs the kie program as a shell command against a small scratch folder and checks its exit code
// and printed text. GoogleTest builds a new fixture for each test, so each starts with the same
// pages and no index; a test that queries must first run "index" itself. Commands go through
// RunKie, which returns the exit status and the joined output, and Matches reduces that output to
// file names that can be compared. The tests expect 0 for success, even with no match, 1 for a
// missing index or an invalid query, and 2 for a wrong command line.
class KieTool : public testing::Test {
protected:
    KieTool()
    {
        // The index folder is deliberately not made here: the refusal test relies on its absence.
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
        // Neither HTML nor text by its extension, so the expected counts stay at 3.
        m_Scratch.Create("pages/python/ignored.png", "not a page");
    }

    // RunKie passes its text to a shell, so the path is quoted here to stay one argument; it must
    // hold no single quote itself.
    std::string Index() const { return "'" + m_Scratch.File("index") + "'"; }
    std::string Pages() const { return "'" + m_Scratch.File("pages") + "'"; }

    Vorsk::Testing::ScratchDirectory m_Scratch;
};

TEST_F(KieTool, IndexesAFolderOnceAndReportsItsStatistics)
{
    // Three pages with a batch size of 2 cannot fit in one batch, yet the total reported must
    // still be 3.
    const Outcome first = RunKie("index " + Index() + " " + Pages() + " --batch 2");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("Indexed 3 documents"), std::string::npos) << first.output;

    const Outcome again = RunKie("index " + Index() + " " + Pages());
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("Indexed 0 documents"), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("3 already indexed"), std::string::npos) << again.output;

    const Outcome statistics = RunKie("stats " + Index());
    ASSERT_EQ(statistics.status, 0) << statistics.output;
    // The two HTML pages are also the two files of pages/kernel, so 2 and 1 fit a split by kind or
    // by folder alike.
    EXPECT_NE(statistics.output.find("collection 1: 2 documents"), std::string::npos) << statistics.output;
    EXPECT_NE(statistics.output.find("collection 2: 1 documents"), std::string::npos) << statistics.output;
    EXPECT_NE(statistics.output.find("3 documents, 0 pending transactions"), std::string::npos)
        << statistics.output;
}

// The matching files of a query, by file name, in the order printed.
std::vector<std::string> Matches(const std::string& output)
{
    std::vector<std::string> names;
    // Restarting one past the last hit finds the next address; a file printed twice would be
    // listed twice.
    for (std::size_t at = output.find("file://"); at != std::string::npos; at = output.find("file://", at + 1)) {
        const std::size_t end = output.find('\n', at);
        // On a last line without a newline, end is npos and substr stops at the end of the output.
        const std::string uri = output.substr(at, end - at);
        names.push_back(uri.substr(uri.find_last_of('/') + 1));
    }
    // Sorting discards the ranking, so expected names must be written alphabetically, as lists.txt
    // before memory.html.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(KieTool, AnswersWordsPhrasesOperatorsAndWildcardsWithPages)
{
    ASSERT_EQ(RunKie("index " + Index() + " " + Pages()).status, 0);
    using Names = std::vector<std::string>;
    // The outer single quotes are for the shell; inner double quotes reach kie and make a phrase.
    // In irq.html "handling" is in the title and "disabled" ends the last paragraph, so AND
    // matches where NEAR must not. "The List" must find lists.txt although that file has no "the".
    const struct {
        const char* query;
        Names expected;
    } cases[] = {
        {"kernel", {"irq.html", "memory.html"}},
        {"'\"device driver\"'", {"irq.html"}},
        {"'kernel AND allocator'", {"memory.html"}},
        {"'generators OR allocator'", {"lists.txt", "memory.html"}},
        {"'kernel AND NOT interrupt'", {"memory.html"}},
        {"'interrupt NEAR kernel'", {"irq.html"}},
        {"'handling AND disabled'", {"irq.html"}},
        {"'handling NEAR disabled'", {}},
        {"'interrupt*'", {"irq.html"}},
        {"'comprehen*'", {"lists.txt"}},
        {"'The List'", {"lists.txt"}},
    };
    for (const auto& test : cases) {
        const Outcome answer = RunKie("query " + Index() + " " + test.query);
        ASSERT_EQ(answer.status, 0) << test.query << "\n" << answer.output;
        EXPECT_EQ(Matches(answer.output), test.expected) << test.query << "\n" << answer.output;
        // Leaving off the plural lets one check accept both "1 document" and "2 documents".
        EXPECT_NE(answer.output.find(std::to_string(test.expected.size()) + " document"), std::string::npos)
            << answer.output;
    }

    // Pages of one result: the first, then the second of the two.
    const Outcome first = RunKie("query " + Index() + " kernel --count 1");
    // --first counts from 0 while the printed numbers count from 1, so --first 1 shows result 2.
    const Outcome second = RunKie("query " + Index() + " kernel --first 1 --count 1 --sort newest");
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_NE(first.output.find("2 documents match"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("\n1. "), std::string::npos) << first.output;
    EXPECT_NE(second.output.find("\n2. "), std::string::npos) << second.output;
    // Only the sizes are compared: the two queries sort differently, so both pages may show the
    // same file.
    EXPECT_EQ(Matches(first.output).size(), 1u);
    EXPECT_EQ(Matches(second.output).size(), 1u);
}

TEST_F(KieTool, WrongCommandLinesAndMissingIndexesAreRefused)
{
    EXPECT_EQ(RunKie("").status, 2);
    EXPECT_EQ(RunKie("frobnicate").status, 2);
    EXPECT_EQ(RunKie("index " + Index()).status, 2);
    // No index exists here, which alone would give 1; a 2 shows that the bad count is refused
    // first.
    EXPECT_EQ(RunKie("query " + Index() + " --count x word").status, 2);
    const Outcome missing = RunKie("stats " + Index());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("no index in"), std::string::npos) << missing.output;
    EXPECT_FALSE(std::filesystem::exists(m_Scratch.File("index"))) << "a query or statistics create nothing";
}

// What kie says about the query itself: the did-you-mean proposal, the
// label of a syntax error, and punctuation typed around the words (cut as
// the indexed text was) finding what the plain words find.
TEST_F(KieTool, ShowsTheProposalTheErrorsLabelAndReadsPunctuatedWords)
{
    // A word stands for corrections once it is frequent enough.
    std::string notes = "Kernel notes\nA generator’s state is kept between calls.\n";
    // With the title and one use in each kernel page, this brings "kernel" to 43 occurrences.
    for (int i = 0; i < 40; ++i)
        notes += "kernel ";
    m_Scratch.Create("pages/python/notes.txt", notes);
    ASSERT_EQ(RunKie("index " + Index() + " " + Pages()).status, 0);
    const Outcome misspelt = RunKie("query " + Index() + " kernal");
    ASSERT_EQ(misspelt.status, 0) << misspelt.output;
    EXPECT_NE(misspelt.output.find("Did you mean: kernel?"), std::string::npos) << misspelt.output;

    // Exit code 1, not 2: the command line is well formed and only the query is wrong. The label
    // expected is the operator that lacks an operand.
    for (const auto& [query, label] : {std::pair{"NOT", "NOT"}, std::pair{"'kernel AND'", "AND"}}) {
        const Outcome wrong = RunKie("query " + Index() + " " + query);
        EXPECT_EQ(wrong.status, 1) << query;
        EXPECT_NE(wrong.output.find(std::string("invalid: ") + label), std::string::npos) << wrong.output;
    }

    // The single quotes also keep ";" and "&" from acting as shell operators. The plain form with
    // a straight apostrophe needs double quotes, which the shell removes, so kie sees words and
    // not a phrase.
    const struct {
        const char* plain;
        std::vector<const char*> typed;
    } cases[] = {
        {"'kernel driver'", {"'kernel driver!'", "'kernel; driver'", "'kernel — driver'", "'kernel% & driver'"}},
        {"\"generator's state\"", {"'generator’s state'", "'generator’s state;'"}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> plain = Matches(RunKie("query " + Index() + " " + c.plain).output);
        // Without this, two empty lists would compare equal and prove nothing.
        ASSERT_FALSE(plain.empty()) << c.plain;
        for (const char* query : c.typed) {
            const Outcome answer = RunKie("query " + Index() + " " + query);
            ASSERT_EQ(answer.status, 0) << query << "\n" << answer.output;
            EXPECT_EQ(Matches(answer.output), plain) << query << "\n" << answer.output;
        }
    }
}

} // namespace KieToolTests
