// Devices rebuilt from pre-conversion data: the conversion module's copy of
// the caller's device, and the members of a multiple device.

#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <ZorvoConverters/ZorvoBufferFactory.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoMultipleOutputDevice.h>
#include <ZorvoConverters/ZorvoVoidOutputDevice.h>

#include <VorskBase/VorskBinaryStream.h>

namespace ZorvoConvertersNS {

namespace {

// The data come from another process: multiple devices inside multiple
// devices, which the library never builds past one level, are refused
// beyond this depth rather than followed down the stack.
constexpr int MAX_NESTED_MULTIPLE_DEVICES = 4;
thread_local int t_NestedMultipleDevices = 0;

class NestingGuard {
public:
    NestingGuard()
    {
        if (t_NestedMultipleDevices >= MAX_NESTED_MULTIPLE_DEVICES)
            throw CorruptedDocumentException();
        ++t_NestedMultipleDevices;
    }
    ~NestingGuard() { --t_NestedMultipleDevices; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

} // namespace

Vorsk::SmartPtr<OutputDevice> CreateOutputDeviceFromStream(Vorsk::BinaryStream& stream,
                                                           const ConvertersFactory& factory,
                                                           const BufferFactory& buffers,
                                                           const std::string& temporaryPath)
{
    std::uint8_t multiple = 0;
    std::uint32_t outputTypes = 0;
    stream >> multiple >> outputTypes;
    Vorsk::SmartPtr<OutputDevice> device;
    if (multiple != 0) {
        device = new MultipleOutputDevice(temporaryPath);
    } else {
        std::uint32_t outputFlags = 0;
        stream >> outputFlags;
        std::uint8_t present[OutputDevice::EXTRA_BUFFER_COUNT] = {};
        for (std::uint8_t& flag : present)
            stream >> flag;
        if (outputTypes == OutputDevice::OUTPUT_VOID) {
            device = new VoidOutputDevice(temporaryPath);
        } else {
            // Only the output types a device has get buffers.
            switch (outputTypes) {
            case OutputDevice::OUTPUT_TEXT:
            case OutputDevice::OUTPUT_HTML:
            case OutputDevice::OUTPUT_XML:
                break;
            default:
                throw NoOutputDeviceException();
            }
            Vorsk::BinaryStreamBuf* output = buffers.CreateBuffer();
            OutputDevice::Buffers extra{};
            for (std::size_t i = 0; i < extra.size(); ++i)
                extra[i] = present[i] != 0 ? buffers.CreateBuffer() : nullptr;
            device = factory.CreateOutputDevice(outputTypes, outputFlags, output, extra);
            if (device.IsNull())
                throw NoOutputDeviceException();
        }
    }
    std::uint8_t hasInfo = 0;
    stream >> hasInfo;
    if (hasInfo != 0) {
        Vorsk::SmartPtr<DocumentInfo> info(new DocumentInfo);
        stream >> *info;
        device->SetDocumentInfo(info);
    }
    device->CreateFromStream(stream, factory, buffers);
    return device;
}

void MultipleOutputDevice::CreateFromStream(Vorsk::BinaryStream& stream, const ConvertersFactory& factory,
                                            const BufferFactory& buffers)
{
    OutputDevice::CreateFromStream(stream, factory, buffers);
    const NestingGuard nesting;
    std::uint32_t count = 0;
    stream >> count;
    // Members are added as they are read: the count sizes nothing.
    for (std::uint32_t i = 0; i < count; ++i)
        AddOutputDevice(CreateOutputDeviceFromStream(stream, factory, buffers, TemporaryPath()));
}

} // namespace ZorvoConvertersNS
