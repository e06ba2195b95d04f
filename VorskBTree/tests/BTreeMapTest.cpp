// The typed maps and sets: encodings, the two key orders, the record size
// limit, iterators with their decoded records, erasure during a scan, and
// search keys longer than any record.

#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskBTree/VorskBTreeMap.h>
#include <VorskBTree/VorskBTreeSet.h>

#include <VorskBase/VorskBinaryStream.h>

#include "BTreeTestSupport.h"
#include "VorskTestSupport.h"

#include <map>
#include <random>

namespace VorskBTree {
namespace {

using Testing::ScratchDirectory;
using Vorsk::Testing::Encode;

// A key type whose order is not that of its bytes, with its own stream
// operators.
struct Point {
    std::int32_t x = 0;
    std::string label;
    // x decides and label breaks ties. As x is signed, -1 comes before 0, while its stored bytes
    // would compare as larger.
    friend bool operator<(const Point& a, const Point& b) { return a.x != b.x ? a.x < b.x : a.label < b.label; }
    friend bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.label == b.label; }
};

// Both stream operators must handle the fields in the same order, or a stored point would not
// decode to itself. They stand in the namespace of Point so that templates defined in headers
// included earlier can find them through their argument.
Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const Point& point)
{
    return stream << point.x << point.label;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, Point& point)
{
    return stream >> point.x >> point.label;
}

// Works for maps and sets alike, as it needs no more than value_type and a range. Each value is
// copied, because the iterator drops its decoded record when it moves on.
template <class Map>
std::vector<typename Map::value_type> Contents(const Map& map)
{
    std::vector<typename Map::value_type> contents;
    for (const auto& value : map)
        contents.push_back(value);
    return contents;
}

class Maps : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so file names need to differ only
    // within one test. Maps declared in a test body are closed before this folder goes away.
    ScratchDirectory scratch;
    std::string File(const std::string& name) const { return scratch.File(name); }
};

TEST_F(Maps, StringMapKeepsTheFirstValueOfAKey)
{
    BTreeMap<std::string, std::string> map(File("strings.btr"));
    EXPECT_TRUE(map.Insert({"b", "2"}).second);
    EXPECT_TRUE(map.Insert({"a", "1"}).second);
    // For a key already present, Insert returns the position of the stored record and false, and
    // the new value is dropped. Update below is the way to replace a value.
    const auto [existing, inserted] = map.Insert({"b", "changed"});
    EXPECT_FALSE(inserted);
    EXPECT_EQ(existing->second, "2");
    EXPECT_EQ(map.Size(), 2u);
    EXPECT_EQ(map.Find("a")->second, "1");
    EXPECT_TRUE(map.Find("c").IsEnd());
    const auto& constant = map;
    EXPECT_EQ(constant.Find("b")->second, "2");
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(Contents(map), (std::vector<Pair>{{"a", "1"}, {"b", "2"}}));
    map.Update(map.Find("a"), {"a", "one"});
    EXPECT_EQ(map.Find("a")->second, "one");
    map.PreCommit();
    map.Commit();
    EXPECT_NO_THROW(map.ValidateTree());
}

TEST_F(Maps, RecordsUpToTheLimitAreAccepted)
{
    BTreeMap<std::string, std::string> map(File("limit.btr"));
    const std::uint32_t max = map.GetMaxRecordSize();
    // Key and value each carry a two-byte count.
    const std::string key(100, 'k');
    // The key takes 100 + 2 bytes and the value's count 2 more. With a limit of 13085, the value
    // may be 12981 bytes long, and one more byte must be refused.
    const std::string fits(max - 102 - 2, 'v');
    EXPECT_TRUE(map.Insert({key, fits}).second);
    // Another key is used here so that the refusal comes from the size and not from a duplicate
    // key.
    EXPECT_THROW(map.Insert({std::string(100, 'l'), fits + "v"}), BTreeRecordTooLargeException);
    EXPECT_THROW(map.Update(map.Find(key), {key, fits + "v"}), BTreeRecordTooLargeException);
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_EQ(map.Find(key)->second, fits);
}

TEST_F(Maps, MultiMapsKeepEveryValueOfAKey)
{
    BTreeMultiMap<std::uint32_t, std::string> map(File("multi.btr"));
    for (const char* value : {"x", "y", "z"})
        EXPECT_TRUE(map.Insert({7, value}).second);
    map.Insert({3, "a"});
    map.Insert({9, "b"});
    // The difference of two iterators is the number of records between them: from the first record
    // with key 7 up to the one with key 9.
    EXPECT_EQ(map.UpperBound(7) - map.LowerBound(7), 3u);
    EXPECT_EQ(map.Erase(std::uint32_t(7)), 3u);
    EXPECT_EQ(map.Erase(std::uint32_t(7)), 0u);
    EXPECT_EQ(map.Size(), 2u);
}

TEST_F(Maps, FastLessOrdersTheStoredBytes)
{
    BTreeSet<std::string> narrow(File("narrow.btr"));
    // The byte E9 has its high bit set. It must sort last, as an unsigned value; compared as
    // signed characters it would come before the letters.
    for (const char* key : {"abd", "abc", "ab", "\xE9", "z", ""})
        narrow.Insert(key);
    EXPECT_EQ(Contents(narrow), (std::vector<std::string>{"", "ab", "abc", "abd", "z", "\xE9"}));

    // Wide strings by code unit value, not by their little-endian bytes.
    BTreeSet<std::u16string> wide(File("wide.btr"));
    // U+0100 is stored as 00 01 and U+00FF as FF 00. A plain byte comparison would put U+0100
    // first, although its value is larger.
    for (const char16_t* key : {u"\u0100", u"\u00FF", u"z", u"\uFF21", u"zz"})
        wide.Insert(key);
    EXPECT_EQ(Contents(wide), (std::vector<std::u16string>{u"z", u"zz", u"\u00FF", u"\u0100", u"\uFF21"}));

    // Numbers by value; pairs by first, then second.
    BTreeSet<std::uint32_t> numbers(File("numbers.btr"));
    // The same trap with numbers: 256 is stored as 00 01 00 00 and 1 as 01 00 00 00, so comparing
    // bytes from the front would put 256 before 1.
    for (const std::uint32_t key : {256u, 1u, 65536u, 255u})
        numbers.Insert(key);
    EXPECT_EQ(Contents(numbers), (std::vector<std::uint32_t>{1, 255, 256, 65536}));
    using Key = std::pair<std::uint32_t, std::string>;
    BTreeSet<Key> pairs(File("pairs.btr"));
    for (const Key& key : {Key{2, "a"}, Key{1, "b"}, Key{1, "a"}, Key{256, ""}})
        pairs.Insert(key);
    EXPECT_EQ(Contents(pairs), (std::vector<Key>{{1, "a"}, {1, "b"}, {2, "a"}, {256, ""}}));
}

TEST(KeyBytes, CompareBytesOrdersAsMemcmpAtEveryLengthAndPosition)
{
    // Lengths around the eight-byte words and the memcmp cut-over; one
    // byte changed at every position, to a lower, higher or high-bit byte.
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 64u, 65u, 100u}) {
        // Against a base of 'm', the byte 'a' is lower, 'z' is higher, E9 is higher only when
        // compared unsigned, and 0 is the lowest. Length 0 skips the inner loop and is covered by
        // the comparison of the base with itself.
        const std::string base(length, 'm');
        for (std::size_t at = 0; at < length; ++at) {
            for (const char byte : {'a', 'z', '\xE9', '\x00'}) {
                std::string other = base;
                other[at] = byte;
                const auto* x = reinterpret_cast<const std::uint8_t*>(base.data());
                const auto* y = reinterpret_cast<const std::uint8_t*>(other.data());
                // For memcmp only the sign of the result is defined, so the signs are compared and
                // not the values.
                const int expected = std::memcmp(x, y, length);
                const int order = Detail::CompareBytes(x, y, length);
                EXPECT_EQ(order < 0, expected < 0) << length << " " << at;
                EXPECT_EQ(order > 0, expected > 0) << length << " " << at;
                // Stricter than memcmp: swapping the arguments must give exactly the negated
                // result.
                EXPECT_EQ(Detail::CompareBytes(y, x, length), -order);
            }
        }
        EXPECT_EQ(Detail::CompareBytes(reinterpret_cast<const std::uint8_t*>(base.data()),
                                       reinterpret_cast<const std::uint8_t*>(base.data()), length),
                  0);
    }
}

TEST_F(Maps, TheStoredBytesAreTheStreamEncoding)
{
    using Map = BTreeMap<std::pair<std::uint32_t, std::string>, Point, Less<std::pair<std::uint32_t, std::string>>>;
    Map map(File("encoding.btr"));
    const Map::value_type pair{{7, "seven"}, Point{-3, "p"}};
    const auto position = map.Insert(pair).first;
    // The scope is opened before the record is fetched and lasts to the end of the test, because
    // the record is read from the tree's page and its bytes are still needed by the comparisons
    // below.
    const BTree::CacheOperation scope(map);
    const Record record = map.GetRecord(position.GetPosition().GetCurrentPage(), position.GetPosition().GetCurrentRecord());
    EXPECT_EQ(Testing::KeyOf(record), Encode(pair.first));
    EXPECT_EQ(Testing::ValueOf(record), Encode(pair.second));
    EXPECT_EQ(*position, pair);
}

TEST_F(Maps, LessOrdersDecodedKeys)
{
    // Negative numbers first: the order of the values, not of the bytes.
    BTreeMap<Point, std::uint32_t, Less<Point>> map(File("points.btr"));
    // Adding 1000 keeps the values positive before the cast: -1 is stored with 999 and -300 with
    // 700.
    for (const std::int32_t x : {5, -1, 0, -300, 70000})
        map.Insert({Point{x, "p"}, static_cast<std::uint32_t>(x + 1000)});
    std::vector<std::int32_t> order;
    for (const auto& [point, value] : map)
        order.push_back(point.x);
    EXPECT_EQ(order, (std::vector<std::int32_t>{-300, -1, 0, 5, 70000}));
    EXPECT_EQ(map.Find(Point{-1, "p"})->second, 999u);
    // The label is part of the key, so the same x with another label is a different key.
    EXPECT_TRUE(map.Find(Point{-1, "q"}).IsEnd());
}

TEST_F(Maps, FixedSizesAreTakenFromTheTypes)
{
    BTreeMap<std::uint32_t, std::uint64_t> map(File("fixed.btr"), true, true);
    // 7 and 5000 share no factor, so key * 7 % 5000 gives each number below 5000 once, in
    // scattered order. Key 21 comes from 3 * 7 and therefore holds the value 3.
    for (std::uint32_t key = 0; key < 5000; ++key)
        map.Insert({key * 7 % 5000, key});
    EXPECT_EQ(map.Size(), 5000u);
    EXPECT_EQ(map.Find(21)->second, 3u);
    EXPECT_NO_THROW(map.ValidateTree());
    // Variable-size types cannot be fixed: their size comes from a default
    // value.
    BTreeSet<std::string> fixedStrings(File("fixed-strings.btr"), true);
    EXPECT_TRUE(fixedStrings.Insert("").second);
    EXPECT_THROW(fixedStrings.Insert("a"), BTreeInvalidPageSizeException);
}

TEST_F(Maps, ErasingDuringAScanReturnsTheNextRecord)
{
    // Every third record erased in one pass, through leaves that
    // rebalance: the iterator returned is always the record that followed.
    for (const bool duplicates : {false, true}) {
        ScratchDirectory folder;
        BTreeMultiMap<std::uint32_t, std::string> multi(folder.File("multi.btr"));
        BTreeMap<std::uint32_t, std::string> unique(folder.File("unique.btr"));
        std::multimap<std::uint32_t, std::string> model;
        for (std::uint32_t i = 0; i < 3000; ++i) {
            // With duplicates, seven records in a row share a key, so the scan also erases inside
            // runs of equal keys. There the iterator must go on with the next record, not with the
            // next key.
            const std::uint32_t key = duplicates ? i / 7 : i;
            const std::string value(500 + i % 300, static_cast<char>('a' + i % 26));
            if (duplicates)
                multi.Insert({key, value});
            else
                unique.Insert({key, value});
        }
        const auto scan = [&](auto& map) {
            std::uint32_t index = 0;
            std::vector<std::pair<std::uint32_t, std::string>> kept;
            // The loop header has no increment, since Erase already returns the following
            // position. An extra step after it would skip a record.
            for (auto at = map.Begin(); !at.IsEnd();) {
                // The index counts visited records, erased ones included. Records 0, 3, 6 and so
                // on go, which is 1000 of the 3000 and leaves 2000. If Erase returned a wrong
                // position, the records kept would differ from the tree's contents.
                if (index++ % 3 == 0) {
                    at = map.Erase(at);
                } else {
                    kept.push_back(*at);
                    ++at;
                }
            }
            EXPECT_EQ(Contents(map), kept);
            EXPECT_EQ(map.Size(), 2000u);
            EXPECT_NO_THROW(map.ValidateTree());
        };
        if (duplicates)
            scan(multi);
        else
            scan(unique);
    }
}

TEST_F(Maps, IteratorsCompareByPositionAndDecodeOnce)
{
    BTreeSet<std::uint32_t> set(File("iterators.btr"));
    for (std::uint32_t key = 0; key < 10; ++key)
        set.Insert(key);
    auto read = set.Find(4);
    EXPECT_EQ(*read, 4u);
    const auto unread = set.Find(4);
    // One iterator has decoded its record and the other has not, yet they are equal: the position
    // alone counts.
    EXPECT_EQ(read, unread);
    EXPECT_FALSE(read.GetPosition().NeedsReload());
    ++read;
    // Moving the iterator makes its decoded record stale. The next dereference loads the new one,
    // and without that mark it would still give 4.
    EXPECT_TRUE(read.GetPosition().NeedsReload());
    EXPECT_EQ(*read, 5u);
    EXPECT_EQ(set.End() - set.Begin(), 10u);
    BTreeSet<std::uint32_t>::const_iterator converted = read;
    EXPECT_EQ(*converted, 5u);
    // End has no record, so dereferencing it throws instead of reading past the last one.
    EXPECT_THROW(*set.End(), std::out_of_range);
}

TEST_F(Maps, SearchKeysLongerThanAnyRecordAreNotFound)
{
    BTreeMap<std::string, std::string> map(File("long.btr"));
    map.Insert({"a", "1"});
    map.Insert({std::string(20000, 'b').substr(0, 100), "2"});
    map.Insert({"c", "3"});
    const std::string huge(100000, 'b'); // far beyond the scratch buffer
    EXPECT_TRUE(map.Find(huge).IsEnd());
    EXPECT_EQ(map.Erase(huge), 0u);
    EXPECT_TRUE(map.FindEx(map.Begin(), huge).IsEnd());
    // It still has its place among the keys.
    EXPECT_EQ(map.LowerBound(huge)->first, "c");
    EXPECT_EQ(map.UpperBound(huge)->first, "c");
    EXPECT_EQ(map.Size(), 3u);
}

// Lookup against LowerBound, in a map of unique or of equal keys.
template <class Map>
void CheckLookups(const std::string& path)
{
    // Enough records for several committed leaves searched through their
    // fences, and pending ones on top.
    Map map(path);
    // 7919 shares no factor with 20000, so the 20000 keys are all different and arrive in
    // scattered order. For example, i = 5 gives 39595 % 20000, which is "key19595".
    const auto key = [](int i) { return "key" + std::to_string(i * 7919 % 20000); };
    for (int i = 0; i < 20000; ++i)
        map.Insert({key(i), std::string(i % 50 + 1, 'v') + std::to_string(i)});
    map.PreCommit();
    map.Commit();
    // A unique map refuses this record and a multimap adds it to the first one. Both cases are
    // checked through LowerBound, so the function needs no knowledge of which map it has.
    map.Insert({key(5), "second"});
    map.Insert({"key999999", "new"});
    std::string value;
    // Values have at most 50 letters and 5 digits, 55 characters, so 100 reserved are enough. Any
    // change of the data pointer then means that Lookup replaced the string instead of filling it.
    value.reserve(100);
    const char* storage = value.data();
    // The step of 97 samples about 200 of the keys and keeps the test short.
    for (int i = 0; i < 20000; i += 97) {
        ASSERT_TRUE(map.Lookup(key(i), value)) << key(i);
        EXPECT_EQ(value, map.LowerBound(key(i))->second);
        EXPECT_EQ(value.data(), storage); // read into the storage it had
    }
    // The key inserted twice, one that was added after the commit, and the very first record of
    // the map.
    for (const std::string& present : {key(5), std::string("key999999"), map.Begin()->first}) {
        ASSERT_TRUE(map.Lookup(present, value));
        EXPECT_EQ(value, map.LowerBound(present)->second);
    }
    // Missing keys before, between and after the stored ones (the last
    // also past the end of every leaf), and one longer than any record.
    for (const std::string& missing :
         {std::string("key"), std::string("key10005x"), std::string("zz"), std::string(100000, 'k')}) {
        // Set again for each key, so that a failed lookup that writes to the caller's string is
        // noticed.
        value = "kept";
        EXPECT_FALSE(map.Lookup(missing, value)) << missing.substr(0, 10);
        EXPECT_EQ(value, "kept");
    }
}

TEST_F(Maps, LookupReadsTheValueOfTheFirstEqualRecordIntoTheCallersString)
{
    CheckLookups<BTreeMap<std::string, std::string>>(File("unique.btr"));
    CheckLookups<BTreeMultiMap<std::string, std::string>>(File("equal.btr"));
}

TEST_F(Maps, SetsKeepKeysOnly)
{
    // With 1 as the third argument the set keeps equal keys, which is why the model is a multiset.
    BTreeSet<std::string, FastLess<std::string>, 1> set(File("set.btr"));
    std::mt19937 random(5);
    std::multiset<std::string> model;
    for (int i = 0; i < 2000; ++i) {
        // One letter repeated 1 to 40 times allows 200 different keys, so 2000 insertions are
        // certain to repeat some. The fixed seed gives the same sequence on each run.
        const std::string key(1 + random() % 40, static_cast<char>('a' + random() % 5));
        set.Insert(key);
        model.insert(key);
    }
    EXPECT_EQ(Contents(set), std::vector<std::string>(model.begin(), model.end()));
    // The model supplies the expected count, since how often "aaa" was drawn depends on the random
    // sequence.
    EXPECT_EQ(set.Erase(std::string("aaa")), model.count("aaa"));
    EXPECT_NO_THROW(set.ValidateTree());
}

} // namespace
} // namespace VorskBTree
