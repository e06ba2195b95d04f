// Feeds arbitrary bytes to the zlib and raw deflate readers, whole runs and
// through the decompressing stream buffer: they must decode or fail with a
// compression exception, never read out of bounds or end a cut stream as
// if it were whole. The bytes are also compressed and must read back.

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskZLib.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace VorskCompression;

std::unique_ptr<ZLib> Make(bool raw, Vorsk::ByteStreamBuf& in, Vorsk::ByteStreamBuf& out)
{
    if (raw)
        return std::make_unique<ZIPZLib>(in, out);
    return std::make_unique<ZLib>(in, out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (bool raw : {false, true}) {
        std::string whole;
        bool wholeOk = false;
        try {
            Vorsk::ByteStreamBuf in(bytes), out;
            Make(raw, in, out)->Decompress();
            whole = out.Bytes();
            wholeOk = true;
        } catch (const Vorsk::BaseException&) {
        }

        // The stream buffer must agree with the whole run.
        try {
            std::unique_ptr<ZLib> zlib = raw ? std::make_unique<ZIPZLib>() : std::make_unique<ZLib>();
            Vorsk::ByteStreamBuf source(bytes);
            ICompressedBuffer reader(&source, zlib.get(), 100);
            std::string read;
            reader.Copy(read, 0xFFFFFFFFu);
            if (!bytes.empty() && (!wholeOk || read != whole))
                std::abort();
        } catch (const Vorsk::BaseException&) {
            if (wholeOk)
                std::abort();
        }

        if (!bytes.empty()) {
            Vorsk::ByteStreamBuf in(bytes), compressed;
            Make(raw, in, compressed)->Compress();
            Vorsk::ByteStreamBuf back(compressed.Bytes()), out;
            Make(raw, back, out)->Decompress();
            if (out.Bytes() != bytes)
                std::abort();
        }
    }
    return 0;
}
