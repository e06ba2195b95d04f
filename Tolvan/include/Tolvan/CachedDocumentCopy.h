#pragma once
// The stored form of a document's cached copy: what the conversion step
// keeps of a document's HTML version and the index container hands to
// highlighting.
//
//   offset 0   FIRST_MARK, SECOND_MARK: the bytes BE BA AF DE 61 06 B0 B0
//   offset 8   the document's original character set id (u32)
//   offset 12  the HTML text, UTF-8, as a seekable block-compressed stream
//              (VorskCompression::OSeekableCompressedBuffer) of zlib blocks
//              (level 1, memory level 8, window bits 15)
// All words little-endian. Copies made before the header existed start with
// the compressed stream at their first byte; their text is then taken as
// UTF-8. The header names the character set the highlighted page is
// written in; the compressed text is always UTF-8.
//
// This library holds the header; the compressed text is written and read
// with the compression library's seekable buffers by whoever makes or reads
// copies.

#include <Tolvan/TolvanExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskCharset/VorskCharsetID.h>

#include <cstdint>

namespace Tolvan::CachedDocumentCopy {

inline constexpr std::uint32_t FIRST_MARK = 0xDEAFBABE;
inline constexpr std::uint32_t SECOND_MARK = 0xB0B00661;
inline constexpr std::uint32_t HEADER_SIZE = 12;
// The offset of the character set word.
inline constexpr std::uint32_t CHARSET_OFFSET = 8;

// Writes the header naming `charset` at the output's write position.
TOLVAN_EXPORT void WriteHeader(Vorsk::BinaryStreamBuf& output, std::uint32_t charset);

// Rewrites the character set word of the header that starts the copy (at
// byte 0), then puts the write position back at the end of the copy. The
// copy must be seekable and hold at least the header.
TOLVAN_EXPORT void SetCharset(Vorsk::BinaryStreamBuf& copy, std::uint32_t charset);

// Reads the header at the copy's read position when the two marks are
// there and returns its character set, or UTF-8 when that set is not one
// the character-set library converts. Without the marks, nothing is
// consumed and the result is UTF-8. The copy must be seekable.
TOLVAN_EXPORT Vorsk::CHARSET ReadHeader(Vorsk::BinaryStreamBuf& copy);

} // namespace Tolvan::CachedDocumentCopy
