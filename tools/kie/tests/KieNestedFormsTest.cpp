// kie over a PDF whose page of nested forms would take hours to read: an
// interrupted run ends at once, keeps the file it had converted, and
// leaves no conversion module (nor PDF reader) converting after it.

#include "ConvertersTestNestedForms.h"
#include "KieToolTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace KieNestedFormsTests {

using KieToolTesting::KieOutcome;
using KieToolTesting::Quoted;
using KieToolTesting::RunKie;
using KieToolTesting::RunningKie;

// Far below the bomb's hours, far above what a loaded machine adds to
// kie's own end.
constexpr std::chrono::seconds BOUND{20};

// The conversion module kie started (its child), or -1.
pid_t ModuleOf(pid_t kie)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(kie) + "/task")) {
        std::ifstream children(task.path() / "children");
        pid_t child = -1;
        if (children >> child)
            return child;
    }
    return -1;
}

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

} // namespace KieNestedFormsTests
