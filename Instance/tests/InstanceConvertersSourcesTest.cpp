// The readers of a source's conversion settings (extension mapping,
// address filter, XML record definitions) and the operations that give a
// source to the running instance: its conversion settings, its start
// through the crawlers engine (recording crawlers) with its ranking entry
// in a real container, and the pinned results that name it.

#include "InstanceSourceTestSupport.h"
#include "InstanceTestSupport.h"

#include "CrawlersEngineFakes.h"

#include <Converter/ConverterConfig.h>
#include <Crawlers/FileInformationSource.h>
#include <Crawlers/WebCrawlerInformationSource.h>
#include <CrawlersEngine/CompactInformationSource.h>
#include <CrawlersEngine/CrawlersEngine.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <Tolvan/AddressFilter.h>
#include <Tolvan/ExtensionMapping.h>
#include <Tolvan/ExtensionSettings.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskXML/VorskXMLDefinition.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace InstanceConvertersSourcesTests {

using Tolvan::ConfigHelpers;
using Tolvan::ExtensionMappingConstPtr;
using Tolvan::ExtensionSettings;
using Tolvan::ExtensionSettingsPtr;
using Tolvan::InformationSourcePtr;
using Tolvan::Instance;
using Tolvan::InstanceTesting;
using Tolvan::SourceKey;
using Tolvan::Testing::DocumentTypeXml;
using Tolvan::Testing::SourceXml;
using Tolvan::Testing::SourcePieces::Address;
using Tolvan::Testing::SourcePieces::Pattern;
using Tolvan::Testing::SourcePieces::SourceIndexes;
using Tolvan::Testing::SourcePieces::Value;

const SourceKey KEY(3, 1, 1);

// A document type with its converter, action and more values.
std::string DocumentType(const std::string& id, const std::string& name, const std::string& converter,
                         const std::string& action, const std::string& extra = std::string())
{
    return "<DocumentType ID=\"" + id + "\">" + Value("Name", name) + Value("BindToConverter", converter) +
           Value("Action", action) + extra + "</DocumentType>";
}

std::string Items(const std::string& list, const std::vector<std::string>& items)
{
    std::string xml = "<" + list + " valuesequence=\"true\">";
    for (const std::string& item : items)
        xml += Value(list, item);
    return xml + "</" + list + ">";
}

// The bytes a source's Data writes.
std::string DataOf(const Tolvan::InformationSource& source)
{
    VorskFile::MemoryBuffer buffer;
    Vorsk::BinaryStream stream(buffer);
    source.Data(stream);
    std::string bytes;
    buffer.Copy(bytes, buffer.Size());
    return bytes;
}

class SourceReadersTest : public Tolvan::Testing::InstanceTest {
protected:
    // An instance over the sources (collection 1 of index 3) with the
    // custom converter "7" of a script file, not started.
    Instance& Open(const std::string& sources)
    {
        WriteConfig({}, SourceIndexes(sources));
        Instance& instance = Make();
        Vorsk::Testing::WriteFile(ScriptPath(), "convert();");
        InstanceTesting::AddCustomConverter(instance, u"7", ScriptPath(), u"vbscript");
        return instance;
    }
    std::string ScriptPath() const { return m_Files.File("custom.vbs"); }

    // The mapping of a source of that scheme and those document types.
    ExtensionMappingConstPtr Mapping(const std::string& documentTypes, const std::string& scheme = "files")
    {
        SourceXml source;
        source.Scheme = scheme;
        source.Addresses = Address("1", scheme == "web"        ? "http://www.example.org/"
                                        : scheme == "exchange" ? "mapi://Mailbox - Jane/"
                                                               : "file:///srv/share/");
        source.DocumentTypes = documentTypes;
        return InstanceTesting::GetExtensionMapping(Open(source.Xml()), KEY);
    }
};

// ---- The extension mapping ----

TEST_F(SourceReadersTest, AnOtherTypeInAnyCaseReplacesTheDefaultSettings)
{
    const ExtensionMappingConstPtr mapping =
        Mapping(DocumentType("1", "OTHER", "html", "reference") + DocumentType("2", "No Extension", "detect", "ignore") +
                DocumentType("3", "Exchange Items", "html", "retrieve", Value("ActionOnError", "ignore")));
    const ExtensionSettingsPtr other = mapping->DefaultExtensionSettings();
    EXPECT_EQ(other->Action(), ExtensionSettings::Reference);
    EXPECT_EQ(other->ActionOnError(), ExtensionSettings::NoActionOnError);
    EXPECT_FALSE(other->DetectConverter());
    EXPECT_EQ(other->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_NONE);
    EXPECT_EQ(mapping->GetExtensionSettings(u"xyz").Get(), other.Get());
    EXPECT_EQ(mapping->EmptyExtensionSettings()->Action(), ExtensionSettings::Ignore);
    EXPECT_EQ(mapping->GetExtensionSettings(u"").Get(), mapping->EmptyExtensionSettings().Get());
    const ExtensionSettingsPtr mail = mapping->ExchangeSettings();
    EXPECT_EQ(mail->Action(), ExtensionSettings::Retrieve);
    EXPECT_EQ(mail->ActionOnError(), ExtensionSettings::IgnoreOnError);
    EXPECT_EQ(mail->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_HTML);
    EXPECT_TRUE(mapping->GetExtensionTable().empty());
}

TEST_F(SourceReadersTest, WithoutAnOtherTypeUnlistedFilesAreRetrievedDetectedAndTheirErrorsIgnored)
{
    const ExtensionMappingConstPtr mapping = Mapping(DocumentType("1", "Text", "plaintext", "retrieve",
                                                                  Items("Extension", {"txt"})));
    const ExtensionSettingsPtr unlisted = mapping->GetExtensionSettings(u"xyz");
    EXPECT_EQ(unlisted->Action(), ExtensionSettings::Retrieve);
    EXPECT_EQ(unlisted->ActionOnError(), ExtensionSettings::IgnoreOnError);
    EXPECT_TRUE(unlisted->DetectConverter());
    EXPECT_EQ(unlisted->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_NONE);
    EXPECT_FALSE(unlisted->UseContentType());
    // The action on error of a retrieved type comes from the definitions
    // when the type does not say.
    const ExtensionSettingsPtr text = mapping->GetExtensionSettings(u"txt");
    EXPECT_EQ(text->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_TXT);
    EXPECT_EQ(text->ActionOnError(), ExtensionSettings::ReferenceOnError);
    EXPECT_FALSE(text->DetectConverter());
}

TEST_F(SourceReadersTest, OnlyAWebSourceUsesContentTypes)
{
    const std::string types =
        DocumentType("1", "HTML", "html", "retrieve", Value("UseContentType", "true") + Items("Extension", {"htm"}) +
                                                          Items("ContentType", {"Text/HTML"}));
    for (const std::string scheme : {"web", "files", "exchange"}) {
        SCOPED_TRACE(scheme);
        const ExtensionMappingConstPtr mapping = Mapping(types, scheme);
        EXPECT_EQ(mapping->GetExtensionSettings(u"htm")->UseContentType(), scheme == "web");
        // Content types are kept lower-cased, whatever the scheme.
        ASSERT_EQ(mapping->GetContentTypeTable().size(), 1u);
        EXPECT_EQ(mapping->GetContentTypeTable().begin()->first, "text/html");
    }
}

TEST_F(SourceReadersTest, ACustomScriptNeedsTheCustomTypeAndAConverterThatExists)
{
    struct Case {
        const char* What;
        std::string Converter;
        std::string Action;
        std::string CustomConverter;
        bool Script;
    };
    const Case cases[] = {
        {"custom, known", "custom", "retrieve", "7", true},
        {"custom, unknown", "custom", "retrieve", "9", false},
        {"custom, none named", "custom", "retrieve", "", false},
        {"another type naming a known converter", "word", "retrieve", "7", false},
        {"ignored, custom, known", "custom", "ignore", "7", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const ExtensionMappingConstPtr mapping =
            Mapping(DocumentType("1", "Scripted", c.Converter, c.Action,
                                 Value("CustomConverter", c.CustomConverter) + Items("Extension", {"dat"})));
        const ExtensionSettingsPtr settings = mapping->GetExtensionSettings(u"dat");
        const VorskCOM::ScriptFile& script = settings->CustomConverterScript();
        if (c.Script) {
            EXPECT_EQ(script.GetCode(), u"convert();\n");
            EXPECT_EQ(script.GetLanguage(), u"vbscript");
            EXPECT_EQ(script.GetPath(), Platform::WidenUtf8(ScriptPath()));
        } else {
            EXPECT_EQ(script, VorskCOM::ScriptFile());
        }
        if (c.Action == "ignore") {
            // Not retrieved: no converter, no action on error.
            EXPECT_EQ(settings->Action(), ExtensionSettings::Ignore);
            EXPECT_EQ(settings->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_NONE);
            EXPECT_EQ(settings->ActionOnError(), ExtensionSettings::NoActionOnError);
            EXPECT_FALSE(settings->DetectConverter());
        }
    }
}

TEST_F(SourceReadersTest, ExtensionsAreLowerCasedAndTheFirstTypeListingOneWins)
{
    const ExtensionMappingConstPtr mapping =
        Mapping(DocumentType("1", "Word", "word", "retrieve", Items("Extension", {"DOC", "Dot"})) +
                DocumentType("2", "Rich text", "rtf", "retrieve", Items("Extension", {"rtf", "doc"})));
    EXPECT_EQ(mapping->GetExtensionTable().count(u"doc"), 1u);
    EXPECT_EQ(mapping->GetExtensionTable().count(u"DOC"), 0u);
    EXPECT_EQ(mapping->GetExtensionSettings(u"doc")->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_DOC);
    EXPECT_EQ(mapping->GetExtensionSettings(u"dot").Get(), mapping->GetExtensionSettings(u"doc").Get());
    EXPECT_EQ(mapping->GetExtensionSettings(u"rtf")->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_RTF);
}

TEST_F(SourceReadersTest, RefusedWordsCarryTheirMessages)
{
    struct Case {
        const char* What;
        std::string DocumentTypes;
        std::string Patterns;
        std::u16string Text;
    };
    const Case cases[] = {
        {"converter type", DocumentType("1", "Any", "keyview", "retrieve"), "",
         u"The value keyview is not a valid converter type."},
        {"action", DocumentType("1", "Any", "html", "keep"), "", u"The value keep is not a valid extension action."},
        {"action on error", DocumentType("1", "Any", "html", "retrieve", Value("ActionOnError", "retrieve")), "",
         u"The value retrieve is not a valid extension action."},
        {"pattern type", "", Pattern("1", "*", "Glob", "true"), u"The address pattern type Glob is invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SourceXml source;
        source.DocumentTypes = c.DocumentTypes;
        if (!c.Patterns.empty())
            source.Patterns = c.Patterns;
        Instance& instance = Open(source.Xml());
        EXPECT_EQ(Tolvan::Testing::ErrorText([&] {
                      InstanceTesting::GetExtensionMapping(instance, KEY);
                      InstanceTesting::GetConverterConfig(instance, KEY);
                  }),
                  c.Text);
    }
}

// ---- The conversion settings ----

TEST_F(SourceReadersTest, ConversionSettingsTakeTheSourceValuesAndItsFilter)
{
    SourceXml source;
    source.Patterns = Pattern("1", "file:///srv/share/*", "wildcard", "true") +
                      Pattern("2", "*.tmp", "wildcard", "false") + Pattern("3", "*.bak", "wildcard", "false");
    source.Extra = Value("CaseSensitive", "false") + Value("StyleSheetFileName", "/srv/style/page.xsl") +
                   Value("StyleSheetIsMerged", "true") + Value("MaxHTMLOutputSize", "2048") +
                   Value("MaxTextOutputSize", "1024") + Value("ConversionTimeout", "90");
    const Tolvan::ConverterConfigPtr config = InstanceTesting::GetConverterConfig(Open(source.Xml()), KEY);
    EXPECT_EQ(config->StyleSheetFileName(), "/srv/style/page.xsl");
    EXPECT_TRUE(config->StyleSheetIsMerged());
    EXPECT_EQ(config->MaxHTMLOutputSize(), 2048u);
    EXPECT_EQ(config->MaxTextOutputSize(), 1024u);
    EXPECT_EQ(config->Timeout(), 90u);
    EXPECT_TRUE(config->ExtMapping().IsNull());
    EXPECT_TRUE(config->XMLDefinition().IsNull());
    const Tolvan::AddressFilter& filter = *config->AddrFilter();
    EXPECT_FALSE(filter.IsCaseSensitive());
    ASSERT_EQ(filter.AllowedAddressPattern().size(), 1u);
    // "Allowed" false denies; the order of the identifiers stays.
    ASSERT_EQ(filter.DeniedAddressPattern().size(), 2u);
    EXPECT_EQ(filter.DeniedAddressPattern()[0]->GetExpression(), u"*.tmp");
    EXPECT_EQ(filter.DeniedAddressPattern()[1]->GetExpression(), u"*.bak");
    EXPECT_FALSE(filter.IsURIAllowed(u"file:///srv/share/OLD.BAK"));
    EXPECT_TRUE(filter.IsURIAllowed(u"file:///srv/share/Report.doc"));
}

TEST_F(SourceReadersTest, XMLIndexingWithoutRecordDefinitionsGivesNoDefinition)
{
    SourceXml source;
    source.Extra = "<XMLIndexing>" + Value("IncludeExternalEntities", "true") +
                   "<XMLDocumentDefinitions><XMLDocumentDefinition ID=\"1\"><RecordDefinitions/>"
                   "</XMLDocumentDefinition></XMLDocumentDefinitions></XMLIndexing>";
    EXPECT_TRUE(InstanceTesting::GetConverterConfig(Open(source.Xml()), KEY)->XMLDefinition().IsNull());
}

TEST_F(SourceReadersTest, RecordDefinitionsGiveTheXMLDefinition)
{
    const std::string record1 = "<RecordDefinition ID=\"1\">" + Value("XMLElement", "catalog/book") +
                                Value("UnescapeXMLEntities", "true") + Value("UID", "%[isbn]") +
                                Value("Title", "%[title]") + Value("Body", "") + Value("Date", "%[issued]") +
                                Value("DateFormat", "%Y-%m-%d") +
                                "<MetaFields><MetaField ID=\"1\">" + Value("MetaName", "author") +
                                Value("MetaValue", "%[author]") + "</MetaField><MetaField ID=\"2\">" +
                                Value("MetaName", "empty") + Value("MetaValue", "") +
                                "</MetaField></MetaFields></RecordDefinition>";
    // The same path in a later definition takes the first one's place.
    const std::string record2 = "<RecordDefinition ID=\"1\">" + Value("XMLElement", "catalog/disc") +
                                Value("Title", "%[name]") + "</RecordDefinition><RecordDefinition ID=\"2\">" +
                                Value("XMLElement", "catalog/book") + Value("Title", "%[heading]") +
                                "</RecordDefinition>";
    SourceXml source;
    source.Extra = "<XMLIndexing>" + Value("IncludeExternalEntities", "true") +
                   "<XMLDocumentDefinitions><XMLDocumentDefinition ID=\"1\"><RecordDefinitions>" + record1 +
                   "</RecordDefinitions></XMLDocumentDefinition><XMLDocumentDefinition ID=\"2\"><RecordDefinitions>" +
                   record2 + "</RecordDefinitions></XMLDocumentDefinition></XMLDocumentDefinitions></XMLIndexing>";
    const Tolvan::ConverterConfigPtr config = InstanceTesting::GetConverterConfig(Open(source.Xml()), KEY);
    ASSERT_FALSE(config->XMLDefinition().IsNull());
    const VorskXML::XMLDefinition& definition = *config->XMLDefinition();
    EXPECT_TRUE(definition.IncludeExternalEntities());
    ASSERT_EQ(definition.GetRecordDefinitions().size(), 2u);
    const VorskXML::XMLRecordDefinitionPtr book = definition.GetRecordDefinition(u"catalog/book");
    ASSERT_TRUE(book);
    EXPECT_EQ(book->Title()->Format(), u"%[heading]");
    EXPECT_FALSE(book->UnescapeXMLEntities());

    // The first definition, as the same reader gives it without the second.
    source.Extra = "<XMLIndexing><XMLDocumentDefinitions><XMLDocumentDefinition ID=\"1\"><RecordDefinitions>" +
                   record1 + "</RecordDefinitions></XMLDocumentDefinition></XMLDocumentDefinitions></XMLIndexing>";
    const Tolvan::ConverterConfigPtr first = InstanceTesting::GetConverterConfig(Open(source.Xml()), KEY);
    EXPECT_FALSE(first->XMLDefinition()->IncludeExternalEntities());
    const VorskXML::XMLRecordDefinitionPtr only = first->XMLDefinition()->GetRecordDefinition(u"catalog/book");
    ASSERT_TRUE(only);
    EXPECT_TRUE(only->UnescapeXMLEntities());
    EXPECT_EQ(only->UID()->Format(), u"%[isbn]");
    EXPECT_EQ(only->Title()->Format(), u"%[title]");
    EXPECT_EQ(only->Date()->Format(), u"%[issued]");
    EXPECT_TRUE(only->Body().IsNull());
    EXPECT_TRUE(only->URI().IsNull());
    EXPECT_TRUE(only->Excerpt().IsNull());
    EXPECT_EQ(only->DateTimeFormat(), "%Y-%m-%d");
    // A meta field without a value is left out.
    ASSERT_EQ(std::distance(only->MetaFieldBegin(), only->MetaFieldEnd()), 1);
    EXPECT_EQ(only->MetaFieldBegin()->first, u"author");
    EXPECT_EQ(only->MetaFieldBegin()->second->Format(), u"%[author]");
}

// ---- Sources by their numbers ----

TEST_F(SourceReadersTest, ASourceByItsNumbersComesWithItsMapping)
{
    SourceXml source;
    source.DocumentTypes = DocumentType("1", "HTML", "html", "retrieve", Items("Extension", {"HTML"}));
    Instance& instance = Open(source.Xml());
    const InformationSourcePtr built = InstanceTesting::GetSourceConfig(instance, KEY);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->GetSourceKey(), KEY);
    ASSERT_FALSE(built->GetExtensionMapping().IsNull());
    EXPECT_EQ(built->GetExtensionSettings(u"html")->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_HTML);

    // Numbers the configuration does not hold give nothing.
    for (const SourceKey& missing : {SourceKey(4, 1, 1), SourceKey(3, 2, 1), SourceKey(3, 1, 2)})
        EXPECT_FALSE(InstanceTesting::GetSourceConfig(instance, missing));
}

TEST_F(SourceReadersTest, AnIndexWithoutCollectionsHoldsNoSource)
{
    Tolvan::Testing::PhysicalIndexXml index;
    index.WithCollections = false;
    WriteConfig({}, "<PhysicalIndexes>" + index.Xml("/nonexistent/slice") + "</PhysicalIndexes>");
    Instance& instance = Make();
    InstanceTesting::AddCustomConverter(instance, u"", "", u"");
    EXPECT_FALSE(InstanceTesting::GetSourceConfig(instance, KEY));
}

// ---- Conversion settings of the running instance ----

TEST_F(SourceReadersTest, SetConverterConfigReplacesTheSourcesSettings)
{
    SourceXml source;
    source.DocumentTypes = DocumentType("1", "PDF", "pdf", "retrieve", Items("Extension", {"pdf"}));
    source.Extra = Value("ConversionTimeout", "40");
    Instance& instance = Open(source.Xml());
    InstanceTesting::SetConverterConfig(instance, KEY);
    const Tolvan::ConverterConfigPtr first = InstanceTesting::Converters(instance).GetConverterConfig(KEY);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Timeout(), 40u);
    ASSERT_FALSE(first->ExtMapping().IsNull());
    EXPECT_EQ(first->ExtMapping()->GetExtensionSettings(u"pdf")->ConverterType(),
              ZorvoConvertersNS::CONVERTER_TYPE_PDF);

    *InstanceTesting::Config(instance)
         .GetSection(ConfigHelpers::SourcePath(KEY))
         ->GetValue(ConfigHelpers::CONVERSION_TIMEOUT_NAME) = std::u16string(u"50");
    InstanceTesting::SetConverterConfig(instance, KEY);
    const Tolvan::ConverterConfigPtr second = InstanceTesting::Converters(instance).GetConverterConfig(KEY);
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_EQ(second->Timeout(), 50u);
    EXPECT_EQ(std::distance(InstanceTesting::Converters(instance).ConverterConfigBegin(),
                            InstanceTesting::Converters(instance).ConverterConfigEnd()),
              1);
}

// ---- Pinned results of a removed source ----

std::string Result(const std::string& id, const std::string& collection, const std::string& source)
{
    return "<Result ID=\"" + id + "\">" + Value("URI", "file:///srv/share/" + id) +
           Value("CollectionID", collection) + Value("SourceID", source) + "</Result>";
}

std::string FixedResult(const std::string& id, const std::string& results)
{
    return "<FixedResult ID=\"" + id + "\">" + Value("Name", "Pinned " + id) +
           "<Queries><Query ID=\"1\">" + Value("Value", "q" + id) + "</Query></Queries><Results>" + results +
           "</Results></FixedResult>";
}

TEST_F(SourceReadersTest, RemovingASourcesPinnedResultsRemovesTheEntriesLeftEmpty)
{
    const std::string pinned =
        "<FixedResults>" + FixedResult("1", Result("1", "1", "1") + Result("2", "1", "1")) +
        FixedResult("2", Result("1", "1", "1") + Result("2", "1", "2")) + FixedResult("3", Result("1", "2", "1")) +
        "</FixedResults>";
    WriteConfig({}, SourceIndexes(SourceXml().Xml(), "porter", "/nonexistent/slice", pinned));
    Instance& instance = Make();
    const std::u16string fixed = ConfigHelpers::PhysicalIndexPath(3) + u"/FixedResults";
    EXPECT_TRUE(InstanceTesting::RemoveFixedResultsForSource(instance, KEY));
    std::vector<std::u16string> entries;
    InstanceTesting::Section(instance, fixed)->EnumSections(entries, ConfigHelpers::SECTION_TYPE_FIXEDRESULT);
    EXPECT_EQ(entries, (std::vector<std::u16string>{u"2", u"3"}));
    std::vector<std::u16string> results;
    InstanceTesting::Section(instance, fixed + u"/2/Results")->EnumSections(results, ConfigHelpers::SECTION_TYPE_RESULT);
    EXPECT_EQ(results, (std::vector<std::u16string>{u"2"}));
    // Nothing of the source is left: nothing removed.
    EXPECT_FALSE(InstanceTesting::RemoveFixedResultsForSource(instance, KEY));
    // An index without pinned results has nothing to remove.
    EXPECT_FALSE(InstanceTesting::RemoveFixedResultsForSource(instance, SourceKey(3, 9, 9)));
}

// ---- Starting a source ----

// A recording crawler that keeps the sources the engine hands it.
class KeepingCrawler : public Tolvan::Testing::FakeCrawler {
public:
    using FakeCrawler::FakeCrawler;
    void AddSource(const InformationSourcePtr& source) override
    {
        FakeCrawler::AddSource(source);
        m_Kept.push_back(source);
    }
    const std::vector<InformationSourcePtr>& Kept() const { return m_Kept; }

private:
    std::vector<InformationSourcePtr> m_Kept;
};

class KeepingFactory : public Tolvan::CrawlersFactoryCallInterface {
public:
    explicit KeepingFactory(Tolvan::Testing::Journal& journal) : m_Journal(journal) {}
    void GetAllCrawlerID(std::vector<std::string>& ids) const override
    {
        ids.insert(ids.end(), {WEB_CRAWLER, FILE_CRAWLER, MAPI_CRAWLER});
    }
    Tolvan::CrawlerPtr CreateCrawler(const std::string& id, Vorsk::BinaryStreamT<unsigned int>&,
                                     Tolvan::CommandDispatcherCallInterface*,
                                     const Vorsk::SmartPtr<Vorsk::LogCallInterface>&,
                                     const Vorsk::SmartPtr<Vorsk::LogCallInterface>&) override
    {
        const Vorsk::SmartPtr<KeepingCrawler> crawler(new KeepingCrawler(id, "", m_Journal));
        m_Crawlers[id] = crawler;
        return Tolvan::CrawlerPtr(crawler.Get());
    }
    const KeepingCrawler& Crawler(const std::string& id) const { return *m_Crawlers.at(id); }

private:
    Tolvan::Testing::Journal& m_Journal;
    std::map<std::string, Vorsk::SmartPtr<KeepingCrawler>> m_Crawlers;
};

class StartSourceTest : public Tolvan::Testing::InstanceTest {
protected:
    // An instance over the sources with a container holding index 3 (one
    // slice) and a crawlers engine with recording crawlers.
    Instance& Open(const std::string& sources)
    {
        Instance& instance = Prepare({}, SourceIndexes(sources, "porter", m_Files.File("slice")));
        InstanceTesting::AddCustomConverter(instance, u"", "", u"");
        Tolvan::KeywordIndexEngineContainerConfig settings = InstanceTesting::GetKIECConfig(instance);
        InstanceTesting::MakeContainer(instance);
        const std::u16string index = ConfigHelpers::PhysicalIndexPath(3);
        InstanceTesting::StartPhysicalIndex(instance, InstanceTesting::Section(instance, index), settings);
        InstanceTesting::StartMirror(instance, InstanceTesting::Section(instance, index),
                                     InstanceTesting::Section(instance, index + u"/Mirrors/1"));
        InstanceTesting::Container(instance).Start(false);
        m_Factory = new KeepingFactory(m_Journal);
        m_Engine = new Tolvan::CrawlersEngine(
            Vorsk::RefCount<Tolvan::CrawlersFactoryCallInterface>(m_Factory),
            InstanceTesting::GetCrawlersEngineConfig(instance),
            Vorsk::RefCount<Tolvan::CommandDispatcherCallInterface>(new Tolvan::Testing::FakeDispatcher(m_Journal)),
            m_NoLog, m_NoLog);
        InstanceTesting::SetCrawlersEngine(instance, m_Engine);
        m_Log->Clear();
        return instance;
    }
    void TearDown() override
    {
        if (m_Instance) {
            InstanceTesting::SetCrawlersEngine(*m_Instance, {});
            if (InstanceTesting::Container(*m_Instance).IsStarted())
                InstanceTesting::Container(*m_Instance).Stop(true);
            InstanceTesting::DropContainer(*m_Instance);
        }
        m_Engine.Reset();
        InstanceTest::TearDown();
    }

    std::map<std::pair<std::uint16_t, std::uint16_t>, Tolvan::RankingEngineConfigSourceInfo> Ranking()
    {
        std::map<std::pair<std::uint16_t, std::uint16_t>, Tolvan::RankingEngineConfigSourceInfo> sources;
        InstanceTesting::Container(*m_Instance).ListRankingEngineConfigSourceInfo(3, sources);
        return sources;
    }

    Tolvan::Testing::Journal m_Journal;
    // Owned by the engine.
    KeepingFactory* m_Factory = nullptr;
    Vorsk::SmartPtr<Tolvan::CrawlersEngine> m_Engine;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_NoLog{new Vorsk::LogDispatcher};
};

TEST_F(StartSourceTest, AFileSourceReachesItsCrawlerInItsTransportForm)
{
    SourceXml source;
    source.Addresses = Address("1", "file:///srv/share/");
    source.Extra = Value("Reputation", "high") + Value("IndexHiddenFiles", "true") +
                   Value("PreserveLastAccessDate", "false") + Value("UseIndexContentProperty", "true");
    Instance& instance = Open(source.Xml());
    InstanceTesting::StartSource(instance, KEY);

    // One entry, as it opened.
    const auto lines = m_Log->Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Text, u"Loading the source Source 1.");
    EXPECT_EQ(lines[0].Level, Vorsk::LogEntryCallInterface::NORMAL);

    const KeepingCrawler& crawler = m_Factory->Crawler(Tolvan::CrawlersFactoryCallInterface::FILE_CRAWLER);
    ASSERT_EQ(crawler.Kept().size(), 1u);
    const InformationSourcePtr& handed = crawler.Kept()[0];
    ASSERT_NE(dynamic_cast<const Tolvan::CompactInformationSource*>(handed.Get()), nullptr);
    EXPECT_EQ(handed->GetSourceKey(), KEY);
    EXPECT_EQ(handed->Name(), u"Source 1");
    // The file crawler builds its own source back from it.
    const Tolvan::FileInformationSource file(*handed);
    EXPECT_EQ(file.GetFlags(), (Tolvan::FileInformationSource::Flags{true, true, false}));
    // Data twice writes the same bytes.
    EXPECT_EQ(DataOf(*handed), DataOf(*handed));
    EXPECT_EQ(DataOf(*handed), std::string("\x01\x01\x00", 3));

    EXPECT_EQ(Ranking(), (std::map<std::pair<std::uint16_t, std::uint16_t>, Tolvan::RankingEngineConfigSourceInfo>{
                             {{1, 1},
                              Tolvan::RankingEngineConfigSourceInfo(VorskNetwork::URI::SCHEME_FILE,
                                                                    Tolvan::REPUTATION_HIGH)}}));
}

TEST_F(StartSourceTest, AWebSourceCarriesItsSiteSettings)
{
    SourceXml source;
    source.Scheme = "web";
    source.Addresses = Address("1", "http://www.example.org/");
    source.Patterns = Pattern("1", "http://www.example.org/*", "wildcard", "true");
    source.Extra = Value("MaxPathDepth", "9") + Value("DefaultPages", "start.html") + Value("Reputation", "lowest");
    Instance& instance = Open(source.Xml());
    InstanceTesting::StartSource(instance, KEY);

    const KeepingCrawler& crawler = m_Factory->Crawler(Tolvan::CrawlersFactoryCallInterface::WEB_CRAWLER);
    ASSERT_EQ(crawler.Kept().size(), 1u);
    const InformationSourcePtr& handed = crawler.Kept()[0];
    EXPECT_EQ(handed->CrawlerID(), Tolvan::CrawlersFactoryCallInterface::WEB_CRAWLER);
    VorskFile::MemoryBuffer buffer;
    Vorsk::BinaryStream data(buffer);
    handed->Data(data);
    const Tolvan::WebCrawlerInformationSource web(*handed, data);
    EXPECT_EQ(web.MaxPathDepth(), 9u);
    EXPECT_EQ(web.DefaultPages(), (Tolvan::WebSourceSettings::PageSet{u"start.html"}));
    EXPECT_TRUE(web.IsURIAllowed(u"http://www.example.org/a.html"));
    EXPECT_EQ(Ranking().at({1, 1}),
              Tolvan::RankingEngineConfigSourceInfo(VorskNetwork::URI::SCHEME_HTTP, Tolvan::REPUTATION_LOWEST));
}

TEST_F(StartSourceTest, ARefusedReputationEndsTheStartAfterTheEngineHasTheSource)
{
    SourceXml source;
    source.Extra = Value("Reputation", "famous");
    Instance& instance = Open(source.Xml());
    EXPECT_EQ(Tolvan::Testing::ErrorText([&] { InstanceTesting::StartSource(instance, KEY); }),
              u"The value famous is not a valid reputation.");
    EXPECT_EQ(m_Factory->Crawler(Tolvan::CrawlersFactoryCallInterface::FILE_CRAWLER).Kept().size(), 1u);
    EXPECT_TRUE(Ranking().empty());
    EXPECT_EQ(m_Log->Count(u"Loading the source Source 1."), 1u);
}

TEST_F(StartSourceTest, WithoutACrawlersEngineASourceCannotStart)
{
    Instance& instance = Open(SourceXml().Xml());
    InstanceTesting::SetCrawlersEngine(instance, {});
    EXPECT_EQ(Tolvan::Testing::ErrorText([&] { InstanceTesting::StartSource(instance, KEY); }),
              u"The requested operation cannot be performed in read-only mode.");
    EXPECT_TRUE(m_Log->Lines().empty());
}

} // namespace InstanceConvertersSourcesTests
