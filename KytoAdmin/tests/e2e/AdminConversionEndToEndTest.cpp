// The conversion objects against a real stand-alone instance, driven by
// administrators' scripts through KytoScript: what the scripts add and set
// is what the instance keeps, and what the objects refuse never reaches
// it.

#include "KytoScriptRunner.h"
#include "StandaloneInstance.h"

#include <KytoAdmin/KytoAdminModule.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/InstanceMessages.h>

#include <VorskTestSupport.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KytoAdmin::Testing::ConversionEndToEnd {

using Tolvan::Testing::StandaloneInstance;

// The section of `path` as the instance keeps it; null with its error text
// in `error`.
VorskConfig::XMLConfig::SectionPtr InstanceSection(const StandaloneInstance& instance, const std::u16string& path,
                                                   std::string* error = nullptr)
{
    auto client = instance.Client();
    Tolvan::RequestRetrieveConfigSection request;
    request.SetSection(path);
    auto result = client->Ask<Tolvan::ResultRetrieveConfigSection>(Tolvan::InstanceMessages::RetrieveConfigSection,
                                                                   request);
    client->End();
    std::u16string text;
    if (result.GetError(text)) {
        if (error != nullptr)
            *error = Platform::NarrowToUtf8(text);
        return {};
    }
    return result.Section();
}

std::u16string TextOf(const VorskConfig::XMLConfig::SectionPtr& section, const std::u16string& name)
{
    if (section.IsNull() || !section->ValueExists(name, true))
        return u"<none>";
    return section->GetConstValue(name)->WSValue();
}

// The IDs of the subsections of `type` under `path`.
std::vector<std::u16string> SectionIDs(const StandaloneInstance& instance, const std::u16string& path,
                                       const std::u16string& type)
{
    std::vector<std::u16string> ids;
    const auto section = InstanceSection(instance, path);
    if (!section.IsNull())
        section->EnumSections(ids, type);
    return ids;
}

// An instance set up, with the server registered for KytoScript.
class ScriptedInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Instance.Start());
        ASSERT_EQ(m_Instance.SetUp(), "no error") << m_Instance.Errors();
        ASSERT_EQ(Run({"-RegServer", KYTO_ADMIN_MODULE}).status, 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(Run({"-UnregServer", KYTO_ADMIN_MODULE}).status, 0);
        m_Instance.Kill();
    }
    KytoScriptOutcome Run(const std::vector<std::string>& words)
    {
        return RunKytoScriptIn(m_Instance.Folder(), "run" + std::to_string(++m_Runs), words);
    }
    // Runs `body` after the root's connection; its output lines.
    std::vector<std::string> Script(const std::string& name, const std::string& body)
    {
        const std::string script = m_Instance.Folder().Create(
            name, "var admin = WScript.CreateObject(\"KytoAdmin.Admin.3.0\");\n"
                  "admin.Connect(\"localhost\", WScript.Arguments.toArray()[0], false, \"\");\n" +
                      body + "WScript.Quit(0);\n");
        const KytoScriptOutcome run = Run({script, m_Instance.Instance()});
        EXPECT_EQ(run.status, 0) << run.errors << run.output;
        EXPECT_EQ(run.errors, "");
        return OutputLines(run.output);
    }

    StandaloneInstance m_Instance;
    int m_Runs = 0;
};

// A converter and a custom converter added by a script are kept with their
// values; an addition whose folder was refused leaves nothing behind.
TEST_F(ScriptedInstance, AddedConvertersAreKept)
{
    const std::string folder = m_Instance.Folder().File("conversions");
    Vorsk::Testing::WriteFile(folder + "/.keep", "");
    const std::string scriptPath = m_Instance.Folder().Create("lines.js", "// converts nothing\n");
    const auto lines = Script(
        "converters.js",
        "var converter = admin.Converters.Add(\"Second\", \"localhost\", \"" + folder + "\");\n"
        "converter.NumberOfThreads = 3;\n"
        "converter.Description = \"The second converter\";\n"
        "var custom = admin.CustomConverters.Add(\"Lines\", \"" + scriptPath + "\", \"jscript\");\n"
        "WScript.Echo(converter.ID);\n"
        "WScript.Echo(custom.ID);\n"
        "admin.ApplyChanges();\n"
        "try { admin.Converters.Add(\"Third\", \"localhost\", \"tmp/x\"); WScript.Echo(\"added\"); }\n"
        "catch (e) { WScript.Echo(e.description + \" \" + e.number); }\n"
        "WScript.Echo(admin.Converters.Count);\n"
        "admin.ApplyChanges();\n");
    ASSERT_EQ(lines.size(), 4u);
    const std::u16string id = Platform::WidenUtf8(lines[0]);
    EXPECT_EQ(lines[1], "0");
    EXPECT_EQ(lines[2], "The value tmp/x is invalid. " + std::to_string(static_cast<std::int32_t>(0x8004020D)));

    const auto converter = InstanceSection(m_Instance, u"/Kyto/Converters/" + id);
    ASSERT_FALSE(converter.IsNull()) << m_Instance.Errors();
    EXPECT_EQ(TextOf(converter, u"Name"), u"Second");
    EXPECT_EQ(TextOf(converter, u"HostName"), u"localhost");
    EXPECT_EQ(TextOf(converter, u"TempPath"), Platform::WidenUtf8(folder));
    EXPECT_EQ(TextOf(converter, u"NumberOfThreads"), u"3");
    EXPECT_EQ(TextOf(converter, u"Description"), u"The second converter");
    const auto custom = InstanceSection(m_Instance, u"/Kyto/Global/CustomConverters/0");
    ASSERT_FALSE(custom.IsNull());
    EXPECT_EQ(TextOf(custom, u"Name"), u"Lines");
    EXPECT_EQ(TextOf(custom, u"ScriptPath"), Platform::WidenUtf8(scriptPath));
    EXPECT_EQ(TextOf(custom, u"ScriptLanguage"), u"jscript");
    // The refused converter is not among the instance's.
    const auto ids = SectionIDs(m_Instance, u"/Kyto/Converters", u"Converter");
    EXPECT_EQ(static_cast<std::size_t>(std::stoi(lines[3])), ids.size());
    for (const std::u16string& kept : ids)
        EXPECT_NE(TextOf(InstanceSection(m_Instance, u"/Kyto/Converters/" + kept), u"Name"), u"Third");
}

} // namespace KytoAdmin::Testing::ConversionEndToEnd
