// The readers of a source's conversion settings (extension mapping,
// address filter, XML record definitions) and the operations of converters
// and sources in the running instance: a source's conversion settings, its
// start through the crawlers engine (recording crawlers) with its ranking
// entry in a real container, the pinned results that name it; a converter
// started in a real command dispatcher, and a source removed from the
// engine, the dispatcher and the index with everything that depends on it.

#include "InstanceSourceTestSupport.h"
#include "InstanceTestSupport.h"

#include "CrawlersEngineFakes.h"

#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/CommandConverter.h>
#include <CommandDispatcher/CommandDispatcher.h>
#include <CommandDispatcher/CommandDispatcherCore.h>
#include <CommandDispatcher/ConverterManager.h>
#include <Converter/ConverterConfig.h>
#include <Crawlers/FileInformationSource.h>
#include <Crawlers/WebCrawlerInformationSource.h>
#include <CrawlersEngine/CompactInformationSource.h>
#include <CrawlersEngine/CrawlersEngine.h>

#include <KeywordIndexCorpus/IndexCorpus.h>
#include <KeywordIndexEngine/FixedResultDocumentKey.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <Tolvan/AddressFilter.h>
#include <Tolvan/ExtensionMapping.h>
#include <Tolvan/ExtensionSettings.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogEntry.h>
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

// Index 3, collection 1, source 1: the numbers that the sections written by SourceIndexes and the
// source's default identifier give. Each reader is asked for this key, so a test that changes the
// identifiers in its XML must change the key it asks for too.
const SourceKey KEY(3, 1, 1);

// A document type with its converter, action and more values.
std::string DocumentType(const std::string& id, const std::string& name, const std::string& converter,
                         const std::string& action, const std::string& extra = std::string())
{
    // The identifier and `extra` are pasted into the element as they stand, so `extra` must
    // already be well-formed XML: more values such as ActionOnError or CustomConverter, or the
    // lists that Items makes.
    return "<DocumentType ID=\"" + id + "\">" + Value("Name", name) + Value("BindToConverter", converter) +
           Value("Action", action) + extra + "</DocumentType>";
}

std::string Items(const std::string& list, const std::vector<std::string>& items)
{
    // The list and its entries share one element name: Items("Extension", {"txt"}) gives an
    // Extension element marked as a value sequence with one Extension value "txt" inside. Without
    // entries the list element is still written, but empty.
    std::string xml = "<" + list + " valuesequence=\"true\">";
    for (const std::string& item : items)
        xml += Value(list, item);
    return xml + "</" + list + ">";
}

// The bytes a source's Data writes.
std::string DataOf(const Tolvan::InformationSource& source)
{
    // The source writes through the stream into the memory buffer, which is then copied by its
    // size. Zero bytes therefore survive, which matters because the data of a file source can end
    // in one.
    VorskFile::MemoryBuffer buffer;
    Vorsk::BinaryStream stream(buffer);
    source.Data(stream);
    std::string bytes;
    buffer.Copy(bytes, buffer.Size());
    return bytes;
}

// Fixture for the readers alone: a test writes a source as XML, makes an instance over it and asks
// a reader for what the configuration says. No container, dispatcher or crawlers engine is put
// together here, so a failure points at the reading of the settings and not at a running part.
class SourceReadersTest : public Tolvan::Testing::InstanceTest {
protected:
    // An instance over the sources (collection 1 of index 3) with the
    // custom converter "7" of a script file, not started.
    Instance& Open(const std::string& sources)
    {
        // The configuration has to be on the disk before Make, because the instance is made over
        // those files. The first argument sets no Global values; the second holds the physical
        // index with the sources.
        WriteConfig({}, SourceIndexes(sources));
        Instance& instance = Make();
        // Written without a line end on purpose: the test of custom scripts expects the code back
        // as "convert();" followed by a newline, so it also pins how the script text is read.
        Vorsk::Testing::WriteFile(ScriptPath(), "convert();");
        // The identifier "7" is what a document type names in its CustomConverter value. It is the
        // one custom converter that Open adds, so "9" stands for an unknown one in the cases
        // below.
        InstanceTesting::AddCustomConverter(instance, u"7", ScriptPath(), u"vbscript");
        return instance;
    }
    std::string ScriptPath() const { return m_Files.File("custom.vbs"); }

    // The mapping of a source of that scheme and those document types.
    ExtensionMappingConstPtr Mapping(const std::string& documentTypes, const std::string& scheme = "files")
    {
        // Each call writes a fresh configuration and makes an instance over it, so a test may call
        // this in a loop with other document types or another scheme.
        SourceXml source;
        source.Scheme = scheme;
        // The address has to suit the scheme. Whatever is neither "web" nor "exchange" falls
        // through to the file address, so a new scheme needs its own branch here.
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
    // Three type names have a special role and list no extensions: "Other" (here in capitals)
    // gives the settings of unlisted extensions, "No Extension" those of names without one,
    // "Exchange Items" those of mail.
    const ExtensionMappingConstPtr mapping =
        Mapping(DocumentType("1", "OTHER", "html", "reference") + DocumentType("2", "No Extension", "detect", "ignore") +
                DocumentType("3", "Exchange Items", "html", "retrieve", Value("ActionOnError", "ignore")));
    const ExtensionSettingsPtr other = mapping->DefaultExtensionSettings();
    EXPECT_EQ(other->Action(), ExtensionSettings::Reference);
    // The type asks for the html converter, but its action is "reference", not "retrieve". A
    // document that is not retrieved is not converted, so the converter is dropped, detection is
    // off and there is no action on error.
    EXPECT_EQ(other->ActionOnError(), ExtensionSettings::NoActionOnError);
    EXPECT_FALSE(other->DetectConverter());
    EXPECT_EQ(other->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_NONE);
    // The pointers are compared, not the contents: a lookup that finds no extension has to hand
    // out the default settings object itself. The same holds for the empty extension two lines
    // below.
    EXPECT_EQ(mapping->GetExtensionSettings(u".xyz").Get(), other.Get());
    EXPECT_EQ(mapping->EmptyExtensionSettings()->Action(), ExtensionSettings::Ignore);
    EXPECT_EQ(mapping->GetExtensionSettings(u"").Get(), mapping->EmptyExtensionSettings().Get());
    const ExtensionSettingsPtr mail = mapping->ExchangeSettings();
    EXPECT_EQ(mail->Action(), ExtensionSettings::Retrieve);
    EXPECT_EQ(mail->ActionOnError(), ExtensionSettings::IgnoreOnError);
    EXPECT_EQ(mail->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_HTML);
    // The special types live beside the table and not in it, so three document types without an
    // Extension list leave it empty.
    EXPECT_TRUE(mapping->GetExtensionTable().empty());
}

TEST_F(SourceReadersTest, WithoutAnOtherTypeUnlistedFilesAreRetrievedDetectedAndTheirErrorsIgnored)
{
    const ExtensionMappingConstPtr mapping = Mapping(DocumentType("1", "Text", "plaintext", "retrieve",
                                                                  Items("Extension", {"txt"})));
    // No type is called "Other" here, so ".xyz" gets the reader's built-in default. It differs
    // from a configured "Other" type: the file is retrieved and its converter detected, which is
    // why the converter type itself stays none.
    const ExtensionSettingsPtr unlisted = mapping->GetExtensionSettings(u".xyz");
    EXPECT_EQ(unlisted->Action(), ExtensionSettings::Retrieve);
    EXPECT_EQ(unlisted->ActionOnError(), ExtensionSettings::IgnoreOnError);
    EXPECT_TRUE(unlisted->DetectConverter());
    EXPECT_EQ(unlisted->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_NONE);
    EXPECT_FALSE(unlisted->UseContentType());
    // The action on error of a retrieved type comes from the definitions
    // when the type does not say.
    const ExtensionSettingsPtr text = mapping->GetExtensionSettings(u".txt");
    // The keyword "plaintext" maps to the text converter. Naming a converter turns detection off,
    // in contrast to the unlisted file above.
    EXPECT_EQ(text->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_TXT);
    EXPECT_EQ(text->ActionOnError(), ExtensionSettings::ReferenceOnError);
    EXPECT_FALSE(text->DetectConverter());
}

TEST_F(SourceReadersTest, OnlyAWebSourceUsesContentTypes)
{
    // The type switches UseContentType on for each scheme, so any difference between the passes
    // comes from the scheme and not from the document type.
    const std::string types =
        DocumentType("1", "HTML", "html", "retrieve", Value("UseContentType", "true") + Items("Extension", {"htm"}) +
                                                          Items("ContentType", {"Text/HTML"}));
    for (const std::string scheme : {"web", "files", "exchange"}) {
        SCOPED_TRACE(scheme);
        const ExtensionMappingConstPtr mapping = Mapping(types, scheme);
        // The expected value is the comparison itself: true in the "web" pass, false in the other
        // two although the configuration says "true". A file share or a mail store has no server
        // whose content type could decide.
        EXPECT_EQ(mapping->GetExtensionSettings(u".htm")->UseContentType(), scheme == "web");
        // Content types are kept lower-cased, whatever the scheme.
        ASSERT_EQ(mapping->GetContentTypeTable().size(), 1u);
        // "Text/HTML" in the configuration has to be found as "text/html". The table is filled for
        // file and mail sources as well; what keeps it from being used there is the flag checked
        // above.
        EXPECT_EQ(mapping->GetContentTypeTable().begin()->first, "text/html");
    }
}

// A source made as an administration client makes one: its document types
// are the definitions' default ones. On a web site what the server says a
// page is decides for an address without an extension and for an extension
// no type names; on a file share or in a mail store such a file keeps the
// action of its type ("ignore").
TEST_F(SourceReadersTest, TheDefinitionsTypesLetAWebServerSayWhatAnUnlistedPageIs)
{
    // WebAction and WebConverter are compared in the "web" pass alone. For the other schemes the
    // expectation is the same for each unlisted extension and is written in the loop.
    struct Case {
        const char16_t* Extension;
        const char* ContentType;
        ExtensionSettings::ActionEnum WebAction;
        ZorvoConvertersNS::CONVERTER_TYPE_ENUM WebConverter;
    };
    using Converter = ZorvoConvertersNS::CONVERTER_TYPE_ENUM;
    const Case cases[] = {
        {u"", "text/html", ExtensionSettings::Retrieve, ZorvoConvertersNS::CONVERTER_TYPE_HTML},
        {u".php", "text/html", ExtensionSettings::Retrieve, ZorvoConvertersNS::CONVERTER_TYPE_HTML},
        {u".aspx", "text/html", ExtensionSettings::Retrieve, ZorvoConvertersNS::CONVERTER_TYPE_HTML},
        {u"", "application/pdf", ExtensionSettings::Retrieve, ZorvoConvertersNS::CONVERTER_TYPE_PDF},
        {u".cgi", "text/plain", ExtensionSettings::Retrieve, ZorvoConvertersNS::CONVERTER_TYPE_TXT},
        // What no type names stays out, and a listed extension decides alone.
        {u"", "text/css", ExtensionSettings::Ignore, Converter(0)},
        {u".svg", "image/svg+xml", ExtensionSettings::Ignore, Converter(0)},
        {u".html", "application/octet-stream", ExtensionSettings::Retrieve, ZorvoConvertersNS::CONVERTER_TYPE_HTML},
    };
    // Each pass makes the same source with another scheme. For example ".php" with "text/html" is
    // retrieved as HTML in the "web" pass, because the content type decides, and ignored in the
    // "files" pass, where the extension has no type of its own.
    for (const std::string scheme : {"web", "files", "exchange"}) {
        SCOPED_TRACE(scheme);
        Instance& instance = Open("");
        // The source is built in memory under the configuration lock, as a change to a living
        // instance is, and the lock is given back before the reader runs.
        InstanceTesting::LockConfig(instance);
        const auto source = InstanceTesting::Config(instance)
                                .GetSection(u"/Kyto/PhysicalIndexes/3/Collections/1/Sources")
                                ->CreateSection(u"1", u"Source");
        source->CreateValue(u"Name", u"Site");
        source->CreateValue(u"SchemeType", Platform::WidenUtf8(scheme));
        // The section is created empty. The document types that the mapping then shows come from
        // the definitions, which is the point of the test: no type is written here.
        source->CreateSection(u"DocumentTypes", u"");
        InstanceTesting::UnlockConfig(instance);
        const ExtensionMappingConstPtr mapping = InstanceTesting::GetExtensionMapping(instance, KEY);
        for (const Case& c : cases) {
            SCOPED_TRACE(Platform::NarrowToUtf8(c.Extension) + " " + c.ContentType);
            const ExtensionSettingsPtr settings = mapping->GetExtensionSettings(c.Extension, c.ContentType);
            if (scheme == "web") {
                EXPECT_EQ(settings->Action(), c.WebAction);
                EXPECT_EQ(settings->ConverterType(), c.WebConverter);
            } else if (std::u16string(c.Extension) != u".html") {
                EXPECT_EQ(settings->Action(), ExtensionSettings::Ignore);
                EXPECT_FALSE(settings->UseContentType());
            }
        }
        // The instance is let go before the next pass writes its configuration and makes another
        // one over the same files.
        m_Instance.Reset();
    }
}

TEST_F(SourceReadersTest, ACustomScriptNeedsTheCustomTypeAndAConverterThatExists)
{
    // Script says whether the settings should carry the script of converter "7". What is used as
    // the trace text, so a failure names its row.
    struct Case {
        const char* What;
        std::string Converter;
        std::string Action;
        std::string CustomConverter;
        bool Script;
    };
    // The rows vary the three inputs one at a time: the converter keyword, whether the identifier
    // is known, and the action. An unknown or empty identifier is no error; it just leaves the
    // settings without a script. The last row shows that the script is read even when the action
    // is "ignore".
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
        const ExtensionSettingsPtr settings = mapping->GetExtensionSettings(u".dat");
        // A reference into the settings: `settings` is held in a named pointer so that the script
        // stays valid through the checks below.
        const VorskCOM::ScriptFile& script = settings->CustomConverterScript();
        if (c.Script) {
            EXPECT_EQ(script.GetCode(), u"convert();\n");
            EXPECT_EQ(script.GetLanguage(), u"vbscript");
            EXPECT_EQ(script.GetPath(), Platform::WidenUtf8(ScriptPath()));
        } else {
            // Equality with a default-made ScriptFile is the test for "no script". The "word" row
            // ends here although "7" exists, because the identifier counts only together with the
            // "custom" keyword.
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

// The crawlers look an extension up lower-cased with its leading dot
// (".doc"), which the configuration may write or leave out.
TEST_F(SourceReadersTest, ExtensionsAreLowerCasedAndDottedAndTheFirstTypeListingOneWins)
{
    // The lists mix the spellings that are allowed: "DOC" and "Dot" have no dot and need lowering,
    // ".WBK" already has its dot. They become ".doc", ".dot" and ".wbk". The second type lists
    // ".doc" again to provoke a duplicate.
    const ExtensionMappingConstPtr mapping =
        Mapping(DocumentType("1", "Word", "word", "retrieve", Items("Extension", {"DOC", "Dot", ".WBK"})) +
                DocumentType("2", "Rich text", "rtf", "retrieve", Items("Extension", {"rtf", ".doc"})));
    // The table is searched by exact key, so these counts prove that one normal form is stored and
    // not several spellings. "..wbk" would appear if a dot were put before an extension that
    // already has one.
    EXPECT_EQ(mapping->GetExtensionTable().count(u".doc"), 1u);
    EXPECT_EQ(mapping->GetExtensionTable().count(u"doc"), 0u);
    EXPECT_EQ(mapping->GetExtensionTable().count(u".DOC"), 0u);
    EXPECT_EQ(mapping->GetExtensionTable().count(u"..wbk"), 0u);
    // Both types claim ".doc"; the Word converter shows that the first type keeps it. A change
    // that let later entries overwrite earlier ones would give the rich text converter here.
    EXPECT_EQ(mapping->GetExtensionSettings(u".doc")->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_DOC);
    // One settings object is shared by the extensions of a type, hence the pointer comparison.
    EXPECT_EQ(mapping->GetExtensionSettings(u".dot").Get(), mapping->GetExtensionSettings(u".doc").Get());
    EXPECT_EQ(mapping->GetExtensionSettings(u".wbk").Get(), mapping->GetExtensionSettings(u".doc").Get());
    // Losing ".doc" to the first type does not cost the second type its other extension.
    EXPECT_EQ(mapping->GetExtensionSettings(u".rtf")->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_RTF);
}

TEST_F(SourceReadersTest, RefusedWordsCarryTheirMessages)
{
    // A row fills either DocumentTypes or Patterns with one refused word, and Text is the complete
    // message expected for it.
    struct Case {
        const char* What;
        std::string DocumentTypes;
        std::string Patterns;
        std::u16string Text;
    };
    // "retrieve" is a valid action but not a valid action on error, so the third row is refused
    // although the word is known elsewhere. Both kinds of action share one message.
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
        // An empty entry means that the row does not concern patterns; the source then keeps the
        // patterns that SourceXml brings, so nothing else in it is refused.
        if (!c.Patterns.empty())
            source.Patterns = c.Patterns;
        Instance& instance = Open(source.Xml());
        // Both readers run in one call because the words belong to different ones: the mapping
        // reads the document types, the conversion settings build the address filter. A refused
        // document type ends the call at the first reader; the pattern row is there for the
        // second.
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
    // One allowing pattern and two denying ones, with identifiers in ascending order, so that the
    // order within the denied list can be checked below.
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
    // This reader leaves the extension mapping out; SetConverterConfig is what yields settings
    // with a mapping, as its own test shows. Without an XMLIndexing section there is no XML
    // definition either.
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
    // The container of record definitions is present but empty. The switch for external entities
    // alone is not enough to make a definition, so the reader gives null and not an object without
    // records.
    SourceXml source;
    source.Extra = "<XMLIndexing>" + Value("IncludeExternalEntities", "true") +
                   "<XMLDocumentDefinitions><XMLDocumentDefinition ID=\"1\"><RecordDefinitions/>"
                   "</XMLDocumentDefinition></XMLDocumentDefinitions></XMLIndexing>";
    EXPECT_TRUE(InstanceTesting::GetConverterConfig(Open(source.Xml()), KEY)->XMLDefinition().IsNull());
}

// Settings with the switch alone, or a document definition without record
// definitions, define no record: there is nothing to read, not a fault.
TEST_F(SourceReadersTest, XMLIndexingWithoutItsContainersGivesNoDefinition)
{
    // The first text has no document definitions at all, the second has one without its
    // RecordDefinitions element. Both entries must be std::string for the braced list to have a
    // single element type, hence the explicit conversion of the second.
    for (const std::string& extra :
         {"<XMLIndexing>" + Value("IncludeExternalEntities", "true") + "</XMLIndexing>",
          std::string("<XMLIndexing><XMLDocumentDefinitions><XMLDocumentDefinition ID=\"1\"/>"
                      "</XMLDocumentDefinitions></XMLIndexing>")}) {
        SCOPED_TRACE(extra);
        SourceXml source;
        source.Extra = extra;
        EXPECT_TRUE(InstanceTesting::GetConverterConfig(Open(source.Xml()), KEY)->XMLDefinition().IsNull());
    }
}

TEST_F(SourceReadersTest, RecordDefinitionsGiveTheXMLDefinition)
{
    // This record fills most of its fields and leaves two traps: Body is present but empty, and
    // the second meta field has a name without a value. Both have to vanish from the result, which
    // the second half of the test checks.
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
    // Three record definitions are written, but "catalog/book" occurs in both documents, so two
    // paths remain: "catalog/book" and "catalog/disc". The record identifiers play no part, since
    // each document starts again at "1".
    ASSERT_EQ(definition.GetRecordDefinitions().size(), 2u);
    const VorskXML::XMLRecordDefinitionPtr book = definition.GetRecordDefinition(u"catalog/book");
    ASSERT_TRUE(book);
    EXPECT_EQ(book->Title()->Format(), u"%[heading]");
    // The later definition replaces the earlier one as a whole and is not merged into it: the
    // first one switched UnescapeXMLEntities on, the second says nothing about it, and the result
    // is false.
    EXPECT_FALSE(book->UnescapeXMLEntities());

    // The first definition, as the same reader gives it without the second.
    source.Extra = "<XMLIndexing><XMLDocumentDefinitions><XMLDocumentDefinition ID=\"1\"><RecordDefinitions>" +
                   record1 + "</RecordDefinitions></XMLDocumentDefinition></XMLDocumentDefinitions></XMLIndexing>";
    // The source is opened again with the first document definition alone, so its fields can be
    // seen before anything replaces them. The switch for external entities is left out this time
    // and has to read as false.
    const Tolvan::ConverterConfigPtr first = InstanceTesting::GetConverterConfig(Open(source.Xml()), KEY);
    EXPECT_FALSE(first->XMLDefinition()->IncludeExternalEntities());
    const VorskXML::XMLRecordDefinitionPtr only = first->XMLDefinition()->GetRecordDefinition(u"catalog/book");
    ASSERT_TRUE(only);
    EXPECT_TRUE(only->UnescapeXMLEntities());
    EXPECT_EQ(only->UID()->Format(), u"%[isbn]");
    EXPECT_EQ(only->Title()->Format(), u"%[title]");
    EXPECT_EQ(only->Date()->Format(), u"%[issued]");
    // Body was written with an empty value, URI and Excerpt were not written at all. The reader
    // treats the two the same way: no format object, so users of a record must test these for
    // null.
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
    // "HTML" is written in capitals so that the lookup of ".html" below also shows that the source
    // carries the normalised mapping and not the raw configuration text.
    SourceXml source;
    source.DocumentTypes = DocumentType("1", "HTML", "html", "retrieve", Items("Extension", {"HTML"}));
    Instance& instance = Open(source.Xml());
    const InformationSourcePtr built = InstanceTesting::GetSourceConfig(instance, KEY);
    ASSERT_TRUE(built);
    // The source found by its numbers has to know them itself and bring its mapping along. The
    // keys tried after that each differ from this one in one number: another index, another
    // collection, another source.
    EXPECT_EQ(built->GetSourceKey(), KEY);
    ASSERT_FALSE(built->GetExtensionMapping().IsNull());
    EXPECT_EQ(built->GetExtensionSettings(u".html")->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_HTML);

    // Numbers the configuration does not hold give nothing.
    for (const SourceKey& missing : {SourceKey(4, 1, 1), SourceKey(3, 2, 1), SourceKey(3, 1, 2)})
        EXPECT_FALSE(InstanceTesting::GetSourceConfig(instance, missing));
}

TEST_F(SourceReadersTest, AnIndexWithoutCollectionsHoldsNoSource)
{
    // The physical index exists but has no Collections section. The lookup has to stop there and
    // give nothing, not fail on the absent section. The slice folder does not exist, which does no
    // harm as the index is not started.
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
    // Reads the source's settings from the configuration in memory, together with its extension
    // mapping, and stores them in the instance's converters under the source's key.
    InstanceTesting::SetConverterConfig(instance, KEY);
    const Tolvan::ConverterConfigPtr first = InstanceTesting::Converters(instance).GetConverterConfig(KEY);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Timeout(), 40u);
    ASSERT_FALSE(first->ExtMapping().IsNull());
    EXPECT_EQ(first->ExtMapping()->GetExtensionSettings(u".pdf")->ConverterType(),
              ZorvoConvertersNS::CONVERTER_TYPE_PDF);

    *InstanceTesting::Config(instance)
         .GetSection(ConfigHelpers::SourcePath(KEY))
         ->GetValue(ConfigHelpers::CONVERSION_TIMEOUT_NAME) = std::u16string(u"50");
    // Changing the value in memory does not by itself renew the stored settings; the call has to
    // be made again. It puts a new object in place and does not alter the old one, so a conversion
    // that still holds the first keeps a consistent set.
    InstanceTesting::SetConverterConfig(instance, KEY);
    const Tolvan::ConverterConfigPtr second = InstanceTesting::Converters(instance).GetConverterConfig(KEY);
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_EQ(second->Timeout(), 50u);
    // The entry is replaced and not added beside the old one: one source, one entry, even after
    // two calls.
    EXPECT_EQ(std::distance(InstanceTesting::Converters(instance).ConverterConfigBegin(),
                            InstanceTesting::Converters(instance).ConverterConfigEnd()),
              1);
}

// ---- Pinned results of a removed source ----

std::string Result(const std::string& id, const std::string& collection, const std::string& source)
{
    // Collection and source are separate values in a pinned result, so a match needs both. The
    // tests below use results that agree with the key in one of them and differ in the other.
    return "<Result ID=\"" + id + "\">" + Value("URI", "file:///srv/share/" + id) +
           Value("CollectionID", collection) + Value("SourceID", source) + "</Result>";
}

std::string FixedResult(const std::string& id, const std::string& results)
{
    // Each entry gets one query made from its identifier, "q1" for entry "1".
    return "<FixedResult ID=\"" + id + "\">" + Value("Name", "Pinned " + id) +
           "<Queries><Query ID=\"1\">" + Value("Value", "q" + id) + "</Query></Queries><Results>" + results +
           "</Results></FixedResult>";
}

TEST_F(SourceReadersTest, RemovingASourcesPinnedResultsRemovesTheEntriesLeftEmpty)
{
    // Entry 1 pins two documents of source 1 and ends up empty, so it goes as a whole. Entry 2
    // loses its first result and keeps the one of source 2. Entry 3 names source 1 too, but in
    // collection 2, so it stays untouched.
    const std::string pinned =
        "<FixedResults>" + FixedResult("1", Result("1", "1", "1") + Result("2", "1", "1")) +
        FixedResult("2", Result("1", "1", "1") + Result("2", "1", "2")) + FixedResult("3", Result("1", "2", "1")) +
        "</FixedResults>";
    WriteConfig({}, SourceIndexes(SourceXml().Xml(), "porter", "/nonexistent/slice", pinned));
    Instance& instance = Make();
    const std::u16string fixed = ConfigHelpers::PhysicalIndexPath(3) + u"/FixedResults";
    // The return value tells whether anything was removed. RemoveSource has a use for that
    // difference: the container's pinned table is rebuilt when the source had pinned results and
    // left alone when it had none.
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
    // The fake's own AddSource runs first, so its recording stays complete; the counted pointer
    // kept afterwards lets a test look at the very object the engine handed over.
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
    // The stream, the dispatcher and the logs are ignored, since these crawlers fetch nothing. The
    // map and the engine share the crawler, so a test can read what it received through the
    // factory.
    Tolvan::CrawlerPtr CreateCrawler(const std::string& id, Vorsk::BinaryStreamT<unsigned int>&,
                                     Tolvan::CommandDispatcherCallInterface*,
                                     const Vorsk::SmartPtr<Vorsk::LogCallInterface>&,
                                     const Vorsk::SmartPtr<Vorsk::LogCallInterface>&) override
    {
        const Vorsk::SmartPtr<KeepingCrawler> crawler(new KeepingCrawler(id, "", m_Journal));
        m_Crawlers[id] = crawler;
        return Tolvan::CrawlerPtr(crawler.Get());
    }
    // Looks up with at(), so asking for a crawler that the engine did not create throws and fails
    // the test instead of reading through an empty pointer.
    const KeepingCrawler& Crawler(const std::string& id) const { return *m_Crawlers.at(id); }

private:
    // A reference, so the journal must outlive the factory and its crawlers. The fixtures declare
    // the journal before the engine, and members are destroyed in reverse order.
    Tolvan::Testing::Journal& m_Journal;
    std::map<std::string, Vorsk::SmartPtr<KeepingCrawler>> m_Crawlers;
};

// Fixture for the start of a source. The container with its ranking entries is real, while
// crawlers and dispatcher are fakes, so the tests see both results of StartSource: the source
// given to a crawler and the entry in the container.
class StartSourceTest : public Tolvan::Testing::InstanceTest {
protected:
    // An instance over the sources with a container holding index 3 (one
    // slice) and a crawlers engine with recording crawlers.
    Instance& Open(const std::string& sources)
    {
        Instance& instance = Prepare({}, SourceIndexes(sources, "porter", m_Files.File("slice")));
        InstanceTesting::AddCustomConverter(instance, u"", "", u"");
        // The settings are taken before the container is made and passed to the start of the
        // physical index. The index and then its mirror are added first, and the container is
        // started once both are in place.
        Tolvan::KeywordIndexEngineContainerConfig settings = InstanceTesting::GetKIECConfig(instance);
        InstanceTesting::MakeContainer(instance);
        const std::u16string index = ConfigHelpers::PhysicalIndexPath(3);
        InstanceTesting::StartPhysicalIndex(instance, InstanceTesting::Section(instance, index), settings);
        InstanceTesting::StartMirror(instance, InstanceTesting::Section(instance, index),
                                     InstanceTesting::Section(instance, index + u"/Mirrors/1"));
        InstanceTesting::Container(instance).Start(false);
        // The raw pointer is kept for looking at the crawlers; the counted pointer made from it in
        // the next statement is what owns the factory. It must not be used once the engine is
        // gone.
        m_Factory = new KeepingFactory(m_Journal);
        m_Engine = new Tolvan::CrawlersEngine(
            Vorsk::RefCount<Tolvan::CrawlersFactoryCallInterface>(m_Factory),
            InstanceTesting::GetCrawlersEngineConfig(instance),
            Vorsk::RefCount<Tolvan::CommandDispatcherCallInterface>(new Tolvan::Testing::FakeDispatcher(m_Journal)),
            m_NoLog, m_NoLog);
        InstanceTesting::SetCrawlersEngine(instance, m_Engine);
        // Building the instance may log as well. Clearing here lets the tests compare the whole
        // log with what StartSource writes.
        m_Log->Clear();
        return instance;
    }
    void TearDown() override
    {
        // The instance lets go of the engine before the container is stopped and dropped, and the
        // fixture's own reference goes last. The checks allow for a test whose Open failed early
        // or whose container is not running.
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
        // The ranking entries of physical index 3, keyed by collection and source number: the
        // source of KEY appears under {1, 1}.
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
    // Two of the three file switches are on and PreserveLastAccessDate is off. That pattern
    // reappears below as the flags true, true, false and as the bytes 1, 1, 0.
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
    // The engine passes on a compact form that holds the common settings and the crawler's own
    // data as bytes, not the file source itself. The file crawler has to be able to rebuild its
    // source from that alone.
    ASSERT_NE(dynamic_cast<const Tolvan::CompactInformationSource*>(handed.Get()), nullptr);
    EXPECT_EQ(handed->GetSourceKey(), KEY);
    EXPECT_EQ(handed->Name(), u"Source 1");
    // The file crawler builds its own source back from it.
    const Tolvan::FileInformationSource file(*handed);
    EXPECT_EQ(file.GetFlags(), (Tolvan::FileInformationSource::Flags{true, true, false}));
    // Data twice writes the same bytes.
    EXPECT_EQ(DataOf(*handed), DataOf(*handed));
    // The length is given because the expected text ends in a zero byte: made from the bare
    // literal, the string would stop after two bytes.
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
    // The site settings travel as data: the compact source writes them into the buffer, and the
    // web source is then read back from the same stream. A field written and read in different
    // order or size would show in the checks below.
    VorskFile::MemoryBuffer buffer;
    Vorsk::BinaryStream data(buffer);
    handed->Data(data);
    const Tolvan::WebCrawlerInformationSource web(*handed, data);
    EXPECT_EQ(web.MaxPathDepth(), 9u);
    EXPECT_EQ(web.DefaultPages(), (Tolvan::WebSourceSettings::PageSet{u"start.html"}));
    EXPECT_TRUE(web.IsURIAllowed(u"http://www.example.org/a.html"));
    // The ranking entry is derived from two settings: the "web" scheme becomes the HTTP scheme and
    // the keyword "lowest" the lowest reputation. Using at() makes an absent entry fail the test.
    EXPECT_EQ(Ranking().at({1, 1}),
              Tolvan::RankingEngineConfigSourceInfo(VorskNetwork::URI::SCHEME_HTTP, Tolvan::REPUTATION_LOWEST));
}

TEST_F(StartSourceTest, ARefusedReputationEndsTheStartAfterTheEngineHasTheSource)
{
    SourceXml source;
    source.Extra = Value("Reputation", "famous");
    Instance& instance = Open(source.Xml());
    // The reputation is read after the source has gone to the engine, so the refusal comes too
    // late to hold it back: the crawler has the source, the ranking has no entry, and nothing is
    // undone. A caller that sees this error has a half-started source.
    EXPECT_EQ(Tolvan::Testing::ErrorText([&] { InstanceTesting::StartSource(instance, KEY); }),
              u"The value famous is not a valid reputation.");
    EXPECT_EQ(m_Factory->Crawler(Tolvan::CrawlersFactoryCallInterface::FILE_CRAWLER).Kept().size(), 1u);
    EXPECT_TRUE(Ranking().empty());
    EXPECT_EQ(m_Log->Count(u"Loading the source Source 1."), 1u);
}

TEST_F(StartSourceTest, WithoutACrawlersEngineASourceCannotStart)
{
    Instance& instance = Open(SourceXml().Xml());
    // An empty pointer stands for an instance without crawling. StartSource checks for the engine
    // before it opens its log entry, which is why the log stays empty.
    InstanceTesting::SetCrawlersEngine(instance, {});
    EXPECT_EQ(Tolvan::Testing::ErrorText([&] { InstanceTesting::StartSource(instance, KEY); }),
              u"The requested operation cannot be performed in read-only mode.");
    EXPECT_TRUE(m_Log->Lines().empty());
}

// ---- Converters and sources of a running instance ----

// Physical index 3 over a real slice, collection 1 holding the file sources
// 1 and 2: the container of a start, a real command dispatcher over it, and
// a crawlers engine with recording crawlers over that dispatcher, as a
// read-write start puts them together; both sources are started. Nothing is
// crawled, and indexing runs only when a test starts it.
class RunningSourcesTest : public Tolvan::Testing::InstanceTest {
protected:
    // `pinned` goes into the physical index beside its empty aliases,
    // `global` into the Global section, `root` after it.
    Instance& Open(const std::string& pinned = "<FixedResults/>", const std::string& global = std::string(),
                   const std::string& root = std::string())
    {
        // The first source keeps the defaults of SourceXml, which are those of KEY. The second
        // shares its index and collection and differs in number, address and pattern, so a removal
        // that went by collection would be caught.
        SourceXml first;
        SourceXml second;
        second.Id = "2";
        second.Addresses = Address("1", "file:///srv/other/");
        second.Patterns = Pattern("1", "file:///srv/other/*", "wildcard", "true");
        WriteConfig({}, root + SourceIndexes(first.Xml() + second.Xml(), "porter", m_Files.File("slice"),
                                             "<FieldAliases/>" + pinned),
                    global);
        Instance& instance = Make();
        InstanceTesting::InitializeLogging(instance, Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
        InstanceTesting::AddCustomConverter(instance, u"", "", u"");
        InstanceTesting::StartKIEC(instance);
        Container().Start(false);

        // The parts are built in the order in which they depend on each other: the container
        // first, then the dispatcher over it, then the engine over the dispatcher. TearDown takes
        // them apart the other way round.
        m_Dispatcher = new Tolvan::CommandDispatcher(
            m_Files.File("converter"), InstanceTesting::ContainerOf(instance), InstanceTesting::Converters(instance),
            m_NoLog, InstanceTesting::SystemLog(instance), 16);
        // The counted pointer owns the dispatcher; m_Dispatcher stays beside it because the tests
        // call methods of the concrete class, such as GetCore.
        m_Counted = Vorsk::RefCount<Tolvan::CommandDispatcherCallInterface>(m_Dispatcher);
        InstanceTesting::SetCommandDispatcher(instance, m_Counted);
        m_Factory = new KeepingFactory(m_Journal);
        m_Engine = new Tolvan::CrawlersEngine(Vorsk::RefCount<Tolvan::CrawlersFactoryCallInterface>(m_Factory),
                                              InstanceTesting::GetCrawlersEngineConfig(instance), m_Counted, m_NoLog,
                                              m_NoLog);
        InstanceTesting::SetCrawlersEngine(instance, m_Engine);
        // Both sources can be started only now, since StartSource refuses to run without an
        // engine. The log and the journal are emptied afterwards, so the tests see neither the
        // loading entries nor the crawlers' AddSource calls.
        InstanceTesting::StartSource(instance, KEY);
        InstanceTesting::StartSource(instance, OTHER);
        m_Log->Clear();
        m_Journal.Take();
        return instance;
    }
    void TearDown() override
    {
        if (m_Instance) {
            // Indexing is stopped before anything is released, so no work runs on the container
            // while it is taken away. The raw pointer is set to null together with the last
            // counted one, as it would otherwise point to a destroyed dispatcher.
            if (m_Dispatcher)
                m_Dispatcher->StopIndexing();
            InstanceTesting::SetCrawlersEngine(*m_Instance, {});
            InstanceTesting::SetCommandDispatcher(*m_Instance, {});
            // The engine holds the dispatcher, the dispatcher the container.
            m_Engine.Reset();
            m_Counted = {};
            m_Dispatcher = nullptr;
            // A test may have stopped the container itself, so it is stopped here only when it
            // still runs.
            if (InstanceTesting::HasContainer(*m_Instance) && Container().IsStarted())
                Container().Stop(true);
            InstanceTesting::DropContainer(*m_Instance);
        }
        InstanceTest::TearDown();
    }

    Tolvan::KeywordIndexEngineContainer& Container() { return InstanceTesting::Container(*m_Instance); }
    // The dispatcher's converter manager holds converter settings of its own, apart from those of
    // the instance. Removing a source has to clear both, which is why the tests look at each.
    Tolvan::ConverterManager& Pool() { return m_Dispatcher->GetCore().GetConverterManager(); }

    // A text document of the key's source, indexed under `name`'s address.
    std::u16string Index(const SourceKey& key, const std::string& name)
    {
        // A real file is written, loaded and put straight into the container, past the dispatcher.
        // The dispatcher's count therefore does not know of the document until indexing starts.
        const std::string path = m_Files.File(name);
        Vorsk::Testing::WriteFile(path, "alpha beta " + name);
        KeywordIndexCorpus::CorpusDocument page = KeywordIndexCorpus::LoadCorpusDocument(
            {path, KeywordIndexCorpus::PageKind::TEXT, key.GetCollectionID()}, KeywordIndexCorpus::DefaultWordForms());
        const Vorsk::SmartPtr<Tolvan::Document> document = KeywordIndexCorpus::MakeIndexDocument(page);
        // The loader is told the collection but not the source, so the full key is set on the
        // document here; it has to agree with the key passed to AddDocument.
        document->SetSourceKey(key);
        document->CaseSensitive(true);
        Container().AddDocument(page.URI, key, document);
        return page.URI;
    }
    // An add command of the key's source waiting in the dispatcher's spool.
    void Pending(const SourceKey& key, const std::u16string& uri)
    {
        // The document has an address and no content. That is enough, as indexing is not running
        // and the command just waits in the spool, where the dispatcher's DocumentIsIndexed finds
        // it.
        const Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document);
        document->URI(uri);
        m_Dispatcher->AddCommand(Tolvan::CommandPtr(new Tolvan::AddCommand(
            key, uri, true, document, u"", 0, Tolvan::LogEntryPtr(new Vorsk::LogEntry(m_NoLog)))));
    }
    std::map<std::pair<std::uint16_t, std::uint16_t>, Tolvan::RankingEngineConfigSourceInfo> Ranking()
    {
        std::map<std::pair<std::uint16_t, std::uint16_t>, Tolvan::RankingEngineConfigSourceInfo> sources;
        Container().ListRankingEngineConfigSourceInfo(3, sources);
        return sources;
    }
    Tolvan::KeywordIndexEngineContainerConfig Settings()
    {
        // Gives a copy of the container's settings. A change to it has no effect until it is
        // handed back through SetKeywordIndexEngineContainerConfig, as the tests with the marker
        // do.
        Tolvan::KeywordIndexEngineContainerConfig settings;
        Container().GetKeywordIndexEngineContainerConfig(settings);
        return settings;
    }
    std::vector<std::u16string> Texts() const
    {
        std::vector<std::u16string> texts;
        for (const auto& line : m_Log->Lines())
            texts.push_back(line.Text);
        return texts;
    }

    static inline const SourceKey OTHER{3, 1, 2};
    Tolvan::Testing::Journal m_Journal;
    // Owned by the engine.
    KeepingFactory* m_Factory = nullptr;
    // Counted by m_Counted.
    Tolvan::CommandDispatcher* m_Dispatcher = nullptr;
    Vorsk::RefCount<Tolvan::CommandDispatcherCallInterface> m_Counted;
    Vorsk::SmartPtr<Tolvan::CrawlersEngine> m_Engine;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_NoLog{new Vorsk::LogDispatcher};
};

// ---- Converters ----

std::string Converter(const std::string& id, const std::string& name, const std::string& priority,
                      const std::string& threads, const std::string& temporaryPath)
{
    // One converter of the Converters section. Priority is a keyword such as "abovenormal" and is
    // checked when the converter starts, so a test can write a wrong one here.
    return "<Converter ID=\"" + id + "\">" + Value("Name", name) + Value("Priority", priority) +
           Value("NumberOfThreads", threads) + Value("TempPath", temporaryPath) + "</Converter>";
}

TEST_F(RunningSourcesTest, AConverterBecomesItsThreadsInTheDispatcher)
{
    Open("<FixedResults/>", "",
         "<Converters>" + Converter("5", "Remote", "abovenormal", "3", m_Files.File("converter")) + "</Converters>");
    InstanceTesting::StartConverter(*m_Instance, u"5");
    const std::vector<Tolvan::CommandConverterPtr> channels = Pool().Channels(5);
    // NumberOfThreads is 3, so the dispatcher holds three channels under the number 5, each with
    // the converter's priority. The configuration names no host, and the channels get the local
    // one.
    ASSERT_EQ(channels.size(), 3u);
    for (const Tolvan::CommandConverterPtr& channel : channels) {
        EXPECT_EQ(channel->GetHostName(), u"localhost");
        EXPECT_EQ(channel->Priority(), VorskThread::ThreadPriority::ABOVE_NORMAL);
    }
    // The log entry opens as "Starting the converter" and is rewritten when the start succeeds, so
    // one line remains and it holds the final text.
    EXPECT_EQ(m_Log->Lines(), (std::vector<Tolvan::Testing::RecordingLog::Line>{
                                  {u"Remote converter started.", Vorsk::LogEntryCallInterface::NORMAL}}));
}

TEST_F(RunningSourcesTest, APriorityThatIsNoKeywordStopsTheConverterBeforeTheDispatcher)
{
    Open("<FixedResults/>", "",
         "<Converters>" + Converter("5", "Broken", "urgent", "2", m_Files.File("converter")) + "</Converters>");
    EXPECT_EQ(Tolvan::Testing::ErrorText([&] { InstanceTesting::StartConverter(*m_Instance, u"5"); }),
              u"The value urgent is not a valid thread priority.");
    // The keyword is translated before any channel is made, so a refused one leaves the dispatcher
    // as it was. The log entry keeps its opening text, which is how an unfinished start can be
    // told from a finished one.
    EXPECT_TRUE(Pool().Channels(5).empty());
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"Starting the converter Broken."});
}

// ---- Removing a source ----

TEST_F(RunningSourcesTest, ARemovedSourceTakesEverythingOfItsOwnAndNothingElse)
{
    // A schedule whose tasks refresh each source.
    const std::string tasks =
        "<Schedules><Schedule ID=\"1\"><IntervalType value=\"day\"/><Enable value=\"true\"/><TaskReferences>"
        "<TaskReference ID=\"6\"><TaskGroup value=\"SourceTasks\"/></TaskReference>"
        "<TaskReference ID=\"7\"><TaskGroup value=\"SourceTasks\"/></TaskReference>"
        "</TaskReferences></Schedule></Schedules><DetailedTasks><SourceTasks>"
        "<DetailedTask ID=\"6\"><Type value=\"periodicrefresh\"/><ScheduleID value=\"1\"/><Enable value=\"true\"/>"
        "<GroupName value=\"3.1.1\"/><Parameters value=\"true;\"/></DetailedTask>"
        "<DetailedTask ID=\"7\"><Type value=\"periodicrefresh\"/><ScheduleID value=\"1\"/><Enable value=\"true\"/>"
        "<GroupName value=\"3.1.2\"/><Parameters value=\"true;\"/></DetailedTask>"
        "</SourceTasks></DetailedTasks>";
    // The schedule goes into the Global section. Task 6 belongs to group 3.1.1, the key of the
    // removed source, and task 7 to 3.1.2, the key of the other; one must go and the other stay.
    Instance& instance = Open("<FixedResults/>", tasks);
    const std::u16string removedA = Index(KEY, "a.txt");
    const std::u16string removedB = Index(KEY, "b.txt");
    const std::u16string kept = Index(OTHER, "c.txt");
    // What the dispatcher counts is read as indexing starts.
    m_Dispatcher->StartIndexing();
    m_Dispatcher->StopIndexing();
    // Two documents of the removed source and one of the other. After the removal the count has to
    // be 3 - 2 = 1.
    ASSERT_EQ(m_Dispatcher->GetDocumentsInIndexValue(), 3u);
    Pending(KEY, u"file:///srv/share/pending.txt");
    Pending(OTHER, u"file:///srv/other/pending.txt");
    // The container's own pinned table, which only a rebuild would replace.
    Tolvan::KeywordIndexEngineContainerConfig marked = Settings();
    // The marker is an entry that the configuration does not have. A rebuild from the
    // configuration would lose it, so its presence afterwards proves that no rebuild took place.
    marked.GetFixedResults()[3].push_back({{u"marker"}, {}});
    Container().SetKeywordIndexEngineContainerConfig(marked);

    InstanceTesting::RemoveSource(instance, KEY);

    EXPECT_EQ(m_Journal.Take(), std::vector<std::string>{std::string(Tolvan::CrawlersFactoryCallInterface::FILE_CRAWLER) +
                                                         ":RemoveSource"});
    // The waiting command of the removed source has to leave the spool, or a later indexing run
    // would bring a document of that source back. The other source's command stays.
    EXPECT_FALSE(m_Dispatcher->DocumentIsIndexed(KEY, u"file:///srv/share/pending.txt", true));
    EXPECT_TRUE(m_Dispatcher->DocumentIsIndexed(OTHER, u"file:///srv/other/pending.txt", true));
    // Neither the instance's converters' settings nor the dispatcher's hold
    // the source.
    EXPECT_FALSE(InstanceTesting::Converters(instance).GetConverterConfig(KEY));
    EXPECT_FALSE(Pool().GetConvertersConfig().GetConverterConfig(KEY));
    EXPECT_TRUE(Pool().GetConvertersConfig().GetConverterConfig(OTHER));
    // Its documents and ranking entry are gone, and the count with them.
    EXPECT_FALSE(Container().DocumentIsIndexed(removedA, KEY));
    EXPECT_FALSE(Container().DocumentIsIndexed(removedB, KEY));
    EXPECT_TRUE(Container().DocumentIsIndexed(kept, OTHER));
    EXPECT_EQ(m_Dispatcher->GetDocumentsInIndexValue(), 1u);
    EXPECT_EQ(Ranking().count({1, 1}), 0u);
    EXPECT_EQ(Ranking().count({1, 2}), 1u);
    // Its task left the configuration.
    std::vector<std::u16string> left;
    InstanceTesting::Section(instance, u"/Kyto/Global/DetailedTasks/SourceTasks")
        ->EnumSections(left, ConfigHelpers::SECTION_TYPE_DETAILED_TASK);
    // The group name ties a task to its source by the key's text, so removing 3.1.1 takes task 6
    // and leaves task 7, although both hang on the same schedule.
    EXPECT_EQ(left, std::vector<std::u16string>{u"7"});
    // Without pinned results of the source, the container's settings stay.
    EXPECT_EQ(Settings(), marked);
    EXPECT_EQ(m_Log->Lines(), (std::vector<Tolvan::Testing::RecordingLog::Line>{
                                  {u"Source 1 source deleted.", Vorsk::LogEntryCallInterface::NORMAL}}));
}

TEST_F(RunningSourcesTest, PinnedResultsOfARemovedSourceAreRebuiltWithoutIt)
{
    // Unlike the helpers above, these results carry a rank and the entries are enabled, as here
    // they have to reach the container's pinned table and not just the configuration.
    const auto result = [](const std::string& id, const std::string& source) {
        return "<Result ID=\"" + id + "\">" + Value("URI", "file:///srv/pinned/" + id) + Value("CollectionID", "1") +
               Value("SourceID", source) + Value("Rank", "1") + "</Result>";
    };
    const auto entry = [](const std::string& id, const std::string& results) {
        return "<FixedResult ID=\"" + id + "\">" + Value("Name", "Pinned " + id) + Value("Enabled", "true") +
               "<Queries><Query ID=\"1\">" + Value("Value", "q" + id) + "</Query></Queries><Results>" + results +
               "</Results></FixedResult>";
    };
    Instance& instance =
        Open("<FixedResults>" + entry("1", result("1", "1")) + entry("2", result("1", "1") + result("2", "2")) +
             "</FixedResults>");
    ASSERT_EQ(Settings().GetFixedResults().at(3).size(), 2u);
    Tolvan::KeywordIndexEngineContainerConfig marked = Settings();
    // The same marker as in the test before, with the opposite expectation: this source has pinned
    // results, so the table is rebuilt from the configuration and the marker must disappear.
    marked.GetFixedResults()[3].push_back({{u"marker"}, {}});
    Container().SetKeywordIndexEngineContainerConfig(marked);

    InstanceTesting::RemoveSource(instance, KEY);

    // Entry 1 pinned the source alone and went; entry 2 keeps the other
    // source's document; the marker went with the rebuild.
    const Tolvan::KeywordIndexEngineContainerConfig rebuilt = Settings();
    const auto& pinned = rebuilt.GetFixedResults().at(3);
    // Before the removal the table had three entries: "q1", "q2" and the marker. One is left,
    // "q2", with the single document of source 2.
    ASSERT_EQ(pinned.size(), 1u);
    EXPECT_EQ(pinned[0].first, std::vector<std::u16string>{u"q2"});
    ASSERT_EQ(pinned[0].second.size(), 1u);
    EXPECT_EQ(pinned[0].second[0].SourceID, 2u);
    std::vector<std::u16string> entries;
    InstanceTesting::Section(instance, ConfigHelpers::PhysicalIndexPath(3) + u"/FixedResults")
        ->EnumSections(entries, ConfigHelpers::SECTION_TYPE_FIXEDRESULT);
    EXPECT_EQ(entries, std::vector<std::u16string>{u"2"});
    EXPECT_EQ(m_Log->Count(u"Source 1 source deleted."), 1u);
}

TEST_F(RunningSourcesTest, WithoutEngineAndDispatcherNothingOfTheSourceIsTouched)
{
    Instance& instance = Open();
    const std::u16string document = Index(KEY, "a.txt");
    // Engine and dispatcher are taken from the instance while the fixture keeps its own
    // references, so TearDown can still release them in order.
    InstanceTesting::SetCrawlersEngine(instance, {});
    InstanceTesting::SetCommandDispatcher(instance, {});
    EXPECT_EQ(Tolvan::Testing::ErrorText([&] { InstanceTesting::RemoveSource(instance, KEY); }),
              u"The requested operation cannot be performed in read-only mode.");
    EXPECT_TRUE(m_Log->Lines().empty());
    // The refusal comes before the first step, so nothing is half done: no crawler was called, and
    // the document, the ranking entry and the conversion settings are still there.
    EXPECT_TRUE(m_Journal.Take().empty());
    EXPECT_TRUE(Container().DocumentIsIndexed(document, KEY));
    EXPECT_EQ(Ranking().count({1, 1}), 1u);
    EXPECT_TRUE(InstanceTesting::Converters(instance).GetConverterConfig(KEY));
}

TEST_F(RunningSourcesTest, AFailingStepLeavesTheEntryAsItOpenedAndWhatWasDone)
{
    Instance& instance = Open();
    const std::u16string document = Index(KEY, "a.txt");
    // The container stopped under the removal: the engine has let the
    // source go, the documents cannot be deleted.
    Container().Stop(true);
    // Stopping the container may write to the log, so it is cleared to leave just the entries of
    // the removal.
    m_Log->Clear();
    EXPECT_THROW(InstanceTesting::RemoveSource(instance, KEY), Vorsk::Exception);
    EXPECT_EQ(m_Journal.Take(), std::vector<std::string>{std::string(Tolvan::CrawlersFactoryCallInterface::FILE_CRAWLER) +
                                                         ":RemoveSource"});
    // The conversion settings are dropped before the documents are deleted, so they are gone
    // although the removal failed. Steps already done are not taken back; a change to their order
    // changes what a failure leaves behind.
    EXPECT_FALSE(InstanceTesting::Converters(instance).GetConverterConfig(KEY));
    // The entry is rewritten to "source deleted" at the end of a successful removal. After the
    // exception it keeps its opening text, so the log does not claim a removal that did not
    // finish.
    EXPECT_EQ(m_Log->Count(u"Deleting the source Source 1."), 1u);
    EXPECT_EQ(m_Log->Count(u"Source 1 source deleted."), 0u);
}

} // namespace InstanceConvertersSourcesTests
