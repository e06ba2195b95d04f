// The kie driver end to end over a small folder of HTML pages and text
// files: indexing (and indexing again, which changes nothing), statistics,
// words, phrases, AND, OR, NOT, NEAR, wildcards, pages of results and their
// orders, the command-line errors and the index folder's own errors (busy,
// older format, damaged files, unknown settings).

#include "KieToolTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KieToolTests {

using Outcome = KieToolTesting::KieOutcome;
using KieToolTesting::RunKie;

// Each test starts from this fixture's small folder of pages and drives kie through command lines
// built with Index() and Pages(), mostly by an index run first and then queries, stats or list
// over what it left on disk. The checks read the exit status and pieces of the printed text, and
// Ranked and Matches reduce a result page to file names. Some tests step between two runs to
// change dates, settings, locks or leftover files, so the order of their steps matters. The
// statuses expected are 0 for success, 1 for an index or query that cannot be served, 2 for a
// wrong command line and 3 for an older format.
class KieTool : public testing::Test {
protected:
    KieTool()
    {
        std::filesystem::create_directories(m_Scratch.File("pages/kernel"));
        std::filesystem::create_directories(m_Scratch.File("pages/python"));
        // "handling" stands only in the title and "disabled" only at the end of the text, which
        // the AND and NEAR queries below rely on. "kernel" is in both HTML pages but not in
        // lists.txt, so a query for it gives two results.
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
        // An image: a type no converter reads.
        m_Scratch.Create("pages/python/ignored.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02", 24));
    }

    // The quotes are for the shell that splits the command line, so a blank in the scratch path
    // does not break the argument; a single quote in the path would end it early.
    std::string Index() const { return "'" + m_Scratch.File("index") + "'"; }
    std::string Pages() const { return "'" + m_Scratch.File("pages") + "'"; }

    // Sets the file's modification time (seconds since 1970).
    void Date(const std::string& relative, std::time_t seconds) const
    {
        // The first entry is the access time and the second the modification time; both get the
        // same value, with no nanoseconds.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        // A failed ASSERT returns from Date alone, so the calling test records the failure but
        // carries on.
        ASSERT_EQ(::utimensat(AT_FDCWD, m_Scratch.File(relative).c_str(), times, 0), 0);
    }

    // The test framework builds a new fixture for every test, so each one has its own folder and
    // starts without an index.
    Vorsk::Testing::ScratchDirectory m_Scratch;
};

// The same folder is indexed twice: the second run must recognise all three documents as
// unchanged, and the statistics must still count three.
TEST_F(KieTool, IndexesAFolderOnceAndReportsItsStatistics)
{
    // A batch of 2 is smaller than the three documents, so the totals have to add up across
    // batches.
    const Outcome first = RunKie("index " + Index() + " " + Pages() + " --batch 2");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find(": 3 added, 0 updated, 0 deleted, 0 unchanged, 1 skipped (1 of a type no converter "
                                "reads). The index holds 3 documents"),
              std::string::npos)
        << first.output;
    // The text compared stops after "PNG", which leaves the rest of the type's description free to
    // change.
    EXPECT_NE(first.output.find("  skipped " + m_Scratch.File("pages/python/ignored.png") +
                                ": a type no converter reads (PNG"),
              std::string::npos)
        << first.output;

    // The image is counted as skipped again, since a skipped file leaves no document that could be
    // unchanged.
    const Outcome again = RunKie("index " + Index() + " " + Pages());
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find(": 0 added, 0 updated, 0 deleted, 3 unchanged, 1 skipped (1 of a type no converter "
                                "reads)."),
              std::string::npos)
        << again.output;
    EXPECT_NE(again.output.find("The index holds 3 documents"), std::string::npos) << again.output;

    const Outcome statistics = RunKie("stats " + Index());
    ASSERT_EQ(statistics.status, 0) << statistics.output;
    // No run passed a setting for slices, stemming or results, so this line also pins the defaults
    // a new index gets.
    EXPECT_NE(statistics.output.find("(format 4, 1 slice, Porter stemming, at most 10000 results a query, private "
                                     "(0700/0600)): 3 documents in the URI store"),
              std::string::npos)
        << statistics.output;
    EXPECT_NE(statistics.output.find("slice 0: 3 documents, 0 deleted, 0 pending transactions"), std::string::npos)
        << statistics.output;
}

// The matching files of a query, by file name, in the order printed.
std::vector<std::string> Ranked(const std::string& output)
{
    std::vector<std::string> names;
    for (std::size_t at = output.find("file://"); at != std::string::npos; at = output.find("file://", at + 1)) {
        // The nearer of the line's end and the next "  (" ends the address, so a bracket on a
        // later line is not taken for this one's date. With neither found, the rest of the output
        // is taken. An address ending in "kernel/irq.html  (modified ...)" gives "irq.html".
        const std::size_t end = output.find('\n', at);
        // The address, before the date a date order shows beside it.
        const std::string uri = output.substr(at, std::min(end, output.find("  (", at)) - at);
        names.push_back(uri.substr(uri.find_last_of('/') + 1));
    }
    return names;
}

// The same, sorted.
std::vector<std::string> Matches(const std::string& output)
{
    // Sorting lets a test compare which files match without depending on how relevance ranks them.
    std::vector<std::string> names = Ranked(output);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(KieTool, AnswersWordsPhrasesOperatorsAndWildcardsWithPages)
{
    ASSERT_EQ(RunKie("index " + Index() + " " + Pages()).status, 0);
    using Names = std::vector<std::string>;
    // Outer single quotes belong to the shell, inner double quotes to kie's phrase syntax.
    // Expected names are in sorted order, as Matches returns them. "handling" and "disabled" share
    // a page but have fifteen words between them, so AND finds it and NEAR does not. "The List"
    // finds lists.txt although that file has no "the", so that word must not be required, and the
    // capital must not matter.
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
        // The text ends at "document" so that it fits both the singular and the plural; for the
        // empty case it looks for "0 document", with status 0 all the same.
        EXPECT_NE(answer.output.find(std::to_string(test.expected.size()) + " document"), std::string::npos)
            << answer.output;
    }

    // Pages of one result: the first, then the second of the two.
    const Outcome first = RunKie("query " + Index() + " kernel --count 1");
    // --first counts from zero while the printed numbers count from one, so --first 1 shows result
    // "2.". This page uses another order than the first one, so only its number and size are
    // checked, not which file it holds.
    const Outcome second = RunKie("query " + Index() + " kernel --first 1 --count 1 --sort newest");
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_NE(first.output.find("2 documents match"), std::string::npos) << first.output;
    // The leading line break ties the number to the start of a line, so the same characters within
    // a summary cannot match.
    EXPECT_NE(first.output.find("\n1. "), std::string::npos) << first.output;
    EXPECT_NE(second.output.find("\n2. "), std::string::npos) << second.output;
    EXPECT_EQ(Matches(first.output).size(), 1u);
    EXPECT_EQ(Matches(second.output).size(), 1u);
}

// Status 2 stands for a command line kie cannot use, status 1 for a sound command whose index is
// not there.
TEST_F(KieTool, WrongCommandLinesAndMissingIndexesAreRefused)
{
    EXPECT_EQ(RunKie("").status, 2);
    EXPECT_EQ(RunKie("frobnicate").status, 2);
    EXPECT_EQ(RunKie("index " + Index()).status, 2);
    EXPECT_EQ(RunKie("query " + Index() + " --count x word").status, 2);
    const Outcome missing = RunKie("stats " + Index());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("no index in"), std::string::npos) << missing.output;
    // This also covers the refused index command above: it must not leave a folder behind either.
    EXPECT_FALSE(std::filesystem::exists(m_Scratch.File("index"))) << "a query or statistics create nothing";

    // Orders and settings are named, with those that exist.
    ASSERT_EQ(RunKie("index " + Index() + " " + Pages()).status, 0);
    const Outcome order = RunKie("query " + Index() + " kernel --sort sideways");
    EXPECT_EQ(order.status, 2);
    EXPECT_NE(order.output.find("unknown sort order \"sideways\" (known: relevance, newest, oldest"),
              std::string::npos)
        << order.output;
    // --sort is the last argument here, so there is no following word to take as the order.
    const Outcome noOrder = RunKie("query " + Index() + " kernel --sort");
    EXPECT_EQ(noOrder.status, 2);
    EXPECT_NE(noOrder.output.find("--sort needs an order"), std::string::npos) << noOrder.output;
    // 65 is one more than the 64 slices that the settings check allows.
    EXPECT_EQ(RunKie("index " + Index() + " " + Pages() + " --slices 65").status, 2);
    EXPECT_EQ(RunKie("index " + Index() + " " + Pages() + " --stemming 9").status, 2);
}

// Values beyond the limits are lowered to what a page or query can reach and the command still
// succeeds, unlike the malformed numbers that end with status 2.
TEST_F(KieTool, PagesAreClampedAndCountsAgreeInNumber)
{
    ASSERT_EQ(RunKie("index " + Index() + " " + Pages()).status, 0);
    // 4000000000 is above the range of a signed 32-bit number, so it would turn negative if it
    // were held in one.
    const Outcome huge = RunKie("query " + Index() + " kernel --count 4000000000");
    EXPECT_EQ(huge.status, 0) << huge.output;
    EXPECT_NE(huge.output.find("--count 4000000000 is more than a page holds; showing 1000"), std::string::npos)
        << huge.output;
    EXPECT_EQ(Matches(huge.output), (std::vector<std::string>{"irq.html", "memory.html"})) << huge.output;
    // A first result past the most a query reaches asks for the last page
    // it can: nothing there with two matches.
    const Outcome far = RunKie("query " + Index() + " kernel --first 4000000000");
    EXPECT_EQ(far.status, 0) << far.output;
    EXPECT_NE(far.output.find("2 documents match kernel"), std::string::npos) << far.output;
    // With at most 10000 results a query and a page of ten, the last page starts at offset 9990,
    // which is printed as 9991.
    EXPECT_NE(far.output.find("(no results from 9991 on)"), std::string::npos) << far.output;
    EXPECT_TRUE(Matches(far.output).empty()) << far.output;
    // --count 0: the count alone.
    const Outcome counted = RunKie("query " + Index() + " kernel --count 0");
    EXPECT_EQ(counted.status, 0) << counted.output;
    // The text is compared up to " (" because what follows it varies; the single line break
    // checked next shows that no result came after the count.
    EXPECT_EQ(counted.output.substr(0, counted.output.find(" (")), "2 documents match kernel") << counted.output;
    EXPECT_EQ(std::count(counted.output.begin(), counted.output.end(), '\n'), 1) << counted.output;

    const Outcome one = RunKie("query " + Index() + " generators");
    EXPECT_NE(one.output.find("1 document matches generators"), std::string::npos) << one.output;
    // Zero takes the plural, and a query that finds nothing still prints its count.
    const Outcome none = RunKie("query " + Index() + " zeppelin");
    EXPECT_NE(none.output.find("0 documents match zeppelin"), std::string::npos) << none.output;
}

// A folder or file of which nothing is indexed is said so, not listed as
// nothing.
TEST_F(KieTool, AListOfWhatIsNotIndexedSaysSo)
{
    ASSERT_EQ(RunKie("index " + Index() + " " + Pages()).status, 0);
    const Outcome kernel = RunKie("list " + Index() + " '" + m_Scratch.File("pages/kernel") + "'");
    EXPECT_EQ(kernel.status, 0) << kernel.output;
    EXPECT_EQ(KieToolTesting::ListedAddresses(kernel.output).size(), 2u) << kernel.output;
    // This folder exists but is made after the index run and is empty, while the image was seen by
    // that run and skipped; both must give the same message and status 1.
    std::filesystem::create_directories(m_Scratch.File("elsewhere"));
    for (const std::string& place : {m_Scratch.File("elsewhere"), m_Scratch.File("pages/python/ignored.png")}) {
        const Outcome nothing = RunKie("list " + Index() + " '" + place + "'");
        EXPECT_EQ(nothing.status, 1) << nothing.output;
        EXPECT_NE(nothing.output.find("kie: nothing of " + place + " is indexed in "), std::string::npos)
            << nothing.output;
    }
}

// The dates are set before indexing because the order follows the times stored with the documents.
// Ranked is used instead of Matches, as sorting the names would hide the order under test.
TEST_F(KieTool, NewestAndOldestFollowTheFilesModificationTimes)
{
    Date("pages/kernel/irq.html", 978307200);    // 2001-01-01
    Date("pages/kernel/memory.html", 1262304000); // 2010-01-01
    ASSERT_EQ(RunKie("index " + Index() + " " + Pages()).status, 0);
    using Names = std::vector<std::string>;
    const Outcome newest = RunKie("query " + Index() + " kernel --sort newest");
    EXPECT_EQ(Ranked(newest.output), (Names{"memory.html", "irq.html"}));
    EXPECT_EQ(Ranked(RunKie("query " + Index() + " kernel --sort oldest").output), (Names{"irq.html", "memory.html"}));
    // Each result shows the date its order follows, in local time.
    char shown[32];
    const std::time_t irq = 978307200;
    // The expected text is made with the test's own time zone: west of Greenwich, midnight UTC on
    // 2001-01-01 shows as a time on 2000-12-31, so a fixed string would fail there.
    std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M:%S", std::localtime(&irq));
    EXPECT_NE(newest.output.find("irq.html  (modified " + std::string(shown) + ")"), std::string::npos)
        << newest.output;
    const Outcome relevance = RunKie("query " + Index() + " kernel");
    EXPECT_EQ(relevance.output.find("(modified "), std::string::npos) << relevance.output;
    // A file changed since gets its new date with its new document.
    Date("pages/kernel/irq.html", 1577836800); // 2020-01-01
    // Only the file's time has changed, not its text, and that must be enough for it to be indexed
    // again: 2020 now puts it ahead of memory.html from 2010.
    ASSERT_EQ(RunKie("index " + Index() + " " + Pages()).status, 0);
    EXPECT_EQ(Ranked(RunKie("query " + Index() + " kernel --sort newest").output), (Names{"irq.html", "memory.html"}));
    // This order follows when kie indexed a document; irq.html leads because the second run
    // replaced it alone. The test cannot know that moment, so it checks just the label before the
    // time.
    const Outcome indexed = RunKie("query " + Index() + " kernel --sort indexed-newest");
    EXPECT_EQ(Ranked(indexed.output), (Names{"irq.html", "memory.html"}));
    EXPECT_NE(indexed.output.find("irq.html  (indexed "), std::string::npos) << indexed.output;
}

// Reading commands are refused as well as writing ones while another process holds the write lock.
TEST_F(KieTool, ABusyIndexNamesTheProcessThatWritesIt)
{
    ASSERT_EQ(RunKie("index " + Index() + " " + Pages()).status, 0);
    // This process holds the lock a writing kie holds.
    const int lock = ::open(m_Scratch.File("index/kie.lock").c_str(), O_RDWR | O_CLOEXEC);
    // The file is opened for writing too, since a write lock needs a descriptor that allows it.
    ASSERT_GE(lock, 0);
    // The zeroed start and length, counted from the file's beginning, make the lock cover the
    // whole file.
    struct flock writing {};
    writing.l_type = F_WRLCK;
    writing.l_whence = SEEK_SET;
    // F_SETLK fails at once instead of waiting. Such a lock belongs to the process and child
    // processes do not inherit it, so the kie started below meets it as a stranger's, and the
    // owner the system reports is this test's process.
    ASSERT_EQ(::fcntl(lock, F_SETLK, &writing), 0);
    const std::string busy = "kie: index is busy (being indexed by process " + std::to_string(::getpid()) + ")";
    for (const std::string& command :
         {"query " + Index() + " kernel", "stats " + Index(), "index " + Index() + " " + Pages(), "list " + Index()}) {
        const Outcome refused = RunKie(command);
        EXPECT_EQ(refused.status, 1) << command;
        EXPECT_NE(refused.output.find(busy), std::string::npos) << command << "\n" << refused.output;
    }
    ::close(lock);
    // Closing the descriptor dropped the lock, so the same query is answered again.
    EXPECT_EQ(RunKie("query " + Index() + " kernel").status, 0);
}

// Status 3 lets a caller tell an index that has to be built again from other failures, and the
// refused folders must stay as they were.
TEST_F(KieTool, AnIndexAnOlderKieMadeIsRefusedWithItsOwnStatus)
{
    // The first kie's single slice, and the first engine folders.
    std::filesystem::create_directories(m_Scratch.File("old/slice"));
    m_Scratch.Create("old/kie.settings", "stemming=4\nnext-document=4\ncollections=1,2\n");
    m_Scratch.Create("old/kie.documents", "file:///x/a.html\n");
    std::filesystem::create_directories(m_Scratch.File("engine/slice0"));
    // The 2 in this file is not the format reported: both old layouts lack a format line in
    // kie.settings and are named format 1.
    m_Scratch.Create("engine/kie.engine", "2\n");
    for (const std::string folder : {"old", "engine"}) {
        const std::string index = "'" + m_Scratch.File(folder) + "'";
        for (const std::string& command : {"query " + index + " kernel", "index " + index + " " + Pages()}) {
            const Outcome refused = RunKie(command);
            EXPECT_EQ(refused.status, 3) << command << "\n" << refused.output;
            EXPECT_NE(refused.output.find("has format 1, older than this kie's (4): build it again"),
                      std::string::npos)
                << refused.output;
        }
    }
    // The engine of format 2, whose documents the corpus loader made, and
    // of format 3, whose documents hold no rights.
    ASSERT_EQ(RunKie("index " + Index() + " " + Pages()).status, 0);
    // Without this record the settings file is what the next open reads first, so the format
    // written below takes effect.
    std::filesystem::remove(m_Scratch.File("index/kie.checksums"));
    // The slice data stays that of the current format and just the settings line changes, so the
    // refusal has to come from that number.
    for (const char* format : {"2", "3"}) {
        m_Scratch.Create("index/kie.settings", std::string("format=") + format + "\nslices=1\nstemming=4\n");
        const Outcome second = RunKie("index " + Index() + " " + Pages());
        EXPECT_EQ(second.status, 3) << second.output;
        EXPECT_NE(second.output.find(std::string("has format ") + format + ", older than this kie's (4): build it again"),
                  std::string::npos)
            << second.output;
        // Comparing the two conditions checks both ways: the remark about rights must appear for
        // format 3 and must be absent for format 2.
        EXPECT_EQ(second.output.find("without their files' rights") != std::string::npos, format[0] == '3')
            << second.output;
    }
    // Left as it was: not recovered, converted nor recorded.
    EXPECT_FALSE(std::filesystem::exists(m_Scratch.File("old/slice0")));
    EXPECT_FALSE(std::filesystem::exists(m_Scratch.File("old/kie.checksums")));
    EXPECT_TRUE(std::filesystem::exists(m_Scratch.File("old/kie.documents")));
}

TEST_F(KieTool, SettingsAreCheckedAndUnknownOnesNamed)
{
    ASSERT_EQ(RunKie("index " + Index() + " " + Pages()).status, 0);
    // An index without the record of a clean close (as a killed run leaves
    // it) is read from its settings first.
    std::filesystem::remove(m_Scratch.File("index/kie.checksums"));
    std::ofstream(m_Scratch.File("index/kie.settings"), std::ios::app) << "colour=blue\n";
    const Outcome unknown = RunKie("stats " + Index());
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.output.find("kie.settings, line 6: unknown setting \"colour\" (known: format, slices, stemming, "
                                  "maximum-results, shared)"),
              std::string::npos)
        << unknown.output;
    // From here on the whole file is replaced, so the line numbers expected below count within
    // these short texts. 0 is one below the lowest value allowed.
    m_Scratch.Create("index/kie.settings", "format=4\nslices=0\nstemming=4\n");
    const Outcome range = RunKie("stats " + Index());
    EXPECT_EQ(range.status, 1);
    EXPECT_NE(range.output.find("line 2: slices must be a number from 1 to 64, not \"0\""), std::string::npos)
        << range.output;
    m_Scratch.Create("index/kie.settings", "format=4\nslices=1\nmaximum-results=0\n");
    const Outcome none = RunKie("stats " + Index());
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("line 3: maximum-results must be a number from 1 to 1000000, not \"0\""),
              std::string::npos)
        << none.output;
    m_Scratch.Create("index/kie.settings", "format=5\nslices=1\n");
    const Outcome newer = RunKie("stats " + Index());
    // A newer format ends with status 1, not the 3 that is kept for older ones.
    EXPECT_EQ(newer.status, 1);
    EXPECT_NE(newer.output.find("has format 5, newer than this kie's (4)"), std::string::npos) << newer.output;
}

TEST_F(KieTool, LeftoverTransactionFilesOfAKilledRunGoAtTheNextOpen)
{
    ASSERT_EQ(RunKie("index " + Index() + " " + Pages()).status, 0);
    // What a run killed while writing a transaction leaves: a journal being
    // written, and no record of a clean close.
    std::filesystem::remove(m_Scratch.File("index/kie.checksums"));
    const std::string leftover = m_Scratch.File("index/slice0/Index-0000000099.trn.ttp");
    // The content is no valid journal, so the checks below show that it is removed and not
    // replayed: three documents, nothing pending.
    m_Scratch.Create("index/slice0/Index-0000000099.trn.ttp", std::string(100000, 'x'));
    // A reading command is enough to trigger the clean-up, and it must also write the record of a
    // clean close again, as checked further down.
    const Outcome statistics = RunKie("stats " + Index());
    ASSERT_EQ(statistics.status, 0) << statistics.output;
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_NE(statistics.output.find("slice 0: 3 documents, 0 deleted, 0 pending transactions"), std::string::npos)
        << statistics.output;
    EXPECT_TRUE(std::filesystem::exists(m_Scratch.File("index/kie.checksums")));
    EXPECT_EQ(Matches(RunKie("query " + Index() + " kernel").output),
              (std::vector<std::string>{"irq.html", "memory.html"}));
}

// What kie says about the query itself: the did-you-mean proposal, the
// label of a syntax error, and punctuation typed around the words (cut as
// the indexed text was) finding what the plain words find.
TEST_F(KieTool, ShowsTheProposalTheErrorsLabelAndReadsPunctuatedWords)
{
    // A word stands for corrections once it is frequent enough.
    std::string notes = "Kernel notes\nA generator’s state is kept between calls.\n";
    // Together with the title, this brings the file to 41 uses of "kernel". It has to be written
    // before the index run so that the proposal can draw on it.
    for (int i = 0; i < 40; ++i)
        notes += "kernel ";
    m_Scratch.Create("pages/python/notes.txt", notes);
    ASSERT_EQ(RunKie("index " + Index() + " " + Pages()).status, 0);
    const Outcome misspelt = RunKie("query " + Index() + " kernal");
    ASSERT_EQ(misspelt.status, 0) << misspelt.output;
    EXPECT_NE(misspelt.output.find("Did you mean: kernel?"), std::string::npos) << misspelt.output;

    // Both operators lack the operand after them. The command line itself is well formed, so the
    // status is 1 and not 2.
    for (const auto& [query, label] : {std::pair{"NOT", "NOT"}, std::pair{"'kernel AND'", "AND"}}) {
        const Outcome wrong = RunKie("query " + Index() + " " + query);
        EXPECT_EQ(wrong.status, 1) << query;
        EXPECT_NE(wrong.output.find(std::string("invalid: ") + label), std::string::npos) << wrong.output;
    }

    // Single quotes keep the shell from acting on the semicolon and the ampersand. The plain
    // generator query is in double quotes because its straight apostrophe would end single ones;
    // the shell removes them, so kie does not see a phrase.
    const struct {
        const char* plain;
        std::vector<const char*> typed;
    } cases[] = {
        {"'kernel driver'", {"'kernel driver!'", "'kernel; driver'", "'kernel — driver'", "'kernel% & driver'"}},
        {"\"generator's state\"", {"'generator’s state'", "'generator’s state;'"}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> plain = Matches(RunKie("query " + Index() + " " + c.plain).output);
        // Without this check, a plain query that found nothing would make every typed variant that
        // finds nothing pass as equal.
        ASSERT_FALSE(plain.empty()) << c.plain;
        for (const char* query : c.typed) {
            const Outcome answer = RunKie("query " + Index() + " " + query);
            ASSERT_EQ(answer.status, 0) << query << "\n" << answer.output;
            EXPECT_EQ(Matches(answer.output), plain) << query << "\n" << answer.output;
        }
    }
}

} // namespace KieToolTests
