// Feeds arbitrary bytes to the LZW decoder (as the PDF reader does) and
// through the decompressing stream buffer: they must decode or fail with a
// compression exception. The bytes are also compressed and must read back.

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskLZW.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace VorskCompression;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte picks the table size, so larger tables are fuzzed too.
    const auto tableSize = size != 0 && (data[0] & 1) != 0 ? LZW::TABLE_SIZE_64K : LZW::TABLE_SIZE_4K;

    std::string whole;
    bool wholeOk = false;
    try {
        Vorsk::ByteStreamBuf in(bytes), out;
        LZW(in, out, tableSize).Decompress();
        whole = out.Bytes();
        wholeOk = true;
    } catch (const Vorsk::BaseException&) {
    }

    try {
        LZW lzw(tableSize);
        Vorsk::ByteStreamBuf source(bytes);
        ICompressedBuffer reader(&source, &lzw, 64);
        std::string read;
        reader.Copy(read, 0xFFFFFFFFu);
        if (wholeOk && read != whole)
            std::abort();
    } catch (const Vorsk::BaseException&) {
        if (wholeOk)
            std::abort();
    }

    if (!bytes.empty()) {
        Vorsk::ByteStreamBuf in(bytes), compressed;
        LZW(in, compressed, tableSize).Compress();
        Vorsk::ByteStreamBuf back(compressed.Bytes()), out;
        LZW(back, out, tableSize).Decompress();
        if (out.Bytes() != bytes)
            std::abort();
    }
    return 0;
}
