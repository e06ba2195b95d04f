// The character model and the language object: word scanning, counting,
// excerpts and PrepareString.

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskPorterStemming.h>
#include <VorskLanguage/VorskStemmy.h>

#include <VorskFile/VorskFastBufferedStreamInput.h>

#include <VorskBase/VorskString.h>

#include <cstring>
#include <limits>

namespace VorskLanguage {

// Folds characters to base letters and finds words in UTF-16 text, treating letters and digits
// below U+0100 as word characters. The folding functions draw on one 256-entry table and one
// ligature map, and append to their output string. Both FindWord overloads clear their word, skip
// separators, collect a word, try to extend it to an unbreakable one such as "C++", and rejoin
// words hyphenated at a line end. CountWords repeats the range overload until the text ends, and
// GetExcerpt uses the same character test to cut at a word boundary. PrepareString sends a buffer
// through the folding functions block by block, as its option bits select.
VORSK_DEFINE_EXCEPTION(VorskLanguage::LanguageException)
VORSK_DEFINE_EXCEPTION(VorskLanguage::GrammarException)

namespace CharacterModelDetail {

// Starts from the identity and overwrites only letters that have a case or accent partner. The
// multiplication and division signs, thorn, sharp s and the ae pair therefore keep their own code
// in all four fields.
constexpr std::array<Language::CharacterRepresentation, 256> BuildCharArray()
{
    std::array<Language::CharacterRepresentation, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        const auto u = static_cast<std::uint16_t>(c);
        table[c] = {u, u, u, u};
    }
    // Two fields change on each side, since a small letter already is its own lower form and a
    // capital its own upper form. For 'a' (97) upper becomes 65, and entry 65 gets lower 97.
    for (unsigned c = 'a'; c <= 'z'; ++c) {
        table[c].upper = table[c].upperBase = static_cast<std::uint16_t>(c - 32);
        table[c - 32].lower = table[c - 32].lowerBase = static_cast<std::uint16_t>(c);
    }
    // Accented pairs: capital range, small range, base letter.
    struct Pair {
        // The capital range is inclusive and the small letters run parallel to it from smallFirst,
        // so a range must not cross a code that is no letter, such as 0xD7.
        unsigned capitalFirst, capitalLast, smallFirst;
        char base;
    };
    constexpr Pair pairs[] = {
        {0xC0, 0xC5, 0xE0, 'a'}, {0xC7, 0xC7, 0xE7, 'c'}, {0xC8, 0xCB, 0xE8, 'e'}, {0xCC, 0xCF, 0xEC, 'i'},
        {0xD0, 0xD0, 0xF0, 'd'}, {0xD1, 0xD1, 0xF1, 'n'}, {0xD2, 0xD6, 0xF2, 'o'}, {0xD8, 0xD8, 0xF8, 'o'},
        {0xD9, 0xDC, 0xF9, 'u'}, {0xDD, 0xDD, 0xFD, 'y'}, {0x9F, 0x9F, 0xFF, 'y'},  // Ÿ at its Windows-1252 place
    };
    // Both letters of a pair share one record, so either of them yields either case. U+00C9 is k =
    // 1 of the 0xC8 range: small 0xE9, capital 0xC9, base letters 'e' and 'E'.
    for (const Pair& pair : pairs) {
        for (unsigned k = 0; k <= pair.capitalLast - pair.capitalFirst; ++k) {
            const auto capital = static_cast<std::uint16_t>(pair.capitalFirst + k);
            const auto small = static_cast<std::uint16_t>(pair.smallFirst + k);
            const Language::CharacterRepresentation record = {small, capital, static_cast<std::uint16_t>(pair.base),
                                                              static_cast<std::uint16_t>(pair.base - 32)};
            table[capital] = record;
            table[small] = record;
        }
    }
    return table;
}

// A capital for the ligature spelling: A-Z, the Latin-1 capitals, the
// full-width capitals and the capital positions of Latin Extended-A.
constexpr bool IsCapital(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return true;
    if (c < 0xC0)
        return false;
    // In Latin Extended-A capitals and small letters alternate, but the parity of the capitals
    // flips at U+0139, U+014A and U+0179, hence the separate ranges. U+0178 is left out because
    // its small form is U+00FF, not the next code.
    return (c <= 0xD6) || (c >= 0xD8 && c <= 0xDE) || (c >= 0xFF21 && c <= 0xFF3A) ||
           (c >= 0x100 && c <= 0x136 && c % 2 == 0) || (c >= 0x139 && c <= 0x147 && c % 2 == 1) ||
           (c >= 0x14A && c <= 0x176 && c % 2 == 0) || (c >= 0x179 && c <= 0x17D && c % 2 == 1);
}

// These are the Extended-A ranges of IsCapital shifted up by one, which lets ToUpperBase simply
// subtract 1. U+0138 and U+0149 have no capital one below them and are refused.
constexpr bool IsSmallExtendedA(char16_t c)
{
    return (c >= 0x101 && c <= 0x137 && c % 2 == 1) || (c >= 0x13A && c <= 0x148 && c % 2 == 0) ||
           (c >= 0x14B && c <= 0x177 && c % 2 == 1) || (c >= 0x17A && c <= 0x17E && c % 2 == 0);
}

bool IsUnbreakableChar(char16_t c)
{
    return std::find(Language::m_ssUnbreakableChar.begin(), Language::m_ssUnbreakableChar.end(), c) !=
           Language::m_ssUnbreakableChar.end();
}

// The first unbreakable word not less than s, or null.
const std::u16string_view* FirstUnbreakableNotLess(std::u16string_view s)
{
    // A binary search, so m_ssUnbreakable must stay sorted. A prefix sorts directly before its
    // extensions, so if some entry starts with s, the one found here does: "C+" finds "C++".
    const auto found = std::lower_bound(Language::m_ssUnbreakable.begin(), Language::m_ssUnbreakable.end(), s);
    return found != Language::m_ssUnbreakable.end() ? &*found : nullptr;
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace CharacterModelDetail

const std::array<Language::CharacterRepresentation, 256> Language::CharArray::m_CharArray =
    CharacterModelDetail::BuildCharArray();
const Language::CharArray Language::m_CharArray{};
// Both case forms of a ligature carry both spellings, and the caller picks one. constinit rules
// out run-time initialisation, so static objects elsewhere can use the map while they are being
// constructed.
constinit const Language::LigatureMap Language::m_msHighCharMap{std::array<Language::Ligature, 11>{{
    {0x00C6, u"AE", u"ae"},
    {0x00DF, u"SS", u"ss"},
    {0x00E6, u"AE", u"ae"},
    {0x0132, u"IJ", u"ij"},
    {0x0133, u"IJ", u"ij"},
    {0x0152, u"OE", u"oe"},
    {0x0153, u"OE", u"oe"},
    {0x04D4, u"AE", u"ae"},
    {0x04D5, u"AE", u"ae"},
    {0xFB01, u"FI", u"fi"},
    {0xFB02, u"FL", u"fl"},
}}};
// Keep this in ascending code unit order for the binary search: '#' (0x23) comes before '+'
// (0x2B), and capitals come before small letters.
constinit const std::array<std::u16string_view, 4> Language::m_ssUnbreakable = {u"C#", u"C++", u"c#", u"c++"};
// The scanners test for these characters before they look a word up, so a new unbreakable word is
// found only if the separator that follows its letters is listed here.
constinit const std::array<char16_t, 2> Language::m_ssUnbreakableChar = {u'#', u'+'};

// ---- Classification and folding ---------------------------------------------

bool Language::IsRomanWhite(char16_t c)
{
    // The apostrophe 0x27 and its Windows-1252 form 0x92 count as white here, as does backspace,
    // while the no-break space 0xA0 does not.
    switch (c) {
    case 0x20: case 0x0A: case 0x09: case 0x0B: case 0x0C: case 0x0D: case 0x08: case 0x27: case 0x92:
        return true;
    default:
        return false;
    }
}

// Everything above U+00FF is a separator, and so are 0xD7, 0xDE, 0xF7 and 0xFE. With
// withUnbreakable set, '#' and '+' are accepted as well.
bool Language::IsWordCharacter(char16_t c, bool withUnbreakable)
{
    if (c <= 0xFF) {
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
            (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDD) || (c >= 0xDF && c <= 0xF6) ||
            (c >= 0xF8 && c <= 0xFD) || c == 0xFF)
            return true;
    }
    return withUnbreakable && CharacterModelDetail::IsUnbreakableChar(c);
}

// Accents are removed only below U+0100, through the table. Above that only the case changes:
// U+00C9 gives 'e', but U+0100 gives U+0101, which still has its accent.
void Language::ToLowerBase(char16_t c, std::u16string& out, bool expandLigatures)
{
    if (expandLigatures) {
        // Ligatures must be tried first, because the table holds U+00C6 as its own base letter and
        // would return it unexpanded.
        if (const Ligature* ligature = m_msHighCharMap.Find(c)) {
            out += ligature->lower;
            return;
        }
    }
    if (c <= 0xFF)
        out.push_back(static_cast<char16_t>(m_CharArray[c].lowerBase));
    else if (c >= 0xFF21 && c <= 0xFF3A)
        out.push_back(static_cast<char16_t>(c + 32));
    else if (c >= 0x100 && c <= 0x17F && CharacterModelDetail::IsCapital(c))
        out.push_back(static_cast<char16_t>(c + 1));
    else
        out.push_back(c);
}

void Language::ToUpperBase(char16_t c, std::u16string& out, bool expandLigatures)
{
    if (expandLigatures) {
        if (const Ligature* ligature = m_msHighCharMap.Find(c)) {
            out += ligature->upper;
            return;
        }
    }
    if (c <= 0xFF)
        out.push_back(static_cast<char16_t>(m_CharArray[c].upperBase));
    else if (c >= 0xFF41 && c <= 0xFF5A)
        out.push_back(static_cast<char16_t>(c - 32));
    else if (CharacterModelDetail::IsSmallExtendedA(c))
        out.push_back(static_cast<char16_t>(c - 1));
    else
        out.push_back(c);
}

// Appends to out without clearing it. in and out must be different strings, because appending to
// the string being iterated would invalidate the loop's iterators.
void Language::ToLowerBase(const std::u16string& in, std::u16string& out, bool expandLigatures)
{
    out.reserve(out.size() + in.size());
    for (char16_t c : in)
        ToLowerBase(c, out, expandLigatures);
}

void Language::ToUpperBase(const std::u16string& in, std::u16string& out, bool expandLigatures)
{
    out.reserve(out.size() + in.size());
    for (char16_t c : in)
        ToUpperBase(c, out, expandLigatures);
}

void Language::ExpandLigature(char16_t c, std::u16string& out)
{
    // Case follows the ligature itself: U+0152 becomes "OE" and U+0153 becomes "oe". Any other
    // character passes through with its case and accent intact.
    if (const Ligature* ligature = m_msHighCharMap.Find(c))
        out += CharacterModelDetail::IsCapital(c) ? ligature->upper : ligature->lower;
    else
        out.push_back(c);
}

void Language::ExpandLigatures(const std::u16string& in, std::u16string& out)
{
    out.reserve(out.size() + in.size() + 1);
    for (char16_t c : in)
        ExpandLigature(c, out);
}

// Gives the same result as ToLowerBase with ligatures expanded for characters below U+0100. Above
// that, letters that are no ligature take their case from Vorsk::ToLower instead of the ranges
// used there.
void Language::FoldCharacter(char16_t c, std::u16string& out)
{
    // Below U+0100 only the ae ligatures and sharp s are ligatures.
    if (c < 0x100 && c != 0xC6 && c != 0xE6 && c != 0xDF) {
        out.push_back(static_cast<char16_t>(m_CharArray[c].lowerBase));
        return;
    }
    if (const Ligature* ligature = m_msHighCharMap.Find(c))
        out += ligature->lower;
    else if (c <= 0xFF)
        out.push_back(static_cast<char16_t>(m_CharArray[c].lowerBase));
    else
        out.push_back(Vorsk::ToLower(c));
}

void Language::Fold(const std::u16string& in, std::u16string& out)
{
    out.reserve(out.size() + in.size());
    for (char16_t c : in)
        FoldCharacter(c, out);
}

// ---- The language object ------------------------------------------------------

Language::Language(StemmingType type)
{
    // A value outside the four cases assigns no stemmer, so m_Stemmer keeps its default state.
    switch (type) {
    case NO_STEMMING: m_Stemmer = std::make_unique<NoStemming>(); break;
    case PORTER_STEMMING: m_Stemmer = std::make_unique<PorterStemming>(); break;
    case STEMMY_300: m_Stemmer = std::make_unique<Stemmy300>(); break;
    case STEMMY_301: m_Stemmer = std::make_unique<Stemmy301>(); break;
    default: break;
    }
}

Language::~Language() = default;

namespace CharacterModelDetail {

bool IsPlainWordCharacter(char16_t c)
{
    return Language::IsWordCharacter(c, false);
}

// Appends one word of [current, end) (see FindWord) and moves current
// behind it.
void ScanRangeWord(const char16_t*& current, const char16_t* end, std::u16string& word)
{
    while (current != end && !IsPlainWordCharacter(*current))
        ++current;
    if (current == end)
        return;
    const char16_t* start = current;
    const char16_t* p = current;
    // p stops at the first character behind the plain word, and wordEnd stays there unless a
    // complete unbreakable word is matched below.
    while (p != end && IsPlainWordCharacter(*p))
        ++p;
    const char16_t* wordEnd = p;
    // Only an unbreakable character can continue a word into an unbreakable one.
    if (p != end && IsUnbreakableChar(*p)) {
        // In "C++" the plain word is "C" and s becomes "C+", a prefix of an entry, so the loop
        // adds one character at a time until "C++" matches. In "C+ x" the next step gives "C+ ",
        // which starts no entry, and the word stays "C".
        std::u16string s(start, p + 1);
        const std::u16string_view* entry = FirstUnbreakableNotLess(s);
        if (entry != nullptr && StartsWith(*entry, s)) {
            if (*entry == s) {
                wordEnd = p + 1;
            } else {
                for (const char16_t* q = p + 1; q != end; ++q) {
                    s.push_back(*q);
                    entry = FirstUnbreakableNotLess(s);
                    if (entry == nullptr || !StartsWith(*entry, s))
                        break;
                    if (*entry == s) {
                        wordEnd = q + 1;
                        break;
                    }
                }
            }
        }
    }
    // Appended, not assigned, because FindWord calls this again for each further part of a
    // hyphenated word.
    word.append(start, wordEnd);
    current = wordEnd;
}

} // namespace CharacterModelDetail

// Leaves word empty only when no word is left, and current is then equal to end. Otherwise current
// stands directly behind the word.
void Language::FindWord(const char16_t*& current, const char16_t* end, std::u16string& word) const
{
    word.clear();
    CharacterModelDetail::ScanRangeWord(current, end, word);
    // A word hyphenated at a line end continues after the line break.
    while (current != end && *current == u'-' && current + 1 != end && (current[1] == u'\n' || current[1] == u'\r')) {
        // Steps over the hyphen only. The next scan skips the line break and any other separators
        // before the second part, so "exam-", a line feed and "ple" give "example".
        ++current;
        CharacterModelDetail::ScanRangeWord(current, end, word);
    }
}

bool Language::FindWord(VorskFile::FastBufferedStreamInputT<char16_t>& input, std::u16string& word,
                        std::uint32_t maxLength) const
{
    using namespace CharacterModelDetail;
    // One character more than allowed is collected, to tell a word of exactly maxLength from a
    // longer one. The largest value is left as it is, since adding 1 would wrap to 0 where size_t
    // has 32 bits.
    const std::size_t limit = maxLength == std::numeric_limits<std::uint32_t>::max() ? maxLength : maxLength + std::size_t{1};
    word.clear();
    word.reserve(std::min<std::size_t>(limit, 32));
    char16_t c = 0;
    for (;;) {
        // Separators are dropped, characters above U+00FF among them.
        bool found = false;
        while (input.Get(c)) {
            if (IsPlainWordCharacter(c)) {
                found = true;
                break;
            }
        }
        if (!found)
            break;
        if (word.size() < limit)
            word.push_back(c);
        bool separated = false;
        char16_t separator = 0;
        while (input.Get(c)) {
            if (!IsPlainWordCharacter(c)) {
                separator = c;
                separated = true;
                break;
            }
            // Characters past the limit are still read, so that the next call does not start in
            // the middle of this word.
            if (word.size() < limit)
                word.push_back(c);
        }
        if (!separated)
            break;
        // Unbreakable words ("C#", "c++"), also when the stream ends behind
        // the separator.
        const std::size_t withSeparator = word.size() + 1;
        // The separator has already been taken from the stream, so the candidate is the word plus
        // that separator. The length test avoids building a string for words that cannot match.
        if (withSeparator >= Language::m_sUnbreakableMinSize && withSeparator <= Language::m_sUnbreakableMaxSize &&
            IsUnbreakableChar(separator)) {
            std::u16string s = word + separator;
            const std::u16string_view* entry = FirstUnbreakableNotLess(s);
            if (entry != nullptr && *entry == s) {
                if (word.size() < limit)
                    word.push_back(separator);
            } else if (entry != nullptr && StartsWith(*entry, s)) {
                // Looks ahead without taking anything, so a failed match leaves these characters
                // for the next call. For "c++" the separator is the first '+', k = 0 reads the
                // second, and the match consumes k + 1 = 1 character.
                for (std::size_t k = 0; k < VorskFile::FastBufferedStreamInputT<char16_t>::MAX_LOOK_AHEAD; ++k) {
                    char16_t next = 0;
                    if (!input.LookAhead(k, next))
                        break;
                    s.push_back(next);
                    entry = FirstUnbreakableNotLess(s);
                    if (entry == nullptr || !StartsWith(*entry, s))
                        break;
                    if (*entry == s) {
                        input.Consume(k + 1);
                        word.assign(s, 0, std::min(limit, s.size()));
                        break;
                    }
                }
            }
        }
        // A word hyphenated at a line end goes on after the line break.
        char16_t next = 0;
        // Only peeks at the line break, because the outer loop skips it as a separator and then
        // appends the next part to the same word.
        if (!word.empty() && separator == u'-' && input.Peek(next) && (next == u'\r' || next == u'\n'))
            continue;
        break;
    }
    // A full word means the text was longer than allowed. With maxLength 3, "abcdef" is collected
    // as "abcd", cut to "abc" and reported with true, while "abc" stays below the limit of 4 and
    // returns false.
    if (word.size() == limit) {
        word.resize(limit - 1);
        return true;
    }
    return false;
}

std::uint32_t Language::CountWords(const std::u16string& text) const
{
    std::uint32_t count = 0;
    const char16_t* current = text.data();
    const char16_t* end = current + text.size();
    std::u16string word;
    // Each call either takes a word or runs to the end, so the loop terminates. Separators at the
    // end of the text give one last empty word, which is not counted.
    while (current < end) {
        FindWord(current, end, word);
        if (!word.empty())
            ++count;
    }
    return count;
}

namespace CharacterModelDetail {

// The excerpt of a text longer than the limit: cut at the last word
// boundary at or before `from`; the text unprocessed up to `limit` when the
// whole beginning is one word.
void CutExcerpt(const std::u16string& text, std::size_t from, std::size_t limit, std::u16string& out)
{
    // Requires from to be below text.size(). The decrement in the condition lets the unsigned
    // index cover from down to 0 inclusive. For "one two three" and from 5, the space at 3 is the
    // first separator met, and "one" is kept.
    for (std::size_t i = from + 1; i-- > 0;) {
        if (!IsPlainWordCharacter(text[i])) {
            Vorsk::BeautifyString(text.substr(0, i), out, true, false);
            return;
        }
    }
    out.append(text, 0, limit);
}

} // namespace CharacterModelDetail

void Language::GetExcerpt(const std::u16string& text, std::u16string& out, std::uint32_t maxLength) const
{
    if (text.size() <= maxLength) {
        Vorsk::BeautifyString(text, out, true, false);
        return;
    }
    // The text is longer than maxLength here, so text[maxLength] exists. Testing it too keeps a
    // word that ends exactly at the limit: "one two" with limit 3 gives "one".
    CharacterModelDetail::CutExcerpt(text, maxLength, maxLength, out);
}

void Language::GetExcerpt(Vorsk::BinaryStreamBuf& buffer, std::u16string& out, std::uint32_t maxLength) const
{
    buffer.SeekG(0);
    // Read what the buffer holds, up to maxLength characters, in bounded
    // steps: the limit is not memory to reserve.
    std::u16string copy;
    char16_t block[2048];
    while (copy.size() < maxLength) {
        const std::size_t want = std::min<std::size_t>(std::size(block), maxLength - copy.size());
        const std::uint32_t got = buffer.Get(block, static_cast<std::uint32_t>(want * 2));
        copy.append(block, got / 2);
        // A short read means the buffer is exhausted. An odd last byte is dropped by the halving
        // above.
        if (got < want * 2)
            break;
    }
    const bool longer = buffer.Size() / 2 > maxLength;
    // Only the characters read are available, so the search starts at the last of them and not at
    // the one behind the limit. With limit 7, "one two three" is read as "one two" and cut to
    // "one", where the string overload keeps "one two".
    if (longer && !copy.empty())
        CharacterModelDetail::CutExcerpt(copy, copy.size() - 1, copy.size(), out);
    else if (longer)
        out += copy;
    else
        Vorsk::BeautifyString(copy, out, true, false);
}

namespace CharacterModelDetail {

// One character of PrepareString.
void PrepareCharacter(char16_t c, std::uint32_t options, std::u16string& out)
{
    const bool lower = (options & Language::PREPARE_LOWER_CASE) != 0;
    const bool base = (options & Language::PREPARE_BASE_LETTERS) != 0;
    // The underscore becomes a space whatever the options are, so this test comes before them.
    if (c == u'_') {
        out.push_back(u' ');
    } else if (lower && base) {
        Language::FoldCharacter(c, out);
    } else if (base) {
        // Base letters without lower-casing must keep the case, and each helper forces one, so the
        // character's own case picks the helper: U+00E9 gives 'e' and U+00C9 gives 'E'.
        if (Vorsk::IsLower(c))
            Language::ToLowerBase(c, out, true);
        else
            Language::ToUpperBase(c, out, true);
    } else if (!lower) {
        Language::ExpandLigature(c, out);
    } else {
        // Lower-casing alone keeps accents, so the base-letter helpers cannot be used. The case is
        // changed before the ligature lookup: U+00C6 becomes U+00E6 and then "ae".
        char16_t lowered = c;
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE) ||
            (c >= 0xFF21 && c <= 0xFF3A))
            lowered = static_cast<char16_t>(c + 32);
        else if (c >= 0x100 && c <= 0x17F && IsCapital(c))
            lowered = static_cast<char16_t>(c + 1);
        if (const Language::Ligature* ligature = Language::m_msHighCharMap.Find(lowered))
            out += Vorsk::IsLower(lowered) ? ligature->lower : ligature->upper;
        else
            out.push_back(lowered);
    }
}

} // namespace CharacterModelDetail

void Language::PrepareString(Vorsk::BinaryStreamBuf& in, Vorsk::BinaryStreamBuf& out, const std::uint32_t options) const
{
    in.SeekG(0);
    constexpr std::size_t BLOCK_BYTES = 8192;
    // One byte more: a read that ends on an odd byte keeps it for the next
    // block, so the characters that follow stay aligned.
    unsigned char bytes[BLOCK_BYTES + 1];
    std::size_t carried = 0;
    std::u16string converted;
    const bool fold = (options & PREPARE_LOWER_CASE) != 0 && (options & PREPARE_BASE_LETTERS) != 0;
    for (;;) {
        // The new bytes go behind the carried one, and only a read of zero bytes ends the loop. A
        // short read does not.
        const std::uint32_t got = in.Get(bytes + carried, static_cast<std::uint32_t>(BLOCK_BYTES));
        if (got == 0)
            break;
        const std::size_t have = carried + got;
        converted.clear();
        converted.reserve(BLOCK_BYTES / 2);
        for (std::size_t i = 0; i + 1 < have; i += 2) {
            char16_t c;
            // Copied bytewise, which needs no alignment and takes the characters in the machine's
            // own byte order.
            std::memcpy(&c, bytes + i, 2);
            // The common case of folding, inline: below U+0100 a character
            // other than the underscore and the three ligatures folds to
            // its one lower-case base letter (what FoldCharacter gives).
            if (fold && c < 0x100 && c != u'_' && c != 0xC6 && c != 0xE6 && c != 0xDF)
                converted.push_back(static_cast<char16_t>(m_CharArray[c].lowerBase));
            else
                CharacterModelDetail::PrepareCharacter(c, options, converted);
        }
        // After a first read of 5 bytes, two characters are converted, the fifth byte moves to the
        // front and the next read starts at bytes + 1. An odd byte left at the very end is
        // dropped.
        carried = have % 2;
        if (carried != 0)
            bytes[0] = bytes[have - 1];
        if (!converted.empty())
            out.Write(converted.data(), static_cast<std::uint32_t>(converted.size() * 2));
    }
}

} // namespace VorskLanguage
