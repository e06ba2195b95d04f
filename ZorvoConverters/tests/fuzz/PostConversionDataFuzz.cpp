// A text device reading post-conversion data from the conversion module.
// The first byte chooses which of the five extra buffers the reader has;
// the rest is the data. Whatever the reader accepts must write back to
// data that an identical device reads to the same bytes.

#include "../ConvertersTestDevices.h"

#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <array>
#include <cstdlib>
#include <string>

namespace {

using ZorvoConvertersNS::OutputDevice;

struct Reader {
    explicit Reader(std::uint8_t presence)
    {
        OutputDevice::Buffers extra{};
        for (std::size_t i = 0; i < extra.size(); ++i) {
            if (presence & (1u << i))
                extra[i] = &buffers[i];
        }
        device = new ZorvoConvertersNS::TextOutputDevice(&output, "", 0, 0, extra);
    }
    Vorsk::ByteStreamBuf output;
    std::array<Vorsk::ByteStreamBuf, OutputDevice::EXTRA_BUFFER_COUNT> buffers;
    Vorsk::SmartPtr<ZorvoConvertersNS::TextOutputDevice> device;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    Reader first(data[0]);
    try {
        ZorvoConverters::Testing::ReadPostData(*first.device, bytes);
    } catch (const Vorsk::BinaryStreamException&) {
        // Refused part way: what was read must still write.
        ZorvoConverters::Testing::PostData(*first.device, true);
        return 0;
    }
    const std::string again = ZorvoConverters::Testing::PostData(*first.device, true);
    Reader second(data[0]);
    ZorvoConverters::Testing::ReadPostData(*second.device, again);
    if (ZorvoConverters::Testing::PostData(*second.device, true) != again)
        std::abort();
    return 0;
}
