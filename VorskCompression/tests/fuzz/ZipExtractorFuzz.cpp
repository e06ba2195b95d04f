// Feeds arbitrary bytes to the ZIP reader: attaching, listing and extracting
// every entry into memory must end with the entry's bytes or a compression
// exception, never read outside the archive, write more than an entry
// declares or pass the extraction cap.

#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskZipExtractor.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using VorskCompression::ZipExtractor;
    constexpr std::uint64_t LIMIT = 16 * 1024 * 1024;
    Vorsk::ByteStreamBuf archive(std::string_view(reinterpret_cast<const char*>(data), size));
    ZipExtractor extractor;
    extractor.SetExtractionLimit(LIMIT);
    try {
        extractor.SetZipBuffer(archive);
    } catch (const VorskCompression::CompressionException&) {
        return 0;
    }
    std::vector<std::u16string> names;
    extractor.ListFiles(names);
    for (const std::u16string& name : names) {
        try {
            extractor.GetFileLastModDate(name);
        } catch (const Vorsk::DateTimeInvalidException&) {
        }
        Vorsk::ByteStreamBuf output;
        Vorsk::BinaryStream stream(output);
        try {
            if (!extractor.ExtractFile(name, stream))
                std::abort();
            if (output.Bytes().size() != extractor.GetOriginalFileSize(name))
                std::abort();
        } catch (const VorskCompression::CompressionException&) {
            if (output.Bytes().size() > extractor.GetOriginalFileSize(name))
                std::abort();
        }
        if (extractor.GetExtractedSize() > LIMIT)
            std::abort();
    }
    return 0;
}
