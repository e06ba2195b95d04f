#pragma once
// Lists of unsigned 32-bit values as Elias delta codes: the posting lists,
// security sets and term lists of the keyword index.
//
// The code of x (1 <= x <= 4294967295): with N the number of significant
// bits of x and L the number of significant bits of N minus one, L zero
// bits, then N in L+1 bits, then the N-1 low bits of x (1 to 42 bits).
//
// A list is the code of count + 1, then one code per value, then zero bits
// up to a byte boundary: self-delimiting, so lists follow each other in a
// file or inside other records. In the gap form each value is coded as
// (value - previous + 1) modulo 2^32, previous being the base for the first
// value; in the plain form as value + 1. So a plain value must be below
// 4294967295 and, in the gap form, no value may be exactly one less than its
// predecessor (the gap would code as 0); any other sequence reads back
// exactly, decreasing ones included.

#include <VorskCompression/VorskCompressionExport.h>

#include <cstdint>

namespace Vorsk {
class BitVector;
template <class T>
class FastVector;
} // namespace Vorsk

namespace VorskCompression {

class BitsReaderWriter;

class VORSKCOMPRESSION_EXPORT EliasDeltaCodes {
public:
    EliasDeltaCodes() = delete;

    // Writes one list at the stream's write position. A value the form
    // cannot code throws std::invalid_argument before anything is written.
    static void Compress(const Vorsk::FastVector<std::uint32_t>& values, bool gaps, BitsReaderWriter& writer,
                         std::uint32_t base = 0);

    // Reads one list, appends its values and returns their count; the
    // stream then stands at the first byte after the list. An empty stream
    // throws CompressionEmptyInputStreamException; a list that its input
    // cannot hold, or a code longer than 32 bits, throws
    // CompressionCorruptedStreamException.
    static std::uint32_t Uncompress(BitsReaderWriter& reader, bool gaps, Vorsk::FastVector<std::uint32_t>& values,
                                    std::uint32_t base = 0);
    // Reads one list and sets (or, with `bitValue` false, clears) the bit of
    // each value in `bits`, which is not grown: a value at or beyond its
    // size throws CompressionCorruptedStreamException. `unused` has no effect.
    static std::uint32_t Uncompress(BitsReaderWriter& reader, bool gaps, Vorsk::BitVector& bits, bool bitValue,
                                    bool unused, std::uint32_t base = 0);
    // Reads the list held in `length` bytes at `bytes` (a code kept in
    // memory, such as a word position block), appends its values and
    // returns their count: the values, and the exceptions, of Uncompress
    // over a stream of exactly those bytes, decoded without a stream.
    static std::uint32_t UncompressBytes(const void* bytes, std::uint32_t length, bool gaps,
                                         Vorsk::FastVector<std::uint32_t>& values, std::uint32_t base = 0);

private:
    static void ToDelta(BitsReaderWriter& writer, std::uint32_t x);
    // Reads one code and returns x - 1.
    static std::uint32_t FromDelta(BitsReaderWriter& reader);
};

} // namespace VorskCompression
