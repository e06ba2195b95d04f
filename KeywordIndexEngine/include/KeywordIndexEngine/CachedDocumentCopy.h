#pragma once
// The stored form of a document's cached copy, as the index container
// hands it to highlighting:
//   - optionally a 12-byte header: FIRST_MARK, SECOND_MARK, then the
//     document's character set id, three 32-bit little-endian words;
//   - then the document's HTML text in UTF-8 as a seekable block-compressed
//     stream (VorskSeekableCompressedBuffer.h) of zlib blocks (level 1,
//     memory level 8, window bits 15).
// A copy without the marks starts with the compressed stream at its first
// byte; its text is then taken as UTF-8.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskCharset/VorskCharsetID.h>

#include <cstdint>
#include <string_view>

namespace Tolvan::CachedDocumentCopy {

inline constexpr std::uint32_t FIRST_MARK = 0xDEAFBABE;
inline constexpr std::uint32_t SECOND_MARK = 0xB0B00661;
inline constexpr std::uint32_t HEADER_SIZE = 12;

// Writes a copy of `utf8` at the output's write position, with the header
// naming `charset` when `withHeader`.
KEYWORDINDEXENGINE_EXPORT void Write(Vorsk::BinaryStreamBuf& output, std::string_view utf8, Vorsk::CHARSET charset,
                                     bool withHeader = true);

// Reads the header at the copy's read position when the two marks are
// there and returns its character set, or UTF-8 when that set is not one
// the character-set library converts. Without the marks, nothing is
// consumed and the result is UTF-8. The copy must be seekable.
KEYWORDINDEXENGINE_EXPORT Vorsk::CHARSET ReadHeader(Vorsk::BinaryStreamBuf& copy);

} // namespace Tolvan::CachedDocumentCopy
