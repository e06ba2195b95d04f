// Wildcard matching without backtracking.
//
// WildCardT: a normalised expression is a list of segments separated by
// single stars; a segment holds literals and runs of '?' (each '?' matching
// zero or one character). Between two stars, the placement of a segment
// that ends earliest is always the best one: whatever the rest of the
// expression matches after a later end it also matches after an earlier
// one, since a star comes next. So the segments are placed left to right,
// each at its earliest end, with no alternative to remember. A segment
// with '?' is placed by simulating its small automaton (states 0..length)
// over the text; a segment of literals alone by a substring search.
//
// FastWildCardT: '?' matches exactly one character, so every segment has a
// fixed length and the classic walk that remembers the last star applies.

#include <VorskCore/VorskWildCard.h>

#include <string_view>
#include <vector>

namespace Vorsk {

namespace {

template <class Char>
using View = std::basic_string_view<Char>;

constexpr std::size_t NONE = static_cast<std::size_t>(-1);

template <class Char>
bool HasQuestionMark(View<Char> segment)
{
    return segment.find(Char('?')) != View<Char>::npos;
}

// Simulates `segment` over `text` from `from`, starting a match at every
// position from `from` to `lastStart`. With `firstEnd`, returns the first
// position at which a match ends; otherwise whether a match ends at the
// end of the text (its length then, else NONE).
template <class Char>
std::size_t Simulate(View<Char> segment, View<Char> text, std::size_t from, std::size_t lastStart, bool firstEnd)
{
    const std::size_t length = segment.size();
    std::vector<char> states(length + 1, 0);
    std::vector<char> next(length + 1, 0);
    bool active = false;
    for (std::size_t position = from;; ++position) {
        if (position <= lastStart) {
            states[0] = 1;
            active = true;
        }
        // A '?' may match nothing: its state also stands for the next one.
        for (std::size_t s = 0; s < length; ++s)
            if (states[s] && segment[s] == Char('?'))
                states[s + 1] = 1;
        if (firstEnd && states[length])
            return position;
        if (position == text.size())
            return states[length] ? position : NONE;
        if (!active && position >= lastStart)
            return NONE;
        active = false;
        next.assign(length + 1, 0);
        const Char c = text[position];
        for (std::size_t s = 0; s < length; ++s) {
            if (states[s] && (segment[s] == Char('?') || segment[s] == c)) {
                next[s + 1] = 1;
                active = true;
            }
        }
        states.swap(next);
    }
}

// The earliest end of a match of `segment` that starts at `from`.
template <class Char>
std::size_t AnchoredEnd(View<Char> segment, View<Char> text, std::size_t from)
{
    if (!HasQuestionMark(segment))
        return text.substr(from).starts_with(segment) ? from + segment.size() : NONE;
    return Simulate(segment, text, from, from, true);
}

// The earliest end of a match of `segment` that starts at or after `from`.
template <class Char>
std::size_t SearchEnd(View<Char> segment, View<Char> text, std::size_t from)
{
    if (!HasQuestionMark(segment)) {
        const std::size_t found = text.find(segment, from);
        return found == View<Char>::npos ? NONE : found + segment.size();
    }
    return Simulate(segment, text, from, text.size(), true);
}

// Whether `segment` matches the end of the text from some start at or after `from`.
template <class Char>
bool MatchesSuffix(View<Char> segment, View<Char> text, std::size_t from)
{
    if (!HasQuestionMark(segment))
        return text.size() - from >= segment.size() && text.ends_with(segment);
    // No match is longer than the segment.
    const std::size_t first = text.size() - from > segment.size() ? text.size() - segment.size() : from;
    return Simulate(segment, text, first, text.size(), false) != NONE;
}

template <class Char>
bool MatchesWhole(View<Char> segment, View<Char> text)
{
    if (!HasQuestionMark(segment))
        return text == segment;
    return Simulate(segment, text, 0, 0, false) != NONE;
}

} // namespace

template <class Char>
void WildCardT<Char>::CleanExp()
{
    // Every maximal run of wildcards that holds a star becomes one star: a
    // '?' (at most one character) next to a star adds nothing to it. Runs
    // of '?' alone stay.
    String clean;
    clean.reserve(m_Expression.size());
    for (std::size_t i = 0; i < m_Expression.size();) {
        const Char c = m_Expression[i];
        if (c != STAR && c != INTEROGATION) {
            clean.push_back(c);
            ++i;
            continue;
        }
        std::size_t end = i;
        bool star = false;
        while (end < m_Expression.size() && (m_Expression[end] == STAR || m_Expression[end] == INTEROGATION))
            star |= m_Expression[end++] == STAR;
        if (star)
            clean.push_back(STAR);
        else
            clean.append(m_Expression, i, end - i);
        i = end;
    }
    m_Expression = std::move(clean);
}

template <class Char>
bool WildCardT<Char>::Match(const String& text) const
{
    const View<Char> expression(m_Expression);
    const View<Char> subject(text);
    std::size_t star = expression.find(STAR);
    if (star == View<Char>::npos)
        return MatchesWhole(expression, subject);
    // The head is anchored at the start of the text.
    std::size_t position = AnchoredEnd(expression.substr(0, star), subject, 0);
    if (position == NONE)
        return false;
    for (;;) {
        const std::size_t next = expression.find(STAR, star + 1);
        if (next == View<Char>::npos)
            // The tail is anchored at the end of the text.
            return MatchesSuffix(expression.substr(star + 1), subject, position);
        position = SearchEnd(expression.substr(star + 1, next - star - 1), subject, position);
        if (position == NONE)
            return false;
        star = next;
    }
}

template <class Char>
bool FastWildCardT<Char>::Match(const Char* pattern, const Char* text)
{
    // Where the pattern resumes after the last star, and the text position
    // the rest is tried from: a mismatch retries one character further.
    const Char* resume = nullptr;
    const Char* tried = nullptr;
    while (*text != 0) {
        if (*pattern == STAR) {
            while (*pattern == STAR)
                ++pattern;
            if (*pattern == 0)
                return true;
            resume = pattern;
            tried = text;
        } else if (*pattern != 0 && (*pattern == INTEROGATION || *pattern == *text)) {
            ++pattern;
            ++text;
        } else if (resume != nullptr) {
            pattern = resume;
            text = ++tried;
        } else {
            return false;
        }
    }
    while (*pattern == STAR)
        ++pattern;
    return *pattern == 0;
}

template class WildCardT<char>;
template class WildCardT<char16_t>;
template class FastWildCardT<char>;
template class FastWildCardT<char16_t>;

} // namespace Vorsk
