// The compressed RTF decoder over any bytes: it must refuse or decode,
// never read or write out of bounds, and never give more than the header's
// raw size.

#include <PlatformMAPI/CompressedRTF.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void DecodeCompressedRTF(const std::string& input)
{
    Platform::CompressedRTFDecoder decoder;
    if (Platform::FAILED(decoder.Open(input)))
        return;
    std::uint8_t block[333];
    std::uint64_t total = 0;
    for (;;) {
        std::uint32_t produced = 0;
        const Platform::HRESULT result = decoder.Read(block, sizeof block, produced);
        total += produced;
        if (total > decoder.RawSize())
            std::abort();
        if (result != Platform::S_OK)
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    DecodeCompressedRTF(input);
    // Again with the CRC the data has, so that the decoding itself is reached.
    if (input.size() >= Platform::CompressedRTFDecoder::HEADER_SIZE) {
        const std::uint32_t crc =
            Platform::CompressedRTFDecoder::Crc(data + Platform::CompressedRTFDecoder::HEADER_SIZE,
                                                size - Platform::CompressedRTFDecoder::HEADER_SIZE);
        for (int index = 0; index < 4; ++index)
            input[12 + static_cast<std::size_t>(index)] = static_cast<char>((crc >> (8 * index)) & 0xFF);
        DecodeCompressedRTF(input);
    }
    return 0;
}
