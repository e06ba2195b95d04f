#include <ZorvoConverters/ZorvoAwaitingReaderConverters.h>

namespace ZorvoConvertersNS {

PPTConverter::PPTConverter(const std::string& temporaryPath)
    : VoidConverter(CONVERTER_TYPE_PPT, u"ppt", temporaryPath, false, true, true, true, true, true, true)
{
}

XLSConverter::XLSConverter(const std::string& temporaryPath)
    : VoidConverter(CONVERTER_TYPE_XLS, u"xls", temporaryPath, false, true, true, true, true, true, true)
{
}

} // namespace ZorvoConvertersNS
