#include <ZorvoConverters/ZorvoXMLConverter.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include "../ZorvoRewind.h"
#include "ZorvoXMLRecordExporter.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskString.h>
#include <VorskFile/VorskProgressBuffer.h>
#include <VorskXML/VorskXMLDefinition.h>
#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLParser.h>
#include <VorskXML/VorskXMLRecordExtractor.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

// Named for this file alone: the library builds its sources in unity.
namespace XMLConverterDetail {

// The record extractor reads a plain bool as its stop flag; the
// conversion's flag is atomic and raised by another thread. This one
// copies it into the extractor's flag before each event of the content, so
// that the extractor sees a stop at the next element or text.
class StoppableRecordExtractor : public VorskXML::SAXXMLRecordExtractor {
public:
    StoppableRecordExtractor(const VorskXML::XMLDefinition& definition, VorskXML::XMLRecordExportInterface& exporter,
                             const std::u16string& documentName, bool& stopping,
                             const std::atomic<bool>& stopFlag)
        : SAXXMLRecordExtractor(definition, exporter, documentName, stopping),
          m_Stopping(stopping),
          m_StopFlag(stopFlag)
    {
    }

    bool StartElement(const std::u16string& namespaceURI, const std::u16string& localName,
                      const std::u16string& qualifiedName, const Attributes& attributes) override
    {
        Refresh();
        return SAXXMLRecordExtractor::StartElement(namespaceURI, localName, qualifiedName, attributes);
    }

    bool EndElement(const std::u16string& namespaceURI, const std::u16string& localName,
                    const std::u16string& qualifiedName) override
    {
        Refresh();
        return SAXXMLRecordExtractor::EndElement(namespaceURI, localName, qualifiedName);
    }

    bool Characters(const std::u16string& text) override
    {
        Refresh();
        return SAXXMLRecordExtractor::Characters(text);
    }

private:
    void Refresh() { m_Stopping = m_StopFlag.load(std::memory_order_relaxed); }

    bool& m_Stopping;
    const std::atomic<bool>& m_StopFlag;
};

// The catalogue text of a word of this module, in the current language.
std::u16string CatalogueWord(std::int32_t id)
{
    return Vorsk::MessageInfo(Messages::MODULE, id, __FILE__, __LINE__).GetMsg(false);
}

// A number in decimal, as UTF-16.
std::u16string Decimal(std::int32_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// "message (Line n, Position m). " for each report, the message trimmed
// and left out when blank.
void AppendReports(const VorskXML::SAXInterface::ErrorList& reports, const std::u16string& line,
                   const std::u16string& position, std::u16string& text)
{
    for (const auto& report : reports) {
        std::u16string message = report->Message;
        Vorsk::StripBlanks(message);
        text += message;
        text += u" (";
        text += line;
        text += u' ';
        text += Decimal(report->LineNumber);
        text += u", ";
        text += position;
        text += u' ';
        text += Decimal(report->ColumnNumber);
        text += u"). ";
    }
}

// The parse failed and no stop caused it: message 27 with what the reader
// reported.
[[noreturn]] void ThrowParseError(const VorskXML::SAXInterface& handler)
{
    std::u16string reports;
    if (!handler.Errors().empty() || !handler.FatalErrors().empty()) {
        const std::u16string line = CatalogueWord(Messages::LINE_WORD);
        const std::u16string position = CatalogueWord(Messages::POSITION_WORD);
        AppendReports(handler.Errors(), line, position, reports);
        AppendReports(handler.FatalErrors(), line, position, reports);
    }
    throw CannotConvertException(VORSK_MESSAGE(Messages::MODULE, Messages::XML_PARSE_ERROR, reports));
}

} // namespace XMLConverterDetail

XMLConverter::XMLConverter(const std::string& temporaryPath,
                           const Vorsk::SmartPtrToConst<VorskXML::XMLDefinition>& definition)
    : BaseConverter(CONVERTER_TYPE_XML, u"xml", temporaryPath, false, false, false, false, true, true, true),
      m_Definition(definition)
{
}

XMLConverter::~XMLConverter() = default;

void XMLConverter::vConvert(const ConvertParams& params) const
{
    if (m_Definition.IsNull())
        throw CannotConvertException(VORSK_MESSAGE(Messages::MODULE, Messages::NO_XML_DOCUMENT_DEFINITION));
    const VorskXML::XMLDefinition& definition = *m_Definition;

    params.Output.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    XMLRecordExporter exporter(params.Output, TemporaryPath());
    bool stopping = params.StopFlag.load();
    XMLConverterDetail::StoppableRecordExtractor extractor(definition, exporter, params.URI, stopping, params.StopFlag);

    RewindBuffer(params.Input);
    VorskFile::IProgressBuffer input(params.Input, params.LogEntry, 0,
                                     VorskFile::ProgressBuffer::ms_DefaultMaxProgressUpdate);
    const bool includeExternalEntities = definition.IncludeExternalEntities();
    try {
        VorskXML::Parser(VorskXML::Parser::PARSER_MSXML)
            .Parse(input, extractor, params.URI, includeExternalEntities);
    } catch (const VorskXML::XMLMSXMLCreationException&) {
        throw CannotConvertException(VORSK_MESSAGE(Messages::MODULE, Messages::XML_READER_INIT_FAILED));
    } catch (const VorskXML::XMLParsingException&) {
        if (params.StopFlag.load())
            throw StopException();
        XMLConverterDetail::ThrowParseError(extractor);
    }
    params.Output.EndDocument();
}

} // namespace ZorvoConvertersNS
