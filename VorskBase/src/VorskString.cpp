/*
 * Provides the string helpers for narrow and UTF-16 text: case mapping, trimming, case-insensitive
 * ordering, hashing, blank clean-up and integer parsing. Narrow case mapping covers ASCII only,
 * while the wide one follows a fixed table, and neither consults the locale. The comparisons fold
 * both sides through the same ToUpper functions, so a change to the table also changes sort order
 * and equality. The clean-up classifies characters through compile-time tables and writes through
 * CollapsingWriter, which appends to the output.
 */
#include <VorskBase/VorskString.h>

#include <VorskBase/VorskFnvHash.h>

#include <array>
#include <cstdint>

namespace Vorsk {

// ---- Case mapping -------------------------------------------------------

char ToUpper(char c)
{
    // Upper and lower ASCII letters lie 0x20 apart: 'a' 0x61 becomes 'A' 0x41. Bytes from 0x80 up
    // pass unchanged, so UTF-8 sequences stay intact.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
}

char ToLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

namespace {

// The library's case table. Ranges with a step of 0x20 pair a lower-case
// letter with the upper-case letter 0x20 below it; the Latin Extended-A
// ranges alternate upper and lower case, upper = lower - 1.
bool IsTableLower(char16_t c)
{
    // 0x00F7, the division sign, is left out of the Latin-1 range because it is no letter;
    // IsTableUpper leaves out 0x00D7 likewise.
    if ((c >= 0x0061 && c <= 0x007A) || (c >= 0x00E0 && c <= 0x00F6) || (c >= 0x00F8 && c <= 0x00FE)
        || (c >= 0xFF41 && c <= 0xFF5A))
        return true;
    if (c >= 0x0101 && c <= 0x0137)
        return (c & 1) == 1;
    // The parity flips here because 0x0138 has no partner: 0x0139 is upper case and 0x013A lower.
    // It flips back after 0x0149, which is outside the table too, and again after 0x0178.
    if (c >= 0x013A && c <= 0x0148)
        return (c & 1) == 0;
    if (c >= 0x014B && c <= 0x0177)
        return (c & 1) == 1;
    if (c >= 0x017A && c <= 0x017E)
        return (c & 1) == 0;
    return false;
}

// The ranges mirror those of IsTableLower, shifted by the case distance. Edit both together, or a
// letter would map one way and not back.
bool IsTableUpper(char16_t c)
{
    if ((c >= 0x0041 && c <= 0x005A) || (c >= 0x00C0 && c <= 0x00D6) || (c >= 0x00D8 && c <= 0x00DE)
        || (c >= 0xFF21 && c <= 0xFF3A))
        return true;
    if (c >= 0x0100 && c <= 0x0136)
        return (c & 1) == 0;
    if (c >= 0x0139 && c <= 0x0147)
        return (c & 1) == 1;
    if (c >= 0x014A && c <= 0x0176)
        return (c & 1) == 0;
    if (c >= 0x0179 && c <= 0x017D)
        return (c & 1) == 1;
    return false;
}

// The offset between the two cases of a letter of the table.
char16_t CaseDistance(char16_t c)
{
    // Meaningful only for a character that one of the table tests accepted. 0x00E9 pairs with
    // 0x00C9 at distance 0x20, 0x0101 with 0x0100 at distance 1, and the full-width 0xFF41 with
    // 0xFF21 at distance 0x20.
    return (c < 0x0100 || c >= 0xFF00) ? 0x20 : 1;
}

// Callers wrap ToUpper and ToLower in lambdas, since the bare name of an overloaded function could
// not be deduced as Map.
template <class String, class Map>
String Mapped(const String& text, Map map)
{
    String result(text);
    for (auto& c : result)
        c = map(c);
    return result;
}

// The text must be non-null and zero-terminated, as the terminator is the only stop. It is
// rewritten in place at the same length.
template <class Char, class Map>
void MapTerminated(Char* text, Map map)
{
    for (; *text != 0; ++text)
        *text = map(*text);
}

} // namespace

// ToUpper(0x0131) gives 0x0130 by the alternating rule of the table, and
// ToLower(0x0130) gives 0x0131: the table is applied as written.
char16_t ToUpper(char16_t c)
{
    return IsTableLower(c) ? static_cast<char16_t>(c - CaseDistance(c)) : c;
}

char16_t ToLower(char16_t c)
{
    return IsTableUpper(c) ? static_cast<char16_t>(c + CaseDistance(c)) : c;
}

std::string ToUpper(const std::string& text) { return Mapped(text, [](char c) { return ToUpper(c); }); }
std::string ToLower(const std::string& text) { return Mapped(text, [](char c) { return ToLower(c); }); }
std::u16string ToUpper(const std::u16string& text) { return Mapped(text, [](char16_t c) { return ToUpper(c); }); }
std::u16string ToLower(const std::u16string& text) { return Mapped(text, [](char16_t c) { return ToLower(c); }); }
std::string ToUpper(const char* text) { return ToUpper(std::string(text)); }
std::string ToLower(const char* text) { return ToLower(std::string(text)); }
std::u16string ToUpper(const char16_t* text) { return ToUpper(std::u16string(text)); }
std::u16string ToLower(const char16_t* text) { return ToLower(std::u16string(text)); }

void ToLower(const std::u16string& source, std::u16string& destination)
{
    // The mapping is one unit to one unit, so the sizes match. Source and destination may be the
    // same string: the resize then changes nothing, and a unit is read before it is overwritten.
    destination.resize(source.size());
    for (std::size_t i = 0; i < source.size(); ++i)
        destination[i] = ToLower(source[i]);
}

void ToUpperInPlace(std::string& text) { for (char& c : text) c = ToUpper(c); }
void ToLowerInPlace(std::string& text) { for (char& c : text) c = ToLower(c); }
void ToUpperInPlace(std::u16string& text) { for (char16_t& c : text) c = ToUpper(c); }
void ToLowerInPlace(std::u16string& text) { for (char16_t& c : text) c = ToLower(c); }
void ToUpperInPlace(char* text) { MapTerminated(text, [](char c) { return ToUpper(c); }); }
void ToLowerInPlace(char* text) { MapTerminated(text, [](char c) { return ToLower(c); }); }
void ToUpperInPlace(char16_t* text) { MapTerminated(text, [](char16_t c) { return ToUpper(c); }); }
void ToLowerInPlace(char16_t* text) { MapTerminated(text, [](char16_t c) { return ToLower(c); }); }

// These tests ask whether a character is free of the opposite case, so digits, punctuation and
// unmapped characters count as both upper and lower.
bool IsUpper(char c) { return !(c >= 'a' && c <= 'z'); }
bool IsLower(char c) { return !(c >= 'A' && c <= 'Z'); }
bool IsUpper(char16_t c) { return !IsTableLower(c); }
bool IsLower(char16_t c) { return !IsTableUpper(c); }

// True when no character is lower case: "AB-1" passes, and so does an empty string.
bool IsUpper(const std::string& text)
{
    for (char c : text)
        if (!IsUpper(c))
            return false;
    return true;
}

bool IsLower(const std::string& text)
{
    for (char c : text)
        if (!IsLower(c))
            return false;
    return true;
}

bool IsUpper(const std::u16string& text)
{
    for (char16_t c : text)
        if (!IsUpper(c))
            return false;
    return true;
}

bool IsLower(const std::u16string& text)
{
    for (char16_t c : text)
        if (!IsLower(c))
            return false;
    return true;
}

// ---- Trimming -----------------------------------------------------------

namespace {

bool IsBlank(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// Adds the Unicode spaces to the ASCII blanks. The narrow overload cannot test for 0x85 or 0xA0,
// since in UTF-8 those bytes occur inside other characters.
bool IsBlank(char16_t c)
{
    return c == 0x20 || (c >= 9 && c <= 13) || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

template <class String>
void StripLeading(String& text)
{
    // Counting first and erasing once avoids shifting the text for each blank. Text made only of
    // blanks becomes empty.
    std::size_t first = 0;
    while (first < text.size() && IsBlank(text[first]))
        ++first;
    text.erase(0, first);
}

template <class String>
void StripTrailing(String& text)
{
    std::size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    text.erase(end);
}

} // namespace

void StripLeadingBlanks(std::string& text) { StripLeading(text); }
void StripTrailingBlanks(std::string& text) { StripTrailing(text); }
void StripBlanks(std::string& text) { StripLeading(text); StripTrailing(text); }
void StripLeadingBlanks(std::u16string& text) { StripLeading(text); }
void StripTrailingBlanks(std::u16string& text) { StripTrailing(text); }
void StripBlanks(std::u16string& text) { StripLeading(text); StripTrailing(text); }

// ---- Case-insensitive comparison -----------------------------------------

namespace {

// Outcome of the common walk of both strings: -1 first orders before
// second, 0 equal, 1 second orders before first.
int CompareNoCase(const std::string& a, const std::string& b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Bytes compare as signed, so those from 0x80 up sort before ASCII: 0xE9 is -23 and
        // precedes 'A', 65. Folding to upper case also puts letters before '_' (0x5F), which lies
        // between the two ASCII cases.
        const auto x = static_cast<signed char>(ToUpper(a[i]));
        const auto y = static_cast<signed char>(ToUpper(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When the common part matches, the shorter string comes first: "ab" against "ABC" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareNoCase(const std::u16string& a, const std::u16string& b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Code units are unsigned here, so characters beyond ASCII sort after it, unlike in the
        // narrow overload.
        const char16_t x = ToUpper(a[i]);
        const char16_t y = ToUpper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

// A strict "less than", as ordered containers require: strings that differ only in case are
// equivalent and would share one key.
bool NoCase::operator()(const std::string& a, const std::string& b) const { return CompareNoCase(a, b) < 0; }
// Case mapping never changes the length, so unequal sizes settle the answer without a walk.
bool NoCase::IsEqual(const std::string& a, const std::string& b) { return a.size() == b.size() && CompareNoCase(a, b) == 0; }
bool WNoCase::operator()(const std::u16string& a, const std::u16string& b) const { return CompareNoCase(a, b) < 0; }
bool WNoCase::IsEqual(const std::u16string& a, const std::u16string& b) { return a.size() == b.size() && CompareNoCase(a, b) == 0; }

bool NoCaseEQ(const std::string& a, const std::string& b) { return NoCase::IsEqual(a, b); }
bool NoCaseNE(const std::string& a, const std::string& b) { return !NoCase::IsEqual(a, b); }
bool NoCaseLT(const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; }
bool NoCaseLE(const std::string& a, const std::string& b) { return CompareNoCase(a, b) <= 0; }
bool NoCaseGT(const std::string& a, const std::string& b) { return CompareNoCase(a, b) > 0; }
bool NoCaseGE(const std::string& a, const std::string& b) { return CompareNoCase(a, b) >= 0; }
bool WNoCaseEQ(const std::u16string& a, const std::u16string& b) { return WNoCase::IsEqual(a, b); }
bool WNoCaseNE(const std::u16string& a, const std::u16string& b) { return !WNoCase::IsEqual(a, b); }
bool WNoCaseLT(const std::u16string& a, const std::u16string& b) { return CompareNoCase(a, b) < 0; }
bool WNoCaseLE(const std::u16string& a, const std::u16string& b) { return CompareNoCase(a, b) <= 0; }
bool WNoCaseGT(const std::u16string& a, const std::u16string& b) { return CompareNoCase(a, b) > 0; }
bool WNoCaseGE(const std::u16string& a, const std::u16string& b) { return CompareNoCase(a, b) >= 0; }

// ---- Hashing ------------------------------------------------------------

std::uint32_t HashStringFullTable(const char* text, std::size_t length)
{
    return Fnv1Hash(text, length);
}

std::uint32_t HashString(const char* text, std::size_t length, std::uint32_t tableSize)
{
    // The remainder lies in 0 to tableSize - 1. tableSize must not be zero, as the modulo would
    // then be undefined.
    return HashStringFullTable(text, length) % tableSize;
}

std::uint32_t HashString(const std::string& text, std::uint32_t tableSize)
{
    return HashString(text.data(), text.size(), tableSize);
}

std::uint32_t HashWStringFullTable(const char16_t* text, std::size_t length)
{
    return Fnv1Hash(text, length);
}

std::uint32_t HashWString(const char16_t* text, std::size_t length, std::uint32_t tableSize)
{
    // As in the narrow version, tableSize must not be zero.
    return HashWStringFullTable(text, length) % tableSize;
}

std::uint32_t HashWString(const std::u16string& text, std::uint32_t tableSize)
{
    return HashWString(text.data(), text.size(), tableSize);
}

// ---- Clean-up and numerals ------------------------------------------------

namespace {

// The output grows by at most the input's length: it is sized for that
// once and written through a pointer, then cut to what was written (a
// character appended at a time was the clean-up's main cost on the long
// texts of pages).
template <class String>
class CollapsingWriter {
public:
    using Char = typename String::value_type;

    // Text already in the output is kept, and writing starts after it. The caller must not append
    // more than `most` characters, because the writes are unchecked, nor resize the output before
    // End, because m_Next points into its buffer.
    CollapsingWriter(String& output, std::size_t most) : m_Output(output), m_Start(output.size())
    {
        m_Output.resize(m_Start + most);
        m_Next = m_Output.data() + m_Start;
        m_Begin = m_Next;
    }
    // Appends one character after the blank-to-space step: a space right
    // after a space this writer appended is dropped.
    void Append(Char c)
    {
        // The flag starts false, so a space that ended the earlier output does not swallow the
        // first one written here.
        if (c == Char(' ')) {
            if (m_LastWasSpace)
                return;
            m_LastWasSpace = true;
        } else {
            m_LastWasSpace = false;
        }
        *m_Next++ = c;
    }
    // Appends a character that is not a space.
    void AppendOther(Char c)
    {
        m_LastWasSpace = false;
        *m_Next++ = c;
    }
    // Drops the unused tail. With "xy" in the output and "a  b" as input, the string grows to 6,
    // three characters are written, and it ends at 5.
    void End() { m_Output.resize(m_Start + static_cast<std::size_t>(m_Next - m_Begin)); }

private:
    String& m_Output;
    std::size_t m_Start;
    Char* m_Begin = nullptr;
    Char* m_Next = nullptr;
    bool m_LastWasSpace = false;
};

// Works on the whole output, including text that was there before the clean-up. One space per end
// is enough for what the writer produced, since it has already collapsed the runs.
template <class String>
void StripOneSpaceEachEnd(String& output)
{
    if (!output.empty() && output.front() == ' ')
        output.erase(0, 1);
    // Emptiness is tested again because the first step may have removed the only character.
    if (!output.empty() && output.back() == ' ')
        output.pop_back();
}

} // namespace

namespace {

// What the clean-up does with each byte (narrow) or with the code units
// below 0x100 (wide).
enum CleanKind : std::uint8_t {
    CLEAN_KEEP = 0,    // copied
    CLEAN_SPACE = 1,   // a space (collapsed with the spaces around it)
    CLEAN_BLANK = 2,   // becomes a space
    CLEAN_LINE = 3,    // CR and LF: a space when lines are joined, else kept
    CLEAN_DROP = 4,    // narrow NUL: dropped
    CLEAN_LEAD = 5,    // narrow C2: the no-break space when A0 follows
};

template <bool Wide>
constexpr std::array<std::uint8_t, 256> CleanKinds()
{
    // Value initialisation sets the entries to 0, which is CLEAN_KEEP, so only the exceptions are
    // listed. CLEAN_KEEP must therefore remain 0.
    std::array<std::uint8_t, 256> kinds{};
    kinds[' '] = CLEAN_SPACE;
    kinds[7] = kinds[8] = kinds[9] = kinds[12] = CLEAN_BLANK;
    kinds[10] = kinds[13] = CLEAN_LINE;
    if constexpr (Wide) {
        kinds[0] = CLEAN_BLANK;
        kinds[0xA0] = CLEAN_BLANK;
    } else {
        kinds[0] = CLEAN_DROP;
        kinds[0xC2] = CLEAN_LEAD;
    }
    return kinds;
}

constexpr std::array<std::uint8_t, 256> NARROW_CLEAN_KINDS = CleanKinds<false>();
constexpr std::array<std::uint8_t, 256> WIDE_CLEAN_KINDS = CleanKinds<true>();

} // namespace

void BeautifyString(const std::string& input, std::string& output, bool strip, bool joinLines)
{
    // Input and output must be different strings, since the writer resizes the output before the
    // input is read.
    CollapsingWriter<std::string> writer(output, input.size());
    const std::size_t size = input.size();
    for (std::size_t i = 0; i < size; ++i) {
        char c = input[i];
        // The cast keeps bytes from 0x80 up from becoming negative indexes. In this switch,
        // `continue` finishes the character, while `break` goes on to Append, which collapses
        // spaces. "a", tab, space, C2 A0, "b" thus becomes "a b".
        switch (NARROW_CLEAN_KINDS[static_cast<unsigned char>(c)]) {
        case CLEAN_KEEP:
            writer.AppendOther(c);
            continue;
        case CLEAN_DROP:
            // The writer's space flag is untouched, so spaces on both sides of a dropped NUL still
            // merge into one.
            continue;
        case CLEAN_LEAD:
            // The bound is tested before looking ahead, so a C2 at the very end is safe to reach.
            // A C2 without A0 begins another character and is written as it is.
            if (i + 1 < size && input[i + 1] == '\xA0') {
                c = ' ';
                ++i;
            }
            break;
        case CLEAN_BLANK:
            c = ' ';
            break;
        case CLEAN_LINE:
            // A kept line break is no space, so it ends a run: "a \n b" stays as it is, but
            // becomes "a b" when lines are joined.
            if (joinLines)
                c = ' ';
            break;
        default:
            break;
        }
        writer.Append(c);
    }
    writer.End();
    if (strip)
        StripOneSpaceEachEnd(output);
}

// Follows the narrow version, except that NUL becomes a space instead of vanishing and the
// no-break space is a single unit, so no look-ahead is needed. Input and output must again be
// different strings.
void BeautifyString(const std::u16string& input, std::u16string& output, bool strip, bool joinLines)
{
    CollapsingWriter<std::u16string> writer(output, input.size());
    for (char16_t c : input) {
        // This test also keeps the index below within the table's 256 entries.
        if (c >= 0x100) {
            writer.AppendOther(c);
            continue;
        }
        switch (WIDE_CLEAN_KINDS[c]) {
        case CLEAN_KEEP:
            writer.AppendOther(c);
            continue;
        case CLEAN_BLANK:
            c = u' ';
            break;
        case CLEAN_LINE:
            if (joinLines)
                c = u' ';
            break;
        default:
            break;
        }
        writer.Append(c);
    }
    writer.End();
    if (strip)
        StripOneSpaceEachEnd(output);
}

namespace {

// Reads from the last character to the first, adding digit times place value: "1F" in base 16
// gives 15 + 1 * 16 = 31. There is no error result, and an empty text gives 0.
template <class Char>
std::int32_t ParseInt(const Char* text, std::size_t length, unsigned base)
{
    // Unsigned arithmetic makes overflow wrap modulo 2^32 instead of being undefined: "FFFFFFFF"
    // in base 16 comes out as -1.
    std::uint32_t sum = 0;
    std::uint32_t place = 1;
    bool negative = false;
    for (std::size_t i = length; i-- > 0;) {
        const Char c = text[i];
        // A minus counts wherever it stands and takes up no place, so "1-2" gives -12; a second
        // one changes nothing.
        if (c == '-') {
            negative = true;
            continue;
        }
        // A character that is no digit keeps the value 0 but still uses a place: "1x2" in base 10
        // gives 102.
        std::uint32_t digit = 0;
        // Above base 10 the letters a to f are accepted without checking them against the base; up
        // to base 10, a digit not below the base counts as 0.
        if (base > 10) {
            if (c >= '0' && c <= '9')
                digit = static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else if (c >= '0' && static_cast<unsigned>(c - '0') < base) {
            digit = static_cast<std::uint32_t>(c - '0');
        }
        sum += digit * place;
        place *= base;
    }
    // Negating while unsigned also handles the lowest value: "-2147483648" gives 0x80000000, which
    // converts to the minimum of int32.
    return static_cast<std::int32_t>(negative ? 0u - sum : sum);
}

} // namespace

std::int32_t StringToInt(const char* text, std::size_t length, unsigned base)
{
    return ParseInt(text, length, base);
}

std::int32_t StringToInt(const char16_t* text, std::size_t length, unsigned base)
{
    return ParseInt(text, length, base);
}

} // namespace Vorsk
