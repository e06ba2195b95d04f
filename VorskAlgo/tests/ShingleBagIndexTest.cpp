// The index of kept bags answers, for every new bag, what a walk over all
// kept bags with ShingleBag::IsSimilar answers, at every percentage; and
// the count form of the rule is the walk's.

#include <VorskAlgo/VorskShingleBag.h>
#include <VorskAlgo/VorskShingleBagIndex.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <vector>

namespace ShingleBagIndexTests {

using VorskAlgo::ShingleBag;
using VorskAlgo::ShingleBagIndex;

// A bag holding exactly `values`, through the stream form.
ShingleBag BagOf(const std::set<unsigned int>& values)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << static_cast<std::uint32_t>(values.size());
    for (const unsigned int value : values)
        stream << static_cast<std::uint32_t>(value);
    ShingleBag bag;
    stream >> bag;
    return bag;
}

// Bags drawn from a small universe, so that many overlap, some are equal,
// some are empty, and their sizes differ a lot.
std::vector<ShingleBag> RandomBags(std::mt19937& random, std::size_t count)
{
    std::vector<ShingleBag> bags;
    for (std::size_t i = 0; i < count; ++i) {
        std::set<unsigned int> values;
        const unsigned int universe = 20 + random() % 200;
        const unsigned int size = random() % 5 == 0 ? random() % 3 : random() % 80;
        for (unsigned int k = 0; k < size; ++k)
            values.insert(random() % universe);
        bags.push_back(BagOf(values));
        // A copy, or a near copy, now and then.
        if (random() % 4 == 0 && !values.empty()) {
            values.erase(values.begin());
            values.insert(universe + random() % 5);
            bags.push_back(BagOf(values));
        }
    }
    return bags;
}

TEST(ShingleBagIndex, AnswersAsAWalkOverEveryKeptBag)
{
    std::mt19937 random(20240611);
    for (const unsigned int percentage : {0u, 1u, 10u, 33u, 50u, 85u, 99u, 100u, 101u, 150u}) {
        SCOPED_TRACE(percentage);
        for (int round = 0; round < 4; ++round) {
            const std::vector<ShingleBag> bags = RandomBags(random, 150);
            ShingleBagIndex index;
            std::vector<const ShingleBag*> kept;
            std::size_t similar = 0;
            for (const ShingleBag& bag : bags) {
                // The filters keep a document without shingles untested.
                bool walked = false;
                if (!bag.Shingles().empty()) {
                    for (const ShingleBag* earlier : kept)
                        walked = walked || earlier->IsSimilar(bag, percentage);
                }
                ASSERT_EQ(index.HasSimilar(bag, percentage), walked) << "bag " << (&bag - bags.data());
                similar += walked ? 1 : 0;
                if (!walked) {
                    kept.push_back(&bag);
                    index.Add(bag);
                }
            }
            EXPECT_EQ(index.Size(), kept.size());
            // Both answers occur, except where the rule allows only one.
            if (percentage > 0 && percentage <= 50) {
                EXPECT_GT(similar, 0u);
            }
            if (percentage > 100) {
                EXPECT_EQ(similar, 0u);
            }
        }
    }
}

TEST(ShingleBagIndex, TheCountFormIsTheWalksRule)
{
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        const std::vector<ShingleBag> bags = RandomBags(random, 2);
        const ShingleBag& a = bags[0];
        const ShingleBag& b = bags[1];
        std::vector<unsigned int> common;
        std::set_intersection(a.Shingles().begin(), a.Shingles().end(), b.Shingles().begin(), b.Shingles().end(),
                              std::back_inserter(common));
        for (unsigned int p = 0; p <= 110; p += 1)
            ASSERT_EQ(ShingleBag::IsSimilarByCount(a.Shingles().size(), b.Shingles().size(), common.size(), p),
                      a.IsSimilar(b, p))
                << round << " " << p;
    }
}

TEST(ShingleBagIndex, EmptyBagsAreSimilarToNone)
{
    ShingleBagIndex index;
    EXPECT_FALSE(index.HasSimilar(BagOf({1, 2, 3}), 0));
    index.Add(BagOf({}));
    EXPECT_FALSE(index.HasSimilar(BagOf({1, 2, 3}), 0));
    index.Add(BagOf({1, 2, 3}));
    EXPECT_FALSE(index.HasSimilar(BagOf({}), 50));
    EXPECT_TRUE(index.HasSimilar(BagOf({1, 2, 3}), 100));
    EXPECT_TRUE(index.HasSimilar(BagOf({7, 8}), 0));
    EXPECT_FALSE(index.HasSimilar(BagOf({7, 8}), 1));
    EXPECT_EQ(index.Size(), 2u);
}

} // namespace ShingleBagIndexTests
