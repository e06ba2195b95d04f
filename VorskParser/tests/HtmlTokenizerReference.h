/*
 * Cuts a text into consecutive elements, each starting where the previous one ended, so that
 * together they cover the input without gaps. Next picks a closing search from the characters
 * after '<' and falls back to plain text when nothing closes. m_Raw and m_Plaintext carry the mode
 * from one call to the next: a script or style tag limits what may interrupt the text after it,
 * and a plaintext tag ends markup for good. The elements therefore come out right only when read
 * in order from the start.
 */
#pragma once
// A plain model of the streaming tokenizer's rules over an in-memory ASCII
// text, for the tests and the fuzzer to compare the real tokenizer with.
// It searches for closing parts afresh every time (quadratic on hostile
// input), has no window and keeps no memory of failed searches, so it
// checks that the tokenizer's window and its shortcuts never change the
// elements.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace HtmlTokenizerReference {

struct Element {
    // 0 is a tag ended by '>', 1 a comment, 2 text, 3 text inside script or style, 4 a '%' section
    // and 5 a '![' section.
    int type;
    std::uint32_t start;
    // One past the last character. The range can be longer than the text below, which is shortened
    // for long elements.
    std::uint32_t end;
    std::string text;

    bool operator==(const Element& other) const = default;
};

class Tokenizer {
public:
    static constexpr std::size_t MAX_UNITS = 102400;
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

    Tokenizer(std::string input, bool sections) : m_In(std::move(input)), m_Sections(sections)
    {
        // With no NUL left in the input, the '\0' that At returns can only mean the end.
        for (char& c : m_In) {
            if (c == '\0')
                c = ' ';
        }
    }

    bool AtEnd() const { return m_Pos >= m_In.size(); }

    // Before the end this takes at least one character, which is what lets All finish; at the end
    // it would return an empty text and not move.
    Element Next()
    {
        const std::size_t start = m_Pos;
        int type = 2;
        bool found = false;
        std::size_t end = start;
        bool element = false;
        if (!m_Plaintext && At(m_Pos) == '<') {
            if (m_Raw.empty())
                element = m_Pos + 1 < Size() && IsOpener(At(m_Pos + 1));
            else
                element = RawBeginning(m_Pos);
        }
        if (element) {
            const std::size_t p = m_Pos + 1;
            const std::size_t count = std::min<std::size_t>(3, Size() - p);
            const char c0 = count > 0 ? At(p) : 0;
            const char c1 = count > 1 ? At(p + 1) : 0;
            const char c2 = count > 2 ? At(p + 2) : 0;
            const bool comment = count == 3 && c0 == '!' && c1 == '-' && c2 == '-';
            const bool server = count >= 1 && c0 == '%';
            const bool marked = m_Sections && count >= 2 && c0 == '!' && c1 == '[';
            std::size_t e = NONE;
            // The order matters when nothing closes. "<%a>b" stays text, since a '%' section never
            // falls back to '>', but "<!--a>b" goes on to Bracket and yields the tag "<!--a>".
            if (server) {
                e = Section(p, '%');
                type = 4;
            } else if (marked) {
                e = Section(p, ']');
                type = 5;
            } else if (comment && (e = Comment(p)) != NONE) {
                type = 1;
            } else if (m_Raw.empty()) {
                e = Bracket(p);
                type = 0;
            }
            found = e != NONE;
            if (found)
                end = e;
            else
                type = 2;
        }
        std::string text;
        if (!found) {
            // Must be decided before the loop below: FoundTagBeginning clears m_Raw on reaching
            // the closing tag, and the text before that tag is still of type 3.
            if (!m_Raw.empty() && !m_Plaintext)
                type = 3;
            // An unclosed opener is stepped over, or the loop would stop at once with an empty
            // text. `<b "<i>` gives the text `<b "`, then the tag `<i>`.
            std::size_t q = element ? m_Pos + 1 : m_Pos;
            while (q < Size() && q - start < MAX_UNITS && !FoundTagBeginning(q))
                ++q;
            end = q;
            text = m_In.substr(start, end - start);
        } else {
            const std::size_t length = end - start;
            text = m_In.substr(start, std::min(length, MAX_UNITS));
            if (length > MAX_UNITS) {
                // A long element keeps its first MAX_UNITS characters plus up to ten closing ones,
                // none of them copied twice. For a 102405-character comment at 0, from is 102400;
                // if only "-->" qualifies, run is 3 and the text has 102403 characters.
                const std::size_t from = std::max(end - 10, start + MAX_UNITS);
                std::size_t run = 0;
                while (end - run > from && IsEnding(At(end - run - 1)))
                    ++run;
                text += m_In.substr(end - run, run);
            }
            // Comments and sections inside a script leave m_Raw set, so the script goes on after
            // them.
            if (m_Raw.empty()) {
                m_Raw = HighPriority(text);
                m_Plaintext = m_Raw == "plaintext";
            }
        }
        m_Pos = end;
        return Element{type, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), text};
    }

    std::vector<Element> All()
    {
        std::vector<Element> elements;
        while (!AtEnd())
            elements.push_back(Next());
        return elements;
    }

private:
    std::size_t Size() const { return m_In.size(); }
    char At(std::size_t i) const { return i < m_In.size() ? m_In[i] : '\0'; }
    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsSpace(char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; }
    static bool IsOpener(char c) { return IsLetter(c) || c == '?' || c == '!' || c == '/' || c == '#' || c == '%'; }
    static bool IsEnding(char c) { return c == '-' || c == '/' || c == '>' || c == '!' || c == '?' || IsSpace(c); }
    static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

    bool FoundTagBeginning(std::size_t q)
    {
        if (m_Plaintext || At(q) != '<')
            return false;
        if (m_Raw.empty())
            return q + 1 < Size() && IsOpener(At(q + 1));
        return RawBeginning(q);
    }

    // Tests whether markup may interrupt script or style text at q. A matching closing tag also
    // clears m_Raw, so the next call reads it as an ordinary tag; comments and sections count only
    // if they close.
    bool RawBeginning(std::size_t q)
    {
        const std::size_t count = std::min<std::size_t>(12, Size() - q);
        char u[12] = {};
        for (std::size_t i = 0; i < count; ++i)
            u[i] = At(q + i);
        const std::size_t length = m_Raw.size();
        // The character after the name must exist and end it: "</script>" matches, "</scripts>"
        // does not.
        if (count >= length + 3 && u[1] == '/' && IsLetter(u[2])) {
            bool equal = true;
            for (std::size_t i = 0; i < length; ++i)
                equal = equal && Lower(u[2 + i]) == m_Raw[i];
            const char after = u[2 + length];
            if (equal && (IsSpace(after) || after == '/' || after == '>')) {
                m_Raw.clear();
                return true;
            }
        }
        if (count >= 4 && u[1] == '!' && u[2] == '-' && u[3] == '-')
            return Comment(q) != NONE;
        if (count >= 2 && u[1] == '%')
            return Section(q, '%') != NONE;
        if (m_Sections && count >= 3 && u[1] == '!' && u[2] == '[')
            return Section(q, ']') != NONE;
        return false;
    }

    // The search starts at the opening itself, so its dashes can serve as the closing ones:
    // "<!-->" is a whole comment.
    std::size_t Comment(std::size_t p) const
    {
        for (std::size_t i = p; i < Size(); ++i) {
            if (At(i) == '-' && i + 2 < Size() && At(i + 1) == '-' && At(i + 2) == '>')
                return i + 3;
        }
        return NONE;
    }

    std::size_t Section(std::size_t p, char closing) const
    {
        for (std::size_t i = p; i < Size(); ++i) {
            if (At(i) == closing && i + 1 < Size() && At(i + 1) == '>')
                return i + 2;
        }
        return NONE;
    }

    // Finds the '>' that ends a tag, ignoring those in quoted values. An unclosed quote gives
    // NONE.
    std::size_t Bracket(std::size_t p) const
    {
        bool inQuote = false;
        char quote = 0;
        char previous = 0;
        std::size_t i = p;
        while (i < Size()) {
            const char c = At(i++);
            if (!inQuote && c == '>')
                return i;
            if (c == '\'' || c == '"') {
                if (!inQuote) {
                    // A quote opens a value only after '=' or a space, so the apostrophe in "<a
                    // title=it's>" is an ordinary character.
                    if (previous == '=' || IsSpace(previous)) {
                        inQuote = true;
                        quote = c;
                    }
                } else if (c == quote) {
                    inQuote = false;
                    // Anything stuck to a closing quote is skipped, so a further quote there
                    // cannot open a new value and hide the '>'.
                    while (i < Size() && !(IsSpace(At(i)) || At(i) == '/' || At(i) == '>' || IsLetter(At(i))))
                        ++i;
                    previous = At(i);
                    continue;
                }
            }
            previous = c;
        }
        return NONE;
    }

    static std::string HighPriority(const std::string& text)
    {
        if (text.size() < 7 || !IsLetter(text[1]))
            return {};
        std::string name;
        // Reading ten characters, one more than "plaintext" has, keeps a longer name from matching
        // by its first nine.
        for (std::size_t i = 1; i < text.size() && i <= 10; ++i) {
            const char c = text[i];
            if (IsSpace(c) || c == '/' || c == '>' || c == '#' || c == '%')
                break;
            name.push_back(Lower(c));
        }
        return name == "plaintext" || name == "script" || name == "style" ? name : std::string();
    }

    std::string m_In;
    bool m_Sections;
    std::size_t m_Pos = 0;
    std::string m_Raw;
    bool m_Plaintext = false;
};

} // namespace HtmlTokenizerReference
