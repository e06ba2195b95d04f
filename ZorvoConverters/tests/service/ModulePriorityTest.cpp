// A converter priority the conversion module may not take, end to end: a
// real stand-alone service whose converter's "Priority" is "highest" (an
// accepted value that its converting threads, run as root, take). The
// module runs under the converter account, which may not raise a thread
// above the module's base: its threads convert at that base, the documents
// are all found by their own words, one module serves them all, and the
// service never logs that the module could not be reached.

#include "../ProxyTestSupport.h"
#include "ModuleServiceSupport.h"
#include "StandaloneInstance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace ZorvoConverters::ServiceTesting {
namespace {

using Tolvan::Testing::StandaloneInstance;

TEST(ModulePriority, AConverterPriorityTheModuleMayNotTakeLeavesItConverting)
{
    StandaloneInstance instance;
    ASSERT_EQ(instance.StartAndSetUp(), "no error");
    Tolvan::RequestChangeConfig priority;
    Tolvan::RequestChangeConfig::ChangeConfig change;
    change.Action(Tolvan::RequestChangeConfig::SetValue);
    change.Path(u"/Kyto/Converters/1");
    change.Name(u"Priority");
    change.Value(u"highest");
    priority.AddChange(change);
    ASSERT_EQ(instance.Change(priority), "no error") << instance.Errors();

    const std::string share = instance.Folder().File("share");
    std::filesystem::create_directories(share);
    std::vector<std::string> words;
    for (std::uint64_t i = 0; i < 6; ++i) {
        words.push_back(OwnWord(7, i));
        WriteText(share + "/" + words.back() + ".txt", words.back(), "allpriority", i);
    }
    ASSERT_EQ(instance.AddPhysicalIndex(INDEX, u"Priority", share), "no error") << instance.Errors();
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return instance.RefreshSource(SOURCE) == "no error"; }));
    const bool found = StandaloneInstance::WaitUntil([&] {
        if (instance.Commit() != "no error")
            return false;
        for (const std::string& word : words)
            if (instance.Query(Platform::WidenUtf8(word), INDEX).TotalResults() != 1)
                return false;
        return true;
    });
    EXPECT_TRUE(found) << "the service's log:\n" << LogLinesHolding(instance.LogFilesPath(), "");
    const auto modules = ChildrenRunning(instance.Program().ProcessID(), "KytoConverter");
    ASSERT_EQ(modules.size(), 1u);
    // The module's threads run at its base (that of its main thread).
    const std::string pid = std::to_string(modules[0].pid);
    const int base = Testing::NiceOfStat(Vorsk::Testing::ReadFile("/proc/" + pid + "/stat"));
    const std::vector<int> nices = Testing::NicesOf("ConverterThread", pid);
    EXPECT_FALSE(nices.empty());
    EXPECT_EQ(nices, std::vector<int>(nices.size(), base));
    EXPECT_EQ(LogLinesHolding(instance.LogFilesPath(), "Unable to connect to the conversion module"), "");
}

} // namespace
} // namespace ZorvoConverters::ServiceTesting
