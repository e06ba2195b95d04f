/*
 * Checks an edit distance between two strings, with the stock prices and with those of a derived
 * class. Construction copies the strings and sizes a table one row longer than the first string
 * and one column wider than the second. GetDistance answers -1 until ComputeDistance has run,
 * which also records the steps that GetStep reads back. Rows count characters taken from the first
 * string, columns those from the second.
 */
#include <VorskAlgo/VorskEditDistance.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace {

using VorskAlgo::GeneralizedEditDistance;
using VorskAlgo::SimpleEditDistance;
using Base = GeneralizedEditDistance<char, std::string>;

// Opens the scores to the tests.
class OpenSimpleEditDistance : public SimpleEditDistance {
public:
    using SimpleEditDistance::SimpleEditDistance;
    using SimpleEditDistance::DeleteScore;
    using SimpleEditDistance::InsertScore;
    using SimpleEditDistance::SubstituteScore;
    using SimpleEditDistance::TransposeScore;
};

// Unit prices: the optimal string alignment distance.
class UnitEditDistance : public Base {
public:
    UnitEditDistance(const std::string& first, const std::string& second) : Base(first, second) {}

protected:
    double SubstituteScore(const char& a, const char& b) const override { return a == b ? 0.0 : 1.0; }
    double InsertScore(const char&) const override { return 1.0; }
    double DeleteScore(const char&) const override { return 1.0; }
    // The pair a, b is a swap of c, d when a equals d and b equals c. Other pairs cost infinity,
    // which cannot win against the finite prices of the other edits.
    double TransposeScore(const char& a, const char& b, const char& c, const char& d) const override
    {
        return a == d && b == c ? 1.0 : std::numeric_limits<double>::infinity();
    }
};

TEST(SimpleEditDistance, EmptyStringsGiveOneZeroCell)
{
    SimpleEditDistance distance("", "");
    EXPECT_EQ(distance.GetRowCount(), 1u);
    EXPECT_EQ(distance.GetColumnCount(), 1u);
    EXPECT_EQ(distance.GetStep(0, 0), 0);
    EXPECT_TRUE(distance.GetFirst().empty());
    EXPECT_TRUE(distance.GetSecond().empty());
    EXPECT_EQ(distance.GetDistance(), -1.0);
    EXPECT_EQ(distance.ComputeDistance(), 0.0);
}

TEST(SimpleEditDistance, ConstructionCopiesAndSizes)
{
    SimpleEditDistance distance("abc", "de");
    EXPECT_EQ(distance.GetFirst(), "abc");
    EXPECT_EQ(distance.GetSecond(), "de");
    EXPECT_EQ(distance.GetRowCount(), 4u);
    EXPECT_EQ(distance.GetColumnCount(), 3u);
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            EXPECT_EQ(distance.GetStep(i, j), 0);
    EXPECT_EQ(distance.GetDistance(), -1.0);

    const auto& operations = distance.GetOperations();
    ASSERT_EQ(operations.size(), 4u);
    // Kind, rowStep, columnStep: the steps lead back to the cell an edit came from. An insertion
    // goes back one column, a deletion one row, a substitution one of both and a swap two of both.
    const std::int32_t expected[4][3] = {{0, -1, -1}, {1, 0, -1}, {2, -1, 0}, {3, -2, -2}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(operations[k].kind, expected[k][0]);
        EXPECT_EQ(operations[k].rowStep, expected[k][1]);
        EXPECT_EQ(operations[k].columnStep, expected[k][2]);
    }
}

TEST(SimpleEditDistance, Scores)
{
    OpenSimpleEditDistance distance("ab", "ba");
    EXPECT_EQ(distance.TransposeScore('a', 'b', 'b', 'a'), 1.5);
    EXPECT_EQ(distance.TransposeScore('a', 'b', 'a', 'b'), std::numeric_limits<double>::max());
    EXPECT_EQ(distance.SubstituteScore('x', 'x'), 0.0);
    EXPECT_EQ(distance.SubstituteScore('x', 'y'), 1.2);
    EXPECT_EQ(distance.InsertScore('x'), 1.0);
    EXPECT_EQ(distance.DeleteScore('x'), 1.0);
}

TEST(SimpleEditDistance, Distances)
{
    struct Case {
        const char* first;
        const char* second;
        double distance;
    };
    // The cheapest mix of edits wins: kitten to sitting takes two substitutions and an insertion,
    // 1.2 + 1.2 + 1.0 = 3.4, and ab to ba takes the swap at 1.5 because a deletion plus an
    // insertion costs 2.0.
    const Case cases[] = {
        {"ab", "ba", 1.5},         // one swap
        {"abc", "abd", 1.2},       // one substitution
        {"house", "hose", 1.0},    // one deletion
        {"hose", "house", 1.0},    // one insertion
        {"", "abc", 3.0},
        {"abc", "", 3.0},
        {"kitten", "sitting", 3.4},
        {"same", "same", 0.0},
        {"ab", "xy", 2.4},
    };
    for (const Case& c : cases) {
        SimpleEditDistance distance(c.first, c.second);
        // Sums of 1.2 are not exact in binary, so the comparison allows a few units of rounding.
        EXPECT_DOUBLE_EQ(distance.ComputeDistance(), c.distance) << c.first << " / " << c.second;
        EXPECT_DOUBLE_EQ(distance.GetDistance(), c.distance);
    }
}

TEST(SimpleEditDistance, StepsRecordTheAlignment)
{
    SimpleEditDistance swap("ab", "ba");
    swap.ComputeDistance();
    EXPECT_EQ(swap.GetStep(2, 2), Base::TRANSPOSE);
    EXPECT_EQ(swap.GetStep(0, 2), Base::INSERT);
    EXPECT_EQ(swap.GetStep(2, 0), Base::DELETE);

    SimpleEditDistance deletion("house", "hose");
    deletion.ComputeDistance();
    // Equal characters are recorded as a substitution too, at price 0.
    EXPECT_EQ(deletion.GetStep(5, 4), Base::SUBSTITUTE); // e = e
    EXPECT_EQ(deletion.GetStep(2, 2), Base::SUBSTITUTE); // o = o
    EXPECT_EQ(deletion.GetStep(3, 2), Base::DELETE);     // u dropped
}

TEST(GeneralizedEditDistance, DerivedScoresChangeTheMetric)
{
    std::unique_ptr<Base> distance = std::make_unique<UnitEditDistance>("ca", "abc");
    EXPECT_EQ(distance->GetDistance(), -1.0);
    // Swapping to ac and then putting b inside the pair would cost 2, but swapped characters must
    // stay adjacent, so 3 is the least.
    EXPECT_EQ(distance->ComputeDistance(), 3.0); // no edit of a swapped pair
    UnitEditDistance swap("abcd", "bacd");
    EXPECT_EQ(swap.ComputeDistance(), 1.0);
}

} // namespace
