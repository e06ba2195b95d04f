// The objects below the physical indexes against a real stand-alone
// instance, through administrators' scripts run by KytoScript: what the
// scripts add is what the instance starts and keeps.

#include "AdminScriptSupport.h"
#include "AdminTestSupport.h"
#include "StandaloneInstance.h"

#include <KytoAdmin/AdminErrors.h>

#include <InstanceHelper/ConfigSectionRecords.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace KytoAdmin::Testing::IndexObjectsEndToEnd {

using namespace Platform;
using Tolvan::Testing::StandaloneInstance;

// The first lines of every script: the root, connected to the instance
// named by the script's first word.
const std::string CONNECT = "var admin = WScript.CreateObject(\"KytoAdmin.Admin.3.0\");\n"
                            "admin.Connect(\"localhost\", WScript.Arguments.toArray()[0], false, \"\");\n"
                            "var indexes = admin.PhysicalIndexes;\n";

ScriptRun RunScript(const StandaloneInstance& instance, const std::string& name, const std::string& text)
{
    return RunKytoScript(instance.Folder().Path(), {instance.Folder().Create(name, CONNECT + text), instance.Instance()});
}

// The section `path` as the instance holds it now.
Tolvan::ResultRetrieveConfigSection Fetch(const StandaloneInstance& instance, const std::u16string& path)
{
    auto client = instance.Client();
    Tolvan::RequestRetrieveConfigSection request;
    request.SetSection(path);
    auto result = client->Ask<Tolvan::ResultRetrieveConfigSection>(Tolvan::InstanceMessages::RetrieveConfigSection,
                                                                   request);
    client->End();
    return result;
}

// Whether the instance's System log (its files of any day) holds `text` (as UTF-8 or UTF-16)
// within the fixture's wait.
bool WaitForSystemLog(const StandaloneInstance& instance, const std::string& text)
{
    std::string wide;
    for (const char c : text) {
        wide.push_back(c);
        wide.push_back('\0');
    }
    return StandaloneInstance::WaitUntil([&] {
        std::error_code ignored;
        for (const auto& file : std::filesystem::directory_iterator(instance.LogFilesPath(), ignored)) {
            const std::string name = file.path().filename().string();
            if (name.rfind("System", 0) != 0 || file.path().extension() != ".log")
                continue;
            const std::string log = Vorsk::Testing::ReadFile(file.path().string());
            if (log.find(text) != std::string::npos || log.find(wide) != std::string::npos)
                return true;
        }
        return false;
    });
}

// A script adds the index "Archive" with a mirror and a slice in a scratch
// folder: the instance starts it, a new root finds it whole; a slice on a
// host that is no host name is refused and nothing of it is applied; the
// set-up's own index "Main" goes whole.
TEST(IndexObjectsEndToEnd, AScriptAddsAnIndexTheInstanceStarts)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ASSERT_EQ(RunKytoScript(instance.Folder().Path(), {"-RegServer", KYTO_ADMIN_MODULE}).status, 0);
    const std::string folder = instance.Folder().File("archive-slice");
    std::filesystem::create_directories(folder);

    // The System log keeps every entry once the instance starts again.
    ScriptRun run = RunScript(instance, "log.js",
                              "admin.SetAdvancedProperty(\"SystemLogLevel\", \"all\");\n"
                              "admin.ApplyChanges();\n"
                              "admin.Shutdown();\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(instance.Wait(), 0) << instance.Errors();
    ASSERT_TRUE(instance.Start());
    instance.Client()->End();

    run = RunScript(instance, "add.js",
                              "var index = indexes.Add(\"Archive\");\n"
                              "var mirror = index.Mirrors.Add(\"Copy\");\n"
                              "var slice = mirror.Slices.Add(\"Part\", \"" + folder + "\", \"localhost\");\n"
                              "WScript.Echo(index.ID + \" \" + mirror.ID + \" \" + slice.ID);\n"
                              "WScript.Echo(admin.ApplyChanges());\n");
    ASSERT_EQ(run.status, 0) << run.errors << instance.Errors();
    const auto lines = OutputLines(run.output);
    ASSERT_EQ(lines.size(), 2u) << run.output;
    EXPECT_EQ(lines[0], "2 0 0");
    EXPECT_TRUE(WaitForSystemLog(instance, "Archive index started.")) << instance.Errors();

    run = RunScript(instance, "list.js",
                    "var index = indexes.ItemByName(\"archive\");\n"
                    "var mirror = index.Mirrors.ItemByName(\"Copy\");\n"
                    "var slice = mirror.Slices.ItemByName(\"part\");\n"
                    "WScript.Echo(indexes.Count + \" \" + index.Name + \" \" + index.Mirrors.Count + \" \" + mirror.Name +"
                    " \" \" + mirror.Slices.Count + \" \" + slice.Name + \" \" + slice.HostName);\n"
                    "WScript.Echo(slice.IndexFilesPath);\n"
                    "try { mirror.Slices.Add(\"Bad\", \"" + folder + "-bad\", \"bad_host\"); WScript.Echo(\"added\"); }\n"
                    "catch (e) { WScript.Echo(e.number); }\n"
                    "WScript.Echo(mirror.Slices.Count);\n"
                    "WScript.Echo(admin.ApplyChanges());\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(OutputLines(run.output),
              (std::vector<std::string>{"2 Archive 1 Copy 1 Part localhost", folder,
                                        std::to_string(static_cast<std::int32_t>(KYTOADMIN_E_INVALID_VALUE)), "1",
                                        "none"}));
    const auto slices = Fetch(instance, u"/Kyto/PhysicalIndexes/2/Mirrors/0/Slices");
    std::u16string error;
    ASSERT_FALSE(slices.GetError(error)) << Utf8(error);
    std::vector<std::u16string> ids;
    slices.Section()->EnumSections(ids, u"Slice");
    EXPECT_EQ(ids, std::vector<std::u16string>{u"0"});

    // The set-up's index: its collection has no sources yet.
    run = RunScript(instance, "remove.js",
                    "indexes.Remove(indexes.ItemByName(\"Main\").ID);\n"
                    "admin.ApplyChanges();\n"
                    "WScript.Echo(indexes.Count);\n");
    ASSERT_EQ(run.status, 0) << run.errors << instance.Errors();
    EXPECT_EQ(run.output, "1\n");
    const auto removed = Fetch(instance, u"/Kyto/PhysicalIndexes/1");
    EXPECT_TRUE(removed.GetError(error));
    instance.Kill();
}

} // namespace KytoAdmin::Testing::IndexObjectsEndToEnd
