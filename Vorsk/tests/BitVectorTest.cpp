#include <VorskCore/VorskBitVector.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Vorsk::BitVector;

TEST(BitVectorTest, BitsLiveMostSignificantFirst)
{
    BitVector filled(10, true);
    EXPECT_EQ(filled.size(), 10u);
    EXPECT_EQ(filled.sizeInBytes(), 2u);
    EXPECT_EQ(filled.getPtr()[0], 0xFF);
    EXPECT_EQ(filled.getPtr()[1], 0xFF);
    EXPECT_TRUE(filled.at(9));

    BitVector cleared(16, false);
    cleared.set(0, true);
    cleared.set(9, true);
    EXPECT_EQ(cleared.getPtr()[0], 0x80);
    EXPECT_EQ(cleared.getPtr()[1], 0x40);
    cleared.set(0, false);
    EXPECT_EQ(cleared.getPtr()[0], 0x00);

    const std::uint8_t bytes[] = {0xA0, 0x01};
    const BitVector copied(bytes, 16);
    EXPECT_TRUE(copied[0]);
    EXPECT_FALSE(copied[1]);
    EXPECT_TRUE(copied[2]);
    EXPECT_TRUE(copied[15]);
}

TEST(BitVectorTest, ResizeShrinksInPlaceAndFillsNewBits)
{
    BitVector bits;
    EXPECT_TRUE(bits.empty());
    EXPECT_EQ(bits.getPtr(), nullptr);
    bits.resize(3, true);
    bits.resize(1, false);
    bits.resize(8, false);
    ASSERT_EQ(bits.size(), 8u);
    EXPECT_TRUE(bits.at(0));
    for (std::uint32_t i = 1; i < 8; ++i)
        EXPECT_FALSE(bits.at(i)) << i;
    EXPECT_EQ(bits.capacityInBytes(), 1u);

    bits.resize(20, true);
    EXPECT_EQ(bits.capacityInBytes(), 3u);
    EXPECT_EQ(bits.getPtr()[0], 0x80);
    EXPECT_EQ(bits.getPtr()[1], 0xFF);
    EXPECT_EQ(bits.getPtr()[2], 0xFF);

    bits.clear();
    EXPECT_EQ(bits.size(), 0u);
    EXPECT_EQ(bits.capacityInBytes(), 0u);
}

TEST(BitVectorTest, EqualityIgnoresBitsBeyondTheSize)
{
    const std::uint8_t a[] = {0x12, 0xA8};
    const std::uint8_t b[] = {0x12, 0xAF};
    EXPECT_EQ(BitVector(a, 13), BitVector(b, 13));
    EXPECT_NE(BitVector(a, 16), BitVector(b, 16));
    EXPECT_NE(BitVector(a, 13), BitVector(a, 12));

    BitVector assigned(40, true);
    assigned = BitVector(a, 13);
    EXPECT_EQ(assigned, BitVector(b, 13));
    EXPECT_EQ(assigned.capacityInBytes(), 5u);
    BitVector copy(assigned);
    EXPECT_EQ(copy, assigned);
    const BitVector& same = copy;
    copy = same;
    EXPECT_EQ(copy.size(), 13u);
}

} // namespace
