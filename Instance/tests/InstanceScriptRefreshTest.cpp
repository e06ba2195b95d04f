// The refresh of conversion scripts (codes 30 and 31) on a started
// instance: the sources whose document types use the custom converters
// named get their conversion settings again, the post-conversion script is
// read again, and the converting threads take both. A file source over
// text files, crawled and converted through the conversion module program,
// shows it: a document crawled after the script files changed carries what
// the new scripts write.

#include "InstanceConversionModuleSupport.h"
#include "InstanceSearchTestSupport.h"
#include "InstanceValidationSupport.h"

#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <Converter/Converter.h>
#include <Converter/ConverterConfig.h>
#include <Converter/ConvertersConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <Tolvan/ExtensionMapping.h>
#include <Tolvan/ExtensionSettings.h>

#include <VorskCOMHelper/VorskActiveScript.h>

#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace InstanceScriptRefreshTests {

using Tolvan::ConfigHelpers;
using Tolvan::Instance;
using Tolvan::InstanceMessages;
using Tolvan::InstanceTesting;
using Tolvan::ResultDefaultCommand;
using Tolvan::Testing::RawInstanceClient;

// The text source and, beside it, a source of the same index whose types
// use no custom converter.
const Tolvan::SourceKey NOTES(3, 1, 1);
const Tolvan::SourceKey PLAIN(3, 1, 2);
// As root the conversion module runs under this account.
const char MODULE_ACCOUNT[] = "nobody";

// A custom converter's script: the document as it is, with a title.
std::string CustomScript(const std::string& title)
{
    return "var input = PreConversion.InputData;\n"
           "PreConversion.OutputData.PutBytes(new VBArray(input.GetBytes(input.GetSize())).toArray());\n"
           "DocumentInfo.Title = '" +
           title + "';\n";
}

// A post-conversion script that gives every document one concept.
std::string PostScript(const std::string& text)
{
    return "DocumentInfo.Concepts = ['" + text + "'];\n";
}

struct Found {
    std::string URI;
    std::u16string Title;
    std::vector<std::u16string> Concepts;
};

class ScriptRefreshTest : public Tolvan::Testing::InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        m_Share = m_Files.File("share");
        ASSERT_EQ(::mkdir(m_Share.c_str(), 0755), 0);
        m_CustomScript = m_Files.File("notes.js");
        m_PostScript = m_Files.File("post.js");
        // The module's account converts in the documents' temporary folder.
        if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount())
            ::setenv("KYTO_CONVERT_USER", MODULE_ACCOUNT, 1);
    }
    void TearDown() override
    {
        m_Instance.Reset();
        if (ZorvoConvertersNS::ProxyManager* manager = Tolvan::Converter::SharedProxyManager())
            manager->Kill();
        ::unsetenv("KYTO_CONVERT_USER");
        const std::string runtime = m_Runtime;
        InstanceTest::TearDown();
        std::system(("rm -rf '" + runtime + "'-convert-*").c_str());
    }

    // Physical index 3 with the collection "Docs" of two file sources over
    // the share: the first converts ".txt" files with the custom converter
    // "7" ("Notes"), the second converts them as they come. The custom
    // converter "8" ("Other") is used by neither.
    Instance& Start(const std::string& postScript)
    {
        Tolvan::Testing::SourceXml notes;
        notes.Addresses = "<StartingAddress ID=\"1\"><Address value=\"file://" + m_Share + "/\"/></StartingAddress>";
        notes.Patterns = "<AddressPattern ID=\"1\"><Expression value=\"file://" + m_Share +
                         "/*\"/><Allowed value=\"true\"/></AddressPattern>";
        notes.Extra = "<IndexSecurity value=\"false\"/>";
        notes.DocumentTypes = Tolvan::Testing::FixedDocumentTypesXml() +
                              "<DocumentType ID=\"5\"><Name value=\"Notes\"/><BindToConverter value=\"custom\"/>"
                              "<CustomConverter value=\"7\"/><Extension valuesequence=\"true\"><Extension "
                              "value=\"txt\"/></Extension></DocumentType>";
        Tolvan::Testing::SourceXml plain = notes;
        plain.Id = "2";
        plain.Addresses = "<StartingAddress ID=\"1\"><Address value=\"file://" + m_Share + "/plain/\"/></StartingAddress>";
        plain.DocumentTypes = Tolvan::Testing::FixedDocumentTypesXml();
        Tolvan::Testing::PhysicalIndexXml index;
        index.Collections = "<Collection ID=\"1\"><Name value=\"Docs\"/><AllowedUsers value=\"" +
                            Vorsk::Testing::Utf8(OwnAccount()) + "\"/><Sources>" + notes.Xml() + plain.Xml() +
                            "</Sources></Collection>";
        const std::string sections =
            "<Converters><Converter ID=\"1\"><Name value=\"Local\"/><NumberOfThreads value=\"2\"/></Converter>"
            "</Converters><PhysicalIndexes>" +
            index.Xml(m_Files.File("slice")) + "</PhysicalIndexes>";
        const std::string converters =
            "<CustomConverters><CustomConverter ID=\"7\"><Name value=\"Notes\"/><ScriptPath value=\"" + m_CustomScript +
            "\"/><ScriptLanguage value=\"JScript\"/></CustomConverter><CustomConverter ID=\"8\"><Name "
            "value=\"Other\"/><ScriptPath value=\"" +
            m_CustomScript + "\"/><ScriptLanguage value=\"JScript\"/></CustomConverter></CustomConverters>";
        WriteConfig({{ConfigHelpers::CACHE_FILES_PATH_NAME, m_Cache.Path()},
                     {ConfigHelpers::POSTCONVERSION_SCRIPT_PATH, postScript},
                     {ConfigHelpers::POSTCONVERSION_SCRIPT_LANGUAGE, "JScript"}},
                    sections, converters);
        Instance& instance = Make();
        instance.Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
        EXPECT_EQ(instance.GetState(), Instance::STATE_STARTED | Instance::STATE_READ_WRITE);
        return instance;
    }

    // The custom converter's script code the source's ".txt" files get.
    std::u16string CustomCode(const Tolvan::SourceKey& key) const
    {
        const Tolvan::ConverterConfigPtr settings = InstanceTesting::Converters(*m_Instance).GetConverterConfig(key);
        return settings->ExtMapping()->GetExtensionSettings(u".txt")->CustomConverterScript().GetCode();
    }
    std::u16string PostCode() const
    {
        return InstanceTesting::Converters(*m_Instance).GetPostConversionScript().GetCode();
    }
    // The code of a script file as the script host reads it.
    static std::u16string FileCode(const std::string& path)
    {
        return VorskCOM::ScriptFile(Platform::WidenUtf8(path), u"JScript").GetCode();
    }

    ResultDefaultCommand RefreshCustomConverter(const std::u16string& name)
    {
        Tolvan::RequestRefreshCustomConverter request;
        request.Name(name);
        auto client = Connect(true);
        ResultDefaultCommand result;
        EXPECT_TRUE(client->SendRequest(InstanceMessages::RefreshCustomConverter, Tolvan::Testing::Encode(request)));
        EXPECT_TRUE(Tolvan::Testing::ReadRecord(*client, result));
        return result;
    }
    ResultDefaultCommand RefreshPostConversion()
    {
        auto client = Connect(true);
        ResultDefaultCommand result;
        EXPECT_TRUE(client->SendRequest(InstanceMessages::RefreshPostConversion, std::string()));
        EXPECT_TRUE(Tolvan::Testing::ReadRecord(*client, result));
        return result;
    }
    static void ExpectSuccess(const ResultDefaultCommand& result)
    {
        EXPECT_FALSE(result.GetResultError().Error()) << Vorsk::Testing::Utf8(result.GetResultError().ErrorMessage());
    }

    // The pages the query for `word` finds in "Docs", by address.
    std::map<std::string, Found> Search(const std::u16string& word)
    {
        Tolvan::RequestPerformQuery request;
        request.Expression(word);
        request.Collections({u"Docs"});
        request.NumberOfResult(100);
        request.PhysicalIndexID(3);
        auto client = Connect(true);
        EXPECT_TRUE(client->SendRequest(InstanceMessages::PerformQuery, Tolvan::Testing::Encode(request)));
        Tolvan::ResultPerformQueryReader result;
        EXPECT_TRUE(Tolvan::Testing::ReadRecord(*client, result));
        std::map<std::string, Found> found;
        for (const Tolvan::QueryResultPtr& entry : result.GetResultsV())
            found[entry->Document.GetURI()] = {entry->Document.GetURI(), entry->Document.GetTitle(),
                                               entry->Document.GetConcepts()};
        return found;
    }
    // Refreshes the source, then commits what was indexed until `address`
    // is found by `word`, generously.
    std::map<std::string, Found> CrawlUntilFound(const std::u16string& word, const std::string& address)
    {
        InstanceTesting::CrawlersEngineOf(*m_Instance)->RefreshSource(NOTES, false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::map<std::string, Found> found;
        while (std::chrono::steady_clock::now() < deadline) {
            InstanceTesting::ContainerOf(*m_Instance)->Flush();
            found = Search(word);
            if (found.count(address) != 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return found;
    }
    std::string Address(const std::string& name) const { return "file://" + m_Share + "/" + name; }

    std::string m_Share;
    std::string m_CustomScript;
    std::string m_PostScript;
    // The conversion module converts in the program's one folder, made
    // before any test: the instance's documents use it too.
    static const Vorsk::Testing::ScratchDirectory& SharedCache()
    {
        return Tolvan::Testing::ConversionModuleFolder();
    }
    const Vorsk::Testing::ScratchDirectory& m_Cache = SharedCache();
};

TEST_F(ScriptRefreshTest, DocumentsConvertedAfterARefreshCarryTheNewScripts)
{
    Vorsk::Testing::WriteFile(m_CustomScript, CustomScript("First custom"));
    Vorsk::Testing::WriteFile(m_PostScript, PostScript("first post"));
    Vorsk::Testing::WriteFile(m_Share + "/a.txt", "The zebrafish notes of the first day.\n");
    Start(m_PostScript);
    std::map<std::string, Found> found = CrawlUntilFound(u"zebrafish", Address("a.txt"));
    ASSERT_EQ(found.count(Address("a.txt")), 1u) << found.size() << " found";
    EXPECT_EQ(found[Address("a.txt")].Title, u"First custom");
    EXPECT_EQ(found[Address("a.txt")].Concepts, std::vector<std::u16string>{u"first post"});

    // New scripts: the converters keep the texts they read until told.
    Vorsk::Testing::WriteFile(m_CustomScript, CustomScript("Second custom"));
    Vorsk::Testing::WriteFile(m_PostScript, PostScript("second post"));
    ExpectSuccess(RefreshCustomConverter(u"NOTES"));
    ExpectSuccess(RefreshPostConversion());
    Vorsk::Testing::WriteFile(m_Share + "/b.txt", "The zebrafish notes of the second day.\n");
    found = CrawlUntilFound(u"zebrafish", Address("b.txt"));
    ASSERT_EQ(found.count(Address("b.txt")), 1u) << found.size() << " found";
    EXPECT_EQ(found[Address("b.txt")].Title, u"Second custom");
    EXPECT_EQ(found[Address("b.txt")].Concepts, std::vector<std::u16string>{u"second post"});
    // What was converted before stays as it was.
    EXPECT_EQ(found[Address("a.txt")].Title, u"First custom");
}

// Names compare without case; an empty name is every custom converter; a
// name of none changes nothing and is no error. Sources whose types use no
// selected converter keep their settings.
TEST_F(ScriptRefreshTest, TheNameSelectsTheConvertersAndTheirSources)
{
    Vorsk::Testing::WriteFile(m_CustomScript, CustomScript("one"));
    Vorsk::Testing::WriteFile(m_PostScript, PostScript("one"));
    Start(m_PostScript);
    const std::u16string one = FileCode(m_CustomScript);
    ASSERT_NE(one.find(u"'one'"), std::u16string::npos);
    ASSERT_EQ(CustomCode(NOTES), one);
    const Tolvan::ConverterConfigPtr plainBefore = InstanceTesting::Converters(*m_Instance).GetConverterConfig(PLAIN);

    Vorsk::Testing::WriteFile(m_CustomScript, CustomScript("two"));
    for (const std::u16string name : {u"Nothing", u"Other"}) {
        ExpectSuccess(RefreshCustomConverter(name));
        EXPECT_EQ(CustomCode(NOTES), one) << Vorsk::Testing::Utf8(name);
    }
    ExpectSuccess(RefreshCustomConverter(u"nOtEs"));
    EXPECT_EQ(CustomCode(NOTES), FileCode(m_CustomScript));

    Vorsk::Testing::WriteFile(m_CustomScript, CustomScript("three"));
    ExpectSuccess(RefreshCustomConverter(u""));
    EXPECT_EQ(CustomCode(NOTES), FileCode(m_CustomScript));
    EXPECT_NE(CustomCode(NOTES).find(u"'three'"), std::u16string::npos);
    EXPECT_EQ(InstanceTesting::Converters(*m_Instance).GetConverterConfig(PLAIN).Get(), plainBefore.Get());
}

// The post-conversion script is its file's text as it is now; a file that
// cannot be read is an empty script, and no error.
TEST_F(ScriptRefreshTest, ThePostConversionScriptIsReadAgain)
{
    Vorsk::Testing::WriteFile(m_CustomScript, CustomScript("one"));
    Vorsk::Testing::WriteFile(m_PostScript, PostScript("one"));
    Start(m_PostScript);
    EXPECT_EQ(PostCode(), FileCode(m_PostScript));
    Vorsk::Testing::WriteFile(m_PostScript, PostScript("two"));
    ExpectSuccess(RefreshPostConversion());
    EXPECT_EQ(PostCode(), FileCode(m_PostScript));
    EXPECT_NE(PostCode().find(u"'two'"), std::u16string::npos);
    ASSERT_EQ(std::remove(m_PostScript.c_str()), 0);
    ExpectSuccess(RefreshPostConversion());
    EXPECT_EQ(PostCode(), u"");
    EXPECT_EQ(InstanceTesting::Converters(*m_Instance).GetPostConversionScript().GetLanguage(), u"JScript");
}

} // namespace InstanceScriptRefreshTests
