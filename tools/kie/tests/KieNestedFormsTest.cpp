// kie over a PDF whose page of nested forms would take hours to read: an
// interrupted run ends at once, keeps the file it had converted, and
// leaves no conversion module (nor PDF reader) converting after it; a run
// with a conversion deadline ends on its own, the PDF indexed by reference.

#include "ConvertersTestNestedForms.h"
#include "KieToolTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace KieNestedFormsTests {

using KieToolTesting::KieOutcome;
using KieToolTesting::ModuleOf;
using KieToolTesting::Quoted;
using KieToolTesting::RunKie;
using KieToolTesting::RunningKie;

// Far below the bomb's hours, far above what a loaded machine adds to
// kie's own end.
constexpr std::chrono::seconds BOUND{20};

// The progress line once one of the two files is converted.
bool OneConverted(const std::string& output)
{
    const std::size_t line = output.rfind("files found, ");
    unsigned converted = 0;
    unsigned indexed = 0;
    unsigned toRead = 0;
    return line != std::string::npos &&
           std::sscanf(output.c_str() + line, "files found, %u converted, %u indexed of %u to read", &converted,
                       &indexed, &toRead) == 3 &&
           converted == 1 && toRead == 2;
}

// While it lives, this process adopts the orphans of its descendants (the
// kernel's child subreaper), so that a process a kie run leaves behind (a
// conversion module whose kie ended, a PDF reader whose module ended) is
// still its child, and seen. What is left at the end is killed and reaped.
class OrphanAdopter {
public:
    OrphanAdopter() { m_Adopting = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
    ~OrphanAdopter()
    {
        for (const pid_t child : Running()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    OrphanAdopter(const OrphanAdopter&) = delete;
    OrphanAdopter& operator=(const OrphanAdopter&) = delete;

    bool Adopting() const { return m_Adopting; }

    // The children of this process that still run; those that ended are
    // reaped.
    std::vector<pid_t> Running() const
    {
        std::vector<pid_t> running;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream children(task.path() / "children");
            for (pid_t child = -1; children >> child;)
                if (::waitpid(child, nullptr, WNOHANG) == 0)
                    running.push_back(child);
        }
        return running;
    }
    static std::string Name(pid_t process)
    {
        std::string name;
        std::getline(std::ifstream("/proc/" + std::to_string(process) + "/comm"), name);
        return name;
    }

private:
    bool m_Adopting = false;
};

TEST(KieNestedForms, AnInterruptedRunEndsAtOnceKeepsWhatItConvertedAndItsModuleEnds)
{
    Vorsk::Testing::ScratchDirectory scratch;
    const std::string docs = scratch.File("docs");
    const std::string index = scratch.File("index");
    std::filesystem::create_directories(docs);
    std::ofstream(docs + "/bomb.pdf") << ZorvoConverters::Testing::NestedFormsPDF("bombfirstpage", 9);
    std::ofstream(docs + "/note.txt") << "The plover runs along the tide line.\n";

    RunningKie kie({"index", index, docs, "--converters", "2"}, true);
    ASSERT_GT(kie.Pid(), 0);
    ASSERT_TRUE(kie.ReadUntil(OneConverted)) << kie.Output();
    const pid_t module = ModuleOf(kie.Pid());
    ASSERT_GT(module, 0);
    ASSERT_EQ(::kill(kie.Pid(), SIGTERM), 0);
    ASSERT_TRUE(kie.Ended(BOUND)) << "kie still runs " << BOUND.count() << " s after the signal\n" << kie.Output();
    EXPECT_EQ(kie.Status(), 128 + SIGTERM) << kie.Output();
    kie.Wait();
    // Ended in order, not as a kill: the note is kept.
    EXPECT_NE(kie.Output().find("Interrupted after "), std::string::npos) << kie.Output();
    EXPECT_NE(kie.Output().find("1 change kept"), std::string::npos) << kie.Output();
    // Nothing left converting.
    EXPECT_NE(::kill(module, 0), 0) << "the module " << module << " still runs";

    const KieOutcome found = RunKie("query " + Quoted(index) + " plover --count 0");
    EXPECT_NE(found.output.find("1 document"), std::string::npos) << found.output;
}

// --deadline bounds each file's conversion: the bomb's is stopped at it,
// alone, and the bomb indexed by reference (its address, which its name is
// a word of, and no content), said by name with the reason; the note beside
// it is indexed whole, and the run ends on its own with nothing of its
// conversion module left.
TEST(KieNestedForms, ADeadlineIndexesThePDFByReferenceAndTheRunEndsOnItsOwn)
{
    // Far below the bomb's hours; the deadline and a loaded machine's
    // start of the module fit many times.
    constexpr std::chrono::seconds DEADLINE_BOUND{60};
    Vorsk::Testing::ScratchDirectory scratch;
    const std::string docs = scratch.File("docs");
    const std::string index = scratch.File("index");
    std::filesystem::create_directories(docs);
    std::ofstream(docs + "/turnstone.pdf") << ZorvoConverters::Testing::NestedFormsPDF("bombfirstpage", 9);
    std::ofstream(docs + "/note.txt") << "The plover runs along the tide line.\n";
    const std::string bomb = std::filesystem::canonical(docs + "/turnstone.pdf").string();

    const OrphanAdopter adopter;
    ASSERT_TRUE(adopter.Adopting());
    RunningKie kie({"index", index, docs, "--deadline", "3", "--converters", "2"}, false);
    ASSERT_GT(kie.Pid(), 0);
    ASSERT_TRUE(kie.Ended(DEADLINE_BOUND)) << "kie still runs after " << DEADLINE_BOUND.count() << " s\n"
                                           << kie.Output();
    EXPECT_EQ(kie.Wait(), 0) << kie.Output();
    // Both files counted as added, the bomb named as indexed by reference
    // with the deadline's reason.
    EXPECT_NE(kie.Output().find(": 2 added, 0 updated, 0 deleted, 0 unchanged, 0 skipped; 1 indexed by reference "
                                "(name and address only, content not indexed). The index holds 2 documents"),
              std::string::npos)
        << kie.Output();
    EXPECT_NE(kie.Output().find("  by reference " + bomb + ": The conversion went on past its deadline of 3 seconds\n"),
              std::string::npos)
        << kie.Output();
    // Nothing of the run converts on: no module, no PDF reader.
    for (const pid_t left : adopter.Running())
        ADD_FAILURE() << "left running: " << left << " " << OrphanAdopter::Name(left);

    EXPECT_NE(RunKie("query " + Quoted(index) + " plover --count 0").output.find("1 document matches"),
              std::string::npos);
    // The bomb's first page was never indexed; its name is, from its address.
    EXPECT_NE(RunKie("query " + Quoted(index) + " bombfirstpage --count 0").output.find("0 documents match"),
              std::string::npos);
    const KieOutcome named = RunKie("query " + Quoted(index) + " turnstone");
    EXPECT_NE(named.output.find("1 document matches"), std::string::npos) << named.output;
    EXPECT_NE(named.output.find("file://" + bomb), std::string::npos) << named.output;
    const KieOutcome listed = RunKie("list " + Quoted(index));
    EXPECT_EQ(KieToolTesting::ListedAddresses(listed.output),
              (std::multiset<std::string>{"file://" + bomb,
                                          "file://" + std::filesystem::canonical(docs + "/note.txt").string()}))
        << listed.output;
}

} // namespace KieNestedFormsTests
