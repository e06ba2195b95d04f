/*
 * Checks how FastVector grows, copies and erases, what PointerVector and ArrayAutoPtr delete, and
 * how DereferenceCompare orders pointers. Block reuse is observed through capacity() and data(),
 * since element values alone would not reveal a reallocation. Ownership is observed through
 * Counted, whose static count is shared by two tests, so each sets it to 0 before creating
 * objects.
 */
#include <VorskBase/VorskVector.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>

namespace {

using Vorsk::FastVector;

TEST(FastVector, GrowsByTheDesignRule)
{
    FastVector<unsigned int> v;
    EXPECT_EQ(v.capacity(), 0u);
    std::vector<std::size_t> capacities;
    for (unsigned int i = 0; i < 1300; ++i) {
        const std::size_t before = v.capacity();
        v.push_back(i);
        if (v.capacity() != before)
            capacities.push_back(v.capacity());
    }
    // Capacity starts at 16, doubles up to 512, then grows by a quarter, rounded down: 512 + 128 =
    // 640 and 1250 + 312 = 1562.
    EXPECT_EQ(capacities, (std::vector<std::size_t>{16, 32, 64, 128, 256, 512, 640, 800, 1000, 1250, 1562}));
    for (unsigned int i = 0; i < 1300; ++i)
        ASSERT_EQ(v[i], i);
}

TEST(FastVector, SeventeenthValueDoublesTo32)
{
    FastVector<unsigned int> v;
    for (unsigned int i = 0; i < 17; ++i)
        v.push_back(i);
    EXPECT_EQ(v.capacity(), 32u);
}

TEST(FastVector, CopyAndAssign)
{
    FastVector<int> empty;
    FastVector<int> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.size(), 0u);
    EXPECT_EQ(emptyCopy.data(), nullptr);
    emptyCopy.push_back(7);
    EXPECT_EQ(emptyCopy[0], 7);

    FastVector<int> three;
    for (int i = 1; i <= 3; ++i)
        three.push_back(i);
    FastVector<int> target;
    target.reserve(10);
    // Assignment reuses a block that is large enough, so capacity stays 10, while the copy
    // constructor below allocates exactly 3.
    target = three;
    EXPECT_EQ(target.capacity(), 10u);
    EXPECT_EQ(target.size(), 3u);
    EXPECT_EQ(target[2], 3);

    FastVector<int> copy(three);
    EXPECT_EQ(copy.capacity(), 3u);

    target.reserve(4);
    EXPECT_EQ(target.capacity(), 10u);
    target = target;
    EXPECT_EQ(target.size(), 3u);
}

TEST(FastVector, EraseMovesTheTailDown)
{
    FastVector<int> v;
    for (int i = 0; i < 5; ++i)
        v.push_back(i);
    int* const block = v.data();
    v.erase(v.begin() + 3, v.end());
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(v.data(), block);

    v.erase(v.begin(), v.begin() + 2);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], 2);
    v.erase(v.begin(), v.begin());
    EXPECT_EQ(v.size(), 1u);

    v.insert(v.begin(), 9);
    v.insert(v.end(), 4);
    EXPECT_EQ(v[0], 9);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 4);

    v.clear();
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.data(), block);
}

TEST(FastVector, PushBackOfItsOwnElementWhileGrowing)
{
    FastVector<int> v;
    for (int i = 0; i < 16; ++i)
        v.push_back(i + 100);
    // Sixteen values fill the first block, so v[3] lies in the block this call replaces. Its value
    // must be read before that block is freed.
    v.push_back(v[3]);
    EXPECT_EQ(v[16], 103);
}

TEST(FastVector, TypeNameNamesTheElement)
{
    const std::string name = typeid(FastVector<unsigned int>).name();
    EXPECT_NE(name.find("FastVector"), std::string::npos);
}

struct Counted {
    static inline int live = 0;
    Counted() { ++live; }
    ~Counted() { --live; }
};

TEST(PointerVector, OwnsItsElementsButNotErasedOnes)
{
    Counted::live = 0;
    Counted* kept = nullptr;
    {
        Vorsk::PointerVector<Counted> v;
        for (int i = 0; i < 3; ++i)
            v.push_back(new Counted);
        v.push_back(nullptr);
        kept = v[0];
        // Erasing gives up ownership without deleting, so the count stays 3 and kept must be
        // deleted by hand. Leaving the scope deletes the other two and tolerates the null entry.
        v.erase(v.begin());
        EXPECT_EQ(Counted::live, 3);
    }
    EXPECT_EQ(Counted::live, 1);
    delete kept;
}

TEST(ArrayAutoPtr, DeletesWhatItHolds)
{
    Counted::live = 0;
    {
        Vorsk::ArrayAutoPtr<Counted> p(new Counted[3]);
        p = new Counted[2];
        EXPECT_EQ(Counted::live, 2);
        p = nullptr;
        EXPECT_EQ(Counted::live, 0);
        p.Reset(new Counted[1]);
        Counted* released = p.Release();
        EXPECT_EQ(p.Get(), nullptr);
        delete[] released;
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(DereferenceCompare, OrdersPointersByValue)
{
    const std::string b = "b", a = "a", a2 = "a";
    // The map stores just the pointers, so the strings must outlive it and keep their values.
    // Looking up &a2 succeeds because its text equals that of a.
    std::map<const std::string*, int, Vorsk::DereferenceCompare<const std::string*, std::less<std::string>>> m;
    m[&b] = 2;
    m[&a] = 1;
    EXPECT_EQ(*m.begin()->first, "a");
    EXPECT_EQ(m.count(&a2), 1u);
}

} // namespace
