#include <ZorvoConverters/ZorvoRTFConverter.h>

#include "../ZorvoRewind.h"
#include "ZorvoRTFParser.h"

#include <VorskFile/VorskProgressBuffer.h>

namespace ZorvoConvertersNS {

RTFConverter::RTFConverter(const std::string& temporaryPath)
    : BaseConverter(CONVERTER_TYPE_RTF, u"rtf", temporaryPath, true, true, true, true, true, true, true)
{
}

RTFConverter::~RTFConverter() = default;

void RTFConverter::vConvert(const ConvertParams& params) const
{
    // The reader only reads forward, so an inflated (forward-only) input
    // is read as it stands.
    RewindBuffer(params.Input);
    VorskFile::IProgressBuffer input(params.Input, params.LogEntry, 0,
                                     VorskFile::ProgressBuffer::ms_DefaultMaxProgressUpdate);
    RTFParser parser(input, params.StopFlag, params.Output);
    parser.Run();
}

} // namespace ZorvoConvertersNS
