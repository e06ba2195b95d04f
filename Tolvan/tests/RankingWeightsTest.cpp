// The packed ranking inputs and the 24-bit integer.

#include "VorskTestSupport.h"

#include <Tolvan/Int3Bytes.h>
#include <Tolvan/RankingWeights.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace RankingWeightsTests {

using Tolvan::Int3Bytes;
using Tolvan::RankingEngineDocWeight;
using Tolvan::RankingEngineTermDocWeight;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Hex;

// Checks the bit layouts of the packed ranking inputs: a 24-bit integer, a 16-bit weight per term
// and document, and a 15-byte weight per document. Setters are tested for keeping to their own
// bits, and the encoded bytes are compared with values worked out by hand, so moving a field
// breaks these tests. The two weights treat short input differently: the term weight throws, while
// the document weight keeps what arrived.
TEST(Int3Bytes, KeepsTheLow24Bits)
{
    // The expected bytes are stored low byte first, and anything above bit 23 is dropped without
    // an error: 0x01234567 keeps 0x234567, and 0x1000000 becomes 0.
    const struct {
        std::uint32_t in;
        std::uint32_t out;
        unsigned char bytes[3];
    } cases[] = {
        {0, 0, {0, 0, 0}},
        {0x01234567, 0x234567, {0x67, 0x45, 0x23}},
        {0xFFFFFF, 16777215, {0xFF, 0xFF, 0xFF}},
        {0x1000000, 0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Int3Bytes value(c.in);
        EXPECT_EQ(static_cast<std::uint32_t>(value), c.out);
        // Looks at the object's own memory, since the layout itself is the promise and not just
        // the value that is read back.
        EXPECT_EQ(std::memcmp(&value, c.bytes, 3), 0) << c.in;
        Int3Bytes assigned;
        assigned = c.in;
        EXPECT_EQ(static_cast<std::uint32_t>(assigned), c.out);
    }
    EXPECT_EQ(static_cast<std::uint32_t>(Int3Bytes()), 0u);
    Int3Bytes array[4];
    // Four elements take 12 bytes, so there is no padding between them and an array can be treated
    // as packed 3-byte numbers.
    EXPECT_EQ(sizeof array, 12u);
}

TEST(RankingEngineTermDocWeight, SettersTouchOnlyTheirBits)
{
    RankingEngineTermDocWeight weight;
    EXPECT_EQ(weight.GetBits(), 0);
    // The concept number has four bits, so 17 (10001) keeps 1; the term position has two, so 5
    // (101) keeps 1 as well. Larger values wrap and are not capped.
    weight.ConceptNumber(17);
    EXPECT_EQ(weight.ConceptNumber(), 1);
    weight.TermPosition(5);
    EXPECT_EQ(weight.TermPosition(), 1);
    // The concept number starts at bit 1 and the term position at bit 12: 1 << 1 is 0x0002 and 1
    // << 12 is 0x1000.
    EXPECT_EQ(weight.GetBits(), 0x1002);

    // Each flag on a word with every other bit set.
    using Getter = bool (RankingEngineTermDocWeight::*)() const;
    using Setter = void (RankingEngineTermDocWeight::*)(bool);
    // The bits missing between 0 and 5 are those of the concept number.
    const struct {
        Getter get;
        Setter set;
        int bit;
    } flags[] = {
        {&RankingEngineTermDocWeight::IsInTitle, &RankingEngineTermDocWeight::IsInTitle, 0},
        {&RankingEngineTermDocWeight::IsInSummary, &RankingEngineTermDocWeight::IsInSummary, 5},
        {&RankingEngineTermDocWeight::IsBold, &RankingEngineTermDocWeight::IsBold, 6},
        {&RankingEngineTermDocWeight::IsPartOfURI, &RankingEngineTermDocWeight::IsPartOfURI, 7},
        {&RankingEngineTermDocWeight::IsUnderlined, &RankingEngineTermDocWeight::IsUnderlined, 8},
        {&RankingEngineTermDocWeight::IsBigFont, &RankingEngineTermDocWeight::IsBigFont, 9},
        {&RankingEngineTermDocWeight::IsCompanyServer, &RankingEngineTermDocWeight::IsCompanyServer, 10},
        {&RankingEngineTermDocWeight::IsLastDirInURI, &RankingEngineTermDocWeight::IsLastDirInURI, 11},
    };
    // Clearing from a full word and setting from an empty one together show any setter that
    // reaches beyond its own bit.
    for (const auto& flag : flags) {
        RankingEngineTermDocWeight w;
        w.SetBits(0xFFFF);
        (w.*flag.set)(false);
        EXPECT_EQ(w.GetBits(), 0xFFFF & ~(1 << flag.bit)) << flag.bit;
        EXPECT_FALSE((w.*flag.get)());
        w.SetBits(0);
        (w.*flag.set)(true);
        EXPECT_EQ(w.GetBits(), 1 << flag.bit);
        EXPECT_TRUE((w.*flag.get)());
    }
    RankingEngineTermDocWeight high;
    // Bits 14 and 15 belong to no field, and the setters must carry them along: 15 << 1 is 0x001E,
    // 3 << 12 is 0x3000, and 0xC000 remains.
    high.SetBits(0xC000);
    high.ConceptNumber(15);
    high.TermPosition(3);
    EXPECT_EQ(high.GetBits(), 0xC000 | 0x001E | 0x3000);
}

TEST(RankingEngineTermDocWeight, Merge)
{
    RankingEngineTermDocWeight a;
    a.ConceptNumber(3);
    a.TermPosition(2);
    a.IsInTitle(true);
    RankingEngineTermDocWeight b;
    b.ConceptNumber(0);
    b.TermPosition(3);
    b.IsBold(true);
    // Merging takes the smaller concept number and term position, each on its own, and sets a flag
    // if either side has it. Here the 0 comes from b and the 2 from a, so the numbers need not
    // stem from the same weight.
    const auto merged = RankingEngineTermDocWeight::MergeTermDocWeights(a, b);
    EXPECT_EQ(merged.ConceptNumber(), 0);
    EXPECT_EQ(merged.TermPosition(), 2);
    EXPECT_TRUE(merged.IsInTitle());
    EXPECT_TRUE(merged.IsBold());
    EXPECT_FALSE(merged.IsInSummary());

    RankingEngineTermDocWeight high;
    high.SetBits(0xC000);
    // Unlike the setters, the merge drops bits 14 and 15, even when both sides have them.
    EXPECT_EQ(RankingEngineTermDocWeight::MergeTermDocWeights(high, high).GetBits(), 0);

    // Over a random sample of pairs: symmetric, bits 14-15 clear, the
    // smaller numbers and the union of the flags.
    std::mt19937 random(59);
    std::uniform_int_distribution<int> word(0, 0xFFFF);
    for (int i = 0; i < 20000; ++i) {
        RankingEngineTermDocWeight x;
        RankingEngineTermDocWeight y;
        x.SetBits(static_cast<std::uint16_t>(word(random)));
        y.SetBits(static_cast<std::uint16_t>(word(random)));
        const auto xy = RankingEngineTermDocWeight::MergeTermDocWeights(x, y);
        ASSERT_EQ(xy, RankingEngineTermDocWeight::MergeTermDocWeights(y, x));
        ASSERT_EQ(xy.GetBits() & 0xC000, 0);
        ASSERT_EQ(xy.ConceptNumber(), std::min(x.ConceptNumber(), y.ConceptNumber()));
        ASSERT_EQ(xy.TermPosition(), std::min(x.TermPosition(), y.TermPosition()));
        // 0x0FE1 is bit 0 plus bits 5 to 11, which are the eight flags without the two numbers.
        ASSERT_EQ(xy.GetBits() & 0x0FE1, (x.GetBits() | y.GetBits()) & 0x0FE1);
    }
}

TEST(RankingEngineTermDocWeight, StreamForm)
{
    RankingEngineTermDocWeight weight;
    weight.SetBits(0x1234);
    EXPECT_EQ(Hex(Encode(weight)), Hex(Bytes({0x34, 0x12})));
    EXPECT_EQ(Vorsk::Testing::Decode<RankingEngineTermDocWeight>(Bytes({0x34, 0x12})), weight);
    EXPECT_THROW(Vorsk::Testing::Decode<RankingEngineTermDocWeight>(Bytes({0x34})),
                 Vorsk::BinaryStreamGetEOFException);
}

// Gives each field a value of its own, so that two fields swapped in the layout cannot cancel out.
// SAMPLE_BYTES is the encoded form of exactly these values and has to change with them.
RankingEngineDocWeight SampleDocWeight()
{
    RankingEngineDocWeight weight;
    weight.SetTitleLength(5);
    weight.SetDocQuality(2);
    weight.SetLanguage(1);
    weight.SetDocumentLength(3);
    weight.SetDocumentDate(0x12345678);
    weight.SetLinkRank(1.0f);
    weight.SetCollectionID(7);
    weight.SetSourceID(9);
    return weight;
}

// The first two bytes are one packed number, low byte first: title length 5, quality 2 << 6 = 0x80
// and language 1 << 9 = 0x200 make 0x0285. Then come the document length in one byte, the date in
// four, the float 1.0 (0x3F800000) in four and the two ids in two each, 15 bytes in all.
const std::string SAMPLE_BYTES =
    Bytes({0x85, 0x02, 0x03, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F, 0x07, 0x00, 0x09, 0x00});

TEST(RankingEngineDocWeight, Fields)
{
    const RankingEngineDocWeight zero;
    EXPECT_EQ(Encode(zero), std::string(15, '\0'));

    const RankingEngineDocWeight weight = SampleDocWeight();
    EXPECT_EQ(weight.GetTitleLength(), 5);
    EXPECT_EQ(weight.GetDocQuality(), 2);
    EXPECT_EQ(weight.GetLanguage(), 1);
    EXPECT_EQ(weight.GetDocumentLength(), 3);
    EXPECT_EQ(weight.GetDocumentDate(), 0x12345678u);
    EXPECT_EQ(weight.GetLinkRank(), 1.0f);
    EXPECT_EQ(weight.GetCollectionID(), 7);
    EXPECT_EQ(weight.GetSourceID(), 9);

    // Masked setters leave their neighbours alone.
    RankingEngineDocWeight masked = weight;
    // The title length has six bits, so 64 wraps to 0 and is not held at 63. The same goes for
    // quality, where 9 keeps 1, and language, where 0xFF keeps 0x7F. A caller with larger values
    // has to limit them first.
    masked.SetTitleLength(64);
    EXPECT_EQ(masked.GetTitleLength(), 0);
    EXPECT_EQ(masked.GetDocQuality(), 2);
    masked.SetDocQuality(9);
    EXPECT_EQ(masked.GetDocQuality(), 1);
    masked.SetLanguage(0xFF);
    EXPECT_EQ(masked.GetLanguage(), 0x7F);
    EXPECT_EQ(masked.GetDocQuality(), 1);
    EXPECT_EQ(masked.GetTitleLength(), 0);

    // Byte 2 with its unused bits set.
    std::string bytes = SAMPLE_BYTES;
    // The document length uses the low five bits of this byte. 0xE0 sets the three above, which
    // must survive both decoding and the setter: 0xE0 | 31 is 0xFF.
    bytes[2] = '\xE0';
    RankingEngineDocWeight high = Vorsk::Testing::Decode<RankingEngineDocWeight>(bytes);
    high.SetDocumentLength(31);
    EXPECT_EQ(static_cast<unsigned char>(Encode(high)[2]), 0xFF);
    EXPECT_EQ(high.GetDocumentLength(), 31);
}

TEST(RankingEngineDocWeight, StreamForm)
{
    EXPECT_EQ(Hex(Encode(SampleDocWeight())), Hex(SAMPLE_BYTES));
    const auto read = Vorsk::Testing::Decode<RankingEngineDocWeight>(SAMPLE_BYTES);
    EXPECT_EQ(Encode(read), SAMPLE_BYTES);
}

TEST(RankingEngineDocWeight, ShortReadFillsWhatArrived)
{
    // Callers that read weights from files check the sizes themselves: the
    // reader neither throws nor touches the bytes that did not arrive.
    RankingEngineDocWeight weight;
    // Values that differ from the sample's, so that bytes left alone can be told from bytes that
    // were read.
    weight.SetSourceID(0xBEEF);
    weight.SetCollectionID(0x1234);
    weight.SetLinkRank(2.0f);
    // Ten bytes end inside the link rank, which takes bytes 7 to 10. The field ends up mixed: 00
    // 00 80 from the input and 40 from the old value make 0x40800000, or 4.0, which is neither the
    // 1.0 sent nor the 2.0 held before. After a short read no field that was cut can be used.
    Vorsk::ByteStreamBuf buffer(SAMPLE_BYTES.substr(0, 10));
    Vorsk::BinaryStream stream(buffer);
    EXPECT_NO_THROW(stream >> weight);
    const std::string bytes = Encode(weight);
    EXPECT_EQ(Hex(bytes.substr(0, 10)), Hex(SAMPLE_BYTES.substr(0, 10)));
    // Byte 10 is the last byte of the old link rank 2.0f (00 00 00 40).
    EXPECT_EQ(Hex(bytes.substr(10)), Hex(Bytes({0x40, 0x34, 0x12, 0xEF, 0xBE})));
}

} // namespace RankingWeightsTests
