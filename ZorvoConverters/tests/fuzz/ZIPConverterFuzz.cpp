// The ZIP converter through the pipeline over arbitrary archives, read in
// place or inflated from a compressed input when the first byte asks for
// it. Only the framework's exceptions may leave; every attachment holds an
// empty buffer or one zlib stream that inflates to its original size, and
// the text holds one line per attachment.

#include "../ConvertersTestConversion.h"
#include "../ConvertersTestDeflate.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocument.h>
#include <ZorvoConverters/ZorvoZIPConverter.h>

#include <VorskBase/VorskBinaryStream.h>

#include <zlib.h>

#include <cstdlib>
#include <string>

namespace {

// The inflated size of a zlib stream, or -1 when it is not one whole stream.
long long InflatedSize(const std::string& bytes)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        std::abort();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    char block[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(block);
        stream.avail_out = sizeof block;
        result = inflate(&stream, Z_NO_FLUSH);
    }
    const long long size = result == Z_STREAM_END && stream.avail_in == 0 ? static_cast<long long>(stream.total_out) : -1;
    inflateEnd(&stream);
    return size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ZorvoConverters::Testing;
    if (size == 0)
        return 0;
    static const ZorvoConvertersNS::ZIPConverter converter("");
    const std::string archive(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool compressed = (data[0] & 1) != 0;
    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output);
    Conversion conversion(device, compressed ? Deflated(archive) : archive);
    conversion.compressed = compressed;
    conversion.uri = u"file:///fuzz.zip";
    try {
        conversion.Run(converter);
    } catch (const ZorvoConvertersNS::FatalException&) {
    }
    std::size_t attachments = 0;
    ZorvoConvertersNS::Document document("");
    while (device.GetNextAttachment(document)) {
        ++attachments;
        std::string bytes;
        Vorsk::BinaryStreamBuf& buffer = document.CmpDocumentData();
        buffer.SeekG(0);
        buffer.Copy(bytes, buffer.Size());
        if (bytes.empty() ? document.OriginalSize() != 0 : InflatedSize(bytes) != document.OriginalSize())
            std::abort();
        if (document.URI().compare(0, 17, u"file:///fuzz.zip?") != 0)
            std::abort();
    }
    std::size_t lines = 0;
    for (const std::u16string& string : device.strings)
        lines += string == u"\n";
    if (lines != attachments)
        std::abort();
    return 0;
}
