/*
 * Classifies and folds UTF-16 text through one table with an entry per 16-bit unit, filled while
 * compiling from short lists of runs, punctuation kinds, accented letters and ligatures. The
 * CharTable constructor merges those lists in a fixed order, since later steps add to or replace
 * what earlier ones stored. Queries on a unit or a string read the table's type bits, while the
 * foldings also use its base, the ligature list and arithmetic on case pairs. The work is done
 * unit by unit, so the halves of a surrogate pair are looked at separately; they have no type bits
 * and pass through the foldings unchanged. The string foldings that take an output parameter
 * append to it, and the in-place ones overwrite their argument.
 */
#include <VorskCharset/VorskUnicode.h>

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace VorskCharset {

namespace {

// ---- The fixed tables ---------------------------------------------------------

struct PunctuationKind {
    Unicode::EnumPunctTypes kind;
    // Must not be empty: the CharTable constructor reads the first member before it walks the
    // list.
    std::initializer_list<char16_t> characters;
};

// 142 characters. The first member of the comma, period, apostrophe,
// quotation mark, dash and slash kinds is the base that PrepareString folds
// the other members to.
constexpr PunctuationKind PUNCTUATION_KINDS[] = {
    {Unicode::PUNCT_SEPARATOR, {0x001D, 0x001E}},
    {Unicode::PUNCT_COMMA, {u',', 0x060C}},
    {Unicode::PUNCT_PERIOD, {u'.', 0x2024, 0x2025, 0x2026}},
    {Unicode::PUNCT_APOSTROPHE,
     {u'\'', 0x0091, 0x0092, 0x02B9, 0x02BC, 0x02C8, 0x2018, 0x2019, 0x201A, 0x201B, 0x2032, 0x2035, u'`', 0x02CB}},
    {Unicode::PUNCT_QUOTATION_MARK,
     {u'"', 0x0093, 0x0094, 0x00AB, 0x00BB, 0x201C, 0x201D, 0x201E, 0x201F, 0x2033, 0x2036, 0x3003}},
    {Unicode::PUNCT_EXCLAMATION, {u'!', 0x01C3, 0x203C, 0x2762}},
    {Unicode::PUNCT_QUESTION, {u'?', 0x203D, 0x2048, 0x2049}},
    {Unicode::PUNCT_COLON, {u':', 0x0589, 0x2236}},
    {Unicode::PUNCT_SEMICOLON, {u';', 0x037E, 0x061B}},
    {Unicode::PUNCT_SYMBOL,
     {u'#', u'+', u'\\', u'^', u'~', 0x00B1, 0x00B2, 0x00B3, 0x00B6, 0x00BC, 0x00BD, 0x00BE, 0x00D7, 0x00F7, 0x02C6,
      0x02DC, 0x203F, u'='}},
    {Unicode::PUNCT_ASTERISK, {u'*', 0x066D, 0x2217, 0x2731}},
    {Unicode::PUNCT_DASH, {u'-', 0x0096, 0x0097, 0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0x2015, 0x2212}},
    {Unicode::PUNCT_SLASH, {u'/', 0x2044}},
    {Unicode::PUNCT_BULLET, {0x00B7, 0x2022, 0x2027, 0x25E6}},
    {Unicode::PUNCT_OPENING_BRACKET, {u'(', u'<', u'[', u'{', 0x2039, 0x02C2}},
    {Unicode::PUNCT_CLOSING_BRACKET, {u')', u'>', u']', u'}', 0x203A, 0x02C3}},
    {Unicode::PUNCT_CURRENCY,
     {u'$', 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x09F2, 0x09F3, 0x0E3F, 0x17DB, 0x20A0, 0x20A1, 0x20A2, 0x20A3, 0x20A4,
      0x20A5, 0x20A6, 0x20A7, 0x20A8, 0x20A9, 0x20AA, 0x20AB, 0x20AC, 0x20AD, 0x20AE, 0x20AF}},
    {Unicode::PUNCT_COPYRIGHT, {0x00A9, 0x24B8, 0x24D2}},
    {Unicode::PUNCT_REGISTERED, {0x00AE, 0x2122, 0x24C9}},
    {Unicode::PUNCT_AT, {0x0040}},
    {Unicode::PUNCT_PERCENT, {u'%', 0x2030}},
    {Unicode::PUNCT_AMPERSAND, {u'&'}},
    {Unicode::PUNCT_INVERTED, {0x00BF, 0x00A1}},
    {Unicode::PUNCT_VERTICAL_OR_LOW_LINE, {0x007C, 0x01C0, 0x2223, u'_', 0x02CD, 0x00B4, 0x02CA}},
};

// The kinds whose members fold to their first member.
constexpr std::uint32_t FOLDED_KINDS = Unicode::PUNCT_COMMA | Unicode::PUNCT_PERIOD | Unicode::PUNCT_APOSTROPHE
                                       | Unicode::PUNCT_QUOTATION_MARK | Unicode::PUNCT_DASH | Unicode::PUNCT_SLASH;

// An inclusive range of units that share one base letter. U+00D7 and U+00F7 lie in none of the
// ranges, because they are symbols and not letters.
struct BaseLetters {
    char16_t first;
    char16_t last;
    char16_t base;
};

// The accented Latin-1 letters and their base letters.
constexpr BaseLetters ACCENTED_LETTERS[] = {
    {0x00C0, 0x00C6, u'A'}, {0x00C7, 0x00C7, u'C'}, {0x00C8, 0x00CB, u'E'}, {0x00CC, 0x00CF, u'I'},
    {0x00D0, 0x00D0, u'D'}, {0x00D1, 0x00D1, u'N'}, {0x00D2, 0x00D6, u'O'}, {0x00D8, 0x00D8, u'O'},
    {0x00D9, 0x00DC, u'U'}, {0x00DD, 0x00DD, u'Y'}, {0x00E0, 0x00E6, u'a'}, {0x00E7, 0x00E7, u'c'},
    {0x00E8, 0x00EB, u'e'}, {0x00EC, 0x00EF, u'i'}, {0x00F0, 0x00F0, u'd'}, {0x00F1, 0x00F1, u'n'},
    {0x00F2, 0x00F6, u'o'}, {0x00F8, 0x00F8, u'o'}, {0x00F9, 0x00FC, u'u'}, {0x00FD, 0x00FD, u'y'},
    {0x00FF, 0x00FF, u'y'},
};

struct Ligature {
    char16_t character;
    // Ends with a zero unit, which PrepareString relies on to stop copying. The longest
    // expansions, such as ffi, have three units.
    const char16_t* expansion;
};

// The CharTable constructor sets the LIGATURE bit from this same list, so a marked unit is sure to
// have an expansion. The case and letter bits come from the runs below and need their own entry
// there.
constexpr Ligature LIGATURES[] = {
    {0x00C6, u"AE"}, {0x04D4, u"AE"}, {0x00E6, u"ae"}, {0x04D5, u"ae"}, {0x0132, u"IJ"},
    {0x0133, u"ij"}, {0x0152, u"OE"}, {0x0153, u"oe"}, {0xFB00, u"ff"}, {0xFB01, u"fi"},
    {0xFB02, u"fl"}, {0xFB03, u"ffi"}, {0xFB04, u"ffl"}, {0xFB06, u"st"}, {0x00DF, u"ss"},
};

// IsVowel walks this up to the terminating zero, so U+0000 does not count as a vowel.
constexpr char16_t VOWELS[] = u"aeiouyAEIOUY";
// The accented letters that option KEEP_LISTED_ACCENTS keeps.
constexpr char16_t KEEP_LIST[] = u"\u00C0\u00C7\u00C9\u00C8\u00CA\u00D1\u00E0\u00E7\u00E9\u00E8\u00EA\u00F1";

// ---- The class rules -----------------------------------------------------------
// Each class is a list of runs of units: first to last, every stride-th unit.
// Filling the tables run by run touches only the few hundred units that have
// a class, so the compiler's constant evaluation stays far below its limits
// (clang stops a constant expression after about a million steps; a test of
// the build compiles this source with clang to keep it so).

struct Run {
    char16_t first;
    char16_t last;
    // Must not be zero: Contains divides by it, and the loop in Mark would not advance.
    char16_t stride = 1;

    // Deliberately usable as an implicit conversion, so that a lone unit such as 0x00B9 can stand
    // in a list of runs.
    constexpr Run(char16_t unit) : first(unit), last(unit) {}
    constexpr Run(char16_t from, char16_t to, char16_t every = 1) : first(from), last(to), stride(every) {}

    // The range test comes first, so the difference is not negative when the remainder is taken.
    // For the run 0x0139 to 0x0147 with stride 2, 0x013B differs by 2 and is held, while 0x013A
    // differs by 1 and is not.
    constexpr bool Contains(char16_t c) const
    {
        return c >= first && c <= last && static_cast<unsigned>(c - first) % stride == 0;
    }
};

// Latin Extended-A alternates the cases in four runs; each run's upper-case
// letters have one parity, their lower-case partners follow them.
constexpr Run ALTERNATING_UPPER[] = {{0x0100, 0x0136, 2}, {0x0139, 0x0147, 2}, {0x014A, 0x0176, 2},
                                     {0x0179, 0x017D, 2}};
// These runs are the upper-case ones moved up by one, which is what lets the case foldings add or
// subtract 1; change both lists together. U+0138, U+0149, U+0178 and U+017F fall between the runs
// and get no type from either list.
constexpr Run ALTERNATING_LOWER[] = {{0x0101, 0x0137, 2}, {0x013A, 0x0148, 2}, {0x014B, 0x0177, 2},
                                     {0x017A, 0x017E, 2}};

// U+00B2 and U+00B3 are listed as punctuation symbols too. The bits accumulate, so these units are
// digit, word character and punctuation at once.
constexpr Run DIGITS[] = {{u'0', u'9'}, {0x00B2, 0x00B3}, 0x00B9, {0x2070, 0x2079}, {0x2080, 0x2089},
                          {0xFF10, 0xFF19}};
// U+00DF, U+00FF and the ligatures from U+FB00 have no upper-case partner in ToUpperCase. Text
// holding one of them therefore still fails IsUpperCase after being converted to upper case.
constexpr Run LOWER_LETTERS[] = {{u'a', u'z'}, {0x00DF, 0x00F6}, {0x00F8, 0x00FF}, 0x04D5,
                                 {0xFB00, 0xFB04}, 0xFB06, {0xFF41, 0xFF5A}};
constexpr Run UPPER_LETTERS[] = {{u'A', u'Z'}, {0x00C0, 0x00D6}, {0x00D8, 0x00DE}, 0x04D4, {0xFF21, 0xFF3A}};
constexpr Run WHITE_SPACE[] = {{0x0009, 0x000D}, 0x0020, 0x00A0, {0x2000, 0x200B}, 0x3000};
// The white space among them is no control: marking the white space clears
// the control bit.
constexpr Run CONTROLS[] = {{0x0000, 0x001F}, {0x007F, 0x009F}, {0x200C, 0x200F}, {0x2028, 0x202E},
                            {0x206A, 0x206F}, 0xFEFF, 0xFFFE};
// Word characters beside the letters and digits (which are strict ones too).
constexpr Run LOOSE_WORD_CHARACTERS[] = {u'#', u'+'};

// Whether some run holds the unit. The runs are tested one by one in a
// fold rather than a loop, so that the compiler sees each run's bounds and
// stride as constants (a loop over the array left a division per run).
template <std::size_t N, std::size_t... Index>
constexpr bool InAny(const Run (&runs)[N], char16_t c, std::index_sequence<Index...>)
{
    return (runs[Index].Contains(c) || ...);
}

template <std::size_t N>
constexpr bool InAny(const Run (&runs)[N], char16_t c)
{
    // Supplies the indexes 0 to N-1 that the fold in the other overload expands over.
    return InAny(runs, c, std::make_index_sequence<N>());
}

constexpr bool IsRunUpper(char16_t c)
{
    return InAny(ALTERNATING_UPPER, c);
}

constexpr bool IsRunLower(char16_t c)
{
    return InAny(ALTERNATING_LOWER, c);
}

// ---- The tables ------------------------------------------------------------------------
// One entry per UTF-16 unit, computed while compiling: the type bits (the low
// eleven), the index of the punctuation kind plus one (the next five bits) and
// the base the unit folds to (0 for none). Lookups are a single array read,
// with no first-use test.

constexpr std::uint16_t TYPE_BITS = 0x07FF;
constexpr unsigned KIND_SHIFT = 11;

struct CharEntry {
    std::uint16_t bits = 0;
    // Serves two purposes: the first member of a folded punctuation kind, or the base of an
    // accented letter. No unit is in both groups, so the two do not overwrite each other, but a
    // reader must check the type bits to know which one it has.
    char16_t base = 0;
};

constexpr std::size_t KIND_COUNT = std::size(PUNCTUATION_KINDS);
// The stored number is the index plus one, so that 0 can mean no kind. With 31 kinds the largest
// stored number is 31, the most that five bits hold.
static_assert(KIND_COUNT < 32, "a punctuation kind's index takes five bits");
// Tests CONTROL alone, so a type bit of a higher value than CONTROL would not be caught here.
static_assert(Unicode::CONTROL <= TYPE_BITS, "the type bits take eleven bits");

struct CharTable {
    // Covers the whole range of char16_t, so a unit can be used as an index without a bounds
    // check.
    CharEntry entries[0x10000];

    // Sets the bits on every unit of the runs, clearing the cleared ones.
    template <std::size_t N>
    constexpr void Mark(const Run (&runs)[N], std::uint16_t bits, std::uint16_t cleared = 0)
    {
        for (const Run& run : runs) {
            // The counter is wider than a unit so that a run reaching 0xFFFF would end instead of
            // wrapping to 0. Clearing comes before setting, so a bit given in both arguments ends
            // up set.
            for (std::uint32_t c = run.first; c <= run.last; c += run.stride)
                entries[c].bits = static_cast<std::uint16_t>((entries[c].bits & ~cleared) | bits);
        }
    }

    // The order matters in two places. White space must follow the controls, or its units would
    // keep the control bit, and the punctuation kinds come after the marks and add to the types
    // already there.
    constexpr CharTable() : entries{}
    {
        constexpr std::uint16_t LETTER = Unicode::ALPHA | Unicode::WORD | Unicode::STRICT_WORD;
        Mark(DIGITS, Unicode::DIGIT | Unicode::WORD | Unicode::STRICT_WORD);
        Mark(LOWER_LETTERS, Unicode::LOWER_CASE | LETTER);
        Mark(ALTERNATING_LOWER, Unicode::LOWER_CASE | LETTER);
        Mark(UPPER_LETTERS, Unicode::UPPER_CASE | LETTER);
        Mark(ALTERNATING_UPPER, Unicode::UPPER_CASE | LETTER);
        Mark(CONTROLS, Unicode::CONTROL);
        // The tab, U+0009, has CONTROL from the step before; this replaces it with ROMAN_WHITE.
        // U+001D is no white space and stays a control, later becoming punctuation as well.
        Mark(WHITE_SPACE, Unicode::ROMAN_WHITE, Unicode::CONTROL);
        Mark(LOOSE_WORD_CHARACTERS, Unicode::WORD);
        // A unit listed in two kinds takes the later kind; its base is that
        // of the last folded kind listing it.
        for (std::size_t index = 0; index < KIND_COUNT; ++index) {
            const PunctuationKind& kind = PUNCTUATION_KINDS[index];
            const char16_t first = *kind.characters.begin();
            for (char16_t c : kind.characters) {
                CharEntry& entry = entries[c];
                // The mask drops a kind number stored earlier, since combining two numbers with OR
                // would name a wrong kind. The comma kind has index 1, so its units store 2
                // shifted left by 11, which is 0x1000.
                entry.bits = static_cast<std::uint16_t>((entry.bits & TYPE_BITS) | Unicode::PUNCTUATION
                                                        | ((index + 1) << KIND_SHIFT));
                // The first member gets itself as base, so folding leaves it as it is. Units of
                // the other kinds keep base 0, which PrepareString takes as nothing to fold.
                if ((kind.kind & FOLDED_KINDS) != 0)
                    entry.base = first;
            }
        }
        for (const BaseLetters& letters : ACCENTED_LETTERS) {
            for (char16_t c = letters.first; c <= letters.last; ++c) {
                entries[c].base = letters.base;
                // ToBase relies on this bit to tell accented letters from punctuation, whose units
                // may have a base too.
                entries[c].bits |= Unicode::COMPOSITE;
            }
        }
        for (const Ligature& ligature : LIGATURES)
            entries[ligature.character].bits |= Unicode::LIGATURE;
    }
};

// Being constexpr, the table is complete before any run-time initialisation, so static
// constructors in other sources can use the lookups.
constexpr CharTable CHAR_TABLE;

inline std::uint32_t TypesOf(char16_t c)
{
    // The mask removes the punctuation kind's number, which would otherwise look like extra type
    // bits.
    return CHAR_TABLE.entries[c].bits & TYPE_BITS;
}

// Searches the list from the front. Callers test the LIGATURE bit first, so the search normally
// finds an entry and the last return is a fallback.
const char16_t* LigatureExpansion(char16_t c)
{
    for (const Ligature& ligature : LIGATURES) {
        if (ligature.character == c)
            return ligature.expansion;
    }
    return u"";
}

bool IsKeptAccent(char16_t c)
{
    for (const char16_t* k = KEEP_LIST; *k != 0; ++k) {
        if (*k == c)
            return true;
    }
    return false;
}

// Compares exact units, so an accented vowel does not match; ContainsVowels passes the base letter
// as well.
bool IsVowel(char16_t c)
{
    for (const char16_t* v = VOWELS; *v != 0; ++v) {
        if (*v == c)
            return true;
    }
    return false;
}

} // namespace

// ---- One character ---------------------------------------------------------------------

std::uint32_t Unicode::CharType(char16_t c)
{
    return TypesOf(c);
}

bool Unicode::IsCharType(char16_t c, std::uint32_t bits)
{
    // Requires all the given bits together and is true for a mask of 0, whereas IsAnyOfCharType
    // needs one of them and is false for 0.
    return (CharType(c) & bits) == bits;
}

bool Unicode::IsAnyOfCharType(char16_t c, std::uint32_t bits)
{
    return (CharType(c) & bits) != 0;
}

Unicode::EnumPunctTypes Unicode::GetPunctType(char16_t c)
{
    const unsigned kind = CHAR_TABLE.entries[c].bits >> KIND_SHIFT;
    if (kind == 0)
        return PUNCT_NONE;
    // Undoes the plus one of the stored number: a comma yields 2 and so reads index 1.
    return PUNCTUATION_KINDS[kind - 1].kind;
}

// ---- Strings ---------------------------------------------------------------------------

bool Unicode::IsUpperCase(const std::u16string& text)
{
    // Asks for the absence of lower-case letters, not the presence of upper-case ones. Empty text
    // and text such as 123 count as upper case and, by the mirrored test, as lower case.
    return ContainsNone(text, LOWER_CASE);
}

bool Unicode::IsLowerCase(const std::u16string& text)
{
    return ContainsNone(text, UPPER_CASE);
}

// A unit passes with any one of the bits, so a mask of several types accepts a mixture. Empty text
// gives true.
bool Unicode::ContainsOnly(const std::u16string& text, std::uint32_t bits)
{
    for (char16_t c : text) {
        if ((TypesOf(c) & bits) == 0)
            return false;
    }
    return true;
}

bool Unicode::ContainsNone(const std::u16string& text, std::uint32_t bits)
{
    return !ContainsOne(text, bits);
}

bool Unicode::ContainsOne(const std::u16string& text, std::uint32_t bits)
{
    for (char16_t c : text) {
        if ((TypesOf(c) & bits) != 0)
            return true;
    }
    return false;
}

bool Unicode::ContainsVowels(const std::u16string& text)
{
    for (char16_t c : text) {
        // The base is tried too, so U+00E9 counts through e.
        if (IsVowel(c) || IsVowel(ToBase(c)))
            return true;
    }
    return false;
}

std::uint32_t Unicode::CountCharType(const std::u16string& text, std::uint32_t bits)
{
    std::uint32_t count = 0;
    for (char16_t c : text) {
        if ((TypesOf(c) & bits) != 0)
            ++count;
    }
    return count;
}

// The kinds are a mask that may combine several values. The table holds a single kind per unit, so
// a unit is counted at most once.
std::uint32_t Unicode::CountPunctType(const std::u16string& text, std::uint32_t kinds)
{
    std::uint32_t count = 0;
    for (char16_t c : text) {
        if ((GetPunctType(c) & kinds) != 0)
            ++count;
    }
    return count;
}

// ---- Foldings ----------------------------------------------------------------------------

char16_t Unicode::ToLowerCase(char16_t c)
{
    // In these ranges the partner lies 32 higher, so 0x00C9 becomes 0x00E9. The range is split at
    // 0x00D7, the multiplication sign, which must not turn into the division sign at 0x00F7.
    if ((c >= u'A' && c <= u'Z') || (c >= 0x00C0 && c <= 0x00D6) || (c >= 0x00D8 && c <= 0x00DE)
        || (c >= 0xFF21 && c <= 0xFF3A))
        return static_cast<char16_t>(c + 32);
    // Here the lower-case partner directly follows: 0x0100 becomes 0x0101.
    if (c == 0x04D4 || IsRunUpper(c))
        return static_cast<char16_t>(c + 1);
    return c;
}

char16_t Unicode::ToUpperCase(char16_t c)
{
    // U+00DF and U+00FF are left out because subtracting 32 would give 0x00BF, a question mark,
    // and 0x00DF, an unrelated letter.
    if ((c >= u'a' && c <= u'z') || (c >= 0x00E0 && c <= 0x00F6) || (c >= 0x00F8 && c <= 0x00FE)
        || (c >= 0xFF41 && c <= 0xFF5A))
        return static_cast<char16_t>(c - 32);
    if (c == 0x04D5 || IsRunLower(c))
        return static_cast<char16_t>(c - 1);
    return c;
}

// Text and output must be different strings, as the loop reads one while the other grows.
void Unicode::ToLowerCase(const std::u16string& text, std::u16string& output)
{
    output.reserve(output.size() + text.size());
    for (char16_t c : text)
        output.push_back(ToLowerCase(c));
}

void Unicode::ToUpperCase(const std::u16string& text, std::u16string& output)
{
    output.reserve(output.size() + text.size());
    for (char16_t c : text)
        output.push_back(ToUpperCase(c));
}

void Unicode::ToLowerCaseInPlace(std::u16string& text)
{
    for (char16_t& c : text)
        c = ToLowerCase(c);
}

void Unicode::ToUpperCaseInPlace(std::u16string& text)
{
    for (char16_t& c : text)
        c = ToUpperCase(c);
}

char16_t Unicode::ToBase(char16_t c)
{
    // The test cannot be replaced by a nonzero base: U+2014 has the dash as its base, yet must
    // come back unchanged here.
    if ((TypesOf(c) & COMPOSITE) == 0)
        return c;
    return CHAR_TABLE.entries[c].base;
}

void Unicode::ToBase(const std::u16string& text, std::u16string& output)
{
    output.reserve(output.size() + text.size());
    for (char16_t c : text)
        output.push_back(ToBase(c));
}

void Unicode::ToBaseInPlace(std::u16string& text)
{
    for (char16_t& c : text)
        c = ToBase(c);
}

void Unicode::ExpandLigature(char16_t c, std::u16string& output)
{
    if ((TypesOf(c) & LIGATURE) == 0)
        output.push_back(c);
    else
        output += LigatureExpansion(c);
}

// Applies the chosen options to one unit at a time in a fixed order: punctuation, separators,
// case, accents, ligatures. Later steps see the result of earlier ones, so moving a step changes
// the output.
void Unicode::PrepareString(const std::u16string& input, std::u16string& output, std::uint32_t options)
{
    // A starting estimate; expanding ligatures can make the output longer than this.
    output.reserve(output.size() + input.size());
    for (char16_t c : input) {
        // Runs before the separator step so that other dashes count there: U+2014 becomes a hyphen
        // and then, with SEPARATORS_TO_SPACE, a blank. One unit folds to one unit, so U+2026 gives
        // a single period.
        if ((options & FOLD_PUNCTUATION) != 0 && (TypesOf(c) & PUNCTUATION) != 0) {
            const char16_t base = CHAR_TABLE.entries[c].base;
            if (base != 0)
                c = base;
        }
        if ((options & SEPARATORS_TO_SPACE) != 0 && (c == u'_' || c == u'-')) {
            output.push_back(u' ');
            continue;
        }
        if ((options & LOWER) != 0)
            c = ToLowerCase(c);
        // Follows the lower-case step, so when both options are set the letters end in upper case.
        if ((options & UPPER) != 0)
            c = ToUpperCase(c);
        if ((options & REMOVE_ACCENTS) != 0 && (TypesOf(c) & COMPOSITE) != 0) {
            // The unit may have changed case by now. The list holds both cases of its letters, so
            // the answer does not depend on the case options.
            const bool kept = (options & KEEP_LISTED_ACCENTS) != 0 && IsKeptAccent(c);
            // Units that are both accented and ligatures are settled here: U+00C6 becomes A and is
            // no longer a ligature for the next step.
            if (!kept)
                c = CHAR_TABLE.entries[c].base;
        }
        if ((options & EXPAND_LIGATURES) == 0) {
            output.push_back(c);
        } else if ((TypesOf(c) & LIGATURE) == 0) {
            // Upper case is applied again because accent removal can leave a lower-case letter:
            // U+00FF has no upper-case partner above, turns into y, and becomes Y here.
            output.push_back((options & UPPER) != 0 ? ToUpperCase(c) : c);
        } else {
            // The expansions of U+00DF and the ligatures from U+FB00 are lower case, and the units
            // themselves passed the upper-case step unchanged. Converting the expansion gives SS
            // for U+00DF.
            for (const char16_t* e = LigatureExpansion(c); *e != 0; ++e)
                output.push_back((options & UPPER) != 0 ? ToUpperCase(*e) : *e);
        }
    }
}

void Unicode::RemoveCharType(const std::u16string& text, std::u16string& output, std::uint32_t bits)
{
    for (char16_t c : text) {
        if ((TypesOf(c) & bits) == 0)
            output.push_back(c);
    }
}

// Units without any type, surrogate halves among them, are dropped whatever the mask;
// RemoveCharType keeps them.
void Unicode::KeepOnlyCharType(const std::u16string& text, std::u16string& output, std::uint32_t bits)
{
    for (char16_t c : text) {
        if ((TypesOf(c) & bits) != 0)
            output.push_back(c);
    }
}

void Unicode::StripLeadingBlanks(std::u16string& text)
{
    std::size_t start = 0;
    // The size is tested before the unit is read, which also ends the loop on empty or wholly
    // blank text.
    while (start < text.size() && IsRomanWhite(text[start]))
        ++start;
    text.erase(0, start);
}

void Unicode::StripTrailingBlanks(std::u16string& text)
{
    std::size_t end = text.size();
    // The test for 0 must come first, since end is unsigned and end - 1 would wrap.
    while (end > 0 && IsRomanWhite(text[end - 1]))
        --end;
    text.erase(end);
}

void Unicode::StripBlanks(std::u16string& text)
{
    // Either order gives the same text; cutting the end first leaves fewer units to move when the
    // front is erased.
    StripTrailingBlanks(text);
    StripLeadingBlanks(text);
}

} // namespace VorskCharset
