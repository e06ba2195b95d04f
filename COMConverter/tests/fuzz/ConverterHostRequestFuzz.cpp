// The converter host's readers over bytes from its client: a request
// message (its code and block), then what the host reads from the block of
// each request (the initialisation stream, the document's zlib stream and
// its record, a new configuration, a priority), and the snapshot of a log
// entry a client reads back. Nothing may crash, hang or allocate on a
// count the bytes do not back.

#include "src/ConverterHostProtocol.h"

#include <Converter/ConvertersConfig.h>

#include <Tolvan/Document.h>

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

namespace P = Tolvan::ConverterHostProtocol;

void ReadBlockAs(std::uint32_t code, Vorsk::BinaryStreamBuf& block)
{
    block.SeekG(0);
    Vorsk::BinaryStream stream(block);
    switch (code) {
    case P::INITIALIZE: {
        Tolvan::ConvertersConfig config;
        std::int32_t priority = 0;
        stream >> config >> priority;
        break;
    }
    case P::USE_NEW_CONFIG: {
        Tolvan::ConvertersConfig config;
        stream >> config;
        break;
    }
    case P::PRIORITY: {
        std::int32_t priority = 0;
        stream >> priority;
        break;
    }
    case P::CONVERT: {
        VorskCompression::ZLib zlib(1, 8, 15);
        VorskCompression::ICompressedBuffer decompressing(&block, &zlib, 0x10000);
        Vorsk::BinaryStream reader(decompressing);
        Tolvan::Document document;
        reader >> document;
        break;
    }
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        Vorsk::ByteStreamBuf in(bytes);
        Vorsk::BinaryStream stream(in);
        VorskFile::MemoryBuffer block(4096);
        try {
            const P::Request request = P::ReadRequest(stream, block);
            ReadBlockAs(request.code, block);
        } catch (const Vorsk::BaseException&) {
        }
    }
    {
        Vorsk::ByteStreamBuf in(bytes);
        Vorsk::BinaryStream stream(in);
        P::EntrySnapshot snapshot;
        try {
            stream >> snapshot;
        } catch (const Vorsk::BaseException&) {
        }
    }
    return 0;
}
