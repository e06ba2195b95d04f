#pragma once
// The part of a Word document's file information block (FIB) that the
// text reader needs. The FIB opens the "WordDocument" stream: a fixed
// 32-byte base (identifier, version, flags), then three arrays each led by
// its count: 16-bit values, 32-bit values (the lengths of the text's
// parts) and pairs of 32-bit offset and length into the table stream.

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <cstdint>

namespace ZorvoConvertersNS::Doc {

struct DocFIB {
    static constexpr std::uint16_t IDENTIFIER = 0xA5EC;
    // The base's flags: fEncrypted, fWhichTblStm, fObfuscated.
    static constexpr std::uint16_t FLAG_ENCRYPTED = 0x0100;
    static constexpr std::uint16_t FLAG_TABLE_1 = 0x0200;
    static constexpr std::uint16_t FLAG_OBFUSCATED = 0x8000;
    static constexpr std::uint32_t BASE_SIZE = 32;
    // The index of the CLX's pair among the offset-length pairs.
    static constexpr std::uint32_t CLX_PAIR = 33;

    std::uint16_t nFib = 0;
    // The table stream is "1Table" (else "0Table").
    bool table1 = false;
    // Where the CLX (the piece table and the formatting before it) lies in
    // the table stream.
    std::uint32_t fcClx = 0;
    std::uint32_t lcbClx = 0;
};

// Reads the FIB from the start of `wordDocument`, checked in this order:
// the identifier and the arrays' counts against the stream
// (CorruptedDocumentException), the version against `firstVersion`
// (UnsupportedVersionException), the encryption flags
// (EncryptedDocumentException).
DocFIB ReadDocFIB(Vorsk::BinaryStreamBuf& wordDocument, std::uint16_t firstVersion);

} // namespace ZorvoConvertersNS::Doc
