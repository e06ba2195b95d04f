/*
 * Pins down the bit layout of Elias delta coded lists and checks that what EliasDeltaCodes writes
 * through a BitsReaderWriter reads back. A list is its count followed by one code per value, or
 * per gap to the previous value starting from a base; the decoder needs the same form and base.
 * Expected bytes are spelled out, so a format change shows even if encoder and decoder still
 * agree. The last part feeds intact, cut and damaged lists to the stream and in-memory decoders
 * and requires equal outcomes.
 */
#include <VorskCompression/VorskBitsReaderWriter.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskEliasDeltaCodes.h>

#include <VorskCore/VorskBitVector.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskVector.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace VorskCompression;
using Vorsk::BitVector;
using Vorsk::ByteStreamBuf;
using Vorsk::FastVector;
using Vorsk::Testing::Hex;
using Values = FastVector<std::uint32_t>;

Values Of(std::initializer_list<std::uint32_t> list)
{
    Values values;
    for (std::uint32_t v : list)
        values.push_back(v);
    return values;
}

std::vector<std::uint32_t> AsVector(const Values& values)
{
    return std::vector<std::uint32_t>(values.begin(), values.end());
}

std::string Encode(const Values& values, bool gaps, std::uint32_t base = 0)
{
    ByteStreamBuf buffer;
    BitsReaderWriter writer(&buffer);
    // The bytes are taken straight after this call, which therefore has to pad the last byte and
    // hand everything to the buffer itself.
    EliasDeltaCodes::Compress(values, gaps, writer, base);
    return buffer.Bytes();
}

Values Decode(const std::string& bytes, bool gaps, std::uint32_t base = 0)
{
    ByteStreamBuf buffer(bytes);
    BitsReaderWriter reader(&buffer);
    Values values;
    EliasDeltaCodes::Uncompress(reader, gaps, values, base);
    return values;
}

// Bytes from a text of 0 and 1 digits (other characters ignored), padded
// with zero bits.
std::string FromBits(const std::string& text)
{
    std::string bytes;
    int used = 8;
    for (char c : text) {
        if (c != '0' && c != '1')
            continue;
        if (used == 8) {
            bytes.push_back('\0');
            used = 0;
        }
        // Bits fill a byte from the top, so 0101 0110 becomes 0x56.
        if (c == '1')
            bytes.back() = static_cast<char>(bytes.back() | (0x80 >> used));
        ++used;
    }
    return bytes;
}

TEST(EliasDeltaCodes, ListsOfKnownValues)
{
    EXPECT_EQ(Hex(Encode(Values(), true)), "80");
    // Count and gaps are each coded plus one, since a delta code cannot express 0. The count 2
    // becomes the code of 3, 0101; the gaps 3 and 4 become the codes of 4 and 5, 01100 and 01101.
    // With two padding bits that is 0101 0110 0011 0100.
    EXPECT_EQ(Hex(Encode(Of({3, 7}), true)), "56 34");
    EXPECT_EQ(Hex(Encode(Of({0, 1, 2}), false)), "65 14");
    // Single codes, each as the only gap after base 0: count 1 codes as 0100.
    struct Case {
        std::uint32_t value; // coded as value + 1 in the plain form
        const char* code;
    };
    // The last case shows the parts of a code: 15 is coded as 16, where 00101 gives the length 5
    // and 0000 the four bits below the leading one.
    const Case cases[] = {{0, "1"}, {1, "0100"}, {2, "0101"}, {3, "01100"}, {4, "01101"}, {15, "001010000"}};
    for (const Case& c : cases)
        EXPECT_EQ(Hex(Encode(Of({c.value}), false)), Hex(FromBits(std::string("0100") + c.code))) << c.value;
    // The longest code: 42 bits.
    EXPECT_EQ(Hex(Encode(Of({4294967294u}), false)),
              Hex(FromBits("0100 00000 100000 " + std::string(31, '1'))));
}

TEST(EliasDeltaCodes, ListsReadBack)
{
    EXPECT_EQ(AsVector(Decode(Encode(Values(), true), true)), std::vector<std::uint32_t>{});
    EXPECT_EQ(AsVector(Decode(Encode(Of({3, 7}), true), true)), (std::vector<std::uint32_t>{3, 7}));
    EXPECT_EQ(AsVector(Decode(Encode(Of({0, 1, 2}), false), false)), (std::vector<std::uint32_t>{0, 1, 2}));
    // 0x7FFFFFFF is coded as 0x80000000, the smallest number of 32 bits; 4294967294 is the largest
    // value that can still be coded after adding one.
    const Values extremes = Of({0, 4294967294u, 1, 4294967294u, 0x80000000u, 0x7FFFFFFFu});
    EXPECT_EQ(AsVector(Decode(Encode(extremes, false), false)), AsVector(extremes));
    // Gaps are taken modulo 2^32, so a decreasing list reads back too.
    const Values down = Of({100, 50, 4000000000u, 7, 7, 8});
    // The first gap is 100 - 1000, which wraps to 4294966396; adding it to the base 1000 wraps
    // back to 100.
    EXPECT_EQ(AsVector(Decode(Encode(down, true, 1000), true, 1000)), AsVector(down));
    // Values are appended after those already held.
    Values held = Of({99});
    ByteStreamBuf buffer(Encode(Of({1, 2}), true));
    BitsReaderWriter reader(&buffer);
    EXPECT_EQ(EliasDeltaCodes::Uncompress(reader, true, held), 2u);
    EXPECT_EQ(AsVector(held), (std::vector<std::uint32_t>{99, 1, 2}));
}

TEST(EliasDeltaCodes, ListsFollowEachOtherAcrossTheStagingBuffer)
{
    // Posting-like lists: ascending document ids with varied gaps; the long
    // one spans several 1024-byte refills.
    std::mt19937 random(7);
    std::vector<Values> lists(4);
    for (std::size_t n = 0; n < lists.size(); ++n) {
        std::uint32_t id = 0;
        const std::size_t count = n == 1 ? 5000 : 30 + n;
        for (std::size_t i = 0; i < count; ++i) {
            id += 1 + random() % (n == 1 ? (1u << 20) : 50u);
            lists[n].push_back(id);
        }
    }
    ByteStreamBuf buffer;
    BitsReaderWriter writer(&buffer);
    std::vector<std::uint32_t> ends;
    for (const Values& list : lists) {
        EliasDeltaCodes::Compress(list, true, writer, 0);
        ends.push_back(buffer.TellP());
    }
    // Guards the test itself: the long list has to outgrow the staging buffer three times over.
    EXPECT_GT(ends[1] - ends[0], 3 * BitsReaderWriter::BUFFER_SIZE);

    BitsReaderWriter reader(&buffer);
    for (std::size_t n = 0; n < lists.size(); ++n) {
        Values values;
        EXPECT_EQ(EliasDeltaCodes::Uncompress(reader, true, values, 0), lists[n].size());
        EXPECT_EQ(AsVector(values), AsVector(lists[n]));
        // Bytes staged beyond the list must not stay consumed, or the next list would start at the
        // wrong place.
        EXPECT_EQ(buffer.TellG(), ends[n]) << "the stream stands after list " << n;
    }
}

TEST(EliasDeltaCodes, ListsSetOrClearBitsOfABitSet)
{
    const std::string list = Encode(Of({1, 5, 8, 15}), true);
    BitVector bits(16, false);
    {
        ByteStreamBuf buffer(list);
        BitsReaderWriter reader(&buffer);
        EXPECT_EQ(EliasDeltaCodes::Uncompress(reader, true, bits, true, false, 0), 4u);
    }
    // Index 0 is the top bit of the first byte: 1 and 5 give 0x40 + 0x04 = 0x44, 8 and 15 give
    // 0x80 + 0x01 = 0x81.
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(bits.getPtr()), 2)), "44 81");
    BitVector all(16, true);
    ByteStreamBuf buffer(list);
    BitsReaderWriter reader(&buffer);
    // With the two flags swapped the listed bits are cleared and the others stay set, which gives
    // the complement of the bytes above.
    EliasDeltaCodes::Uncompress(reader, true, all, false, true, 0);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(all.getPtr()), 2)), "BB 7E");

    // A value at or beyond the bit set's size is refused, not written.
    BitVector small(15, false);
    // Fifteen bits have indexes 0 to 14, so the last value of the list, 15, is the first one out
    // of range.
    ByteStreamBuf again(list);
    BitsReaderWriter beyond(&again);
    EXPECT_THROW(EliasDeltaCodes::Uncompress(beyond, true, small, true, false, 0), CompressionCorruptedStreamException);
}

TEST(EliasDeltaCodes, ValuesTheFormsCannotCodeAreRefusedBeforeWriting)
{
    ByteStreamBuf buffer;
    BitsReaderWriter writer(&buffer);
    // Each of these lists has a number that wraps to 0 after adding one: 0xFFFFFFFF itself, or a
    // gap of -1 from 5 to 4 and from base 10 to 9. The 1 ahead of 0xFFFFFFFF can be coded, yet
    // nothing may reach the buffer.
    EXPECT_THROW(EliasDeltaCodes::Compress(Of({1, 0xFFFFFFFFu}), false, writer, 0), std::invalid_argument);
    EXPECT_THROW(EliasDeltaCodes::Compress(Of({5, 4}), true, writer, 0), std::invalid_argument);
    EXPECT_THROW(EliasDeltaCodes::Compress(Of({9}), true, writer, 10), std::invalid_argument);
    EXPECT_TRUE(buffer.Bytes().empty());
}

TEST(EliasDeltaCodes, EmptyCutAndCorruptInputsFail)
{
    EXPECT_THROW(Decode("", true), CompressionEmptyInputStreamException);
    // Six leading zeros, or a length above 32: no code of a 32-bit value.
    EXPECT_THROW(Decode(FromBits("000000 1000000 0"), true), CompressionCorruptedStreamException);
    // Five zeros announce a six-bit length, here 100001 = 33.
    EXPECT_THROW(Decode(FromBits("00000 100001" + std::string(40, '1')), true), CompressionCorruptedStreamException);
    // A count the input cannot hold: a billion values in a few bytes.
    EXPECT_THROW(Decode(FromBits("00001 11110 " + std::string(29, '1')), true), CompressionCorruptedStreamException);
    // Over a seekable buffer the count is checked against the data left
    // before anything is decoded or reserved.
    const std::string claim = FromBits("00001 11110 " + std::string(29, '1')) + std::string(2000, '\x80');
    // The head claims 1610612734 values: a length of 31, then the low bits 0 and 29 ones, less
    // one. Each value takes at least one bit, and these 2005 bytes hold only 16040.
    VorskFile::MemoryBuffer memory(claim.data(), static_cast<std::uint32_t>(claim.size()));
    BitsReaderWriter reader(&memory);
    Values values;
    EXPECT_THROW(EliasDeltaCodes::Uncompress(reader, true, values, 0), CompressionCorruptedStreamException);
    // Shows that the refusal came before memory was reserved for the claimed count.
    EXPECT_EQ(values.capacity(), 0u);
    // A list cut short.
    std::string list = Encode(Of({10, 20, 30, 40, 50, 60, 70, 80, 90}), true);
    // The count and each of the nine gaps take 8 bits, ten bytes in all; with two gone, seven
    // values remain under a count of nine.
    list.resize(list.size() - 2);
    EXPECT_THROW(Decode(list, true), CompressionCorruptedStreamException);
}

TEST(BitsReaderWriter, BitsReadBackWithAnySplit)
{
    ByteStreamBuf buffer;
    BitsReaderWriter writer(&buffer);
    writer.WriteInit();
    writer.WriteBits(0x5, 3);
    writer.WriteZeros(5);
    writer.WriteBits(0xFFFFFFFFu, 32);
    writer.WriteBits(0x12345678u, 32);
    writer.WriteBits(1, 1);
    // Pads the open byte with zeros, so the single 1 written last becomes 0x80.
    writer.WriteEnd();
    EXPECT_EQ(Hex(buffer.Bytes()), "A0 FF FF FF FF 12 34 56 78 80");

    BitsReaderWriter reader(&buffer);
    reader.ReadInit();
    EXPECT_EQ(reader.ReadBits(0), 0u);
    EXPECT_EQ(reader.ReadBits(1), 1u);
    // FindFirstSetBit returns the number of zeros it skips and leaves the set bit unread, as the
    // next read of one bit shows.
    EXPECT_EQ(reader.FindFirstSetBit(), 1u);
    EXPECT_EQ(reader.ReadBits(1), 1u);
    EXPECT_EQ(reader.FindFirstSetBit(), 5u);
    EXPECT_EQ(reader.ReadBits(31), 0x7FFFFFFFu);
    EXPECT_EQ(reader.ReadBits(1), 1u);
    EXPECT_EQ(reader.ReadBits(4), 0x1u);
    EXPECT_EQ(reader.ReadBits(28), 0x2345678u);
    EXPECT_EQ(reader.FindFirstSetBit(), 0u);
    EXPECT_EQ(reader.ReadBits(8), 0x80u) << "the last bit and its padding";
    EXPECT_THROW(reader.ReadBits(1), CompressionEmptyInputStreamException);
}

} // namespace

namespace {

// What a decoder made of some bytes: the values, or which error.
struct DecodeOutcome {
    std::vector<std::uint32_t> values;
    int error = 0; // 1 empty input, 2 corrupted
    bool operator==(const DecodeOutcome&) const = default;
};

template <class Decoder>
DecodeOutcome OutcomeOf(Decoder decode)
{
    DecodeOutcome outcome;
    Values values;
    try {
        decode(values);
        // Copied only after a normal return, so values decoded ahead of an error do not count in
        // the comparison.
        outcome.values = AsVector(values);
    } catch (const CompressionEmptyInputStreamException&) {
        outcome.error = 1;
    } catch (const CompressionCorruptedStreamException&) {
        outcome.error = 2;
    }
    return outcome;
}

// The stream decoder's and the in-memory decoder's outcomes for the bytes.
std::pair<DecodeOutcome, DecodeOutcome> BothDecoders(const std::string& bytes, bool gaps, std::uint32_t base)
{
    return {OutcomeOf([&](Values& out) {
                ByteStreamBuf buffer(bytes);
                BitsReaderWriter reader(&buffer);
                EliasDeltaCodes::Uncompress(reader, gaps, out, base);
            }),
            OutcomeOf([&](Values& out) {
                EliasDeltaCodes::UncompressBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()), gaps, out,
                                                 base);
            })};
}

} // namespace

TEST(EliasDeltaCodes, InMemoryDecoderMatchesTheStreamDecoder)
{
    std::mt19937 random(85);
    for (int round = 0; round < 3000; ++round) {
        // Lists of every shape: empty, small gaps, gaps of every width,
        // long enough to pass the 64-bit window many times.
        Values values;
        const std::uint32_t count = round % 7 == 0 ? 0 : random() % 300;
        // The width stays within 1 to 31, since shifting a 32-bit one by 32 would be undefined.
        const std::uint32_t width = 1 + random() % 31;
        std::uint32_t value = random() % 4;
        for (std::uint32_t i = 0; i < count && value < 0xFFFF0000u; ++i) {
            values.push_back(value);
            // The loop condition keeps the modulus above zero, and the sum reaches at most
            // 0xFFFF0001, so the list ascends without wrapping.
            value += 2 + (random() & ((1u << width) - 1)) % (0xFFFF0000u - value);
        }
        const bool gaps = round % 5 != 0;
        // The plain form gets two values, both below 0xFFFFFFF0 and so clear of 0xFFFFFFFF, which
        // cannot be coded.
        if (!gaps)
            values.clear(), values.push_back(random() % 0xFFFFFFF0u), values.push_back(random() % 1000);
        std::string bytes = Encode(values, gaps, 0);
        // Every third list is cut or damaged, or followed by other bytes.
        if (round % 3 == 1 && !bytes.empty())
            bytes.resize(random() % bytes.size());
        else if (round % 3 == 2 && !bytes.empty())
            bytes[random() % bytes.size()] = static_cast<char>(random());
        else if (round % 6 == 0)
            bytes += "\x80\x01";
        // Decoding starts from base 3 though the list was written with 0, and a damaged list may
        // still decode, so the two decoders are compared with each other and not with the source
        // values.
        const auto [stream, memory] = BothDecoders(bytes, gaps, 3);
        ASSERT_EQ(stream, memory) << "round " << round << ": " << Hex(bytes);
    }
    // The cases the stream decoder's own test names.
    for (const std::string& bytes :
         {std::string(), FromBits("000000 1000000 0"), FromBits("00000 100001" + std::string(40, '1')),
          FromBits("00001 11110 " + std::string(29, '1')), FromBits("0000000000000000")}) {
        const auto [stream, memory] = BothDecoders(bytes, true, 0);
        EXPECT_EQ(stream, memory) << Hex(bytes);
        // Agreement is not enough here, as both decoders could accept the bytes, so an error is
        // required too.
        EXPECT_NE(memory.error, 0) << Hex(bytes);
    }
}
