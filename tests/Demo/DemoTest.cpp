// The administrator's example scripts (scripts/examples/) run by the script
// runner against a real stand-alone instance, and what they print.

#include "DemoTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Demo::Testing {

using Tolvan::Testing::StandaloneInstance;

// setup.js sets a fresh instance up, says so again without changing it,
// and stop.js ends the run.
TEST(ExampleScripts, SetUpAnInstanceAndStopIt)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_TRUE(instance.WaitForSetupPipe()) << instance.Errors();
    RegisterModules();
    const std::string data = instance.Folder().File("data");

    const ScriptRun usage = RunExample("setup.js", {"data"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.output.find("usage: KytoScript setup.js <data folder"), std::string::npos) << usage.output;

    const ScriptRun setup = RunExample("setup.js", {data});
    EXPECT_EQ(setup.status, 0) << setup.errors;
    EXPECT_EQ(setup.output, "Set up the instance default: its index, logs and work files are in " + data + ".\n");
    // The instance runs once it serves its pipe; the setup is not made twice.
    { KytoServiceNS::Testing::InstanceClient client(instance.Instance()); client.End(); }
    const ScriptRun again = RunExample("setup.js", {data + "/", "--instance=default"});
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_EQ(again.output, "The instance default is set up already.\n");
    for (const char* folder : {"Index", "Logs", "Converters", "Crawlers", "Cache", "Config"})
        EXPECT_TRUE(std::filesystem::is_directory(data + "/" + folder)) << folder;

    const ScriptRun unknown = RunExample("stop.js", {"--now"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.output, "unknown option --now\n");
    const ScriptRun stop = RunExample("stop.js", {});
    EXPECT_EQ(stop.status, 0) << stop.errors;
    EXPECT_EQ(stop.output, "Asked the instance default to stop.\n");
    EXPECT_EQ(instance.Wait(), 0) << instance.Errors();
}

// A few pages indexed through the pipe, searched by search.js.
class SearchExample : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Instance.Start());
        ASSERT_EQ(m_Instance.SetUp(), "no error") << m_Instance.Errors();
        RegisterModules();
        m_Pages = m_Instance.Folder().File("pages");
        ASSERT_EQ(IndexPages(m_Instance, m_Pages), "") << m_Instance.Errors();
    }

    // search.js over the pages' collection.
    ScriptRun Search(std::vector<std::string> words) const
    {
        words.insert(words.end(), {"--index=3", "--collection=Pages"});
        return RunExample("search.js", words);
    }

    StandaloneInstance m_Instance;
    std::string m_Pages;
};

// Titles, addresses and summaries, the query's words marked in the title
// and the summary; pages of results.
TEST_F(SearchExample, ResultsShowTitlesAddressesAndMarkedSummaries)
{
    const ScriptRun run = Search({"harbour"});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    const std::vector<std::string> lines = Lines(run.output);
    ASSERT_EQ(lines.size(), 1u + 2 * 3) << run.output;
    EXPECT_EQ(lines[0], "2 documents match harbour.") << lines[0];
    // Both pages, in either order: title, address, summary.
    for (std::size_t first : {1u, 4u}) {
        const std::string& title = lines[first];
        const bool amber = title.find("Amber") != std::string::npos;
        EXPECT_TRUE(title.starts_with(std::to_string(first == 1 ? 1 : 2) + ". ")) << title;
        EXPECT_NE(title.find(amber ? "Amber *harbour* guide  [" : "Basalt *harbour* tides  ["), std::string::npos)
            << title;
        EXPECT_TRUE(title.ends_with("%]")) << title;
        EXPECT_EQ(lines[first + 1], "   file://" + m_Pages + (amber ? "/amber.html" : "/basalt.html"));
        EXPECT_TRUE(lines[first + 2].starts_with("   ")) << lines[first + 2];
        EXPECT_NE(lines[first + 2].find("*harbour*"), std::string::npos) << lines[first + 2];
    }

    const ScriptRun second = Search({"harbour", "--count=1", "--first=2"});
    ASSERT_EQ(second.status, 0) << second.output << second.errors;
    const std::vector<std::string> page = Lines(second.output);
    ASSERT_EQ(page.size(), 4u) << second.output;
    // The same order: the second result alone.
    EXPECT_EQ(page[1], lines[4]);
    EXPECT_EQ(page[2], lines[5]);
}

// A misspelt word gets the corrected query; a query of stop words and a
// refused query say so; a wrong command line gives the usage.
TEST_F(SearchExample, CorrectionsRefusalsAndUsage)
{
    const ScriptRun misspelt = Search({"lighthuose"});
    ASSERT_EQ(misspelt.status, 0) << misspelt.output << misspelt.errors;
    EXPECT_TRUE(misspelt.output.starts_with("0 documents match lighthuose.")) << misspelt.output;
    EXPECT_NE(misspelt.output.find("\nDid you mean: lighthouse?\n"), std::string::npos) << misspelt.output;

    const ScriptRun refused = Search({"AND", "AND"});
    EXPECT_EQ(refused.status, 1) << refused.output << refused.errors;
    EXPECT_TRUE(refused.output.starts_with("The query AND AND was refused: a syntax error")) << refused.output;

    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{}, {"harbour", "--count=0"}, {"harbour", "--first=x"}}) {
        const ScriptRun usage = Search(wrong);
        EXPECT_EQ(usage.status, 2) << usage.output;
        EXPECT_TRUE(usage.output.starts_with("usage: KytoScript search.js <words>...")) << usage.output;
    }
}

} // namespace Demo::Testing
