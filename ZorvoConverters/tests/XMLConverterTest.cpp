// The XML converter: records into attachments bound to the record
// converter (order, URIs, sizes, one zlib stream each, no text), the
// failures (no definition, malformed documents listed by line and position
// in the catalogue's words, an entity bomb, a stop), compressed input,
// external entities, and the real documents of iso-codes and
// shared-mime-info beside xmllint's counts, each record converted by the
// record converter.

#include "ConvertersTestConversion.h"
#include "ConvertersTestDeflate.h"
#include "ConvertersTestRecords.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConverters/ZorvoDocument.h>
#include <ZorvoConverters/ZorvoRecordConverter.h>
#include <ZorvoConverters/ZorvoXMLConverter.h>

#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskMessages.h>
#include <VorskXML/VorskSAXInterface.h>
#include <VorskXML/VorskXMLDefinition.h>
#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLParser.h>
#include <VorskXML/VorskXMLRecord.h>

#include "VorskTestSupport.h"
#include "XMLTestDefinitions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace XMLConverterTests {

using namespace ZorvoConverters::Testing;
using ZorvoConvertersNS::Document;
using ZorvoConvertersNS::RecordConverter;
using ZorvoConvertersNS::XMLConverter;
using VorskXML::Record;
using Vorsk::VorskMessages;
using VorskXML::XMLDefinition;

// A definition set of one record path (fields as the XML library's tests
// name them).
Vorsk::SmartPtr<XMLDefinition> Definition(const std::u16string& path, const VorskXMLTesting::DefinitionFields& fields,
                                          bool includeExternalEntities = false)
{
    return VorskXMLTesting::RecordDefinition(path, fields, true, std::string(), includeExternalEntities);
}

const Vorsk::SmartPtr<XMLDefinition>& BookDefinition()
{
    static const Vorsk::SmartPtr<XMLDefinition> definition =
        Definition(u"catalog/book", {{u"UID", u"%[@id]"}, {u"Title", u"%[title]"}, {u"Body", u"%[/]"},
                                     {u"Date", u"%[date]"}, {u"custom:Author", u"%[author]"}});
    return definition;
}

const char BOOKS[] = "<?xml version='1.0'?>\n"
                     "<catalog>\n"
                     "  <book id='b1'><title>Dune</title><author>Herbert</author><date>2001-08-01</date></book>\n"
                     "  <book id='b2'><title>Emma</title><author>Austen</author></book>\n"
                     "  <book><title>Kim</title><author>Kipling</author></book>\n"
                     "</catalog>\n";

// The record a document's data inflates to; the data must be one whole
// zlib stream of exactly the record's stream form.
Vorsk::SmartPtr<Record> Inflated(const Document& document, std::string* streamForm = nullptr)
{
    const std::string bytes = InflatedData(document);
    Vorsk::SmartPtr<Record> record(new Record);
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> *record;
    EXPECT_EQ(buffer.TellG(), bytes.size()) << "bytes after the record";
    EXPECT_EQ(Vorsk::Testing::Encode(*record), bytes);
    if (streamForm != nullptr)
        *streamForm = bytes;
    return record;
}

// One conversion by the XML converter over a text device.
struct XMLConversion {
    explicit XMLConversion(const std::string& xml) : conversion(device, xml) {}

    void Run(const Vorsk::SmartPtrToConst<XMLDefinition>& definition)
    {
        const XMLConverter converter(scratch.Path(), definition);
        conversion.Run(converter);
    }

    std::vector<Vorsk::SmartPtr<Document>> Attachments() const
    {
        std::vector<Vorsk::SmartPtr<Document>> documents;
        for (;;) {
            Vorsk::SmartPtr<Document> document(new Document(scratch.Path()));
            if (!device.GetNextAttachment(*document))
                return documents;
            documents.push_back(document);
        }
    }

    Vorsk::Testing::ScratchDirectory scratch;
    Vorsk::ByteStreamBuf output;
    RecordingDevice device{output};
    Conversion conversion;
};

// The text of message 27 for a parse of `xml` by a plain handler: what the
// converter must report.
std::u16string ExpectedParseError(const std::string& xml)
{
    VorskXML::SAXInterface handler;
    VorskFile::MemoryBuffer buffer(xml.data(), static_cast<std::uint32_t>(xml.size()), 65536);
    EXPECT_THROW(VorskXML::Parser().Parse(buffer, handler, u"", false), VorskXML::XMLParsingException);
    std::u16string text = u"An error occurred while parsing the XML document: ";
    for (const auto* list : {&handler.Errors(), &handler.FatalErrors()}) {
        for (const auto& report : *list) {
            std::u16string message = report->Message;
            while (!message.empty() && (message.back() == u' ' || message.back() == u'\n'))
                message.pop_back();
            const std::string where = " (Line " + std::to_string(report->LineNumber) + ", Position " +
                                      std::to_string(report->ColumnNumber) + "). ";
            text += message + std::u16string(where.begin(), where.end());
        }
    }
    return text;
}

TEST(XMLConverter, TypeFileTypeAndSwitches)
{
    const XMLConverter converter("", BookDefinition());
    EXPECT_EQ(converter.ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_XML);
    EXPECT_EQ(converter.FileType(), u"xml");
    EXPECT_FALSE(converter.SummaryStep() || converter.LanguageDetection() || converter.ExcerptStep() ||
                 converter.ShingleExtraction());
    EXPECT_TRUE(converter.InputDecompression() && converter.InterruptibleInput() && converter.PostConversionStep());
    EXPECT_EQ(converter.Definition().Get(), BookDefinition().Get());
}

TEST(XMLConverter, RecordsBecomeAttachmentsInDocumentOrder)
{
    XMLConversion run(BOOKS);
    run.conversion.uri = u"file:///data/books.xml";
    run.Run(BookDefinition());

    EXPECT_EQ(run.device.events, (std::vector<std::string>{"start", "end"}));
    EXPECT_TRUE(run.output.Bytes().empty());
    EXPECT_FALSE(run.device.HasTextData());
    EXPECT_EQ(run.device.GetDocumentInfo()->FileType(), u"xml");

    const auto attachments = run.Attachments();
    ASSERT_EQ(attachments.size(), 3U);
    const std::u16string paths[] = {u"catalog/book[b1]", u"catalog/book[b2]", u"catalog/book"};
    const std::u16string titles[] = {u"Dune", u"Emma", u"Kim"};
    for (std::size_t i = 0; i < 3; ++i) {
        const Document& document = *attachments[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(document.URI(), u"file:///data/books.xml?" + paths[i]);
        EXPECT_EQ(document.FileName(), paths[i]);
        EXPECT_EQ(document.BoundConverter(), ZorvoConvertersNS::CONVERTER_TYPE_RECORD);
        const auto record = Inflated(document);
        EXPECT_EQ(record->XMLFileName(), u"file:///data/books.xml");
        EXPECT_EQ(record->Path(), paths[i]);
        EXPECT_EQ(record->Title(), titles[i]);
        EXPECT_EQ(document.OriginalSize(), record->OriginalSize());
        EXPECT_GT(document.OriginalSize(), 0U);
        EXPECT_EQ(document.LastModificationDate(), record->Date());
    }
    EXPECT_NE(attachments[0]->LastModificationDate(), Vorsk::DateTime::minimum);
    EXPECT_EQ(attachments[1]->LastModificationDate(), Vorsk::DateTime::minimum);
    EXPECT_EQ(Inflated(*attachments[0])->FieldBegin()->second, u"Herbert");
}

TEST(XMLConverter, FactoryGivesTheConfiguredDefinitionAndDetectsXML)
{
    Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactoryConfig> config(new ZorvoConvertersNS::ConvertersFactoryConfig);
    config->XMLDef(BookDefinition());
    const Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory> factory(
        new ZorvoConvertersNS::ConvertersFactory("", config));

    VorskFile::MemoryBuffer input(BOOKS, sizeof BOOKS - 1, 65536);
    bool usedCopy = false;
    const auto detected = factory->CreateConverter(input, false, nullptr, usedCopy);
    ASSERT_FALSE(detected.IsNull());
    ASSERT_EQ(detected->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_XML);
    EXPECT_EQ(static_cast<const XMLConverter&>(*detected).Definition().Get(), BookDefinition().Get());
    EXPECT_EQ(factory->CreateConverter(ZorvoConvertersNS::CONVERTER_TYPE_RECORD)->ConverterType(),
              ZorvoConvertersNS::CONVERTER_TYPE_RECORD);

    // A configuration without a definition: every XML conversion fails with
    // message 26, before the device sees anything.
    const Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory> bare(new ZorvoConvertersNS::ConvertersFactory("", nullptr));
    const auto converter = bare->CreateConverter(ZorvoConvertersNS::CONVERTER_TYPE_XML);
    XMLConversion run(BOOKS);
    try {
        run.conversion.Run(*converter);
        FAIL() << "converted without a definition";
    } catch (const ZorvoConvertersNS::CannotConvertException& error) {
        EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), ZorvoConvertersNS::Messages::NO_XML_DOCUMENT_DEFINITION);
        EXPECT_EQ(Vorsk::Testing::Utf8(error.What()), "No XML document definition specified.");
    }
    EXPECT_TRUE(run.device.events.empty());
    EXPECT_TRUE(run.Attachments().empty());
}

TEST(XMLConverter, MalformedDocumentsListEachErrorByLineAndPosition)
{
    // Records before the fault stay attached.
    const std::string cases[] = {
        "<catalog><book><title>A</title></book>\n<book><title>B</title></book>\n  <book></catalog>",
        "<catalog>\n<book id='x'>&undefined;</book></catalog>",
        "",
        "<catalog><book><title>A</title></book></catalog><trailing/>",
        "<catalog><book>\xff\xfe</book></catalog>",
    };
    const std::size_t kept[] = {2, 0, 0, 1, 0};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i]);
        for (const std::int32_t language : {VorskMessages::ENGLISH, VorskMessages::GERMAN}) {
            VorskMessages::CurrentLanguage(language);
            XMLConversion run(cases[i]);
            try {
                run.Run(BookDefinition());
                ADD_FAILURE() << "no error";
            } catch (const ZorvoConvertersNS::CannotConvertException& error) {
                EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), ZorvoConvertersNS::Messages::XML_PARSE_ERROR);
                EXPECT_EQ(Vorsk::Testing::Utf8(error.What()), Vorsk::Testing::Utf8(ExpectedParseError(cases[i])));
                EXPECT_NE(error.What().find(u"(Line "), std::u16string::npos);
            }
            EXPECT_EQ(run.Attachments().size(), kept[i]);
            VorskMessages::CurrentLanguage(VorskMessages::ENGLISH);
        }
    }
}

// Hands out the whole input on the first read, then fails as a parse would
// fail without a report from the reader.
class FailingInput : public Vorsk::BinaryStreamBufWrapper {
public:
    using BinaryStreamBufWrapper::BinaryStreamBufWrapper;

protected:
    std::uint32_t vGet(void* destination, std::uint32_t count) override
    {
        if (m_Reads++ > 0)
            throw VorskXML::XMLParsingException(u"");
        return BinaryStreamBufWrapper::vGet(destination, count);
    }

private:
    int m_Reads = 0;
};

TEST(XMLConverter, AParseFailureWithoutReportsCarriesTheEmptyParameter)
{
    XMLConversion run(BOOKS);
    FailingInput input(run.conversion.input);
    const XMLConverter converter(run.scratch.Path(), BookDefinition());
    try {
        converter.Convert(run.conversion.Params().WithInput(input, false));
        FAIL() << "no error";
    } catch (const ZorvoConvertersNS::CannotConvertException& error) {
        ASSERT_EQ(error.GetMessageInfo()->GetParameters().size(), 1U);
        EXPECT_EQ(error.GetMessageInfo()->GetParameters()[0], Vorsk::MessageInfo::EMPTY_PARAM_VALUE);
        EXPECT_EQ(error.What(), u"An error occurred while parsing the XML document: " +
                                    Vorsk::MessageInfo::EMPTY_PARAM_VALUE);
    }
}

TEST(XMLConverter, AnEntityBombEndsInTheParseError)
{
    std::string bomb = "<?xml version='1.0'?>\n<!DOCTYPE catalog [\n<!ENTITY e0 'lol'>\n";
    for (int i = 1; i < 10; ++i)
        bomb += "<!ENTITY e" + std::to_string(i) + " '" + [&] {
            std::string refs;
            for (int j = 0; j < 10; ++j)
                refs += "&e" + std::to_string(i - 1) + ";";
            return refs;
        }() + "'>\n";
    bomb += "]>\n<catalog><book><title>&e9;</title></book></catalog>\n";
    XMLConversion run(bomb);
    try {
        run.Run(BookDefinition());
        FAIL() << "the bomb was expanded";
    } catch (const ZorvoConvertersNS::CannotConvertException& error) {
        EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), ZorvoConvertersNS::Messages::XML_PARSE_ERROR);
    }
    EXPECT_TRUE(run.Attachments().empty());
}

// The converter's own conversion, without the pipeline's interruptible
// input: a stop then reaches the parse through the record extractor.
class BareXMLConverter : public XMLConverter {
public:
    using XMLConverter::XMLConverter;
    using XMLConverter::vConvert;
};

TEST(XMLConverter, AStopWhileParsingIsAStopNotAParseError)
{
    // Malformed at its end: the stop must win over the error.
    std::string xml = "<catalog>";
    for (int i = 0; i < 100; ++i)
        xml += "<book><title>T" + std::to_string(i) + "</title></book>";
    xml += "<book></catalog>";
    {
        // Seen by the extractor at the first element after the read.
        XMLConversion run(xml);
        StoppingInput input(run.conversion.input, run.conversion.stop);
        const BareXMLConverter converter(run.scratch.Path(), BookDefinition());
        EXPECT_THROW(converter.vConvert(run.conversion.Params().WithInput(input, false)),
                     ZorvoConvertersNS::StopException);
        EXPECT_TRUE(run.Attachments().empty());
    }
    {
        // Through the pipeline, whose input gives up at the next read.
        XMLConversion run(xml);
        StoppingInput input(run.conversion.input, run.conversion.stop);
        const XMLConverter converter(run.scratch.Path(), BookDefinition());
        EXPECT_THROW(converter.Convert(run.conversion.Params().WithInput(input, false)),
                     ZorvoConvertersNS::StopException);
        EXPECT_TRUE(run.Attachments().empty());
    }
}

TEST(XMLConverter, CompressedInputGivesTheSameRecords)
{
    XMLConversion plain(BOOKS);
    plain.Run(BookDefinition());
    XMLConversion compressed(Deflated(BOOKS));
    compressed.conversion.compressed = true;
    compressed.Run(BookDefinition());
    const auto expected = plain.Attachments();
    const auto got = compressed.Attachments();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        std::string a, b;
        Inflated(*expected[i], &a);
        Inflated(*got[i], &b);
        EXPECT_EQ(a, b);
    }
}

TEST(XMLConverter, ExternalEntitiesOnlyWhenTheDefinitionAsksAndOnlyBesideTheDocument)
{
    Vorsk::Testing::ScratchDirectory folder;
    folder.Create("chapter.txt", "inside the folder");
    const std::string xml = "<?xml version='1.0'?>\n"
                            "<!DOCTYPE catalog [\n"
                            "<!ENTITY chapter SYSTEM 'chapter.txt'>\n"
                            "<!ENTITY secret SYSTEM '/etc/hostname'>\n"
                            "]>\n"
                            "<catalog><book><title>&chapter;</title><author>&secret;</author></book></catalog>\n";
    const std::string path = folder.Create("books.xml", xml);
    for (const bool include : {false, true}) {
        SCOPED_TRACE(include);
        const auto definition = Definition(u"catalog/book", {{u"Title", u"%[title]"}, {u"Body", u"%[author]"}}, include);
        XMLConversion run(xml);
        run.conversion.uri = std::u16string(path.begin(), path.end());
        run.Run(definition);
        const auto attachments = run.Attachments();
        ASSERT_EQ(attachments.size(), 1U);
        const auto record = Inflated(*attachments[0]);
        EXPECT_EQ(record->Title(), include ? u"inside the folder" : u"");
        EXPECT_EQ(record->Body(), u"");
    }
}

// ---- Real documents -------------------------------------------------------------------

std::string Xmllint(const std::string& path, const std::string& expression)
{
    std::string text = Vorsk::Testing::CommandOutput("xmllint --xpath '" + expression + "' '" + path + "' 2>/dev/null");
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Converts every attachment with the record converter as the indexer
// would (its data compressed); the titles of the documents.
std::vector<std::u16string> ConvertedTitles(const std::vector<Vorsk::SmartPtr<Document>>& attachments)
{
    const RecordConverter converter("");
    std::vector<std::u16string> titles;
    for (const auto& attachment : attachments) {
        Vorsk::ByteStreamBuf text;
        RecordingDevice device(text);
        Conversion conversion(device);
        conversion.uri = attachment->URI();
        conversion.compressed = true;
        Vorsk::BinaryStreamBuf& data = attachment->CmpDocumentData();
        data.SeekG(0);
        converter.Convert(conversion.Params().WithInput(data, true));
        EXPECT_EQ(device.GetDocumentInfo()->URI(), attachment->URI());
        titles.push_back(device.GetDocumentInfo()->Title());
    }
    return titles;
}

TEST(XMLConverter, LanguagesOfIsoCodes)
{
    const std::string path = "/usr/share/xml/iso-codes/iso_639-3.xml";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "iso-codes is not installed";
    XMLConversion run(Vorsk::Testing::ReadFile(path));
    run.conversion.uri = u"file://" + std::u16string(path.begin(), path.end());
    run.Run(Definition(u"iso_639_3_entries/iso_639_3_entry", {{u"UID", u"%[@id]"}, {u"Title", u"%[@name]"}}));
    const auto attachments = run.Attachments();
    EXPECT_GT(attachments.size(), 7000U);
    const std::string expected = Xmllint(path, "count(//iso_639_3_entry)");
    if (!expected.empty()) {
        EXPECT_EQ(std::to_string(attachments.size()), expected);
    }
    const std::vector<std::u16string> titles = ConvertedTitles(attachments);
    for (std::size_t i = 0; i < titles.size(); ++i)
        ASSERT_FALSE(titles[i].empty()) << Vorsk::Testing::Utf8(attachments[i]->URI());
    const std::string firstName = Xmllint(path, "string(//iso_639_3_entry[1]/@name)");
    const std::string lastName = Xmllint(path, "string(//iso_639_3_entry[last()]/@name)");
    if (!firstName.empty() && !lastName.empty()) {
        EXPECT_EQ(Vorsk::Testing::Utf8(titles.front()), firstName);
        EXPECT_EQ(Vorsk::Testing::Utf8(titles.back()), lastName);
    }
}

TEST(XMLConverter, MimeTypesOfSharedMimeInfo)
{
    const std::string path = "/usr/share/mime/packages/freedesktop.org.xml";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "shared-mime-info is not installed";
    XMLConversion run(Vorsk::Testing::ReadFile(path));
    run.Run(Definition(u"mime-info/mime-type", {{u"UID", u"%[@type]"}, {u"Title", u"%[comment]"}}));
    const auto attachments = run.Attachments();
    EXPECT_GT(attachments.size(), 500U);
    const std::string expected = Xmllint(path, "count(//*[local-name()=\"mime-type\"])");
    if (!expected.empty()) {
        EXPECT_EQ(std::to_string(attachments.size()), expected);
    }
    for (const auto& attachment : attachments)
        ASSERT_EQ(attachment->URI().rfind(run.conversion.uri + u"?mime-info/mime-type[", 0), 0U);
}

} // namespace XMLConverterTests
