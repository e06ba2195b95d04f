#include "ZorvoConversionParameters.h"

#include "ZorvoComStreamCopy.h"

#include <ZorvoConverters/ZorvoConversionEntryPoints.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>

#include <VorskCore/VorskVariant.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <Platform/ComString.h>
#include <Platform/Utf8.h>

#include <cstdlib>
#include <sys/stat.h>

namespace ZorvoConvertersNS::EntryPoints {

namespace {

const std::u16string TEXT_MAXIMUM_OUTPUT_SIZE = u"TextMaximumOutputSize";
const std::u16string HTML_MAXIMUM_OUTPUT_SIZE = u"HtmlMaximumOutputSize";
const std::u16string HTML_EXPORT_STYLE_SHEET = u"HtmlExportStyleSheet";
const std::u16string TEMPORARY_DIRECTORY = u"TemporaryDirectory";

// The style sheet's text is read into memory in chunks of this size.
constexpr std::uint32_t STYLE_SHEET_CHUNK_SIZE = 0x10000;

// A new configuration holding what `source` holds, to change aside.
Vorsk::SmartPtr<ConvertersFactoryConfig> CopyOf(const ConvertersFactoryConfig& source)
{
    Vorsk::SmartPtr<ConvertersFactoryConfig> copy(new ConvertersFactoryConfig);
    copy->StyleSheet(source.StyleSheet());
    copy->XMLDef(source.XMLDef());
    copy->MaxHTMLOutputSize(source.MaxHTMLOutputSize());
    copy->MaxTextOutputSize(source.MaxTextOutputSize());
    copy->MaxXMLOutputSize(source.MaxXMLOutputSize());
    copy->TimeoutValue(source.TimeoutValue());
    copy->HTMLDocType(source.HTMLDocType());
    return copy;
}

} // namespace

ConversionParameters& ConversionParameters::Instance()
{
    // Made once, by the first caller, whatever thread it runs on.
    static ConversionParameters parameters;
    return parameters;
}

ConversionParameters::ConversionParameters()
    : m_ContentTypes{
          {u"text/text", VorskDetection::DOC_TEXT},
          {u"application/msword", VorskDetection::DOC_WORD},
          {u"application/vnd.ms-excel", VorskDetection::DOC_EXCEL},
          {u"application/vnd.ms-powerpoint", VorskDetection::DOC_POWERPOINT},
          {u"text/html", VorskDetection::DOC_HTML},
          {u"application/postscript", VorskDetection::DOC_POSTSCRIPT},
          {u"application/rtf", VorskDetection::DOC_RTF},
          {u"application/wordperfect", VorskDetection::DOC_WORDPERFECT},
          {u"application/zip", VorskDetection::DOC_ZIP},
          {u"message/rfc822", VorskDetection::DOC_MAIL},
          {u"application/lotus-123", VorskDetection::DOC_LOTUS123},
          {u"text/xml", VorskDetection::DOC_XML},
          {u"application/pdf", VorskDetection::DOC_PDF},
      },
      m_Config(new ConvertersFactoryConfig),
      m_TemporaryDirectory(DefaultTemporaryDirectory())
{
}

VorskDetection::DocumentTypes ConversionParameters::DocumentType(const std::u16string& contentType) const
{
    const auto found = m_ContentTypes.find(contentType);
    return found == m_ContentTypes.end() ? VorskDetection::DOC_UNKNOWN : found->second;
}

void ConversionParameters::Snapshot(Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config,
                                    std::string& temporaryDirectory) const
{
    const std::lock_guard<std::mutex> hold(m_Lock);
    config = m_Config;
    temporaryDirectory = m_TemporaryDirectory;
}

Platform::HRESULT ConversionParameters::Set(const std::u16string& name, const Platform::VARIANT& value)
{
    const std::lock_guard<std::mutex> hold(m_Lock);
    const Vorsk::SmartPtr<ConvertersFactoryConfig> copy = CopyOf(*m_Config);
    Platform::HRESULT result = Platform::S_OK;
    if (name == TEXT_MAXIMUM_OUTPUT_SIZE) {
        copy->MaxTextOutputSize(Vorsk::Variant(value).AsULong());
    } else if (name == HTML_MAXIMUM_OUTPUT_SIZE) {
        copy->MaxHTMLOutputSize(Vorsk::Variant(value).AsULong());
    } else if (name == TEMPORARY_DIRECTORY) {
        // Paths are UTF-8; other values become their text.
        const std::string directory = (value.vt == Platform::VT_BSTR && value.bstrVal != nullptr)
                                          ? Platform::NarrowToUtf8(std::u16string_view(
                                                value.bstrVal, Platform::SysStringLen(value.bstrVal)))
                                          : Vorsk::Variant(value).AsString();
        if (directory.empty() || !IsDirectory(directory))
            return CONVERSION_E_NO_DIRECTORY;
        m_TemporaryDirectory = directory;
    } else if (name == HTML_EXPORT_STYLE_SHEET) {
        result = SetStyleSheet(value, *copy);
    } else {
        return CONVERSION_E_UNKNOWN_PARAMETER;
    }
    if (Platform::SUCCEEDED(result))
        m_Config = copy;
    return result;
}

Platform::HRESULT ConversionParameters::SetStyleSheet(const Platform::VARIANT& value,
                                                      ConvertersFactoryConfig& config) const
{
    const Vorsk::SmartPtr<HTMLStyleSheet> sheet(new HTMLStyleSheet);
    sheet->LoadDefault();
    switch (value.vt) {
    case Platform::VT_EMPTY:
        break;
    case Platform::VT_BSTR:
        sheet->LoadFromFile(value.bstrVal == nullptr ? std::string()
                                                     : Platform::NarrowToUtf8(std::u16string_view(
                                                           value.bstrVal, Platform::SysStringLen(value.bstrVal))),
                            false);
        break;
    case Platform::VT_UNKNOWN:
    case Platform::VT_DISPATCH: {
        Platform::IUnknown* object = value.punkVal;
        Platform::IStream* stream = nullptr;
        if (object == nullptr ||
            Platform::FAILED(object->QueryInterface(Platform::IID_IStream, reinterpret_cast<void**>(&stream))) ||
            stream == nullptr)
            return CONVERSION_E_PARAMETER_TYPE;
        const Vorsk::SmartPtr<Platform::IStream> held(stream, false);
        const Vorsk::SmartPtr<VorskFile::MemoryBuffer> text(new VorskFile::MemoryBuffer(STYLE_SHEET_CHUNK_SIZE));
        if (CopyFromStream(*held, *text, 0xFFFFFFFF) == 0)
            return CONVERSION_E_EMPTY_STYLE_SHEET;
        text->SeekG(0);
        sheet->LoadFromBuffer(*text);
        break;
    }
    default:
        // Arrays and references of any kind included.
        return CONVERSION_E_PARAMETER_TYPE;
    }
    config.StyleSheet(sheet);
    return Platform::S_OK;
}

std::string ConversionParameters::DefaultTemporaryDirectory()
{
    for (const char* variable : {"TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0' && IsDirectory(value))
            return value;
    }
    return "/tmp";
}

bool ConversionParameters::IsDirectory(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace ZorvoConvertersNS::EntryPoints
