/*
 * Checks the Unicode class of VorskCharset over 16-bit units: type bits, punctuation kinds, case
 * and base folding, ligatures, and the string functions built on these. Some tests compare tables
 * of hand-picked units, mostly at the edges of ranges, with exact results. Others sweep all 65536
 * units to pin the class sizes and the rules that tie the lookups together. Functions that take an
 * output string append to it, so several tests start from ">" or clear the string between calls.
 * The tests share no state and can run in any order.
 */
#include <VorskCharset/VorskUnicode.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using VorskCharset::Unicode;
using Vorsk::Testing::Utf8;

// Counts the units that carry every bit of `bits`, since IsCharType asks for all of them. The
// counter is 32 bits wide because a char16_t would wrap from 0xFFFF to 0 and never reach the
// 0x10000 that ends the loop.
std::uint32_t CountWithBits(std::uint32_t bits)
{
    std::uint32_t count = 0;
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        if (Unicode::IsCharType(static_cast<char16_t>(c), bits))
            ++count;
    }
    return count;
}

// Pins the size of each class, so a unit added to a table or dropped from it shows up even when no
// sample row names it.
TEST(Unicode, TableSizes)
{
    EXPECT_EQ(CountWithBits(Unicode::DIGIT), 43u);
    EXPECT_EQ(CountWithBits(Unicode::ROMAN_WHITE), 20u);
    EXPECT_EQ(CountWithBits(Unicode::PUNCTUATION), 142u);
    EXPECT_EQ(CountWithBits(Unicode::LIGATURE), 15u);
    EXPECT_EQ(CountWithBits(Unicode::COMPOSITE), 59u);
    // a-z, 0xDF-0xF6, 0xF8-0xFF, the four runs, U+04D5, six ligatures, the
    // full-width letters; and the upper-case counterparts.
    EXPECT_EQ(CountWithBits(Unicode::LOWER_CASE), 26u + 24 + 8 + 28 + 8 + 23 + 3 + 1 + 6 + 26);
    // The sum is 145 against 153 for lower case. The 8 missing are U+00DF, U+00FF and the six
    // ligatures, which have no upper-case partner here: 24 shrinks to 23, 8 to 7, and the 6 is
    // gone.
    EXPECT_EQ(CountWithBits(Unicode::UPPER_CASE), 26u + 23 + 7 + 28 + 8 + 23 + 3 + 1 + 26);
    // Holds at 153 + 145 = 298 only while the two cases do not overlap and together make up the
    // letters; a letter given both cases, or none, would upset the sum.
    EXPECT_EQ(CountWithBits(Unicode::ALPHA),
              CountWithBits(Unicode::LOWER_CASE) + CountWithBits(Unicode::UPPER_CASE));
    // 32 + 33 + 4 + 7 + 6 + 2 C0, C1 and format controls less the 5 white
    // ones among C0, 0x85 being no white space here.
    EXPECT_EQ(CountWithBits(Unicode::CONTROL), 32u + 33 + 4 + 7 + 6 + 2 - 5);
}

TEST(Unicode, CharacterClasses)
{
    // `bits` is the complete type of `c`: the loop compares with equality, so an extra bit fails a
    // row just as a missing one does.
    struct Row {
        char16_t c;
        std::uint32_t bits;
    };
    // Many rows sit next to a boundary: U+200B is white space but U+200C a control, and U+FB06 is
    // a ligature while U+FB05 has no type at all. Classes may also overlap, as for U+00B2, which
    // is both digit and punctuation.
    const Row rows[] = {
        {u'a', Unicode::ALPHA | Unicode::LOWER_CASE | Unicode::WORD | Unicode::STRICT_WORD},
        {u'Z', Unicode::ALPHA | Unicode::UPPER_CASE | Unicode::WORD | Unicode::STRICT_WORD},
        {u'7', Unicode::DIGIT | Unicode::WORD | Unicode::STRICT_WORD},
        {0x00B2, Unicode::DIGIT | Unicode::WORD | Unicode::STRICT_WORD | Unicode::PUNCTUATION},
        {0xFF15, Unicode::DIGIT | Unicode::WORD | Unicode::STRICT_WORD},
        {u'#', Unicode::WORD | Unicode::PUNCTUATION},
        {u'+', Unicode::WORD | Unicode::PUNCTUATION},
        {u' ', Unicode::ROMAN_WHITE},
        {u'\t', Unicode::ROMAN_WHITE},
        {0x3000, Unicode::ROMAN_WHITE},
        {0x200B, Unicode::ROMAN_WHITE},
        {0x200C, Unicode::CONTROL},
        {0x0000, Unicode::CONTROL},
        {0x0085, Unicode::CONTROL},
        {0xFEFF, Unicode::CONTROL},
        {0x0092, Unicode::CONTROL | Unicode::PUNCTUATION},
        {0x001D, Unicode::CONTROL | Unicode::PUNCTUATION},
        {0x00E9, Unicode::ALPHA | Unicode::LOWER_CASE | Unicode::WORD | Unicode::STRICT_WORD | Unicode::COMPOSITE},
        {0x00C6,
         Unicode::ALPHA | Unicode::UPPER_CASE | Unicode::WORD | Unicode::STRICT_WORD | Unicode::COMPOSITE
             | Unicode::LIGATURE},
        {0x00DF, Unicode::ALPHA | Unicode::LOWER_CASE | Unicode::WORD | Unicode::STRICT_WORD | Unicode::LIGATURE},
        {0x0152, Unicode::ALPHA | Unicode::UPPER_CASE | Unicode::WORD | Unicode::STRICT_WORD | Unicode::LIGATURE},
        {0x0132, Unicode::ALPHA | Unicode::UPPER_CASE | Unicode::WORD | Unicode::STRICT_WORD | Unicode::LIGATURE},
        {0xFB06, Unicode::ALPHA | Unicode::LOWER_CASE | Unicode::WORD | Unicode::STRICT_WORD | Unicode::LIGATURE},
        {0xFB05, 0},
        {0x0178, 0},
        {0x0138, 0},
        {0x0149, 0},
        {0x00D7, Unicode::PUNCTUATION},
        {0x20AC, Unicode::PUNCTUATION},
        {0x4E00, 0},
    };
    for (const Row& row : rows) {
        // Names the row in a failure message, as every row fails at the same source line. The
        // conversion to int makes the unit print as a number.
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << int{row.c});
        EXPECT_EQ(Unicode::CharType(row.c), row.bits);
    }

    // The second argument asks for the strict test: '#' carries WORD but not STRICT_WORD, so it
    // passes only without it.
    EXPECT_TRUE(Unicode::IsWordCharacter(u'#', false));
    EXPECT_FALSE(Unicode::IsWordCharacter(u'#', true));
    EXPECT_TRUE(Unicode::IsAlpha(0x0100));
    EXPECT_TRUE(Unicode::IsAlpha(0x0101));
    EXPECT_TRUE(Unicode::IsCharType(0x00E9, Unicode::ALPHA | Unicode::COMPOSITE));
    // 'e' has ALPHA but not COMPOSITE, and IsCharType wants both; IsAnyOfCharType below is content
    // with one bit of the mask.
    EXPECT_FALSE(Unicode::IsCharType(u'e', Unicode::ALPHA | Unicode::COMPOSITE));
    EXPECT_TRUE(Unicode::IsAnyOfCharType(u'e', Unicode::DIGIT | Unicode::ALPHA));
    EXPECT_FALSE(Unicode::IsAnyOfCharType(u'-', Unicode::DIGIT | Unicode::ALPHA));
}

TEST(Unicode, PunctuationKinds)
{
    struct Row {
        char16_t c;
        Unicode::EnumPunctTypes kind;
    };
    // U+20AF and U+20B0 mark the upper end of the currency run: the first is still a currency
    // sign, the second has no kind.
    const Row rows[] = {
        {0x001E, Unicode::PUNCT_SEPARATOR},   {0x060C, Unicode::PUNCT_COMMA},
        {0x2026, Unicode::PUNCT_PERIOD},      {u'`', Unicode::PUNCT_APOSTROPHE},
        {0x02CB, Unicode::PUNCT_APOSTROPHE},  {0x3003, Unicode::PUNCT_QUOTATION_MARK},
        {0x2762, Unicode::PUNCT_EXCLAMATION}, {0x2049, Unicode::PUNCT_QUESTION},
        {0x2236, Unicode::PUNCT_COLON},       {0x037E, Unicode::PUNCT_SEMICOLON},
        {u'=', Unicode::PUNCT_SYMBOL},        {0x00B2, Unicode::PUNCT_SYMBOL},
        {0x2731, Unicode::PUNCT_ASTERISK},    {0x2212, Unicode::PUNCT_DASH},
        {0x2044, Unicode::PUNCT_SLASH},       {0x25E6, Unicode::PUNCT_BULLET},
        {0x02C2, Unicode::PUNCT_OPENING_BRACKET}, {u'}', Unicode::PUNCT_CLOSING_BRACKET},
        {0x20A0, Unicode::PUNCT_CURRENCY},    {0x20AF, Unicode::PUNCT_CURRENCY},
        {0x24D2, Unicode::PUNCT_COPYRIGHT},   {0x24C9, Unicode::PUNCT_REGISTERED},
        {u'@', Unicode::PUNCT_AT},            {0x2030, Unicode::PUNCT_PERCENT},
        {u'&', Unicode::PUNCT_AMPERSAND},     {0x00A1, Unicode::PUNCT_INVERTED},
        {0x02CA, Unicode::PUNCT_VERTICAL_OR_LOW_LINE}, {u'_', Unicode::PUNCT_VERTICAL_OR_LOW_LINE},
        {u'a', Unicode::PUNCT_NONE},          {0x20B0, Unicode::PUNCT_NONE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << int{row.c});
        EXPECT_EQ(Unicode::GetPunctType(row.c), row.kind);
    }
    // The kinds are single bits, so a mask can count several at once: one comma and one period
    // make 2.
    EXPECT_EQ(Unicode::CountPunctType(u"a, b.", Unicode::PUNCT_COMMA | Unicode::PUNCT_PERIOD), 2u);
    EXPECT_EQ(Unicode::CountPunctType(u"a, b.", Unicode::PUNCT_DASH), 0u);
}

TEST(Unicode, CaseFolding)
{
    struct Row {
        char16_t c;
        char16_t lower;
        char16_t upper;
    };
    // The rows probe where upper case switches between even and odd units. It is even in
    // 0x0100-0x0137, odd in 0x0139-0x0148, even in 0x014A-0x0177 and odd in 0x0179-0x017E, which
    // gives the 28, 8, 23 and 3 pairs counted in TableSizes. U+0138, U+0149 and U+017F lie just
    // outside these runs and must map to themselves, as must the signs U+00D7 and U+00F7 among the
    // Latin-1 letters.
    const Row rows[] = {
        {u'A', u'a', u'A'},       {u'a', u'a', u'A'},       {0x00C0, 0x00E0, 0x00C0}, {0x00DE, 0x00FE, 0x00DE},
        {0x00D7, 0x00D7, 0x00D7}, {0x00F7, 0x00F7, 0x00F7}, {0x00DF, 0x00DF, 0x00DF}, {0x00FF, 0x00FF, 0x00FF},
        {0x0178, 0x0178, 0x0178}, {0x0100, 0x0101, 0x0100}, {0x0101, 0x0101, 0x0100}, {0x0137, 0x0137, 0x0136},
        {0x0138, 0x0138, 0x0138}, {0x0139, 0x013A, 0x0139}, {0x0148, 0x0148, 0x0147}, {0x0149, 0x0149, 0x0149},
        {0x014A, 0x014B, 0x014A}, {0x0177, 0x0177, 0x0176}, {0x0179, 0x017A, 0x0179}, {0x017E, 0x017E, 0x017D},
        {0x017F, 0x017F, 0x017F}, {0x04D4, 0x04D5, 0x04D4}, {0x04D5, 0x04D5, 0x04D4}, {0xFF21, 0xFF41, 0xFF21},
        {0xFF5A, 0xFF5A, 0xFF3A}, {0xFB01, 0xFB01, 0xFB01},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << int{row.c});
        EXPECT_EQ(Unicode::ToLowerCase(row.c), row.lower);
        EXPECT_EQ(Unicode::ToUpperCase(row.c), row.upper);
    }

    std::u16string output = u">";
    Unicode::ToLowerCase(u"\u00C9COLE \u0100", output);
    EXPECT_EQ(output, u">\u00E9cole \u0101");
    output.clear();
    Unicode::ToUpperCase(u"\u00E9cole", output);
    EXPECT_EQ(output, u"\u00C9COLE");
    // Folding maps unit to unit and never changes the length, so U+00DF stays as it is instead of
    // becoming SS. Going up and down again does not restore the capital S.
    std::u16string text = u"Stra\u00DFe";
    Unicode::ToUpperCaseInPlace(text);
    EXPECT_EQ(text, u"STRA\u00DFE");
    Unicode::ToLowerCaseInPlace(text);
    EXPECT_EQ(text, u"stra\u00DFe");
}

TEST(Unicode, StringTests)
{
    // Characters without case do not count against either test, so "123" passes both, while the
    // mixed "aB" passes neither.
    EXPECT_TRUE(Unicode::IsUpperCase(std::u16string(u"123")));
    EXPECT_TRUE(Unicode::IsLowerCase(std::u16string(u"123")));
    EXPECT_FALSE(Unicode::IsUpperCase(std::u16string(u"aB")));
    EXPECT_FALSE(Unicode::IsLowerCase(std::u16string(u"aB")));
    EXPECT_TRUE(Unicode::IsUpperCase(std::u16string(u"\u00C9T\u00C9")));

    // Here one bit of the mask is enough for each character, unlike in IsCharType. An empty string
    // passes ContainsOnly but fails ContainsOne.
    EXPECT_TRUE(Unicode::ContainsOnly(u"ab12", Unicode::ALPHA | Unicode::DIGIT));
    EXPECT_FALSE(Unicode::ContainsOnly(u"ab 12", Unicode::ALPHA | Unicode::DIGIT));
    EXPECT_TRUE(Unicode::ContainsOnly(u"", Unicode::ALPHA));
    EXPECT_TRUE(Unicode::ContainsNone(u"abc", Unicode::DIGIT));
    EXPECT_FALSE(Unicode::ContainsNone(u"ab3", Unicode::DIGIT));
    EXPECT_TRUE(Unicode::ContainsOne(u"ab3", Unicode::DIGIT));
    EXPECT_FALSE(Unicode::ContainsOne(u"", Unicode::DIGIT));
    // The superscript U+00B3 counts as a digit, hence 3 and not 2.
    EXPECT_EQ(Unicode::CountCharType(u"a1 b2\u00B3", Unicode::DIGIT), 3u);

    // 'y' is a vowel here, and accented letters are judged by their base letter, as U+00E9 by e.
    EXPECT_TRUE(Unicode::ContainsVowels(u"xyz"));
    EXPECT_TRUE(Unicode::ContainsVowels(u"cr\u00E9"));
    EXPECT_FALSE(Unicode::ContainsVowels(u"crw"));
    EXPECT_FALSE(Unicode::ContainsVowels(u""));
    // The ligature U+00E6 is also an accented letter, of base a.
    EXPECT_TRUE(Unicode::ContainsVowels(u"\u00E6"));
}

TEST(Unicode, BaseLettersAndLigatures)
{
    EXPECT_EQ(Unicode::ToBase(0x00E9), u'e');
    // ToBase gives one unit for one unit, so this ligature becomes a plain A; ExpandLigature is
    // what yields both letters.
    EXPECT_EQ(Unicode::ToBase(0x00C6), u'A');
    EXPECT_EQ(Unicode::ToBase(0x00D8), u'O');
    EXPECT_EQ(Unicode::ToBase(0x00FF), u'y');
    EXPECT_EQ(Unicode::ToBase(0x00D7), 0x00D7);
    // Punctuation variants have a base too, but ToBase folds only letters.
    EXPECT_EQ(Unicode::ToBase(0x2026), 0x2026);
    std::u16string output = u">";
    Unicode::ToBase(u"\u00C0 la cr\u00E8me", output);
    EXPECT_EQ(output, u">A la creme");
    std::u16string text = u"na\u00EFve";
    Unicode::ToBaseInPlace(text);
    EXPECT_EQ(text, u"naive");

    output.clear();
    // Each call appends: ffi, ss, IJ, AE, and then x, which is no ligature and is copied
    // unchanged.
    for (char16_t c : {u'\uFB03', u'\u00DF', u'\u0132', u'\u04D4', u'x'})
        Unicode::ExpandLigature(c, output);
    EXPECT_EQ(output, u"ffissIJAEx");
}

TEST(Unicode, PrepareString)
{
    struct Case {
        std::u16string input;
        std::uint32_t options;
        std::u16string expected;
    };
    // The options are written as numbers, so the rows pin the bit values too. They also pin how
    // options combine: U+00E6 under 0x4 | 0x10 gives "a", because 0x4 takes it before 0x10 could
    // make "ae", whereas U+0152 is not composite and still expands. U+2013 under 0x8 stays until
    // 0x20 is added, and then becomes a space.
    const Case cases[] = {
        {u"\u0152uvre\u2014\u00C9t\u00E9", 0x1 | 0x4 | 0x8 | 0x10 | 0x20, u"oeuvre ete"},
        {u"\u00C9t\u00E9", 0x1 | 0x4 | 0x40, u"\u00E9t\u00E9"},
        {u"\u00C9t\u00E9", 0x1 | 0x4, u"ete"},
        {u"\u00C4\u00E4", 0x4 | 0x40, u"Aa"},
        {u"\u2026\u201Cx\u201D", 0x20, u".\"x\""},
        {u"a_b-c", 0x8, u"a b c"},
        {u"a\u2013b", 0x8, u"a\u2013b"},
        {u"a\u2013b", 0x8 | 0x20, u"a b"},
        {u"Abc", 0x1 | 0x2, u"ABC"},
        {u"stra\u00DFe", 0x2 | 0x10, u"STRASSE"},
        {u"\uFB01n", 0x10, u"fin"},
        {u"\u00E6", 0x4 | 0x10, u"a"},
        {u"\u00E6", 0x10, u"ae"},
        {u"x", 0, u"x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Utf8(c.input) << " options " << std::hex << c.options);
        std::u16string output = u">";
        Unicode::PrepareString(c.input, output, c.options);
        EXPECT_EQ(Utf8(output), ">" + Utf8(c.expected));
    }
}

TEST(Unicode, RemoveKeepAndStrip)
{
    std::u16string output;
    // A character goes if it has either bit: the digits by one, '-' by the other.
    Unicode::RemoveCharType(u"a1-b2", output, Unicode::DIGIT | Unicode::PUNCTUATION);
    EXPECT_EQ(output, u"ab");
    output.clear();
    Unicode::KeepOnlyCharType(u"a1-b2", output, Unicode::DIGIT);
    EXPECT_EQ(output, u"12");

    // Blanks include U+3000 and U+00A0 besides the ASCII ones; the space between x and y must
    // survive both calls.
    std::u16string text = u"\u3000 \u00A0x y\t\u3000";
    Unicode::StripLeadingBlanks(text);
    EXPECT_EQ(text, u"x y\t\u3000");
    Unicode::StripTrailingBlanks(text);
    EXPECT_EQ(text, u"x y");
    text = u"\u00A0 z \u00A0";
    Unicode::StripBlanks(text);
    EXPECT_EQ(text, u"z");
    // With nothing but blanks there is no character to stop at, and the result must be empty.
    text = u" \u3000 ";
    Unicode::StripBlanks(text);
    EXPECT_EQ(text, u"");
}

// Over every unit: a punctuation kind exactly for the punctuation
// characters, one kind bit each; folding keeps the kind and goes to a
// character that folds to itself; the composite letters fold to ASCII
// letters of their case; the ligatures expand to ASCII letters.
TEST(Unicode, EveryUnitAgreesWithItsKindAndFolding)
{
    std::uint32_t punctuation = 0;
    for (std::uint32_t value = 0; value < 0x10000; ++value) {
        const auto c = static_cast<char16_t>(value);
        const std::uint32_t kind = Unicode::GetPunctType(c);
        ASSERT_EQ(Unicode::IsPunctuation(c), kind != Unicode::PUNCT_NONE) << value;
        if (kind == Unicode::PUNCT_NONE)
            continue;
        ++punctuation;
        // `kind & (kind - 1)` clears the lowest set bit, so 0 means a single bit: 4 & 3 is 0, but
        // 6 & 5 is 4. Zero itself was skipped above.
        ASSERT_EQ(kind & (kind - 1), 0u) << value;
        std::u16string folded;
        Unicode::PrepareString(std::u16string(1, c), folded, Unicode::FOLD_PUNCTUATION);
        // An assertion that ends the test, since the next check reads folded[0].
        ASSERT_EQ(folded.size(), 1u) << value;
        EXPECT_EQ(Unicode::GetPunctType(folded[0]), kind) << value;
        // Folding the result once more must change nothing: U+2026 becomes '.', and '.' stays '.'.
        std::u16string again;
        Unicode::PrepareString(folded, again, Unicode::FOLD_PUNCTUATION);
        EXPECT_EQ(again, folded) << value;
    }
    EXPECT_EQ(punctuation, 142u);
    for (std::uint32_t value = 0; value < 0x10000; ++value) {
        const auto c = static_cast<char16_t>(value);
        if (Unicode::IsCompositeCharacter(c)) {
            const char16_t base = Unicode::ToBase(c);
            EXPECT_TRUE(base < 0x80 && Unicode::IsAlpha(base)) << value;
            EXPECT_EQ(Unicode::IsUpperCase(base), Unicode::IsUpperCase(c)) << value;
        } else {
            // The reverse direction: ToBase may not touch a unit that lacks the composite bit.
            EXPECT_EQ(Unicode::ToBase(c), c) << value;
        }
        if (Unicode::IsLigatureCharacter(c)) {
            std::u16string expansion;
            Unicode::ExpandLigature(c, expansion);
            EXPECT_GE(expansion.size(), 2u) << value;
            for (char16_t e : expansion)
                EXPECT_TRUE(e < 0x80 && Unicode::IsAlpha(e)) << value;
        }
    }
}

TEST(Unicode, TablesReadAlikeFromConcurrentThreads)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so the elements never move and each thread writes only its
    // own one, without a lock.
    std::vector<std::uint32_t> results(8);
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = Unicode::CharType(0x00E9); });
    // Every thread must be joined before the results are read, and before its object is destroyed,
    // which would otherwise terminate the program.
    for (std::thread& thread : threads)
        thread.join();
    for (std::uint32_t bits : results)
        EXPECT_EQ(bits, Unicode::CharType(0x00E9));
}

} // namespace
