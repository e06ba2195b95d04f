/*
 * Pins down the observable behaviour of BitVector: its byte layout, buffer growth, set operations,
 * range and list writes, iterators and copying. Most checks turn a vector into a string of '0' and
 * '1' and compare it with a literal or with a result worked out bit by bit. Some look at the raw
 * bytes and the capacity instead, since bits beyond the size and the exact buffer length are part
 * of what is expected. The tests share no vectors and can run in any order.
 */
#include <VorskCore/VorskBitVector.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Vorsk;

// The bits below the size as '0'/'1' characters.
std::string Bits(const BitVector& vector)
{
    // Character i of the result is bit i. Iteration stops at the size, so set bits left over in
    // the last byte do not show.
    std::string bits;
    for (bool bit : vector)
        bits.push_back(bit ? '1' : '0');
    return bits;
}

BitVector FromBits(const std::string& bits)
{
    // Building by push_back gives even a short vector the 1024-byte buffer of the first push,
    // while a sized constructor allocates just the bytes needed. Tests that look at the capacity
    // depend on this difference.
    BitVector vector;
    for (char c : bits)
        vector.push_back(c == '1');
    return vector;
}

TEST(BitVector, LayoutIsMostSignificantBitFirst)
{
    BitVector ones(10, true);
    EXPECT_EQ(ones.size(), 10u);
    EXPECT_EQ(ones.sizeInBytes(), 2u);
    EXPECT_EQ(ones.capacityInBytes(), 2u);
    EXPECT_EQ(ones.capacity(), 16u);
    EXPECT_EQ(ones.getPtr()[0], 0xFF);
    // The fill covers whole bytes: bits 10 to 15 lie beyond the size and are still set.
    EXPECT_EQ(ones.getPtr()[1], 0xFF);
    EXPECT_TRUE(ones.at(9));

    BitVector zeros(16, false);
    zeros.set(0, true);
    zeros.set(9, true);
    EXPECT_EQ(zeros.getPtr()[0], 0x80);
    // Bit 9 is in byte 9 / 8 = 1, at offset 1 from the top, hence 0x80 >> 1 = 0x40.
    EXPECT_EQ(zeros.getPtr()[1], 0x40);
    EXPECT_TRUE(zeros.front());
    EXPECT_FALSE(zeros.back());

    // Decoders write bits straight into the bytes.
    zeros.getPtr()[1] |= 0x01;
    // The lowest bit of byte 1 is the last of its eight positions, 8 + 7 = 15.
    EXPECT_TRUE(zeros[15]);
    zeros.set(0, false);
    EXPECT_EQ(zeros.getPtr()[0], 0x00);

    const std::uint8_t bytes[] = {0xA5, 0xF0};
    const BitVector copied(bytes, 12);
    // 0xA5 is 10100101 and the upper half of 0xF0 is 1111; the remaining four bits fall beyond the
    // size of 12.
    EXPECT_EQ(Bits(copied), "101001011111");
    EXPECT_TRUE(BitVector().empty());
    EXPECT_EQ(BitVector().getPtr(), nullptr);
}

TEST(BitVector, PushBackGrowth)
{
    BitVector vector;
    vector.push_back(true);
    EXPECT_EQ(vector.capacityInBytes(), 1024u);
    // 1024 bytes hold 8192 bits, and this loop stops one short of that.
    for (int i = 1; i < 8191; ++i)
        vector.push_back(i % 3 == 0);
    EXPECT_EQ(vector.size(), 8191u);
    EXPECT_EQ(vector.capacityInBytes(), 1024u);
    // This push is the 8192nd bit and would still fit, yet the buffer is expected to double
    // already: one bit always stays spare after a push.
    vector.push_back(true);
    EXPECT_EQ(vector.capacityInBytes(), 2048u);
    for (std::uint32_t i = 1; i < 8191; ++i)
        ASSERT_EQ(vector.at(i), i % 3 == 0) << i;
    EXPECT_TRUE(vector.back());

    vector.pop_back();
    EXPECT_EQ(vector.size(), 8191u);
    vector.clear();
    EXPECT_EQ(vector.size(), 0u);
    // Unlike shrinking with resize or pop_back, clear gives the buffer back.
    EXPECT_EQ(vector.capacityInBytes(), 0u);
}

TEST(BitVector, KeepsGrowingPastHalfAMegabyte)
{
    BitVector vector;
    const std::uint32_t count = 0x80000 * 8 * 3; // three times 512 KiB of bits
    for (std::uint32_t i = 0; i < count; ++i)
        vector.push_back(i % 7 == 0);
    EXPECT_EQ(vector.size(), count);
    // The count is 12582912 bits, or 1572864 bytes. The extra byte follows from the spare bit that
    // a push keeps.
    EXPECT_GE(vector.capacityInBytes(), count / 8 + 1);
    // Checking each bit would be slow, so bits are sampled. The step 4093 shares no factor with 7
    // or 8, so the samples meet set and clear bits at all offsets within a byte.
    for (std::uint32_t i = 0; i < count; i += 4093)
        ASSERT_EQ(vector.at(i), i % 7 == 0) << i;
    // The sampling does not land on the last bit, so it is checked separately.
    EXPECT_EQ(vector.at(count - 1), (count - 1) % 7 == 0);
}

TEST(BitVector, ResizeAndReserve)
{
    BitVector vector;
    vector.resize(3, true);
    vector.resize(1);
    // Shrinking from 3 to 1 may leave old ones in the byte; growing again with false has to
    // overwrite them, so bits 1 and 2 read 0.
    vector.resize(8, false);
    EXPECT_EQ(Bits(vector), "10000000");

    // Growth inside the last byte sets the rest of that byte.
    BitVector ragged(3, false);
    ragged.resize(5, true);
    // 0x1F is 00011111: the three old bits stay 0, and bits 5 to 7 are set although the size is
    // only 5.
    EXPECT_EQ(ragged.getPtr()[0], 0x1F);

    BitVector reserved = FromBits("101");
    const std::uint32_t capacity = reserved.capacityInBytes();
    // The argument counts bits and the growth is exact: 1024 * 8 + 1 bits need 1025 bytes, with no
    // doubling as in push_back.
    reserved.reserve(capacity * 8 + 1);
    EXPECT_EQ(reserved.capacityInBytes(), capacity + 1);
    EXPECT_EQ(reserved.size(), 3u);
    EXPECT_EQ(reserved.getPtr()[0], 0xA0);
    EXPECT_EQ(reserved.getPtr()[capacity], 0x00);
    // A smaller request never shrinks the buffer.
    reserved.reserve(8);
    EXPECT_EQ(reserved.capacityInBytes(), capacity + 1);
}

TEST(BitVector, EqualityIgnoresBitsBeyondTheSize)
{
    const std::uint8_t a[] = {0x12, 0x38};
    const std::uint8_t b[] = {0x12, 0x3F};
    // The second bytes are 00111000 and 00111111. They agree in their first five bits, up to bit
    // 12, and first differ at bit 13, so size 13 is equal and size 14 is not.
    EXPECT_TRUE(BitVector(a, 13) == BitVector(b, 13));
    EXPECT_FALSE(BitVector(a, 14) == BitVector(b, 14));
    EXPECT_TRUE(BitVector(a, 13) != BitVector(a, 12));
    EXPECT_TRUE(BitVector() == BitVector(0, true));
}

TEST(BitVector, AndKeepsTheSizeUnlessTheOtherUsesMoreBytes)
{
    BitVector four = FromBits("1111");
    four &= FromBits("101011");
    // Six bits still fit in one byte, as four do, so the size is not raised.
    EXPECT_EQ(four.size(), 4u);
    EXPECT_EQ(Bits(four), "1010");

    BitVector grown = FromBits("1111");
    grown &= FromBits("110011111111");
    // Twelve bits need a second byte, so the size becomes 12. The bits this vector did not have
    // count as 0: 1111 and 1100 give 1100, then zeros.
    EXPECT_EQ(Bits(grown), "110000000000");

    // This vector's bytes beyond the other's are cleared.
    BitVector longer = FromBits("1111111111111111");
    longer &= FromBits("01");
    EXPECT_EQ(longer.size(), 16u);
    EXPECT_EQ(Bits(longer), "0100000000000000");
}

TEST(BitVector, OrAndXor)
{
    BitVector empty;
    const BitVector twelve = FromBits("101100111000");
    empty |= twelve;
    EXPECT_EQ(empty.size(), 12u);
    EXPECT_EQ(empty.getPtr()[0], twelve.getPtr()[0]);
    EXPECT_EQ(empty.getPtr()[1], twelve.getPtr()[1]);

    BitVector a = FromBits("1100");
    a |= FromBits("1010011");
    // The shorter side is padded with zeros: 1100000 | 1010011 = 1110011.
    EXPECT_EQ(Bits(a), "1110011");

    BitVector x = FromBits("1100");
    x ^= FromBits("1010011");
    EXPECT_EQ(Bits(x), "0110011");
    // The operand is the vector itself, so the operation must cope with reading the words it is
    // writing.
    x ^= x;
    EXPECT_EQ(Bits(x), "0000000");

    BitVector longer = FromBits("1000000001");
    longer |= FromBits("01");
    EXPECT_EQ(Bits(longer), "1100000001");

    BitVector inverted = FromBits("1010000011");
    inverted.invert();
    EXPECT_EQ(Bits(inverted), "0101111100");
}

// The set operations work on whole words with a byte tail: random vectors
// of every length around the word boundaries agree bit for bit with a
// per-bit evaluation.
TEST(BitVector, SetOperationsAcrossWordBoundaries)
{
    // A fixed seed makes every run produce the same vectors, so a failure can be repeated.
    std::mt19937 random(17);
    const auto randomBits = [&random](std::size_t count) {
        std::string bits;
        for (std::size_t i = 0; i < count; ++i)
            bits.push_back(random() % 2 == 0 ? '0' : '1');
        return bits;
    };
    // The lengths are 0, 7, 14 up to 196. Steps of 7 pass through every remainder modulo 8, so
    // each possible fill of the last byte occurs.
    for (std::size_t left = 0; left <= 200; left += 7) {
        for (std::size_t right : {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{65}, left, left + 9}) {
            const std::string a = randomBits(left);
            const std::string b = randomBits(right);
            const std::size_t longest = std::max(left, right);
            std::string wantOr;
            std::string wantXor;
            for (std::size_t i = 0; i < longest; ++i) {
                // A position past the end of either string counts as 0, which is how the shorter
                // operand is expected to behave.
                const bool x = i < left && a[i] == '1';
                const bool y = i < right && b[i] == '1';
                wantOr.push_back(x || y ? '1' : '0');
                wantXor.push_back(x != y ? '1' : '0');
            }
            BitVector combined = FromBits(a);
            combined |= FromBits(b);
            EXPECT_EQ(Bits(combined), wantOr) << left << " | " << right;
            combined = FromBits(a);
            combined ^= FromBits(b);
            EXPECT_EQ(Bits(combined), wantXor) << left << " ^ " << right;
            // And keeps this vector's bits within the other's bytes.
            combined = FromBits(a);
            combined &= FromBits(b);
            const std::string anded = Bits(combined);
            // Only positions present in both operands are compared, because the size after &=
            // depends on the byte counts.
            for (std::size_t i = 0; i < std::min(left, right); ++i)
                EXPECT_EQ(anded[i] == '1', a[i] == '1' && b[i] == '1') << left << " & " << right << " at " << i;
            BitVector inverted = FromBits(a);
            inverted.invert();
            std::string wantInverted = a;
            for (char& bit : wantInverted)
                bit = bit == '1' ? '0' : '1';
            EXPECT_EQ(Bits(inverted), wantInverted) << "~" << left;
        }
    }
}

TEST(BitVector, SetRanges)
{
    BitVector whole(32, false);
    // The end is exclusive: 3 to 6 sets bits 3, 4 and 5.
    whole.setBits(3, 6, true, true);
    EXPECT_EQ(Bits(whole).substr(0, 8), "00011100");

    BitVector partial(32, false);
    // With the last argument false, the incomplete byte at the end is skipped: bits 3 to 15 are
    // set, while 16 to 20 wait for the next call, which passes true.
    partial.setBits(3, 21, true, false);
    EXPECT_EQ(Bits(partial), "00011111111111110000000000000000");
    partial.setBits(3, 21, true, true);
    EXPECT_EQ(Bits(partial), "00011111111111111111100000000000");
    // The range ends on a byte boundary, so there is no incomplete byte to skip and all 32 bits
    // are cleared.
    partial.setBits(0, 32, false, false);
    EXPECT_EQ(Bits(partial), std::string(32, '0'));
    // A range within one byte that starts on its boundary is left alone
    // without the whole tail.
    partial.setBits(8, 12, true, false);
    EXPECT_EQ(Bits(partial), std::string(32, '0'));
    partial.setBits(8, 12, true, true);
    EXPECT_EQ(Bits(partial).substr(8, 8), "11110000");
    // A start beyond the end is an empty range and changes nothing.
    partial.setBits(10, 4, true, true);
    EXPECT_EQ(Bits(partial).substr(8, 8), "11110000");
}

TEST(BitVector, SetLists)
{
    BitVector vector(4, false);
    FastVector<std::uint32_t> positions;
    // An empty list must not touch the size.
    vector.setBits(positions, true);
    EXPECT_EQ(vector.size(), 4u);

    for (std::uint32_t p : {1u, 2u, 9u})
        positions.push_back(p);
    vector.setBits(positions, true);
    // The largest position is 9, so the vector grows from 4 to 10 bits and the gap is filled with
    // zeros.
    EXPECT_EQ(Bits(vector), "0110000001");
    vector.setBits(positions, false);
    EXPECT_EQ(Bits(vector), "0000000000");

    // A list out of order still grows to its largest position.
    FastVector<std::uint32_t> unordered;
    for (std::uint32_t p : {40u, 3u})
        unordered.push_back(p);
    vector.setBits(unordered, true);
    EXPECT_EQ(vector.size(), 41u);
    EXPECT_TRUE(vector.at(40));
    EXPECT_TRUE(vector.at(3));
}

TEST(BitVector, IteratorsAndSearch)
{
    BitVector vector(64, false);
    auto it = vector.begin();
    it += 5;
    *it = true;
    EXPECT_TRUE(vector.at(5));
    *(vector.begin() + 50) = *it;
    EXPECT_TRUE(vector.at(50));
    EXPECT_EQ(vector.end() - vector.begin(), 64);
    EXPECT_EQ(vector.begin() - vector.end(), -64);
    // BitPos is the offset within the byte: 13 % 8 = 5.
    EXPECT_EQ((vector.begin() + 13).BitPos(), 5u);

    const BitVector& constant = vector;
    BitVector::const_iterator found = constant.findFirstSetBit(constant.begin(), constant.end());
    EXPECT_EQ(found.Pos(), 5u);
    // The range is half-open and includes its start, so the search resumes one past the last hit;
    // starting at the hit would find it again.
    found = constant.findFirstSetBit(found + 1, constant.end());
    EXPECT_EQ(found.Pos(), 50u);
    EXPECT_TRUE(*found);
    EXPECT_EQ(constant.findFirstSetBit(found + 1, constant.end()), constant.end());
    // A range without a set bit gives its last iterator.
    EXPECT_EQ(vector.findFirstSetBit(vector.begin() + 6, vector.begin() + 50).Pos(), 50u);
    // An empty range returns its own end, here position 51.
    EXPECT_EQ(vector.findFirstSetBit(vector.begin() + 51, vector.begin() + 51).Pos(), 51u);

    BitVector::const_iterator converted = vector.begin();
    EXPECT_TRUE(converted < constant.end());
    EXPECT_TRUE(converted <= constant.begin());
    // The postfix form returns the old position 0 and moves to 1; the prefix form below moves on
    // to 2 first.
    EXPECT_EQ((converted++).Pos(), 0u);
    EXPECT_EQ((++converted).Pos(), 2u);

    std::uint32_t count = 0;
    for (auto bit : vector)
        count += bit ? 1 : 0;
    EXPECT_EQ(count, 2u);
}

TEST(BitVector, CountsTheSetBitsBelowTheSize)
{
    // Bits past the size, in the last byte and beyond, are set and do not
    // count; sizes across the eight-byte steps of the count.
    std::mt19937 random(7);
    for (const std::uint32_t size : {0u, 1u, 7u, 8u, 9u, 63u, 64u, 65u, 127u, 200u, 1001u}) {
        // The extra 70 bits exceed one eight-byte step, so a count that ran past the size by a
        // whole step would show.
        BitVector vector(size + 70, true);
        std::uint32_t expected = 0;
        for (std::uint32_t i = 0; i < size; ++i) {
            const bool bit = random() % 3 == 0;
            vector.set(i, bit);
            expected += bit ? 1 : 0;
        }
        vector.resize(size);
        EXPECT_EQ(vector.count(), expected) << size;
    }
    EXPECT_EQ(BitVector().count(), 0u);
    EXPECT_EQ(BitVector(4096, true).count(), 4096u);
}

TEST(BitVector, FromIteratorRange)
{
    std::mt19937 random(7);
    BitVector source;
    for (int i = 0; i < 100; ++i)
        source.push_back(random() & 1);
    // The pairs cover a start on a byte boundary, a start and end inside bytes, the whole source,
    // a few bits within one byte, and an empty range.
    for (const auto& [first, last] : {std::pair{8u, 48u}, std::pair{3u, 60u}, std::pair{0u, 100u},
                                      std::pair{97u, 100u}, std::pair{13u, 13u}}) {
        const BitVector part(source.begin() + first, source.begin() + last);
        ASSERT_EQ(part.size(), last - first);
        EXPECT_EQ(Bits(part), Bits(source).substr(first, last - first)) << first << ".." << last;
    }
}

TEST(BitVector, CopyAndAssignment)
{
    const BitVector source = FromBits("1011");
    BitVector copy(source);
    // The copy takes over the capacity too, 1024 bytes here, not just the one byte that four bits
    // need.
    EXPECT_EQ(copy.capacityInBytes(), source.capacityInBytes());
    EXPECT_TRUE(copy == source);

    // Assignment keeps a larger buffer and takes the source's capacity
    // when that is larger.
    BitVector large(9000 * 8, true);
    const BitVector two(2, false);
    large = two;
    EXPECT_EQ(large.capacityInBytes(), 9000u);
    EXPECT_EQ(Bits(large), "00");
    const BitVector pushed = FromBits("01");
    large = pushed;
    EXPECT_EQ(large.capacityInBytes(), 9000u);
    EXPECT_EQ(Bits(large), "01");
    BitVector small(3, false);
    small = large;
    // Two bits would fit in the old buffer, but the capacity follows the source's 9000 bytes.
    EXPECT_EQ(small.capacityInBytes(), 9000u);
    EXPECT_EQ(Bits(small), "01");
    // Self-assignment must leave the bits intact.
    small = small;
    EXPECT_EQ(Bits(small), "01");

    // A source without buffer changes only the size.
    BitVector sized(16, true);
    const BitVector none;
    sized = none;
    EXPECT_EQ(sized.size(), 0u);
    EXPECT_EQ(sized.capacityInBytes(), 2u);

    BitVector moved(std::move(copy));
    EXPECT_EQ(Bits(moved), "1011");
    // Looking at the source after the move is deliberate: it is expected to be left empty.
    EXPECT_EQ(copy.size(), 0u);
}

} // namespace
