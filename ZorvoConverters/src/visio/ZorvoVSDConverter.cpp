#include <ZorvoConverters/ZorvoVSDConverter.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include "../ZorvoRewind.h"
#include "../ZorvoSpilledCopy.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskOLEExceptions.h>
#include <VorskFile/VorskOLEStorage.h>

#include <optional>

namespace ZorvoConvertersNS {

namespace {

// The document's root storage, its children listed.
Vorsk::SmartPtr<VorskFile::OLE::Storage> OpenDrawing(const std::string& temporaryPath,
                                                     Vorsk::BinaryStreamBuf& source)
{
    RewindBuffer(source);
    try {
        return new VorskFile::OLE::Storage(temporaryPath, source);
    } catch (const VorskFile::OLE::NotAStorageOLEException&) {
        throw UnsupportedVersionException();
    } catch (const VorskFile::OLE::CorruptedStorageOLEException&) {
        throw CorruptedDocumentException();
    }
}

} // namespace

VSDConverter::VSDConverter(const std::string& temporaryPath)
    : BaseConverter(CONVERTER_TYPE_VSD, u"vsd", temporaryPath, false, false, false, false, true, true, true)
{
}

VSDConverter::~VSDConverter() = default;

void VSDConverter::vConvert(const ConvertParams& params) const
{
    RewindBuffer(params.Input);
    std::optional<SpilledCopy> copy;
    Vorsk::BinaryStreamBuf* source = &params.Input;
    if (params.Compressed) {
        copy.emplace(params.Input, TemporaryPath(), COPY_CHUNK_SIZE, COPY_MEMORY_LIMIT, nullptr);
        source = &copy->Buffer();
    }
    const Vorsk::SmartPtr<VorskFile::OLE::Storage> root = OpenDrawing(TemporaryPath(), *source);
    params.LogEntry->SetProgress(0.5);

    if (!params.StopFlag.load())
        params.Output.GetDocumentInfo()->ExtractOLEFields(*root);
    if (!params.StopFlag.load()) {
        params.Output.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
        ConverterString uri(params.URI);
        params.Output.WriteString(uri);
        params.Output.EndDocument();
    }
}

} // namespace ZorvoConvertersNS
