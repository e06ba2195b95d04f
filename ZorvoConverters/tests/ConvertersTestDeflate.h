#pragma once
// Compressed documents for the tests: bytes deflated as the system writes
// every compressed document (zlib level 1, memory level 8, 15 window
// bits), for the inflating input to read.

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <string>

namespace ZorvoConverters::Testing {

inline std::string Deflated(const std::string& bytes)
{
    VorskFile::MemoryBuffer input(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    Vorsk::ByteStreamBuf output;
    VorskCompression::ZLib zlib(1, 8, 15);
    VorskCompression::OCompressedBuffer compressor(&output, &zlib, 65536);
    input.Copy(compressor, input.Size());
    compressor.Flush();
    return output.Bytes();
}

} // namespace ZorvoConverters::Testing
