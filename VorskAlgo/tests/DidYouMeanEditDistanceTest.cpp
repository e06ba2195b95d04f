#include <VorskAlgo/VorskDidYouMeanEditDistance.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using VorskAlgo::DidYouMeanEditDistance;

struct WideCase {
    const char16_t* first;
    const char16_t* second;
    unsigned int distance;
};

TEST(DidYouMeanEditDistance, WideDistances)
{
    const WideCase cases[] = {
        {u"", u"", 0},
        {u"", u"abc", 6},
        {u"abc", u"", 6},
        {u"ab", u"ba", 2},           // one swap
        {u"cat", u"act", 2},
        {u"a", u"e", 2},             // e is listed under a
        {u"a", u"b", 3},
        {u"v", u"b", 2},             // directional: v lists b ...
        {u"b", u"v", 3},             // ... b lists nothing
        {u"e", u"\u00EA", 2},        // e lists ê
        {u"\u00EA", u"e", 3},        // ê has no entry
        {u"\u00E9", u"e", 2},        // é lists e
        {u"house", u"hose", 2},      // one deletion
        {u"hose", u"house", 2},      // one insertion
        {u"abc", u"abd", 3},
        {u"kat", u"cat", 2},
        {u"bat", u"vat", 3},
        {u"A", u"E", 3},             // upper case has no entries
        {u"same", u"same", 0},
        {u"recieve", u"receive", 2}, // a swap of two different letters
        {u"abcd", u"badc", 4},       // two swaps
        {u"\uFFFF\u0100", u"\u0100\uFFFF", 2},
    };
    DidYouMeanEditDistance distance;
    for (const WideCase& c : cases)
        EXPECT_EQ(distance.GetEditDistance(std::u16string(c.first), std::u16string(c.second)), c.distance)
            << "case " << (&c - cases);
}

struct NarrowCase {
    const char* first;
    const char* second;
    unsigned int distance;
};

TEST(DidYouMeanEditDistance, NarrowDistancesSignExtendHighBytes)
{
    const NarrowCase cases[] = {
        {"", "", 0},
        {"ab", "ba", 2},
        {"a", "e", 2},            // ASCII letters use the table
        {"b", "v", 3},
        {"\xE9" "a", "a\xE9", 2}, // a swap is seen for bytes above 0x7F
        {"\xE9", "e", 3},         // 0xE9 becomes 0xFFE9: no entry
        {"e", "\xE9", 3},         // and it is listed under nothing
        {"a", "\xE4", 3},         // ä is listed under a only as a wide character
        {"\xE9", "\xE9", 0},
        {"\x80\xFF", "\xFF\x80", 2},
        {"field", "feild", 2},
    };
    DidYouMeanEditDistance distance;
    for (const NarrowCase& c : cases)
        EXPECT_EQ(distance.GetEditDistance(std::string(c.first), std::string(c.second)), c.distance)
            << "case " << (&c - cases);
}

TEST(DidYouMeanEditDistance, OneObjectServesWordsOfAnySize)
{
    DidYouMeanEditDistance reused;
    const std::u16string words[] = {u"internationalisation", u"a", u"", u"nation", u"internationalization", u"zz"};
    for (const std::u16string& first : words) {
        for (const std::u16string& second : words) {
            DidYouMeanEditDistance fresh;
            EXPECT_EQ(reused.GetEditDistance(first, second), fresh.GetEditDistance(first, second));
        }
    }
}

TEST(DidYouMeanEditDistance, CompatibleCharacters)
{
    DidYouMeanEditDistance distance;
    std::set<char16_t> out;
    distance.GetCompatibleChar(u'c', out);
    EXPECT_EQ(out, (std::set<char16_t>{u'k', u'q', u's', u'z'}));

    std::set<char16_t> none;
    distance.GetCompatibleChar(u'b', none);
    EXPECT_TRUE(none.empty());

    // Answers accumulate; the set is not cleared.
    distance.GetCompatibleChar(u'f', out);
    EXPECT_EQ(out, (std::set<char16_t>{u'k', u'p', u'q', u's', u'z'}));

    std::set<char16_t> umlaut{u'x'};
    distance.GetCompatibleChar(u'\u00E4', umlaut);
    EXPECT_EQ(umlaut, (std::set<char16_t>{u'a', u'e', u'o', u'x'}));
}

// The table seen through both interfaces: 30 keys and 65 pairs, never a
// character with itself, and a one-letter replacement costs 2 exactly for
// the listed pairs.
TEST(DidYouMeanEditDistance, TableAgreesWithDistances)
{
    DidYouMeanEditDistance distance;
    unsigned int keys = 0;
    unsigned int pairs = 0;
    for (unsigned int c1 = 0; c1 <= 0xFFFF; ++c1) {
        std::set<char16_t> compatible;
        distance.GetCompatibleChar(static_cast<char16_t>(c1), compatible);
        if (compatible.empty())
            continue;
        ++keys;
        pairs += static_cast<unsigned int>(compatible.size());
        EXPECT_EQ(compatible.count(static_cast<char16_t>(c1)), 0u);
        EXPECT_TRUE((c1 >= u'a' && c1 <= u'z') || (c1 >= 0xE0 && c1 <= 0xFF)) << c1;
    }
    EXPECT_EQ(keys, 30u);
    EXPECT_EQ(pairs, 65u);

    for (char16_t c1 = 0; c1 < 0x200; ++c1) {
        std::set<char16_t> compatible;
        distance.GetCompatibleChar(c1, compatible);
        for (char16_t c2 = 0; c2 < 0x200; ++c2) {
            if (c1 == c2)
                continue;
            const unsigned int expected = compatible.count(c2) != 0 ? 2 : 3;
            ASSERT_EQ(distance.GetEditDistance(std::u16string(1, c1), std::u16string(1, c2)), expected)
                << int(c1) << " " << int(c2);
        }
    }
}

// The distance computed cell by cell as written in the rules, with the
// table read through GetCompatibleChar.
unsigned int Reference(const std::u16string& a, const std::u16string& b)
{
    const DidYouMeanEditDistance table;
    std::vector<std::vector<unsigned int>> d(a.size() + 1, std::vector<unsigned int>(b.size() + 1));
    for (std::size_t i = 1; i <= a.size(); ++i)
        d[i][0] = d[i - 1][0] + 2;
    for (std::size_t j = 1; j <= b.size(); ++j)
        d[0][j] = d[0][j - 1] + 2;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::set<char16_t> compatible;
        table.GetCompatibleChar(a[i - 1], compatible);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            unsigned int s = d[i - 1][j - 1];
            if (a[i - 1] != b[j - 1]) {
                s += compatible.count(b[j - 1]) != 0 ? 2 : 3;
                if (i >= 2 && j >= 2 && a[i - 2] == b[j - 1] && a[i - 1] == b[j - 2])
                    s = std::min(s, d[i - 2][j - 2] + 2);
            }
            d[i][j] = std::min({s, d[i - 1][j] + 2, d[i][j - 1] + 2});
        }
    }
    return d[a.size()][b.size()];
}

TEST(DidYouMeanEditDistance, AgreesWithTheRulesOnRandomWords)
{
    // Letters with and without entries, accented ones and one above 0xFF.
    const std::u16string alphabet = u"aeiouycksvbzh\u00E9\u00EA\u00E4\u00FC\u0153";
    std::mt19937 random(11);
    DidYouMeanEditDistance distance;
    for (int round = 0; round < 3000; ++round) {
        std::u16string a, b;
        for (unsigned int k = random() % 9; k > 0; --k)
            a.push_back(alphabet[random() % alphabet.size()]);
        // Often a near variant of the first word: swaps and replacements.
        b = a;
        for (unsigned int k = random() % 3; k > 0 && b.size() >= 2; --k) {
            const std::size_t at = random() % (b.size() - 1);
            if (random() % 2)
                std::swap(b[at], b[at + 1]);
            else
                b[at] = alphabet[random() % alphabet.size()];
        }
        if (random() % 4 == 0)
            b.push_back(alphabet[random() % alphabet.size()]);
        ASSERT_EQ(distance.GetEditDistance(a, b), Reference(a, b)) << round;
        ASSERT_EQ(distance.GetEditDistance(b, a), Reference(b, a)) << round;
    }
}

} // namespace
