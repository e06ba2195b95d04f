#include <ZorvoConverters/ZorvoVSDConverter.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include "../office/OfficeCompoundDocument.h"

#include <VorskCore/VorskLogEntry.h>

namespace ZorvoConvertersNS {

VSDConverter::VSDConverter(const std::string& temporaryPath)
    : BaseConverter(CONVERTER_TYPE_VSD, u"vsd", temporaryPath, false, false, false, false, true, true, true)
{
}

VSDConverter::~VSDConverter() = default;

void VSDConverter::vConvert(const ConvertParams& params) const
{
    const OfficeCompoundDocument drawing(params, TemporaryPath(), COPY_CHUNK_SIZE, COPY_MEMORY_LIMIT);
    params.LogEntry->SetProgress(0.5);

    if (!params.StopFlag.load())
        params.Output.GetDocumentInfo()->ExtractOLEFields(drawing.Root());
    if (!params.StopFlag.load()) {
        params.Output.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
        ConverterString uri(params.URI);
        params.Output.WriteString(uri);
        params.Output.EndDocument();
    }
}

} // namespace ZorvoConvertersNS
