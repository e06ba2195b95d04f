// Feeds arbitrary bytes to the seekable block-compressed stream reader: its
// table must be refused cleanly when it does not describe the stream, and
// every block must decode to exactly its length or fail. Reads at positions
// taken from the input exercise the block cache with one and two blocks.

#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskSeekableCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>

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
    ZLib zlib;
    for (std::uint32_t cache : {1u, 2u}) {
        try {
            Vorsk::ByteStreamBuf source(bytes);
            ISeekableCompressedBuffer reader(&source, &zlib, cache);
            const std::uint32_t total = reader.Size();
            std::string all;
            reader.Copy(all, 0xFFFFFFFFu);
            if (all.size() != total)
                std::abort();
            // Ranges at positions drawn from the input must match the whole.
            for (std::size_t i = 0; i + 2 <= size && i < 16; i += 2) {
                const std::uint32_t at = total == 0 ? 0 : (data[i] * 257u + data[i + 1] * 65537u) % (total + 1);
                reader.SeekG(at);
                char piece[300];
                const std::uint32_t got = reader.Get(piece, sizeof piece);
                if (all.compare(at, got, piece, got) != 0 || (got < sizeof piece && at + got != total))
                    std::abort();
            }
        } catch (const Vorsk::BaseException&) {
        }
    }
    return 0;
}
