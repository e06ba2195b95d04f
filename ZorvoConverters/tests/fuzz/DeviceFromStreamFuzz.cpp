// A device rebuilt from pre-conversion data, then loaded with
// post-conversion data, both as they cross the conversion module's pipe:
// the bytes are the pre-conversion data followed by the post-conversion
// data. Refusals are the stream's end of data, NoOutputDeviceException and
// CorruptedDocumentException; a device that was built writes its data back.

#include "../ConvertersTestDevices.h"

#include <ZorvoConverters/ZorvoBufferFactory.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class MemoryBufferFactory : public ZorvoConvertersNS::BufferFactory {
public:
    Vorsk::BinaryStreamBuf* CreateBuffer() const override
    {
        m_Buffers.push_back(std::make_unique<Vorsk::ByteStreamBuf>());
        return m_Buffers.back().get();
    }

private:
    mutable std::vector<std::unique_ptr<Vorsk::ByteStreamBuf>> m_Buffers;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory> factory(
        new ZorvoConvertersNS::ConvertersFactory("", nullptr));
    const MemoryBufferFactory buffers;
    Vorsk::ByteStreamBuf input(std::string(reinterpret_cast<const char*>(data), size));
    Vorsk::BinaryStream stream(input);
    Vorsk::SmartPtr<ZorvoConvertersNS::OutputDevice> device;
    try {
        device = ZorvoConvertersNS::CreateOutputDeviceFromStream(stream, *factory, buffers, "");
        device->ReadPostConversionDataFromStream(stream);
    } catch (const Vorsk::BinaryStreamException&) {
    } catch (const ZorvoConvertersNS::NoOutputDeviceException&) {
    } catch (const ZorvoConvertersNS::CorruptedDocumentException&) {
    }
    if (!device.IsNull()) {
        ZorvoConverters::Testing::PreData(*device, true);
        ZorvoConverters::Testing::PostData(*device, true);
    }
    return 0;
}
