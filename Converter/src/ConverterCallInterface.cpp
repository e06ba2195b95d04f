#include <Converter/ConverterCallInterface.h>

namespace Tolvan {

PendingRecord::~PendingRecord() = default;

ConverterCallInterface::~ConverterCallInterface() = default;

} // namespace Tolvan
