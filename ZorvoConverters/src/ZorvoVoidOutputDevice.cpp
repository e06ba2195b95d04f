#include <ZorvoConverters/ZorvoVoidOutputDevice.h>

#include <VorskDetection/VorskFileDetection.h>

namespace ZorvoConvertersNS {

VoidOutputDevice::VoidOutputDevice(const std::string& temporaryPath) : OutputDevice(nullptr, temporaryPath, 0, 0) {}

VoidOutputDevice::~VoidOutputDevice() = default;

VorskDetection::DocumentTypes VoidOutputDevice::GetOutputFileFormat() const
{
    return VorskDetection::DOC_UNKNOWN;
}

std::uint32_t VoidOutputDevice::GetOutputTypes() const
{
    return OUTPUT_VOID;
}

std::uint32_t VoidOutputDevice::Size() const
{
    return 0;
}

void VoidOutputDevice::vWriteString(const ConverterString&, const std::u16string&) {}

void VoidOutputDevice::vClear() {}

} // namespace ZorvoConvertersNS
