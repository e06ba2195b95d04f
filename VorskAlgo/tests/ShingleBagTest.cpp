/*
 * Checks how texts become bags of hashed word windows, how bags are compared and streamed, and how
 * an index of kept bags answers similarity queries. Extraction is tested against a separate FNV-1
 * hash and a brute-force window builder, both for strings and for stream buffers that deliver
 * their bytes in small pieces. Comparison tests build bags with chosen values through the stream
 * form, which avoids having to find texts with suitable hashes. The index tests let a plain walk
 * with IsSimilar run beside the index and require the same answer for each bag. Random inputs use
 * fixed seeds, so a failing round can be repeated.
 */
#include <VorskAlgo/VorskShingleBag.h>
#include <VorskAlgo/VorskShingleBagIndex.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskString.h>
#include <VorskMem/VorskMemoryPool.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using VorskAlgo::ShingleBag;
using VorskAlgo::ShingleBagIndex;
using Vorsk::Testing::Decode;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Hex;
using Values = std::vector<unsigned int>;

// FNV-1 over UTF-16 code units, written out again as the reference.
std::uint32_t Fnv1(const std::u16string& text)
{
    std::uint32_t hash = 2166136261u;
    for (const char16_t c : text) {
        // FNV-1 multiplies before the exclusive or; the reverse order would be FNV-1a and give
        // other values. A code unit enters whole, not byte by byte, and the product wraps modulo
        // 2^32.
        hash *= 16777619u;
        hash ^= c;
    }
    return hash;
}

// Taking a set drops repeated hashes and yields ascending order, the form in which extraction
// leaves a bag.
Values Sorted(std::set<unsigned int> hashes)
{
    return Values(hashes.begin(), hashes.end());
}

// Copies the shingles into a plain vector, so that a test can compare them with a literal list.
Values ValuesOf(const ShingleBag& bag)
{
    return Values(bag.Shingles().begin(), bag.Shingles().end());
}

// A bag holding exactly `values`, through the stream form.
ShingleBag BagOf(const Values& values)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    // The form is a 32-bit count followed by that many 32-bit values. Reading keeps the order
    // given, so callers pass distinct values in ascending order, as an extracted bag would have
    // them.
    stream << static_cast<std::uint32_t>(values.size());
    for (const unsigned int value : values)
        stream << static_cast<std::uint32_t>(value);
    ShingleBag bag;
    stream >> bag;
    return bag;
}

std::string Utf16Bytes(const std::u16string& text)
{
    std::string bytes;
    for (const char16_t c : text) {
        // Low byte first: U+00E9 becomes E9 00.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// A memory buffer that hands out at most `block` bytes per get and can be
// told to fail on its n-th get.
class TrickleBuf : public Vorsk::ByteStreamBuf {
public:
    // With the default of -1 the failure never comes, because the counter is raised before it is
    // compared and so starts at 1.
    TrickleBuf(const std::string& bytes, std::uint32_t block, int failAt = -1)
        : ByteStreamBuf(bytes), m_Block(block), m_FailAt(failAt)
    {
    }

    int gets = 0;

protected:
    std::uint32_t vGet(void* destination, std::uint32_t count) override
    {
        // Counting is from one: failAt 2 lets the first get succeed and throws on the second,
        // before any byte is handed over.
        if (++gets == m_FailAt)
            throw std::runtime_error("buffer failed");
        // A short answer does not mean the end of the data; the reader has to keep asking until it
        // gets nothing.
        return ByteStreamBuf::vGet(destination, std::min(count, m_Block));
    }

private:
    std::uint32_t m_Block;
    int m_FailAt;
};

// The shingles of a text by brute force: every window of n words, or all
// words when the text has fewer; then the `limit` smallest.
Values Expected(const std::vector<std::u16string>& words, unsigned int n, unsigned int limit = ShingleBag::NO_LIMIT)
{
    std::set<unsigned int> hashes;
    // A window size of 0 is treated like one larger than the text: all words are joined into a
    // single shingle.
    if (!words.empty() && (n == 0 || words.size() < n)) {
        std::u16string all;
        for (const auto& word : words)
            all += word;
        hashes.insert(Fnv1(all));
    } else {
        // Adding n to i, instead of subtracting it from the size, avoids unsigned wrap-around.
        // Four words with n = 3 give the starts 0 and 1, so two windows.
        for (std::size_t i = 0; i + n <= words.size(); ++i) {
            std::u16string shingle;
            for (std::size_t k = i; k < i + n; ++k)
                shingle += words[k];
            hashes.insert(Fnv1(shingle));
        }
    }
    // The values are distinct and ascending by now, so cutting the tail keeps the smallest ones,
    // and duplicates have not used up any of the limit.
    Values values = Sorted(hashes);
    if (values.size() > limit)
        values.resize(limit);
    return values;
}

TEST(ShingleBag, HashIsTheBaseLibrarysWideHash)
{
    // One-word texts: the bag holds the hash of the word itself.
    for (const std::u16string word : {u"a", u"onetwothree", u"\u00E9t\u00E9\uFFFF", u"\xD800\x0001"}) {
        // The length is passed on its own, and the words include a lone surrogate and U+FFFF: the
        // hash works on raw code units and needs no valid text.
        const std::uint32_t base = Vorsk::HashWStringFullTable(word.data(), word.size());
        EXPECT_EQ(Fnv1(word), base);
        EXPECT_EQ(ValuesOf(ShingleBag(word, 1, ShingleBag::NO_LIMIT)), Values{base});
    }
    // With no input the hash stays at its starting value, 2166136261 in hexadecimal.
    EXPECT_EQ(Fnv1(u""), 0x811C9DC5u);
}

TEST(ShingleBag, WordWindows)
{
    const unsigned int all = ShingleBag::NO_LIMIT;
    EXPECT_EQ(ValuesOf(ShingleBag(u"one two three four", 3, all)),
              Sorted({Fnv1(u"onetwothree"), Fnv1(u"twothreefour")}));
    // Two words cannot fill a window of three, so the whole text becomes one shingle instead of
    // none.
    EXPECT_EQ(ValuesOf(ShingleBag(u"one, two", 3, all)), Values{Fnv1(u"onetwo")});
    EXPECT_TRUE(ShingleBag(u" \t\r\n.,\"'`-_ ", 3, all).Shingles().empty());
    EXPECT_TRUE(ShingleBag(u"", 3, all).Shingles().empty());
    EXPECT_EQ(ValuesOf(ShingleBag(u"a b c", 0, all)), Values{Fnv1(u"abc")});
    // The four windows are ab, ba, ab and ba; a bag holds each hash once, so two remain.
    EXPECT_EQ(ValuesOf(ShingleBag(u"a b a b a", 2, all)), Sorted({Fnv1(u"ab"), Fnv1(u"ba")}));
    // Exactly N words give one window.
    EXPECT_EQ(ValuesOf(ShingleBag(u"..x  y..", 2, all)), Values{Fnv1(u"xy")});
}

TEST(ShingleBag, SeparatorsAreNotHashed)
{
    const unsigned int all = ShingleBag::NO_LIMIT;
    EXPECT_EQ(ShingleBag::SEPARATORS, u"\t\r \n.,\"'`-_");
    EXPECT_EQ(ShingleBag(u"A-B", 1, all), ShingleBag(u"A B", 1, all));
    // Letter case is not folded before hashing.
    EXPECT_FALSE(ShingleBag(u"Ab", 1, all) == ShingleBag(u"ab", 1, all));
    // Every separator splits; other punctuation, controls and spaces
    // outside the set belong to words.
    for (const char16_t separator : ShingleBag::SEPARATORS)
        EXPECT_EQ(ValuesOf(ShingleBag(std::u16string(u"x") + separator + u"y", 1, all)),
                  Sorted({Fnv1(u"x"), Fnv1(u"y")}));
    // The texts are built as string objects, so the '\0' case really contains a null character in
    // the middle and does not end there.
    for (const char16_t joined : {u'!', u'\v', u'\f', u'\u00A0', u'\u2014', u'/', u'\0'})
        EXPECT_EQ(ValuesOf(ShingleBag(std::u16string(u"x") + joined + u"y", 1, all)),
                  Values{Fnv1(std::u16string(u"x") + joined + u"y")});
    // Shingles concatenate words with nothing between them.
    EXPECT_EQ(ShingleBag(u"ab c", 2, all), ShingleBag(u"a bc", 2, all));
}

TEST(ShingleBag, LimitKeepsTheSmallestHashes)
{
    // Four one-word shingles arranged as the hashes 50, 10, 40, 30 would be.
    std::vector<std::u16string> words{u"alpha", u"bravo", u"charlie", u"delta"};
    std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return Fnv1(a) < Fnv1(b); });
    // The largest hash comes first and the second smallest last, so keeping merely the first
    // hashes seen would give the wrong pair for a limit of 2.
    const std::u16string text = words[3] + u" " + words[0] + u" " + words[2] + u" " + words[1];
    EXPECT_EQ(ValuesOf(ShingleBag(text, 1, 2)), (Values{Fnv1(words[0]), Fnv1(words[1])}));
    EXPECT_EQ(ValuesOf(ShingleBag(text, 1, 1)), Values{Fnv1(words[0])});
    EXPECT_EQ(ValuesOf(ShingleBag(text, 1, 4)).size(), 4u);
    // A limit of 0 empties the bag, also in the case below where a text too short for a window
    // would otherwise give its single shingle.
    EXPECT_TRUE(ShingleBag(text, 1, 0).Shingles().empty());
    EXPECT_TRUE(ShingleBag(u"few words", 5, 0).Shingles().empty());
    // A repeated hash takes no second place.
    EXPECT_EQ(ValuesOf(ShingleBag(text + u" " + text, 1, 3)),
              (Values{Fnv1(words[0]), Fnv1(words[1]), Fnv1(words[2])}));
}

// Long texts (past the compaction of the working text) against brute force.
TEST(ShingleBag, LongTextsMatchBruteForce)
{
    std::mt19937 random(42);
    const std::u16string vocabulary[] = {u"the", u"index", u"of", u"documents", u"query", u"a", u"slice",
                                         u"commit", u"\u00E9t\u00E9", u"xyzzy", u"lexicon", u"z"};
    const std::u16string separators[] = {u" ", u", ", u".\n", u"\t-", u"'"};
    std::vector<std::u16string> words;
    std::u16string text = u"  ";
    for (int i = 0; i < 3000; ++i) {
        words.push_back(vocabulary[random() % std::size(vocabulary)]);
        // Some separators are several characters long, and the text starts and ends with
        // separators. None of this may create empty words, since the word list used for the
        // comparison has none.
        text += words.back() + separators[random() % std::size(separators)];
    }
    // Guards the test itself: a shorter text would not reach the compaction.
    ASSERT_GT(text.size(), 8192u);
    for (const unsigned int n : {1u, 2u, 3u, 7u}) {
        EXPECT_EQ(ValuesOf(ShingleBag(text, n, ShingleBag::NO_LIMIT)), Expected(words, n)) << n;
        // Twelve different words give at most 12 hashes for n = 1, so the limit of 50 changes
        // nothing there; the longer windows have far more combinations to cut.
        EXPECT_EQ(ValuesOf(ShingleBag(text, n, 50)), Expected(words, n, 50)) << n;
    }
    EXPECT_EQ(ValuesOf(ShingleBag(text, 0, ShingleBag::NO_LIMIT)), Expected(words, 0));
    // 5000 exceeds the 3000 words, so this takes the same single-shingle path as n = 0.
    EXPECT_EQ(ValuesOf(ShingleBag(text, 5000, ShingleBag::NO_LIMIT)), Expected(words, 5000));
}

TEST(ShingleBag, StreamBufferGivesTheSameBag)
{
    // A first word that crosses the 4096-byte block boundary before the
    // first window is complete, then a long tail.
    std::u16string text = std::u16string(3000, u'w') + u" second ";
    for (int i = 0; i < 2000; ++i)
        text += u"w" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + (i % 3 == 0 ? u"-" : u" ");
    const std::string bytes = Utf16Bytes(text);
    // The text has 2002 words, so 4000 as well as 0 must join all of it across many blocks, while
    // 1 and 3 use moving windows.
    for (const unsigned int n : {0u, 1u, 3u, 4000u}) {
        for (const unsigned int limit : {ShingleBag::NO_LIMIT, 10u}) {
            const ShingleBag expected(text, n, limit);
            Vorsk::ByteStreamBuf whole(bytes);
            EXPECT_EQ(ShingleBag(whole, n, limit), expected) << n << " " << limit;
            // Blocks of odd sizes split code units as well as words.
            for (const std::uint32_t block : {1u, 7u, 4095u}) {
                // Blocks of one byte split each code unit, so a leftover half has to be carried
                // over to the next get.
                TrickleBuf trickle(bytes, block);
                EXPECT_EQ(ShingleBag(trickle, n, limit), expected) << n << " " << limit << " " << block;
            }
        }
    }
    // A half code unit at the very end is dropped.
    Vorsk::ByteStreamBuf odd(Utf16Bytes(u"one two") + "x");
    // The added "x" is only one byte and cannot complete a code unit, so the bag must equal that
    // of the text without it.
    EXPECT_EQ(ShingleBag(odd, 2, ShingleBag::NO_LIMIT), ShingleBag(u"one two", 2, ShingleBag::NO_LIMIT));
    Vorsk::ByteStreamBuf empty;
    EXPECT_TRUE(ShingleBag(empty, 2, ShingleBag::NO_LIMIT).Shingles().empty());
}

TEST(ShingleBag, BufferFailurePassesOnWithTheShinglesSoFar)
{
    std::u16string text;
    for (int i = 0; i < 3000; ++i)
        text += u"word" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u" ";
    // At most 4096 bytes arrive before the failure: 2048 code units, or 341 words of six units and
    // the first two units of another.
    TrickleBuf failing(Utf16Bytes(text), 4096, 2);
    ShingleBag bag(u"earlier content", 1, ShingleBag::NO_LIMIT);
    EXPECT_THROW(bag.ExtractShingles(failing, 1, ShingleBag::NO_LIMIT), std::runtime_error);
    // The first block's words, nothing of the earlier content.
    EXPECT_FALSE(bag.Shingles().empty());
    // The text has just 26 different words, so a 27th hash would have to come from the word cut
    // off at the end of the block.
    EXPECT_LE(bag.Shingles().size(), 26u);
    // Zero containment shows that extraction cleared the old content before it read anything.
    EXPECT_EQ(bag.ComputeContainment(ShingleBag(u"earlier content", 1, ShingleBag::NO_LIMIT)), 0u);
}

TEST(ShingleBag, Containment)
{
    const ShingleBag a = BagOf({1, 2, 3, 4});
    const ShingleBag b = BagOf({1, 2});
    // The result is the percentage of the argument's shingles found in the bag it is called on.
    // All of b is in a, but only 2 of a's 4 values are in b, so the order of the two matters.
    EXPECT_EQ(a.ComputeContainment(b), 100u);
    EXPECT_EQ(b.ComputeContainment(a), 50u);
    // An empty argument gives 0, even against another empty bag, where resemblance gives 100.
    EXPECT_EQ(a.ComputeContainment(ShingleBag()), 0u);
    EXPECT_EQ(ShingleBag().ComputeContainment(ShingleBag()), 0u);
    EXPECT_EQ(ShingleBag().ComputeContainment(a), 0u);
    // 2 and 9 are shared, 2 of 3, and 66.67 is cut to 66, not rounded.
    EXPECT_EQ(BagOf({2, 5, 9}).ComputeContainment(BagOf({1, 2, 9})), 66u);
}

TEST(ShingleBag, Resemblance)
{
    EXPECT_EQ(ShingleBag().ComputeResemblance(ShingleBag()), 100u);
    // Resemblance divides the shared values by the union: 2 of 6 is 33.3, cut to 33. Swapping the
    // bags must not change it.
    EXPECT_EQ(BagOf({1, 2, 3, 4}).ComputeResemblance(BagOf({3, 4, 5, 6})), 33u);
    EXPECT_EQ(BagOf({3, 4, 5, 6}).ComputeResemblance(BagOf({1, 2, 3, 4})), 33u);
    EXPECT_EQ(BagOf({1, 2}).ComputeResemblance(ShingleBag()), 0u);
    EXPECT_EQ(BagOf({1, 2}).ComputeResemblance(BagOf({1, 2})), 100u);
}

TEST(ShingleBag, SimilarityThresholds)
{
    const ShingleBag empty;
    const ShingleBag some = BagOf({1, 2, 3});
    for (unsigned int p = 0; p <= 100; ++p) {
        EXPECT_TRUE(empty.IsSimilar(empty, p)) << p;
        EXPECT_FALSE(empty.IsSimilar(some, p)) << p;
        EXPECT_FALSE(some.IsSimilar(empty, p)) << p;
    }
    const ShingleBag a = BagOf({1, 2, 3, 4});
    const ShingleBag b = BagOf({1, 2, 3, 5});
    // Three values are shared out of a union of five, so 40 percent differ. A threshold of 60
    // allows just that much, and 61 allows only 39.
    EXPECT_TRUE(a.IsSimilar(b, 60));
    EXPECT_FALSE(a.IsSimilar(b, 61));
    EXPECT_TRUE(b.IsSimilar(a, 60));
    EXPECT_FALSE(b.IsSimilar(a, 61));
    // Identical bags are similar at 100 percent; any difference is not.
    EXPECT_TRUE(a.IsSimilar(BagOf({1, 2, 3, 4}), 100));
    EXPECT_FALSE(a.IsSimilar(b, 100));
    EXPECT_FALSE(a.IsSimilar(BagOf({1, 2, 3}), 100));
    // Sizes alone too far apart, although one holds the other.
    EXPECT_FALSE(BagOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).IsSimilar(BagOf({1, 2, 3, 4, 5}), 50));
    EXPECT_TRUE(BagOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).IsSimilar(BagOf({1, 2, 3, 4, 5}), 49));
}

// The early answer of the walk never differs from the complete count.
TEST(ShingleBag, SimilarityAgreesWithTheFullCount)
{
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::set<unsigned int> first, second;
        // At most 64 possible values against up to 39 draws a side make overlaps common. Repeated
        // draws collapse in the set, so the real sizes are often smaller than the numbers drawn.
        const unsigned int universe = 5 + random() % 60;
        const unsigned int sizeA = random() % 40, sizeB = random() % 40;
        for (unsigned int i = 0; i < sizeA; ++i)
            first.insert(random() % universe);
        for (unsigned int i = 0; i < sizeB; ++i)
            second.insert(random() % universe);
        const ShingleBag a = BagOf(Sorted(first));
        const ShingleBag b = BagOf(Sorted(second));
        std::vector<unsigned int> common, all;
        std::set_intersection(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(common));
        std::set_union(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(all));
        for (unsigned int p = 0; p <= 100; p += 5) {
            const double allowed = 1.0 - p / 100.0;
            const double larger = static_cast<double>(std::max(first.size(), second.size()));
            // For two empty bags this is 0 / 0, which gives NaN, and so does the differing share
            // below.
            const double gap = std::fabs(static_cast<double>(first.size()) - static_cast<double>(second.size())) / larger;
            const double differing = static_cast<double>(all.size() - common.size()) / static_cast<double>(all.size());
            // A size gap fails when it equals the allowed share, the differing share only when it
            // exceeds it. Comparisons with NaN are false, so the negated form makes two empty bags
            // similar; turning the conditions round would change that result.
            const bool expected = !(gap > 0.0 && gap >= allowed) && !(differing > allowed);
            ASSERT_EQ(a.IsSimilar(b, p), expected) << round << " " << p;
            ASSERT_EQ(b.IsSimilar(a, p), expected) << round << " " << p;
            ASSERT_EQ(a.ComputeResemblance(b), b.ComputeResemblance(a));
        }
    }
}

TEST(ShingleBag, StreamForm)
{
    EXPECT_EQ(Hex(Encode(ShingleBag())), "00 00 00 00");
    // Count and values are 32-bit little-endian: 0x01020304 is written as 04 03 02 01.
    EXPECT_EQ(Hex(Encode(BagOf({1, 0x01020304}))), "02 00 00 00 01 00 00 00 04 03 02 01");

    const ShingleBag bag(u"the quick brown fox jumps over the lazy dog", 2, ShingleBag::NO_LIMIT);
    EXPECT_EQ(Decode<ShingleBag>(Encode(bag)), bag);
    std::u16string longText;
    for (int i = 0; i < 5000; ++i)
        longText += u"w" + std::u16string(1, static_cast<char16_t>(0x100 + i)) + u" ";
    const ShingleBag large(longText, 2, ShingleBag::NO_LIMIT);
    // The 5000 different words form 4999 different pairs; the lower bound leaves room for hash
    // collisions and still ensures a large bag for the round trip.
    ASSERT_GT(large.Shingles().size(), 4000u);
    EXPECT_EQ(Decode<ShingleBag>(Encode(large)), large);

    // Values are taken in the order read, and reading replaces the content.
    ShingleBag replaced = bag;
    // Says two values, 9 and then 3, which is deliberately not ascending so that a sort on reading
    // would show.
    Vorsk::ByteStreamBuf buffer(Vorsk::Testing::Bytes({2, 0, 0, 0, 9, 0, 0, 0, 3, 0, 0, 0}));
    Vorsk::BinaryStream stream(buffer);
    stream >> replaced;
    EXPECT_EQ(ValuesOf(replaced), (Values{9, 3}));
}

TEST(ShingleBag, StreamFormChainsWithOtherValues)
{
    const ShingleBag bag = BagOf({5, 6});
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << std::uint16_t(7) << bag << std::uint8_t(8);
    // The bag operators must also work through the base class reference, both for writing here and
    // for reading below.
    Vorsk::BaseBinaryStream& base = stream;
    base << bag;
    EXPECT_EQ(Hex(buffer.Bytes()),
              "07 00 02 00 00 00 05 00 00 00 06 00 00 00 08 02 00 00 00 05 00 00 00 06 00 00 00");
    std::uint16_t first = 0;
    std::uint8_t last = 0;
    ShingleBag read, again;
    stream >> first >> read >> last;
    // Reads the second copy from where the chained reads stopped, so a bag that consumed too many
    // or too few bytes would show up here.
    static_cast<Vorsk::BaseBinaryStream&>(stream) >> again;
    EXPECT_EQ(first, 7);
    EXPECT_EQ(read, bag);
    EXPECT_EQ(last, 8);
    EXPECT_EQ(again, bag);
}

// A count that the data does not back ends in the stream's error, not in
// an allocation of what it claims.
TEST(ShingleBag, ShortStreamFailsWithoutTrustingTheCount)
{
    // The count bytes read as 0x3FFFFFFF, about a billion values or 4 GB, while only one value
    // follows.
    Vorsk::ByteStreamBuf buffer(Vorsk::Testing::Bytes({0xFF, 0xFF, 0xFF, 0x3F, 1, 0, 0, 0}));
    Vorsk::BinaryStream stream(buffer);
    ShingleBag bag;
    std::uint32_t before = 0, peak = 0;
    // Takes the level before the read as the baseline for the peak comparison.
    VorskMem::VorskGetMemoryAllocated(before, peak);
    EXPECT_THROW(stream >> bag, Vorsk::BinaryStreamGetEOFException);
    std::uint32_t current = 0;
    VorskMem::VorskGetMemoryAllocated(current, peak);
    // The figures mean something only when the pool counts allocations; otherwise the exception
    // alone is checked. The bound is 1 MiB above the baseline.
    if (Vorsk::Testing::PoolCountsAllocations()) {
        EXPECT_LT(peak, before + (1u << 20));
    }
}

TEST(ShingleBag, CopyAndAssign)
{
    const ShingleBag bag(u"one two three four five", 2, ShingleBag::NO_LIMIT);
    const ShingleBag copy(bag);
    EXPECT_EQ(copy, bag);
    // A copy allocates just what its values need and does not inherit spare capacity.
    EXPECT_EQ(copy.Shingles().capacity(), bag.Shingles().size());

    ShingleBag roomy(u"a b c d e f g h i j k l m n o p q r s t", 1, ShingleBag::NO_LIMIT);
    // Twenty one-word shingles need more room than the four pairs assigned next, so the assignment
    // can keep the existing storage, and the capacity must stay as it was.
    const std::size_t capacity = roomy.Shingles().capacity();
    roomy = bag;
    EXPECT_EQ(roomy, bag);
    EXPECT_EQ(roomy.Shingles().capacity(), capacity);
}

// ---- The index of kept bags ---------------------------------------------
// It answers, for every new bag, what a walk over all kept bags with
// IsSimilar answers, at every percentage; and the count form of the rule is
// the walk's.

// Bags drawn from a small universe, so that many overlap, some are equal,
// some are empty, and their sizes differ a lot.
std::vector<ShingleBag> RandomBags(std::mt19937& random, std::size_t count)
{
    std::vector<ShingleBag> bags;
    for (std::size_t i = 0; i < count; ++i) {
        std::set<unsigned int> values;
        const unsigned int universe = 20 + random() % 200;
        // One bag in five gets 0 to 2 draws, which supplies the empty and tiny bags; the others
        // get up to 79 draws.
        const unsigned int size = random() % 5 == 0 ? random() % 3 : random() % 80;
        for (unsigned int k = 0; k < size; ++k)
            values.insert(random() % universe);
        bags.push_back(BagOf(Sorted(values)));
        // A copy, or a near copy, now and then.
        if (random() % 4 == 0 && !values.empty()) {
            values.erase(values.begin());
            // The new value is at or above the universe, so it cannot be in the set yet and the
            // size stays the same. A bag of 50 then shares 49 of a union of 51 with its neighbour,
            // about 96 percent. The extra bag also means that more than `count` bags can be
            // returned.
            values.insert(universe + random() % 5);
            bags.push_back(BagOf(Sorted(values)));
        }
    }
    return bags;
}

TEST(ShingleBagIndex, AnswersAsAWalkOverEveryKeptBag)
{
    // One generator serves all percentages and rounds, so each round works on different bags.
    std::mt19937 random(20240611);
    for (const unsigned int percentage : {0u, 1u, 10u, 33u, 50u, 85u, 99u, 100u, 101u, 150u}) {
        SCOPED_TRACE(percentage);
        for (int round = 0; round < 4; ++round) {
            const std::vector<ShingleBag> bags = RandomBags(random, 150);
            ShingleBagIndex index;
            // Points into `bags`, which is const and so does not move its elements during the
            // round.
            std::vector<const ShingleBag*> kept;
            std::size_t similar = 0;
            for (const ShingleBag& bag : bags) {
                // The filters keep a document without shingles untested.
                bool walked = false;
                // IsSimilar calls two empty bags similar, while the index finds nothing similar to
                // an empty bag; without this condition the two answers would differ.
                if (!bag.Shingles().empty()) {
                    for (const ShingleBag* earlier : kept)
                        walked = walked || earlier->IsSimilar(bag, percentage);
                }
                // The question comes before Add, otherwise a bag could find itself in the index.
                ASSERT_EQ(index.HasSimilar(bag, percentage), walked) << "bag " << (&bag - bags.data());
                similar += walked ? 1 : 0;
                // Only bags without a similar predecessor are kept, in both places, so the walk
                // and the index compare against the same set. Empty bags end up here too and count
                // towards Size.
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
        // RandomBags may return more than two; the first two are then sometimes a bag and its near
        // copy, which brings high percentages into play.
        const std::vector<ShingleBag> bags = RandomBags(random, 2);
        const ShingleBag& a = bags[0];
        const ShingleBag& b = bags[1];
        std::vector<unsigned int> common;
        // set_intersection needs ascending input, which holds because RandomBags sorts the values
        // before building the bags.
        std::set_intersection(a.Shingles().begin(), a.Shingles().end(), b.Shingles().begin(), b.Shingles().end(),
                              std::back_inserter(common));
        // Runs past 100 so that both forms of the rule must also agree on percentages that cannot
        // be reached.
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
    // An empty bag is stored and counted, but even at 0 percent it matches nothing.
    index.Add(BagOf(Values{}));
    EXPECT_FALSE(index.HasSimilar(BagOf({1, 2, 3}), 0));
    index.Add(BagOf({1, 2, 3}));
    EXPECT_FALSE(index.HasSimilar(BagOf(Values{}), 50));
    EXPECT_TRUE(index.HasSimilar(BagOf({1, 2, 3}), 100));
    // At 0 percent the whole union may differ, so bags with no common value are similar, and the
    // size gap of 1 / 3 fits as well. At 1 percent only 0.99 may differ, which a fully different
    // pair exceeds.
    EXPECT_TRUE(index.HasSimilar(BagOf({7, 8}), 0));
    EXPECT_FALSE(index.HasSimilar(BagOf({7, 8}), 1));
    // Both additions count, the empty bag included; the queries in between add nothing.
    EXPECT_EQ(index.Size(), 2u);
}

} // namespace
