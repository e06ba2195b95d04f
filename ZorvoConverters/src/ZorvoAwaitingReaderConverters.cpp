#include <ZorvoConverters/ZorvoAwaitingReaderConverters.h>

namespace ZorvoConvertersNS {

DOCConverter::DOCConverter(const std::string& temporaryPath)
    : VoidConverter(CONVERTER_TYPE_DOC, u"doc", temporaryPath, true, true, true, true, true, true, true)
{
}

} // namespace ZorvoConvertersNS
