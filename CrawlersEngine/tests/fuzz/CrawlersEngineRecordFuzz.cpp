// The settings reader and the stored forms of the status and refresh
// records. The first byte chooses the reader (modulo 4). Whatever a reader
// accepts must write bytes that read back to the same bytes.

#include "../SourceInfoDBTestSupport.h"

#include <CrawlersEngine/CrawlersEngineConfig.h>
#include <CrawlersEngine/CustomDataRecord.h>
#include <CrawlersEngine/SourceInfo.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using Tolvan::Testing::StreamedBytes;

template <class T>
void Check(std::string_view bytes)
{
    Vorsk::ByteStreamBuf in(bytes);
    Vorsk::BinaryStream stream(in);
    T value;
    try {
        stream >> value;
    } catch (const Vorsk::BinaryStreamException&) {
        return;
    }
    const std::string written = StreamedBytes(value);
    Vorsk::ByteStreamBuf again(written);
    Vorsk::BinaryStream againStream(again);
    T back;
    againStream >> back;
    if (StreamedBytes(back) != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        Check<Tolvan::CrawlersEngineConfig>(bytes);
        break;
    case 1:
        Check<Tolvan::CustomDataRecord<Tolvan::RefreshInfo>>(bytes);
        break;
    case 2:
        Check<Tolvan::CustomDataRecord<Tolvan::SourceInfoData>>(bytes);
        break;
    default:
        Check<Tolvan::SourceInfo>(bytes);
        break;
    }
    return 0;
}
