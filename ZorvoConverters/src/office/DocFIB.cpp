/*
 * Draws from the head of the stream the few values that locate the piece table: which table stream
 * holds it, and at what offset and length. The fixed base is judged first, by identifier, version
 * and encryption flags; then the three counted arrays are stepped over to reach a single
 * offset-length pair. Each read goes through one bounds-checked helper, so a count that points
 * past the end of the stream ends in an exception.
 */
#include "DocFIB.h"

#include "DocBytes.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>

#include <vector>

namespace ZorvoConvertersNS::Doc {

namespace {

// The bytes [offset, offset + count) of the stream; CorruptedDocumentException
// when the stream holds fewer.
std::vector<std::uint8_t> ReadFIBBytes(Vorsk::BinaryStreamBuf& stream, std::uint64_t offset, std::uint32_t count)
{
    if (offset + count > stream.Size())
        throw CorruptedDocumentException();
    std::vector<std::uint8_t> bytes(count);
    stream.SeekG(static_cast<std::uint32_t>(offset));
    if (count != 0 && stream.Get(bytes.data(), count) != count)
        throw CorruptedDocumentException();
    return bytes;
}

} // namespace

DocFIB ReadDocFIB(Vorsk::BinaryStreamBuf& wordDocument, std::uint16_t firstVersion)
{
    const std::vector<std::uint8_t> base = ReadFIBBytes(wordDocument, 0, DocFIB::BASE_SIZE + 2);
    if (LE16(base.data()) != DocFIB::IDENTIFIER)
        throw CorruptedDocumentException();
    DocFIB fib;
    fib.nFib = LE16(base.data() + 2);
    if (fib.nFib < firstVersion)
        throw UnsupportedVersionException();
    const std::uint16_t flags = LE16(base.data() + 10);
    if ((flags & (DocFIB::FLAG_ENCRYPTED | DocFIB::FLAG_OBFUSCATED)) != 0)
        throw EncryptedDocumentException();
    fib.table1 = (flags & DocFIB::FLAG_TABLE_1) != 0;

    // csw 16-bit values, cslw 32-bit values, cbRgFcLcb pairs, each count
    // in 16 bits before its array.
    std::uint64_t at = DocFIB::BASE_SIZE;
    const std::uint16_t csw = LE16(base.data() + DocFIB::BASE_SIZE);
    // Each step skips a count's own two bytes and then its array. With csw 14 and cslw 22, `at`
    // goes 32, 62, 152, then 154, and the CLX pair is read at 154 + 8 * 33 = 418.
    at += 2 + 2 * std::uint64_t{csw};
    const std::uint16_t cslw = LE16(ReadFIBBytes(wordDocument, at, 2).data());
    at += 2 + 4 * std::uint64_t{cslw};
    const std::uint16_t pairs = LE16(ReadFIBBytes(wordDocument, at, 2).data());
    at += 2;
    // The pair is picked by index 33, so at least 34 pairs must be present.
    if (pairs <= DocFIB::CLX_PAIR)
        throw CorruptedDocumentException();
    const std::vector<std::uint8_t> clx = ReadFIBBytes(wordDocument, at + 8 * std::uint64_t{DocFIB::CLX_PAIR}, 8);
    fib.fcClx = LE32(clx.data());
    fib.lcbClx = LE32(clx.data() + 4);
    return fib;
}

} // namespace ZorvoConvertersNS::Doc
