// The converters factory's configuration as it arrives from the indexing
// process. Whatever the reader accepts must write back to bytes that read
// to the same configuration.

#include "../ConvertersTestStreams.h"

#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstdlib>
#include <string>

namespace {

std::string Encode(const ZorvoConvertersNS::ConvertersFactoryConfig& config)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << config;
    return buffer.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactoryConfig> config(new ZorvoConvertersNS::ConvertersFactoryConfig);
    try {
        ZorvoConverters::Testing::DecodeInto(bytes, *config);
    } catch (const Vorsk::BinaryStreamException&) {
        // Refused part way: what was read must still write.
        Encode(*config);
        return 0;
    }
    const std::string again = Encode(*config);
    Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactoryConfig> second(new ZorvoConvertersNS::ConvertersFactoryConfig);
    ZorvoConverters::Testing::DecodeInto(again, *second);
    if (Encode(*second) != again)
        std::abort();
    return 0;
}
