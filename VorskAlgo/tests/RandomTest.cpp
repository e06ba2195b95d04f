#include <VorskAlgo/VorskRandom.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <random>
#include <sstream>

namespace {

using VorskAlgo::Log2Operation;
using VorskAlgo::Random;

// The reference generator started from the state that seeding builds:
// state[0] = seed | 1, each next word the previous one times 69069.
std::mt19937 ReferenceFromSeed(std::uint32_t seed)
{
    std::ostringstream state;
    std::uint32_t s = seed | 1u;
    for (int i = 0; i < 624; ++i) {
        state << s << ' ';
        s *= 69069u;
    }
    // The library's text form of the engine ends with its position: 624
    // makes the next draw regenerate the whole state.
    state << 624;
    std::mt19937 reference;
    std::istringstream in(state.str());
    in >> reference;
    return reference;
}

TEST(Random, MatchesTheReferenceTwisterFromTheSeededState)
{
    for (const std::uint32_t seed : {1u, 4357u, 0x80000000u, 0xFFFFFFFFu}) {
        std::mt19937 reference = ReferenceFromSeed(seed);
        Random random(seed);
        // Three regenerations of the state.
        for (int i = 0; i < 3 * 624 + 5; ++i)
            ASSERT_EQ(random.UniformInteger(), reference()) << "seed " << seed << " draw " << i;
    }
}

TEST(Random, SeedsDifferingInTheLowestBitAgree)
{
    Random two(2), three(3), one(1);
    bool oneDiffers = false;
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t word = two.UniformInteger();
        ASSERT_EQ(three.UniformInteger(), word);
        oneDiffers |= one.UniformInteger() != word;
    }
    EXPECT_TRUE(oneDiffers);
}

TEST(Random, SeedZeroTakesTheClock)
{
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    Random clock;
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));
    const std::uint32_t word = clock.UniformInteger();
    EXPECT_TRUE(word == Random(before).UniformInteger() || word == Random(after).UniformInteger());
}

TEST(Random, CopiesContinueIndependently)
{
    Random random(77);
    for (int i = 0; i < 700; ++i) // past one regeneration
        random.UniformInteger();
    Random copy(random);
    Random assigned(5);
    assigned = random;
    for (int i = 0; i < 1300; ++i) {
        const std::uint32_t word = random.UniformInteger();
        ASSERT_EQ(copy.UniformInteger(), word);
        ASSERT_EQ(assigned.UniformInteger(), word);
    }
    // Drawing from one leaves the other where it was.
    Random left(9), right(9);
    left.UniformInteger();
    Random fork(left);
    left.UniformInteger();
    left.UniformInteger();
    right.UniformInteger();
    EXPECT_EQ(fork.UniformInteger(), right.UniformInteger());
}

// Every way of drawing maps the next word by its formula and takes exactly
// one word.
TEST(Random, DrawsMapOneWordEach)
{
    Random random(12345);
    Random words(random);
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t word = words.UniformInteger();
        switch (i % 7) {
        case 0: {
            const double open = random.UniformOpen();
            ASSERT_EQ(open, word * 2.3283064365386963e-10);
            ASSERT_LT(open, 1.0);
            break;
        }
        case 1:
            ASSERT_EQ(random.UniformClosed(), word * 2.3283064370807974e-10);
            break;
        case 2:
            ASSERT_EQ(random(0), 0u);
            break;
        case 3:
            ASSERT_EQ(random(1), word >= 0x80000000u ? 1u : 0u);
            break;
        case 4:
            ASSERT_EQ(random.Integer(0, 1), word >= 0x80000000u ? 1 : 0);
            break;
        case 5:
            ASSERT_EQ(random.Integer(-1, 0), word == 0 ? -1 : 0);
            break;
        default: {
            const int value = random.Integer(-5, 5);
            ASSERT_EQ(value, static_cast<int>(word * 2.3283064365386963e-10 * 11 - 5));
            ASSERT_GE(value, -5);
            ASSERT_LE(value, 5);
            break;
        }
        }
    }
}

TEST(Random, UnitIntervalEnds)
{
    // The closed interval's scale maps the largest word to exactly 1.0.
    EXPECT_EQ(0xFFFFFFFFu * 2.3283064370807974e-10, 1.0);
    EXPECT_LT(0xFFFFFFFFu * 2.3283064365386963e-10, 1.0);
}

TEST(Random, RangeDrawsStayInRange)
{
    Random random(3);
    for (int i = 0; i < 10000; ++i) {
        ASSERT_LE(random(9), 9u);
        ASSERT_LE(random(4294967294u), 4294967294u);
    }
}

TEST(Log2Operation, Values)
{
    const Log2Operation log2;
    EXPECT_EQ(log2(0), 0.0);
    EXPECT_EQ(log2(1), 0.0);
    EXPECT_DOUBLE_EQ(log2(8), 3.0);
    EXPECT_DOUBLE_EQ(log2(1024), 10.0);
    EXPECT_DOUBLE_EQ(Log2Operation::LOG_OF_2, 0.30102999566398120);
}

} // namespace
