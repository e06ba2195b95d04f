// The custom converter: the administrator's script turns the document into
// an intermediate document, which the converter of its kind then converts.

#include <ZorvoConverters/ZorvoCustomConverter.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include "../ZorvoRewind.h"

#include <COMZorvoConvertersWrappers/COMZorvoConvertersWrappers.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCOM/VorskCOMIFilterWrapper.h>
#include <VorskCOM/VorskCOMMutex.h>
#include <VorskCOMHelper/VorskCOMExceptions.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskFile/VorskDiskBuffer.h>

#include <Platform/ComString.h>

#include <memory>
#include <new>
#include <optional>

namespace ZorvoConvertersNS {

namespace {

namespace Wrappers = COMZorvoConvertersWrappersNS;

// Runs the script with its items, turning the script host's errors into
// the converter's own, which name the script.
void RunCustomScript(VorskCOM::ActiveScript& host, const VorskCOM::ScriptFile& script,
                     const VorskCOM::ActiveScript::NamedItems& items)
{
    try {
        host.Execute(script.GetCode(), items);
    } catch (const VorskCOM::ActiveScript::Exception& error) {
        if (error.What().empty())
            throw InvalidCustomConverterException(
                VORSK_MESSAGE(Messages::MODULE, Messages::CUSTOM_SCRIPT_ERROR, script.GetPath()));
        throw InvalidCustomConverterException(VORSK_MESSAGE(Messages::MODULE, Messages::CUSTOM_SCRIPT_ERROR_AT,
                                                            script.GetPath(), error.What(), error.Line(),
                                                            error.Column()));
    } catch (const VorskCOM::ActiveScriptsException& error) {
        if (error.What().empty())
            throw InvalidCustomConverterException(
                VORSK_MESSAGE(Messages::MODULE, Messages::CUSTOM_SCRIPT_ERROR, script.GetPath()));
        throw InvalidCustomConverterException(
            VORSK_MESSAGE(Messages::MODULE, Messages::CUSTOM_SCRIPT_ERROR_TEXT, script.GetPath(), error.What()));
    }
}

// The script object's file extension: the text after the last '.' of the
// URI's last name, which is what the document's file type becomes.
std::u16string FileExtensionOf(Wrappers::IDocumentInfo& info)
{
    Platform::BSTR text = nullptr;
    if (Platform::FAILED(info.get_FileExtension(&text)))
        return std::u16string();
    const std::unique_ptr<char16_t, void (*)(Platform::BSTR)> owned(text, [](Platform::BSTR t) {
        Platform::SysFreeString(t);
    });
    return text == nullptr ? std::u16string() : std::u16string(text, Platform::SysStringLen(text));
}

} // namespace

const std::u16string CustomConverter::PRE_CONVERSION_ITEM = u"PreConversion";
const std::u16string CustomConverter::DOCUMENT_INFO_ITEM = u"DocumentInfo";
const std::u16string CustomConverter::MUTEX_ITEM = u"Mutex";
const std::u16string CustomConverter::IFILTER_WRAPPER_ITEM = u"IFilterWrapper";

CustomConverter::CustomConverter(const std::string& temporaryPath,
                                 const Vorsk::SmartPtrToConst<ConvertersFactory>& factory,
                                 const VorskCOM::ScriptFile& script,
                                 const VorskCOM::ScriptFile& postConversionScript)
    : BaseConverter(CONVERTER_TYPE_CUSTOM, std::u16string(), temporaryPath, false, false, false, false, true, true,
                    false),
      m_Factory(factory),
      m_Script(script),
      m_PostConversionScript(postConversionScript)
{
}

CustomConverter::~CustomConverter() = default;

void CustomConverter::vConvert(const ConvertParams& params) const
{
    if (!m_Script.IsValid())
        throw InvalidCustomConverterException(
            VORSK_MESSAGE(Messages::MODULE, Messages::INVALID_CUSTOM_CONVERTER_SCRIPT, m_Script.GetPath()));

    // An unknown language fails here, as the script host says.
    VorskCOM::ActiveScript host(m_Script.GetLanguage());

    // An inflated input reads forward only: the script gets a seekable copy.
    Vorsk::BinaryStreamBuf* input = &params.Input;
    std::optional<VorskFile::DiskBuffer> inputCopy;
    if (params.Compressed) {
        inputCopy.emplace(TemporaryPath(), BUFFER_CHUNK_SIZE, BUFFER_MEMORY_LIMIT);
        params.Input.Copy(*inputCopy, 0xFFFFFFFF);
        RewindBuffer(*inputCopy);
        input = &*inputCopy;
    }
    VorskFile::DiskBuffer intermediate(TemporaryPath(), BUFFER_CHUNK_SIZE, BUFFER_MEMORY_LIMIT);

    const Vorsk::SmartPtr<Wrappers::IPreConversion> pre =
        Wrappers::CreatePreConversionSP(input, &intermediate, TemporaryPath());
    const Vorsk::SmartPtr<Wrappers::IDocumentInfo> info =
        Wrappers::CreateDocumentInfoSP(params.URI, std::u16string(), std::u16string(), Vorsk::DateTime::minimum,
                                       std::u16string(), std::u16string(), {}, {}, {});
    const Vorsk::SmartPtr<VorskCOM::IVorskMutex> mutex = VorskCOM::CreateCOMMutex();
    const Vorsk::SmartPtr<VorskCOM::IVorskIFilterWrapper> filter = VorskCOM::CreateIFilterWrapper();
    if (pre.IsNull() || info.IsNull() || mutex.IsNull() || filter.IsNull())
        throw std::bad_alloc();

    const VorskCOM::ActiveScript::NamedItems items{
        {PRE_CONVERSION_ITEM, Vorsk::SmartPtr<Platform::IDispatch>(pre.Get())},
        {DOCUMENT_INFO_ITEM, Vorsk::SmartPtr<Platform::IDispatch>(info.Get())},
        {MUTEX_ITEM, Vorsk::SmartPtr<Platform::IDispatch>(mutex.Get())},
        {IFILTER_WRAPPER_ITEM, Vorsk::SmartPtr<Platform::IDispatch>(filter.Get())},
    };
    RunCustomScript(host, m_Script, items);

    // What the script set stays in the information even when it rejects
    // the document.
    ApplyDocumentInfoChanges(info, params);
    Platform::VARIANT_BOOL accepted = Platform::VARIANT_FALSE;
    if (Platform::FAILED(info->get_Accepted(&accepted)) || accepted != Platform::VARIANT_TRUE)
        throw CorruptedDocumentException();

    RewindBuffer(intermediate);
    bool usedCopy = false;
    const Vorsk::SmartPtrToConst<BaseConverter> converter =
        m_Factory->CreateConverter(intermediate, false, nullptr, usedCopy);
    if (converter.IsNull())
        throw InvalidFormatCustomConversionException(
            VORSK_MESSAGE(Messages::MODULE, Messages::INVALID_CUSTOM_CONVERSION_OUTPUT));

    RewindBuffer(intermediate);
    converter->Convert(ConvertParams(params.URI, intermediate, false, params.Options, params.StopFlag, params.Output,
                                     params.LogEntry, params.StemmingType, params.SummarySize, params.StopWords,
                                     params.ShingleSize, params.MaxShingles, m_PostConversionScript));

    params.Output.GetDocumentInfo()->FileType(FileExtensionOf(*info));
}

} // namespace ZorvoConvertersNS
