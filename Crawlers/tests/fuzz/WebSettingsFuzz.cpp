// The web crawler's settings readers and the web source's custom-data
// reader over any bytes. The first byte chooses the reader (modulo 3).
// Whatever a reader accepts must write bytes that read back to an equal
// record.

#include <Crawlers/CrawlerException.h>
#include <Crawlers/WebConfig.h>
#include <Crawlers/WebCrawlerInformationSource.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

template <class T>
void RoundTrip(std::string_view bytes)
{
    Vorsk::ByteStreamBuf in(bytes);
    Vorsk::BinaryStream stream(in);
    T record;
    try {
        stream >> record;
    } catch (const Vorsk::BinaryStreamException&) {
        return;
    } catch (const Tolvan::WebCrawlerException&) {
        return;
    }
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream written(out);
    written << record;
    Vorsk::ByteStreamBuf again(out.Bytes());
    Vorsk::BinaryStream reread(again);
    T copy;
    reread >> copy;
    if (!(copy == record))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        RoundTrip<Tolvan::WebCrawlerConfig>(bytes);
        break;
    case 1:
        RoundTrip<Tolvan::WebDownloaderConfig>(bytes);
        break;
    default:
        RoundTrip<Tolvan::WebSourceSettings>(bytes);
        break;
    }
    return 0;
}
