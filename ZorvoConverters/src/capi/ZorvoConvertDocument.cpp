// ConvertDocument: one document from the caller's stream to text and HTML
// streams, with its information as an array of names and values.

#include <ZorvoConverters/ZorvoConversionEntryPoints.h>

#include "ZorvoComStreamCopy.h"
#include "ZorvoConversionParameters.h"

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoDocumentInfoArray.h>
#include <ZorvoConverters/ZorvoMultipleOutputDevice.h>

#include <VorskCOMHelper/VorskActiveScript.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskDiskBuffer.h>


#include <optional>
#include <string>

namespace ZorvoConvertersNS::EntryPoints {

namespace {

// Every document is converted under this name.
const std::u16string DOCUMENT_URI = u"about:blank";
// Converter options: indexing output, beautified.
constexpr std::uint32_t CONVERSION_OPTIONS = 3;
constexpr std::uint32_t TEXT_OUTPUT_FLAGS = 1;
constexpr std::uint32_t HTML_OUTPUT_FLAGS = 0;
// The staging buffers keep 1 MiB in memory, in 64 KiB chunks, and spill
// the rest to a private temporary file.
constexpr std::uint32_t STAGING_CHUNK_SIZE = 0x10000;
constexpr std::uint32_t STAGING_MEMORY_LIMIT = 0x100000;
constexpr std::uint32_t MAX_INPUT_SIZE = 0xFFFFFFFF;

// The IStream of an argument, held; null when it gives none.
Vorsk::SmartPtr<Platform::IStream> StreamOf(Platform::IUnknown* object)
{
    Platform::IStream* stream = nullptr;
    if (Platform::FAILED(object->QueryInterface(Platform::IID_IStream, reinterpret_cast<void**>(&stream))))
        return nullptr;
    return Vorsk::SmartPtr<Platform::IStream>(stream, false);
}

Platform::HRESULT Convert(VorskDetection::DocumentTypes type, Platform::IStream& input,
                          const std::atomic<bool>* stopFlag, Platform::IStream* textOutput,
                          Vorsk::CHARSET* textCharset, Platform::IStream* htmlOutput, Vorsk::CHARSET* htmlCharset,
                          Platform::SAFEARRAY** documentInfo)
{
    Vorsk::SmartPtrToConst<ConvertersFactoryConfig> config;
    std::string directory;
    ConversionParameters::Instance().Snapshot(config, directory);

    const Vorsk::SmartPtr<ConvertersFactory> factory(new ConvertersFactory(directory, config));
    const Vorsk::SmartPtrToConst<BaseConverter> converter = factory->CreateConverter(type);
    if (converter.IsNull())
        return CONVERSION_E_NO_CONVERTER;

    const Vorsk::SmartPtr<MultipleOutputDevice> device(new MultipleOutputDevice(directory));
    VorskFile::DiskBuffer text(directory, STAGING_CHUNK_SIZE, STAGING_MEMORY_LIMIT);
    VorskFile::DiskBuffer html(directory, STAGING_CHUNK_SIZE, STAGING_MEMORY_LIMIT);
    VorskFile::DiskBuffer staged(directory, STAGING_CHUNK_SIZE, STAGING_MEMORY_LIMIT);
    const auto addMember = [&](std::uint32_t outputType, std::uint32_t flags, Vorsk::BinaryStreamBuf& buffer) {
        const Vorsk::SmartPtr<OutputDevice> member = factory->CreateOutputDevice(outputType, flags, &buffer, {});
        if (!member.IsNull())
            device->AddOutputDevice(member);
        return !member.IsNull();
    };
    if ((textOutput != nullptr && !addMember(OutputDevice::OUTPUT_TEXT, TEXT_OUTPUT_FLAGS, text)) ||
        (htmlOutput != nullptr && !addMember(OutputDevice::OUTPUT_HTML, HTML_OUTPUT_FLAGS, html)))
        return CONVERSION_E_OUTPUT_DEVICE;

    if (CopyFromStream(input, staged, MAX_INPUT_SIZE) == 0)
        return CONVERSION_E_EMPTY_INPUT;
    staged.SeekG(0);

    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
    const std::atomic<bool> neverStopped{false};
    converter->Convert(BaseConverter::ConvertParams(
        DOCUMENT_URI, staged, false, CONVERSION_OPTIONS, stopFlag != nullptr ? *stopFlag : neverStopped, *device,
        entry, BaseConverter::DEFAULT_STEMMING_TYPE, BaseConverter::NO_SUMMARY, BaseConverter::DEFAULT_STOP_WORDS,
        BaseConverter::NO_SHINGLE, BaseConverter::NO_SHINGLE, BaseConverter::EMPTY_SCRIPT));

    if (textOutput != nullptr) {
        text.SeekG(0);
        CopyToStream(text, *textOutput);
        if (textCharset != nullptr)
            *textCharset = Vorsk::CHARSET_UCS2LE;
    }
    if (device->GetDocumentInfo().IsNull())
        device->SetDocumentInfo(new DocumentInfo);
    const DocumentInfo& info = *device->GetDocumentInfo();
    // A copy-protected document gives its text for indexing, never a copy
    // to read.
    if (htmlOutput != nullptr && !info.DocumentCopyProtected()) {
        html.SeekG(0);
        CopyToStream(html, *htmlOutput);
        if (htmlCharset != nullptr)
            *htmlCharset = Vorsk::CHARSET_UTF8;
    }
    if (documentInfo != nullptr)
        return CreateDocumentInfoArray(info, documentInfo);
    return Platform::S_OK;
}

} // namespace

} // namespace ZorvoConvertersNS::EntryPoints

extern "C" Platform::HRESULT ConvertDocument(const char16_t* contentType, Platform::IUnknown* input,
                                             const std::atomic<bool>* stopFlag, Platform::IUnknown* textOutput,
                                             Vorsk::CHARSET* textCharset, Platform::IUnknown* htmlOutput,
                                             Vorsk::CHARSET* htmlCharset, Platform::SAFEARRAY** documentInfo)
{
    namespace Entry = ZorvoConvertersNS::EntryPoints;
    if (contentType == nullptr || input == nullptr || (textOutput == nullptr && htmlOutput == nullptr))
        return Platform::E_POINTER;
    try {
        const Vorsk::SmartPtr<Platform::IStream> inputStream = Entry::StreamOf(input);
        if (inputStream.IsNull())
            return Platform::E_INVALIDARG;
        Vorsk::SmartPtr<Platform::IStream> textStream;
        if (textOutput != nullptr && (textStream = Entry::StreamOf(textOutput)).IsNull())
            return Platform::E_INVALIDARG;
        Vorsk::SmartPtr<Platform::IStream> htmlStream;
        if (htmlOutput != nullptr && (htmlStream = Entry::StreamOf(htmlOutput)).IsNull())
            return Platform::E_INVALIDARG;
        try {
            const VorskDetection::DocumentTypes type =
                Entry::ConversionParameters::Instance().DocumentType(contentType);
            return Entry::Convert(type, *inputStream, stopFlag, textStream.Get(), textCharset, htmlStream.Get(),
                                  htmlCharset, documentInfo);
        } catch (const ZorvoConvertersNS::StopException&) {
            return Platform::S_FALSE;
        } catch (const ZorvoConvertersNS::EncryptedDocumentException&) {
            return ZorvoConvertersNS::CONVERSION_E_ENCRYPTED;
        } catch (const ZorvoConvertersNS::CorruptedDocumentException&) {
            return ZorvoConvertersNS::CONVERSION_E_CORRUPTED;
        } catch (const ZorvoConvertersNS::UnsupportedCharsetException&) {
            return ZorvoConvertersNS::CONVERSION_E_UNSUPPORTED_CHARSET;
        } catch (const ZorvoConvertersNS::UnsupportedVersionException&) {
            return ZorvoConvertersNS::CONVERSION_E_UNSUPPORTED_VERSION;
        }
    } catch (...) {
        // Memory exhaustion included: nothing crosses into the caller.
        return ZorvoConvertersNS::CONVERSION_E_FAILED;
    }
}
