// The character model: folding, ligatures, word and white characters, and
// the fold table beside Python's Unicode decompositions.

#include <VorskLanguage/VorskLanguage.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using VorskLanguage::Language;

// Pins down the language class's character table: which letters lose accents or change case, how
// ligatures expand, and which characters belong to words or count as white. Two small helpers wrap
// the folding calls, which write to an output argument, so that the tests can compare returned
// strings. The last test takes its expected values from a Python process, passed back through a
// scratch file, instead of a hand-written list.
std::u16string LowerBase(const std::u16string& in, bool expand, const std::u16string& start = u"")
{
    std::u16string out = start;
    Language::ToLowerBase(in, out, expand);
    return out;
}

std::u16string UpperBase(const std::u16string& in, bool expand)
{
    std::u16string out;
    Language::ToUpperBase(in, out, expand);
    return out;
}

TEST(CharacterModel, Folding)
{
    // Each row is folded both ways with the same flag. Without expansion U+0152 still changes case
    // to U+0153, while U+00C6 stays as it is even in the lower-case result.
    const struct {
        const char16_t* in;
        bool expand;
        const char16_t* lower;
        const char16_t* upper;
    } cases[] = {
        {u"\u00C9l\u00E8ve", false, u"eleve", u"ELEVE"},
        {u"\u0152uvre", true, u"oeuvre", u"OEUVRE"},
        {u"\u0152uvre", false, u"\u0153uvre", u"\u0152UVRE"},
        {u"\u00C6", false, u"\u00C6", u"\u00C6"},
        {u"\u00C6", true, u"ae", u"AE"},
        {u"stra\u00DFe", true, u"strasse", u"STRASSE"},
        {u"stra\u00DFe", false, u"stra\u00DFe", u"STRA\u00DFE"},
        {u"\u0178", false, u"\u0178", u"\u0178"},
        {u"\u009F\u00FF", false, u"yy", u"YY"},
        {u"\uFF21\uFF22\uFF23", false, u"\uFF41\uFF42\uFF43", u"\uFF21\uFF22\uFF23"},
        {u"\u0100\u0149\u0101", false, u"\u0101\u0149\u0101", u"\u0100\u0149\u0100"},
        {u"\u00DE\u00FE\u00D7\u00F7", false, u"\u00DE\u00FE\u00D7\u00F7", u"\u00DE\u00FE\u00D7\u00F7"},
        {u"\uFB01\u04D5", true, u"fiae", u"FIAE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LowerBase(c.in, c.expand), c.lower) << Vorsk::Testing::Utf8(c.in);
        EXPECT_EQ(UpperBase(c.in, c.expand), c.upper) << Vorsk::Testing::Utf8(c.in);
    }
    // Folding appends.
    EXPECT_EQ(LowerBase(u"A", false, u"x"), u"xa");
    std::u16string expanded = u"x";
    // Expansion keeps the ligature's case: the capital gives AE, the small one ae. The x in front
    // shows that the call appends.
    Language::ExpandLigatures(u"\u00C6sop \u00E6 \u0152 \u0153 \u00DF \uFB02", expanded);
    EXPECT_EQ(expanded, u"xAEsop ae OE oe ss fl");
    EXPECT_EQ(Language::m_msHighCharMap.size(), 11u);
    EXPECT_EQ(Language::m_CharArray[u'\u00C0'].lowerBase, u'a');
    EXPECT_EQ(Language::m_CharArray[u'\u00E7'].upper, u'\u00C7');
}

TEST(CharacterModel, WordAndWhiteCharacters)
{
    for (char16_t c = 0; c < 0x100; ++c) {
        // From 0xC0 up the Latin-1 letters count, apart from thorn in both cases; 0xD7 and 0xF7
        // are the multiplication and division signs, not letters.
        const bool word = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                          (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7 && c != 0xDE && c != 0xFE);
        EXPECT_EQ(Language::IsWordCharacter(c, false), word) << static_cast<int>(c);
    }
    EXPECT_FALSE(Language::IsWordCharacter(u'+', false));
    EXPECT_TRUE(Language::IsWordCharacter(u'+', true));
    EXPECT_TRUE(Language::IsWordCharacter(u'#', true));
    EXPECT_FALSE(Language::IsWordCharacter(u'\u03B1', true));
    EXPECT_FALSE(Language::IsWordCharacter(u'\u00FE', true));
    // Looping over a u16string instead of the bare literal keeps the literal's terminating NUL out
    // of the test.
    for (char16_t c : std::u16string(u" \n\t\v\f\r\b'\u0092"))
        EXPECT_TRUE(Language::IsRomanWhite(c)) << static_cast<int>(c);
    EXPECT_FALSE(Language::IsRomanWhite(u'\u2019'));
    EXPECT_FALSE(Language::IsRomanWhite(u'\u00A0'));
}

// Python's decomposition of every Latin-1 letter: its first character
// lowered and uppered must be the table's base letters, except where the
// table differs on purpose: the ae ligature, thorn and sharp s have no base
// letter, and o stroke and eth fold to o and d although Unicode does not
// decompose them.
TEST(CharacterModel, TheFoldTableAgreesWithUnicodeDecompositions)
{
    Vorsk::Testing::ScratchDirectory scratch;
    const std::string out = scratch.File("bases.txt");
    // The script stands in double quotes for the shell, so its own strings use single quotes. It
    // prints the code, the lowered base and the uppered base as decimal numbers, and isalpha drops
    // the two arithmetic signs.
    const std::string command = std::string(VORSK_PYTHON3) +
                                " -c \"import unicodedata as u\n"
                                "for c in range(0xC0, 0x100):\n"
                                "  ch = chr(c)\n"
                                "  if not ch.isalpha(): continue\n"
                                "  b = u.normalize('NFD', ch)[0]\n"
                                "  print(c, ord(b.lower()[0]), ord(b.upper()[0]))\" > " +
                                out;
    // Stops here on failure, since the comparison below would have no values to read.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::istringstream lines(Vorsk::Testing::ReadFile(out));
    unsigned code = 0, lower = 0, upper = 0, compared = 0;
    while (lines >> code >> lower >> upper) {
        if (code == 0xC6 || code == 0xE6 || code == 0xDE || code == 0xFE || code == 0xDF || code == 0xD8 ||
            code == 0xF8 || code == 0xD0 || code == 0xF0)
            continue;
        EXPECT_EQ(Language::m_CharArray[static_cast<char16_t>(code)].lowerBase, lower) << code;
        EXPECT_EQ(Language::m_CharArray[static_cast<char16_t>(code)].upperBase, upper) << code;
        ++compared;
    }
    // 0xC0 to 0xFF are 64 codes; less two signs and nine skipped letters, 53 remain. The count
    // also makes an empty or cut-off file fail, which the loop alone would let pass.
    EXPECT_EQ(compared, 53u);
    // The deliberate differences.
    EXPECT_EQ(Language::m_CharArray[0xC6].lowerBase, 0xC6);
    // Sharp s is its own base letter, so folding without expansion leaves it in the word.
    EXPECT_EQ(Language::m_CharArray[0xDF].upperBase, 0xDF);
    EXPECT_EQ(Language::m_CharArray[0xF8].lowerBase, u'o');
    EXPECT_EQ(Language::m_CharArray[0x9F].lowerBase, u'y');
    EXPECT_EQ(Language::m_CharArray[0x9F].upper, 0x9F);
}

} // namespace
