#pragma once
// Cached copies made as the conversion step makes them: the header naming a
// character set (or none, as copies older than the header), then the page
// as a seekable stream of zlib blocks. Highlighting tests and its benchmark
// feed them to the highlighting job.

#include <Tolvan/CachedDocumentCopy.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCompression/VorskSeekableCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>

#include <algorithm>
#include <string_view>

namespace KeywordIndexEngineTesting {

inline void WriteCachedCopy(Vorsk::BinaryStreamBuf& output, std::string_view utf8, Vorsk::CHARSET charset,
                            bool withHeader = true)
{
    if (withHeader)
        Tolvan::CachedDocumentCopy::WriteHeader(output, static_cast<std::uint32_t>(charset));
    VorskCompression::ZLib zlib(1, 8, 15);
    VorskCompression::OSeekableCompressedBuffer compressed(&output, &zlib);
    for (std::size_t done = 0; done < utf8.size();) {
        const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(utf8.size() - done, 1u << 20));
        compressed.Put(utf8.data() + done, piece);
        done += piece;
    }
    compressed.CompressEnd();
}

} // namespace KeywordIndexEngineTesting
