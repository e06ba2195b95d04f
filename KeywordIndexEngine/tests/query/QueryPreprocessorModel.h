/*
 * Rewrites a query string in a chain of passes over one shared buffer and returns the result.
 * Preprocess drives them: it expands ligatures, blanks unsupported characters, sets date keywords
 * apart from signs, splits at '@', balances parentheses and quotes, and ends with the marks inside
 * words. Where a mark between two words becomes a space, InsertExactPhrase quotes the pair so that
 * it stays one phrase. The order matters, because the last pass counts quotes and relies on them
 * being balanced by then.
 */
#pragma once
// A plain model of the query preprocessor for the differential test: every
// rewrite loop in its plain form (search again from the beginning after
// each change, count the quotes before each mark, insert into the text). It is
// quadratic and only meant for short texts.

#include <VorskLanguage/VorskLanguage.h>

#include <VorskBase/VorskString.h>

#include <string>

namespace QueryPreprocessorModel {

using VorskLanguage::Language;
using Text = std::u16string;
constexpr auto NPOS = Text::npos;

inline bool Digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

inline bool AsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

inline bool WordChar(char16_t c)
{
    return Language::IsWordCharacter(c, false);
}

inline bool Unbreakable(char16_t c)
{
    return c == u'+' || c == u'#';
}

inline std::size_t QuotesIn(const Text& text, std::size_t from, std::size_t to)
{
    std::size_t count = 0;
    for (std::size_t i = from; i < to && i < text.size(); ++i)
        count += text[i] == u'"';
    return count;
}

inline void InsertExactPhrase(std::size_t p, Text& text)
{
    // An odd number of quotes before p means that p already lies in a phrase, where another pair
    // would end it early. In a-b-c the first hyphen gives "a b-c", so the second one is just
    // blanked.
    if (QuotesIn(text, 0, p) % 2 != 0)
        return;
    if (p > text.size())
        return;
    bool nonSpace = false;
    for (std::size_t i = p; i < text.size(); ++i)
        nonSpace = nonSpace || text[i] != u' ';
    if (!nonSpace)
        return;
    // A phrase needs a character directly on both sides of the blank, so p at either end of the
    // text or next to a space adds nothing. This also keeps p - 1 and p + 1 in range.
    if (p == 0 || text[p - 1] == u' ' || p >= text.size() - 1 || text[p + 1] == u' ')
        return;
    std::size_t i = p - 1;
    std::size_t s = 0;
    for (;;) {
        const char16_t c = text[i];
        const bool continues = WordChar(c) || Unbreakable(c) || c == u':';
        if (i == 0) {
            s = WordChar(c) || Unbreakable(c) ? 0 : 1;
            break;
        }
        if (!continues) {
            s = i + 1;
            break;
        }
        --i;
    }
    text.insert(s, 1, u'"');
    // The opening quote moved the blank to p + 1, so the right-hand word starts at p + 2. For
    // foo-bar baz, p is 3, the opening quote goes to 0 and the closing one to 8, giving "foo bar"
    // baz.
    std::size_t q = p + 2;
    while (q < text.size() && text[q] != u' ' && text[q] != u')' && text[q] != u'(')
        ++q;
    if (q < text.size())
        text.insert(q, 1, u'"');
    else
        text.push_back(u'"');
}

inline void ManageSpecialCharInDate(Text& text)
{
    const char16_t* const keywords[] = {u"today", u"yesterday", u"now"};
    for (const char16_t* keyword : keywords) {
        for (const char16_t* sign : {u"+", u"-"}) {
            const Text glued = Text(keyword) + sign;
            const Text spaced = Text(keyword) + u" " + sign;
            for (;;) {
                // The position found in the lower-case copy is applied to the text itself, so both
                // must have the same length. The replacement is lower case too: Today-3d becomes
                // today -3d, which the case-sensitive test in MustReplaceHyphen recognises.
                const Text lowered = Vorsk::ToLower(text);
                const std::size_t at = lowered.find(glued);
                if (at == NPOS)
                    break;
                text.replace(at, glued.size(), spaced);
            }
        }
    }
}

inline void ManageCustomFieldDelim(Text& text)
{
    std::size_t p = text.find(u'@');
    if (text.empty() || p == NPOS)
        return;
    for (;;) {
        if (p > 0 && text[p - 1] != u' ' && text[p - 1] != u'(') {
            // An '@' between two digits and a time is kept, as in 2004/01/02@10:30; the length
            // tests come first because they guard the reads up to p + 5. Otherwise the '@' splits
            // words: joe@corp becomes "joe corp" in quotes.
            const bool dateTime = p >= 3 && text.size() - p - 1 >= 5 && Digit(text[p - 1]) && Digit(text[p - 2]) &&
                                  Digit(text[p + 1]) && Digit(text[p + 2]) && text[p + 3] == u':' &&
                                  Digit(text[p + 4]) && Digit(text[p + 5]);
            if (!dateTime) {
                text[p] = u' ';
                InsertExactPhrase(p, text);
            }
        }
        if (p + 1 >= text.size())
            return;
        p = text.find(u'@', p + 1);
        if (p == NPOS)
            return;
    }
}

inline void BalanceParAndQuotes(Text& text)
{
    Text balanced;
    std::size_t q = 0;
    std::size_t o = 0;
    for (const char16_t c : text) {
        if (c == u'"') {
            balanced += c;
            ++q;
        } else if (c == u'(') {
            if (q % 2 == 0) {
                balanced += c;
                ++o;
            } else {
                balanced += u' ';
            }
        } else if (c == u')') {
            if (q % 2 != 0) {
                balanced += u' ';
            } else if (o > 0) {
                balanced += c;
                --o;
            }
        } else {
            balanced += c;
        }
    }
    // Parentheses still open are closed at the end, and an unpaired quote is removed at its last
    // occurrence: (a "b ends as (a b). The total number of quotes is even from here on.
    balanced.append(o, u')');
    if (q % 2 != 0)
        balanced.erase(balanced.rfind(u'"'), 1);
    text = balanced;
}

inline bool MustReplaceHyphen(const Text& text, std::size_t p)
{
    std::size_t i = p + 1;
    while (i < text.size() && text[i] == u' ')
        ++i;
    if (i >= text.size())
        return true;
    const std::size_t start = i;
    // What follows must look like a number or an offset such as 3d and end at a space, ')', ',' or
    // the end of the text. Anything else makes the hyphen a joint between words, which is
    // replaced.
    while (i < text.size() && (Digit(text[i]) || Text(u"ymodhs.").find(text[i]) != NPOS))
        ++i;
    if (i == start)
        return true;
    if (i < text.size() && text[i] != u' ' && text[i] != u')' && text[i] != u',')
        return true;
    long k = static_cast<long>(p) - 1;
    while (k >= 0 && text[static_cast<std::size_t>(k)] == u' ')
        --k;
    long w = k;
    while (w >= 0 && WordChar(text[static_cast<std::size_t>(w)]))
        --w;
    const Text word = k >= 0 ? text.substr(static_cast<std::size_t>(w + 1), static_cast<std::size_t>(k - w)) : Text();
    if (word == u"today" || word == u"yesterday" || word == u"now")
        return false;
    if (k == -1)
        return true;
    // The hyphen stays as a minus sign after a comparison, a parenthesis or a comma: in @size>-5
    // the character before it is '>', while in x-5 it is 'x' and the hyphen goes.
    return Text(u"=<>),(").find(text[static_cast<std::size_t>(k)]) == NPOS;
}

inline bool FieldNameChar(char16_t c)
{
    return Digit(c) || AsciiLetter(c);
}

inline bool ManageFieldName(std::size_t p, Text& text)
{
    if (p == 0)
        return false;
    const std::size_t limit = std::min(p, text.size() - 1);
    long a = -1;
    for (long i = static_cast<long>(limit); i >= 0; --i) {
        if (text[static_cast<std::size_t>(i)] == u'@') {
            a = i;
            break;
        }
    }
    // b is the last character before p that can't be in a field name. If the '@' lies to the right
    // of it, the mark is dropped: @my_field becomes @myfield. In @a b-c the space at 2 comes after
    // the '@' at 0, so the text is left alone.
    long b = -1;
    for (long i = static_cast<long>(p) - 1; i >= 0; --i) {
        const char16_t c = text[static_cast<std::size_t>(i)];
        if (!FieldNameChar(c) && c != u'@') {
            b = i;
            break;
        }
    }
    if (a >= 0 && (b < 0 || b < a)) {
        text.erase(p, 1);
        return true;
    }
    return false;
}

inline bool CheckDateFromSlashNumber(const Text& text, std::size_t p, bool firstSlash)
{
    enum { AFTER, OPERATOR, BEFORE, FIELD } state = AFTER;
    // The scan starts just left of the four-digit year, 5 places before the first slash or 8
    // before the second. In @date=2004/01/02 the slashes at 10 and 13 both lead to the '=' at 5,
    // and the letters left of it to the '@' that confirms the date.
    for (long i = static_cast<long>(p) - (firstSlash ? 5 : 8); i >= 0; --i) {
        const char16_t c = text[static_cast<std::size_t>(i)];
        const bool space = c == u' ';
        const bool comparison = c == u'=' || c == u'<' || c == u'>';
        const bool list = c == u',' || c == u'(';
        const bool letter = AsciiLetter(c);
        switch (state) {
        case AFTER:
            if (space)
                break;
            if (comparison) {
                state = OPERATOR;
                break;
            }
            return list;
        case OPERATOR:
            if (space)
                state = BEFORE;
            else if (letter)
                state = FIELD;
            break;
        case BEFORE:
            if (space)
                break;
            if (letter) {
                state = FIELD;
                break;
            }
            return false;
        case FIELD:
            if (letter)
                break;
            return c == u'@';
        }
    }
    return false;
}

inline bool CheckIfSlashInDate(const Text& text, std::size_t p)
{
    if (text.size() <= 12 || p <= 6)
        return false;
    if (Digit(text[p - 4]) && Digit(text[p - 3]) && Digit(text[p - 2]) && Digit(text[p - 1]) &&
        CheckDateFromSlashNumber(text, p, true))
        return true;
    if (Digit(text[p - 7]) && Digit(text[p - 6]) && Digit(text[p - 5]) && Digit(text[p - 4]) && text[p - 3] == u'/' &&
        Digit(text[p - 2]) && Digit(text[p - 1]))
        return CheckDateFromSlashNumber(text, p, false);
    return false;
}

inline void Blank(std::size_t p, Text& text)
{
    text[p] = u' ';
    InsertExactPhrase(p, text);
}

inline void ManageHyphenAndUnderscore(Text& text)
{
    const Text marks = u"_-.\\/:";
    std::size_t p = text.find_first_of(marks);
    while (p != NPOS) {
        const char16_t c = text[p];
        if (c == u'-' || c == u'_') {
            if (c == u'_' || MustReplaceHyphen(text, p)) {
                if (!ManageFieldName(p, text))
                    Blank(p, text);
            }
        } else if (c == u'/') {
            if (!CheckIfSlashInDate(text, p))
                Blank(p, text);
        } else if (c == u'.') {
            bool keep = false;
            if (p != 0 && Digit(text[p - 1]) && p + 1 < text.size() && Digit(text[p + 1])) {
                // Left of the number, past digits and spaces, there must be a comparison, ')', ','
                // or '-' for the period to stay: @size=1.5 keeps it, version 1.5 doesn't.
                std::size_t i = p - 1;
                while (i > 1 && Digit(text[i]))
                    --i;
                while (i > 1 && text[i] == u' ')
                    --i;
                keep = Text(u"=<>),-").find(text[i]) != NPOS;
                // In balanced text an odd count before i leaves an odd count from i on, so a
                // period inside a phrase is blanked.
                if (QuotesIn(text, 0, i) % 2 != 0)
                    keep = QuotesIn(text, i, text.size()) % 2 == 0;
            }
            if (!keep)
                Blank(p, text);
        } else if (c == u':') {
            bool keep = (p >= 3 && text[p - 3] == u'@') || (p >= 6 && text[p - 6] == u'@');
            if (!keep && p > 4 && p + 1 < text.size() && Digit(text[p + 1])) {
                Text near = text.substr(p - 4, 4);
                for (char16_t& l : near)
                    l = AsciiLetter(l) ? static_cast<char16_t>(l | 0x20) : l;
                keep = near == u"near";
            }
            if (!keep)
                Blank(p, text);
        } else {
            Blank(p, text);
        }
        if (p + 1 >= text.size())
            break;
        p = text.find_first_of(marks, p + 1);
    }
}

inline Text Preprocess(const Text& query, bool keepOtherCharacters)
{
    Text result;
    if (query.empty())
        return result;
    result.reserve(query.size() + 1);
    for (const char16_t c : query)
        Language::ExpandLigature(c, result);
    const Text delimiters = u" ()\"+-<>=\t\r\n:@/,._";
    for (char16_t& c : result) {
        if (WordChar(c) || Unbreakable(c) || delimiters.find(c) != NPOS)
            continue;
        if (!keepOtherCharacters)
            c = u' ';
    }
    if (result[0] == u'#')
        result[0] = u' ';
    // Blanking a '#' can put a space before the next one, so the search restarts until none
    // follows a space. The '#' in c# stays.
    for (std::size_t at = result.find(u" #"); at != NPOS; at = result.find(u" #"))
        result[at + 1] = u' ';
    ManageSpecialCharInDate(result);
    ManageCustomFieldDelim(result);
    BalanceParAndQuotes(result);
    ManageHyphenAndUnderscore(result);
    return result;
}

} // namespace QueryPreprocessorModel
