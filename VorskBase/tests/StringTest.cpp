/*
 * Pins the results of the narrow (char) and wide (char16_t) text helpers, from caseless order and
 * case mapping to trimming, hashing, clean-up and number reading. The tests share no state and can
 * run in any order. Broad rules are checked as tables of input and expected output walked by a
 * loop. Much of the checking concerns where the two widths differ: narrow case mapping leaves
 * bytes above 7F alone, while the wide one follows a table that reaches past ASCII.
 */
#include <VorskBase/VorskString.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using namespace Vorsk;

TEST(String, NarrowNoCaseOrdersAndEquates)
{
    EXPECT_TRUE(NoCase()("apple", "APPLES"));
    EXPECT_FALSE(NoCase()("APPLES", "apple"));
    EXPECT_TRUE(NoCase::IsEqual("Apple", "aPPLE"));
    EXPECT_TRUE(NoCaseEqual()("Apple", "aPPLE"));
    // Bytes 0x80-0xFF compare as negative values, before ASCII.
    EXPECT_TRUE(NoCase()("\xE9t\xE9", "Apple"));
    EXPECT_FALSE(NoCase()("Apple", "\xE9t\xE9"));
    // An empty text is not less than itself but precedes "a". Ordered containers need this
    // strictness to recognise equal keys.
    EXPECT_FALSE(NoCase()("", ""));
    EXPECT_TRUE(NoCase()("", "a"));
}

TEST(String, ComparisonFamilyFollowsTheOrder)
{
    struct Case {
        std::string a, b;
        bool eq, lt;
    };
    // Only equality and less-than are listed; the loop derives the other four results. For "abd"
    // against "ABC" both are false, so GT and GE must hold and LE must not.
    const Case cases[] = {
        {"abc", "ABC", true, false},
        {"abc", "abd", false, true},
        {"abd", "ABC", false, false},
        {"ab", "ABC", false, true},
        {"", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(NoCaseEQ(c.a, c.b), c.eq);
        EXPECT_EQ(NoCaseNE(c.a, c.b), !c.eq);
        EXPECT_EQ(NoCaseLT(c.a, c.b), c.lt);
        EXPECT_EQ(NoCaseLE(c.a, c.b), c.lt || c.eq);
        EXPECT_EQ(NoCaseGT(c.a, c.b), !c.lt && !c.eq);
        EXPECT_EQ(NoCaseGE(c.a, c.b), !c.lt);
    }
}

TEST(String, WideNoCaseUsesTheLibraryTable)
{
    EXPECT_TRUE(WNoCase::IsEqual(u"\u00C9COLE", u"\u00E9cole"));
    // The table maps both of these units to themselves, so they stay unequal although Unicode
    // pairs them as one letter.
    EXPECT_FALSE(WNoCase::IsEqual(u"\u0178", u"\u00FF"));
    EXPECT_TRUE(WNoCase::IsEqual(u"\uFF21", u"\uFF41"));
    EXPECT_TRUE(WNoCaseEqual()(u"\u0100b", u"\u0101B"));
    EXPECT_TRUE(WNoCaseLT(u"a", u"B"));
    EXPECT_TRUE(WNoCaseGE(u"b", u"B"));
    EXPECT_TRUE(WNoCaseGT(u"\u00E9", u"Z"));

    // The map treats keys as the same when neither is less than the other, so a lookup differing
    // only in case finds the entry.
    std::map<std::u16string, int, WNoCase> names;
    names[u"Caf\u00C9"] = 1;
    EXPECT_EQ(names.count(u"caf\u00E9"), 1u);
}

TEST(String, WideCaseMappingFollowsTheTable)
{
    struct Case {
        char16_t c, upper, lower;
    };
    // No simple offset or parity rule gives these rows. U+00F7 lies 20 hex above U+00D7, as U+00E9
    // does above U+00C9, yet must not map to it. The upper-case unit is even in 0100/0101 but odd
    // in 0139/013A.
    const Case cases[] = {
        {u'a', u'A', u'a'},
        {u'Z', u'Z', u'z'},
        {0x00E9, 0x00C9, 0x00E9},
        {0x00D7, 0x00D7, 0x00D7},
        {0x00DF, 0x00DF, 0x00DF},
        {0x00F7, 0x00F7, 0x00F7},
        {0x00FF, 0x00FF, 0x00FF},
        {0x0101, 0x0100, 0x0101},
        {0x0131, 0x0130, 0x0131},
        {0x0130, 0x0130, 0x0131},
        {0x0138, 0x0138, 0x0138},
        {0x013A, 0x0139, 0x013A},
        {0x0149, 0x0149, 0x0149},
        {0x014B, 0x014A, 0x014B},
        {0x0178, 0x0178, 0x0178},
        {0x017E, 0x017D, 0x017E},
        {0x017F, 0x017F, 0x017F},
        {0xFF41, 0xFF21, 0xFF41},
        {0x0430, 0x0430, 0x0430},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.c));
        EXPECT_EQ(ToUpper(c.c), c.upper);
        EXPECT_EQ(ToLower(c.c), c.lower);
    }
    EXPECT_EQ(ToUpper(std::u16string(u"\u00e9t\u00e9")), u"\u00C9T\u00C9");
    // A unit without a case partner counts as both upper and lower case.
    EXPECT_TRUE(IsUpper(u'\u00DF'));
    EXPECT_TRUE(IsLower(u'\u00DF'));
    EXPECT_FALSE(IsUpper(u'a'));
    EXPECT_TRUE(IsUpper(std::u16string()));
    EXPECT_FALSE(IsLower(std::u16string(u"aB")));

    std::u16string out = u"unchanged";
    // This overload replaces what out held, whereas BeautifyString appends.
    ToLower(u"AB\u00C9", out);
    EXPECT_EQ(out, u"ab\u00E9");
}

TEST(String, NarrowCaseMappingKnowsOnlyAscii)
{
    EXPECT_EQ(ToUpper(std::string("abc\xE9z")), "ABC\xE9Z");
    EXPECT_EQ(ToLower("ABC\xC9"), "abc\xC9");
    char text[] = "MiXeD";
    ToLowerInPlace(text);
    EXPECT_STREQ(text, "mixed");
    std::string s = "MiXeD";
    ToUpperInPlace(s);
    EXPECT_EQ(s, "MIXED");
    EXPECT_TRUE(IsUpper(std::string("ABC1\xE9")));
    EXPECT_FALSE(IsLower(std::string("aBc")));
}

TEST(String, Trimming)
{
    std::string blanks = " \t\r\n\v\f ";
    StripBlanks(blanks);
    EXPECT_EQ(blanks, "");

    // Byte A0 is not a blank in narrow text, where it can be the tail of a UTF-8 character. The
    // wide case below does strip U+00A0.
    std::string nbsp = "\xA0x\xA0";
    StripBlanks(nbsp);
    EXPECT_EQ(nbsp, "\xA0x\xA0");

    std::string both = "  a b  ";
    StripLeadingBlanks(both);
    EXPECT_EQ(both, "a b  ");
    StripTrailingBlanks(both);
    EXPECT_EQ(both, "a b");

    std::u16string wide = u"\u00A0\t x \u3000";
    StripBlanks(wide);
    EXPECT_EQ(wide, u"x");
}

TEST(String, FnvHash)
{
    // Each step multiplies by the prime and then XORs in the character, so an empty text returns
    // the start value. Swapping the two operations would change the results.
    EXPECT_EQ(HashStringFullTable("abc", 3), 0x439C2F4Bu);
    EXPECT_EQ(HashStringFullTable("", 0), 0x811C9DC5u);
    EXPECT_EQ(HashWStringFullTable(u"abc", 3), 0x439C2F4Bu);
    EXPECT_EQ(HashString(std::string("abc"), 1000), 0x439C2F4Bu % 1000);
    // A narrow byte above 0x7F enters sign-extended; a wide unit does not.
    EXPECT_NE(HashStringFullTable("\xE9", 1), HashWStringFullTable(u"\u00E9", 1));
    EXPECT_EQ(HashStringFullTable("\xE9", 1), (0x811C9DC5u * 0x01000193u) ^ 0xFFFFFFE9u);
    EXPECT_EQ(StringHashCompare(7)("abc"), 0x439C2F4Bu % 7);
    EXPECT_TRUE(StringHashCompare(7)("ab", "abc"));
    // The two-argument form orders bytes as unsigned, so 61 precedes E9. StringCompareBase<char>
    // in the next test puts E9 first, so the two orders are not interchangeable.
    EXPECT_TRUE(StringHashCompare(7)("a", "\xE9"));
    EXPECT_TRUE(WStringHashCompare(7)(u"a", u"\u00E9"));
}

TEST(String, TerminatedTextComparison)
{
    EXPECT_TRUE(StringCompareBase<char>()("ab", "abc"));
    EXPECT_FALSE(StringCompareBase<char>()("abc", "ab"));
    EXPECT_TRUE(StringCompareBase<char>()("\xE9", "a"));
    EXPECT_TRUE(StringCompareBase<char16_t>()(u"a", u"\u00E9"));
    EXPECT_FALSE(StringCompareBase<char16_t>()(u"x", u"x"));
}

TEST(String, Beautify)
{
    struct Case {
        std::string input;
        bool strip, join;
        std::string expected;
    };
    // A run of spaces and tabs becomes one space, strip removes it at the ends, and join makes CR
    // and LF count as spaces too. NUL vanishes without ending a run, so "a \0 b" keeps one space
    // and "a\0b" gets none. C2 A0 is a space only as a pair.
    const Case cases[] = {
        {"a \t b\r\nc", true, true, "a b c"},
        {"a \t b\r\nc", true, false, "a b\r\nc"},
        {"  x  ", true, true, "x"},
        {"  x  ", false, true, " x "},
        {std::string("a\0b", 3), true, true, "ab"},
        {"a\xC2\xA0\xC2\xA0" "b", true, true, "a b"},
        {"a\xC2z", true, true, "a\xC2z"},
        {"\a\b\f", true, true, ""},
        // A C2 that ends the text, NUL inside a run of spaces, a lone A0,
        // and the bytes above 7F kept as they are.
        {"a\xC2", true, true, "a\xC2"},
        {std::string("a \0 b", 5), false, false, "a b"},
        {"a\xA0" "b", true, true, "a\xA0" "b"},
        {"\xE9t\xE9\t\t", false, false, "\xE9t\xE9 "},
        {"\r\n \n", false, true, " "},
        {"\r\n \n", false, false, "\r\n \n"},
    };
    for (const Case& c : cases) {
        std::string out;
        BeautifyString(c.input, out, c.strip, c.join);
        EXPECT_EQ(out, c.expected) << c.input;
    }

    std::u16string wide;
    // The explicit length is needed because a constructor given just the pointer would stop at the
    // embedded NUL.
    BeautifyString(std::u16string(u"a\0\u00A0b\n", 5), wide, true, true);
    EXPECT_EQ(wide, u"a b");
    // Wide: NUL and the no-break space are spaces, units past FF are kept,
    // CR and LF only become spaces when lines are joined.
    struct WideCase {
        std::u16string input;
        bool join;
        std::u16string expected;
    };
    const WideCase wideCases[] = {
        {std::u16string(u"\u0100 \0\u00A0\u2000x", 6), false, u"\u0100 \u2000x"},
        {u"a\r\n\t\u00C2b", true, u"a \u00C2b"},
        {u"a\r\n\t\u00C2b", false, u"a\r\n \u00C2b"},
        {u"\u0107\u0007\u0008\u000C\uFFFF", false, u"\u0107 \uFFFF"},
    };
    for (const WideCase& c : wideCases) {
        std::u16string out;
        BeautifyString(c.input, out, false, c.join);
        EXPECT_EQ(out, c.expected);
    }

    // The output is appended to.
    std::string existing = "x ";
    // Runs are collapsed within the input alone, so the space already in the output does not merge
    // with the input's leading one.
    BeautifyString(" y", existing, false, false);
    EXPECT_EQ(existing, "x  y");
}

TEST(String, StringToInt)
{
    struct Case {
        std::string text;
        unsigned base;
        std::int32_t expected;
    };
    // A character that is no digit of the base counts as 0 but still takes a place: "4 2" is 400 +
    // 0 + 2, and "1x2" in base 16 is 256 + 0 + 2 = 258. A minus takes no place and negates even at
    // the end. The letter g is no digit even in base 17, so "1g" is 17 + 0. Results wrap to 32
    // bits, which turns 4294967295 into -1.
    const Case cases[] = {
        {"ff", 16, 255},
        {"FF", 16, 255},
        {"-42", 10, -42},
        {"4 2", 10, 402},
        {"", 10, 0},
        {"1x2", 16, 258},
        {"12-", 10, -12},
        {"777", 8, 511},
        {"8", 8, 0},
        {"4294967295", 10, -1},
        {"1g", 17, 17},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringToInt(c.text.data(), c.text.size(), c.base), c.expected) << c.text;
    }
    EXPECT_EQ(StringToInt(u"-7f", 3, 16), -127);
    EXPECT_EQ(StringToInt("123", 0, 10), 0);
    EXPECT_EQ(StringToInt("123", 2, 10), 12);
}

TEST(String, AllocStringReservesAndAppendsInPlace)
{
    AllocString empty(0);
    EXPECT_TRUE(empty.empty());
    EXPECT_GE(empty.capacity(), 128u);
    AllocString big(1000);
    EXPECT_GE(big.capacity(), 1000u);

    AllocString text;
    // These + operators change text itself, so the discarded result loses nothing. With
    // std::string the sums would be temporaries and text would stay empty.
    text + "ab" + 'c';
    EXPECT_EQ(text, "abc");

    AllocWString wide;
    wide + u"ab" + u'c';
    EXPECT_EQ(wide, u"abc");
    AllocWString copy(wide);
    EXPECT_EQ(copy, u"abc");
}

// Keys ordered by the numbers they read as: one key per number, read at
// every comparison.
TEST(String, NumericStringSorterOrdersByNumber)
{
    std::map<std::u16string, int, NumericStringSorterT<std::u16string>> keys;
    for (const char16_t* key : {u"10", u"2", u"0", u"-3", u"011"})
        keys.emplace(key, 0);
    std::vector<std::u16string> order;
    for (const auto& [key, value] : keys)
        order.push_back(key);
    EXPECT_EQ(order, (std::vector<std::u16string>{u"-3", u"0", u"2", u"10", u"011"}));
    EXPECT_NE(keys.find(u"010"), keys.end());
    EXPECT_EQ(keys.find(u"010")->first, u"10");
    // Letters read as nothing: "abc" is the key 0.
    EXPECT_EQ(keys.find(u"abc")->first, u"0");
    // No key reads as 7 yet, so "007" goes in; "02" is refused because "2" already holds that
    // number.
    EXPECT_TRUE(keys.emplace(u"007", 1).second);
    EXPECT_EQ(keys.count(u"7"), 1u);
    EXPECT_FALSE(keys.emplace(u"02", 1).second);
    // Another order of the numbers.
    const NumericStringSorterT<std::u16string, std::greater<std::int32_t>> descending;
    EXPECT_TRUE(descending(u"10", u"9"));
    EXPECT_FALSE(NumericStringSorterT<std::u16string>()(u"10", u"9"));
    EXPECT_TRUE(NumericStringSorterT<std::string>()("9", "10"));
}

} // namespace
