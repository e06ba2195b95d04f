#pragma once
// VoidOutputDevice: the device of a conversion whose output nobody reads.
// It takes every call and writes nothing; the base still collects the
// document information, the links and the attachments.

#include <ZorvoConverters/ZorvoOutputDevice.h>

namespace ZorvoConvertersNS {

class VoidOutputDevice : public OutputDevice {
public:
    explicit VoidOutputDevice(const std::string& temporaryPath);
    ~VoidOutputDevice() override;

    // The unknown type (71) and OUTPUT_VOID.
    VorskDetection::DocumentTypes GetOutputFileFormat() const override;
    std::uint32_t GetOutputTypes() const override;
    // Always 0: never full.
    std::uint32_t Size() const override;

protected:
    void vWriteString(const ConverterString& text, const std::u16string& link) override;
    void vClear() override;
};

} // namespace ZorvoConvertersNS
