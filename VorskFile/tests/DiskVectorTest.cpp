// The disk vector: appending, reading back in and out of order, iterators,
// a vector that spills to its file, clearing.

#include <VorskFile/VorskDiskVector.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace DiskVectorTests {

using VorskFile::DiskVector;

// Elements are pairs of a number and a UTF-16 string. An empty string and characters outside ASCII
// are included because both must come back unchanged.
TEST(DiskVector, AppendsAndReadsBack)
{
    DiskVector vector;
    EXPECT_TRUE(vector.empty());
    EXPECT_EQ(vector.begin(), vector.end());
    vector.push_back({0x1, u"Hel"});
    vector.push_back({0, u""});
    vector.push_back({0x80, u"lo world \u00e9\u20ac"});
    ASSERT_EQ(vector.size(), 3u);
    // Reading the last element before the first shows that access does not depend on order.
    EXPECT_EQ(vector.at(2), (DiskVector::value_type{0x80, u"lo world \u00e9\u20ac"}));
    EXPECT_EQ(vector.at(0), (DiskVector::value_type{0x1, u"Hel"}));
    EXPECT_THROW(vector.at(3), std::out_of_range);
    std::u16string joined;
    std::uint32_t flags = 0;
    for (auto it = vector.begin(); it != vector.end(); ++it) {
        joined += it->second;
        flags |= (*it).first;
    }
    // The flags 0x1, 0 and 0x80 combine to 0x81, so each element was visited.
    EXPECT_EQ(joined, u"Hello world \u00e9\u20ac");
    EXPECT_EQ(flags, 0x81u);
    // After clearing, the next element appended is the first one again.
    vector.clear();
    EXPECT_EQ(vector.size(), 0u);
    vector.push_back({7, u"again"});
    EXPECT_EQ(vector.begin()->second, u"again");
}

TEST(DiskVector, SpillsToItsFile)
{
    DiskVector vector(std::string(), 4096);
    // Lengths run from 0 to 49, so the elements differ in size. The text alone comes to 122500
    // characters or 245000 bytes, far beyond the 4096 given above.
    for (std::uint32_t i = 0; i < 5000; ++i)
        vector.push_back({i, std::u16string(i % 50, static_cast<char16_t>(u'a' + i % 26))});
    std::uint32_t i = 0;
    for (const auto& element : vector) {
        ASSERT_EQ(element.first, i);
        ASSERT_EQ(element.second, std::u16string(i % 50, static_cast<char16_t>(u'a' + i % 26)));
        ++i;
    }
    EXPECT_EQ(i, 5000u);
    // Single reads must still work after the full pass; element 17 has 17 % 50 = 17 characters.
    EXPECT_EQ(vector.at(17).second.size(), 17u);
    EXPECT_EQ(vector.at(4999).first, 4999u);
}

} // namespace DiskVectorTests
