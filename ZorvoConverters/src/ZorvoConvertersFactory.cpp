#include <ZorvoConverters/ZorvoConvertersFactory.h>

#include <ZorvoConverters/ZorvoAwaitingReaderConverters.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConverters/ZorvoCustomConverter.h>
#include <ZorvoConverters/ZorvoHTMLConverter.h>
#include <ZorvoConverters/ZorvoHTMLOutputDevice.h>
#include <ZorvoConverters/ZorvoPDFConverter.h>
#include <ZorvoConverters/ZorvoPPTConverter.h>
#include <ZorvoConverters/ZorvoRecordConverter.h>
#include <ZorvoConverters/ZorvoRTFConverter.h>
#include <ZorvoConverters/ZorvoTXTConverter.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>
#include <ZorvoConverters/ZorvoVSDConverter.h>
#include <ZorvoConverters/ZorvoVoidConverter.h>
#include <ZorvoConverters/ZorvoWPConverter.h>
#include <ZorvoConverters/ZorvoXLSConverter.h>
#include <ZorvoConverters/ZorvoXMLConverter.h>
#include <ZorvoConverters/ZorvoXMLOutputDevice.h>
#include <ZorvoConverters/ZorvoZIPConverter.h>

#include "ZorvoInflatingInput.h"
#include "ZorvoRewind.h"

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <optional>

namespace ZorvoConvertersNS {

ConvertersFactory::ConvertersFactory(const std::string& temporaryPath,
                                     const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config)
    : m_TemporaryPath(temporaryPath), m_Config(config.IsNull() ? new ConvertersFactoryConfig : config)
{
}

ConvertersFactory::~ConvertersFactory() = default;

void ConvertersFactory::Config(const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config)
{
    m_Config = config.IsNull() ? Vorsk::SmartPtrToConst<ConvertersFactoryConfig>(new ConvertersFactoryConfig)
                               : config;
}

Vorsk::SmartPtrToConst<BaseConverter> ConvertersFactory::CreateConverter(
    const VorskCOM::ScriptFile& script, const VorskCOM::ScriptFile& postConversionScript) const
{
    return new CustomConverter(m_TemporaryPath, Vorsk::SmartPtrToConst<ConvertersFactory>(this), script,
                               postConversionScript);
}

Vorsk::SmartPtrToConst<BaseConverter> ConvertersFactory::CreateConverter(Vorsk::BinaryStreamBuf& input,
                                                                         bool compressed,
                                                                         Vorsk::BinaryStreamBuf* decompressedCopy,
                                                                         bool& usedCopy) const
{
    return InternalCreateConverter(input, compressed, decompressedCopy, usedCopy);
}

Vorsk::SmartPtrToConst<BaseConverter> ConvertersFactory::CreateConverter(VorskDetection::DocumentTypes type) const
{
    return InternalCreateConverter(type);
}

Vorsk::SmartPtrToConst<BaseConverter> ConvertersFactory::CreateConverter(CONVERTER_TYPE_ENUM type) const
{
    return InternalCreateConverter(type);
}

Vorsk::SmartPtrToConst<BaseConverter> ConvertersFactory::InternalCreateConverter(
    Vorsk::BinaryStreamBuf& input, bool compressed, Vorsk::BinaryStreamBuf* decompressedCopy, bool& usedCopy) const
{
    return InternalCreateConverter(DetectDocumentType(input, compressed, decompressedCopy, usedCopy));
}

Vorsk::SmartPtrToConst<BaseConverter> ConvertersFactory::InternalCreateConverter(
    VorskDetection::DocumentTypes type) const
{
    const CONVERTER_TYPE_ENUM converterType = DocumentTypeToConverterType(type);
    if (converterType == CONVERTER_TYPE_NONE)
        return nullptr;
    return InternalCreateConverter(converterType);
}

Vorsk::SmartPtrToConst<BaseConverter> ConvertersFactory::InternalCreateConverter(CONVERTER_TYPE_ENUM type) const
{
    // The record, HTML, RTF, WordPerfect, XML, ZIP and Visio converters
    // join this table as they are added to the library.
    switch (type) {
    case CONVERTER_TYPE_VOID:
        return new VoidConverter(m_TemporaryPath);
    case CONVERTER_TYPE_DOC:
        return new DOCConverter(m_TemporaryPath);
    case CONVERTER_TYPE_HTML:
        return new HTMLConverter(m_TemporaryPath, false);
    case CONVERTER_TYPE_PDF:
        return new PDFConverter(m_TemporaryPath);
    case CONVERTER_TYPE_PPT:
        return new PPTConverter(m_TemporaryPath);
    case CONVERTER_TYPE_RTF:
        return new RTFConverter(m_TemporaryPath);
    case CONVERTER_TYPE_TXT:
        return new TXTConverter(m_TemporaryPath);
    case CONVERTER_TYPE_XLS:
        return new XLSConverter(m_TemporaryPath);
    case CONVERTER_TYPE_ZIP:
        return new ZIPConverter(m_TemporaryPath);
    case CONVERTER_TYPE_VSD:
        return new VSDConverter(m_TemporaryPath);
    case CONVERTER_TYPE_WP:
        return new WPConverter(m_TemporaryPath);
    case CONVERTER_TYPE_XML:
        return new XMLConverter(m_TemporaryPath, m_Config->XMLDef());
    case CONVERTER_TYPE_RECORD:
        return new RecordConverter(m_TemporaryPath);
    default:
        return nullptr;
    }
}

CONVERTER_TYPE_ENUM ConvertersFactory::DocumentTypeToConverterType(VorskDetection::DocumentTypes type)
{
    switch (type) {
    case VorskDetection::DOC_HTML:
        return CONVERTER_TYPE_HTML;
    case VorskDetection::DOC_WORD:
        return CONVERTER_TYPE_DOC;
    case VorskDetection::DOC_EXCEL:
        return CONVERTER_TYPE_XLS;
    case VorskDetection::DOC_POWERPOINT:
        return CONVERTER_TYPE_PPT;
    case VorskDetection::DOC_PDF:
        return CONVERTER_TYPE_PDF;
    case VorskDetection::DOC_RTF:
        return CONVERTER_TYPE_RTF;
    case VorskDetection::DOC_WORDPERFECT:
        return CONVERTER_TYPE_WP;
    case VorskDetection::DOC_TEXT:
    case VorskDetection::DOC_UNICODE_TEXT:
        return CONVERTER_TYPE_TXT;
    case VorskDetection::DOC_XML:
        return CONVERTER_TYPE_XML;
    case VorskDetection::DOC_ZORVO_RECORD:
        return CONVERTER_TYPE_RECORD;
    case VorskDetection::DOC_VISIO:
        return CONVERTER_TYPE_VSD;
    case VorskDetection::DOC_ZIP:
        return CONVERTER_TYPE_ZIP;
    default:
        return CONVERTER_TYPE_NONE;
    }
}

VorskDetection::DocumentTypes ConvertersFactory::DetectDocumentType(Vorsk::BinaryStreamBuf& input, bool compressed,
                                                                    Vorsk::BinaryStreamBuf* decompressedCopy,
                                                                    bool& usedCopy)
{
    std::optional<InflatingInput> inflating;
    Vorsk::BinaryStreamBuf* source = &input;
    if (compressed) {
        inflating.emplace(input);
        source = &inflating->Buffer();
    }
    RewindBuffer(*source);
    VorskDetection::DocumentTypes type = VorskDetection::FileDetection::GetType(*source).type;
    if (type == VorskDetection::DOC_OLE_UNKNOWN && compressed && decompressedCopy != nullptr) {
        // The decompressor reads forward only, which hides the streams of
        // a compound document: the kind is found in a seekable copy.
        RewindBuffer(*source);
        decompressedCopy->Clear();
        source->Copy(*decompressedCopy, InflatingInput::MAX_INFLATED_SIZE);
        // A byte past the cap throws CorruptedDocumentException.
        std::uint8_t probe;
        source->Get(&probe, 1);
        usedCopy = true;
        RewindBuffer(*decompressedCopy);
        type = VorskDetection::FileDetection::GetType(*decompressedCopy).type;
    }
    return type;
}

Vorsk::SmartPtr<OutputDevice> ConvertersFactory::CreateOutputDevice(std::uint32_t outputTypes,
                                                                    std::uint32_t outputFlags,
                                                                    Vorsk::BinaryStreamBuf* output,
                                                                    const OutputDevice::Buffers& extra) const
{
    const ConvertersFactoryConfig& config = *m_Config;
    switch (outputTypes) {
    case OutputDevice::OUTPUT_TEXT:
        return new TextOutputDevice(output, m_TemporaryPath, outputFlags, config.MaxTextOutputSize(), extra);
    case OutputDevice::OUTPUT_HTML:
        return new HTMLOutputDevice(output, m_TemporaryPath, outputFlags, config.StyleSheet(), config.HTMLDocType(),
                                    config.MaxHTMLOutputSize(), extra);
    case OutputDevice::OUTPUT_XML:
        return new XMLOutputDevice(output, m_TemporaryPath, outputFlags, config.MaxXMLOutputSize(), extra);
    default:
        return nullptr;
    }
}

} // namespace ZorvoConvertersNS
