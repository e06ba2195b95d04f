#include <Converter/ConverterCallInterface.h>

namespace Tolvan {

ConverterCallInterface::~ConverterCallInterface() = default;

} // namespace Tolvan
