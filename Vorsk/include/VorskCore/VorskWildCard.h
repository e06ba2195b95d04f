#pragma once
// Wildcard expressions over narrow (char) or wide (char16_t) text.
//
// Both templates compare characters exactly (case-sensitive), require the
// whole text to match and have no escape character; '*' stands for any run
// of characters, the empty one included. They differ in '?':
//   - WildCardT: '?' stands for at most one character. The expression is
//     normalised when set: a '?' next to a '*' is dropped and runs of '*'
//     become one, which changes nothing it matches. A NUL is an ordinary
//     character.
//   - FastWildCardT: '?' stands for exactly one character. The expression
//     is kept as given; a NUL ends the expression or the text.
//
// Patterns come from users' queries, so matching never backtracks
// exponentially: it takes at most time proportional to the text length
// times the expression length, and memory proportional to the expression.
// Match is const and keeps its state on the call's stack, so one object may
// be matched from several threads while nobody changes its expression.

#include <VorskCore/VorskCoreExport.h>

#include <string>

namespace Vorsk {

template <class Char>
class WildCardT {
public:
    using String = std::basic_string<Char>;

    static constexpr Char STAR = Char('*');
    static constexpr Char INTEROGATION = Char('?');
    // The set of wildcard characters.
    static constexpr Char WILDCARD[] = {Char('*'), Char('?'), Char(0)};
    static constexpr Char STAR_INTEROGATION[] = {Char('*'), Char('?'), Char(0)};
    static constexpr Char INTEROGATION_STAR[] = {Char('?'), Char('*'), Char(0)};
    static constexpr Char STAR_STAR[] = {Char('*'), Char('*'), Char(0)};

    WildCardT() = default;
    explicit WildCardT(const String& expression) : m_Expression(expression) { CleanExp(); }
    WildCardT(const WildCardT&) = default;
    WildCardT& operator=(const WildCardT&) = default;
    ~WildCardT() = default;

    void SetExpression(const String& expression)
    {
        m_Expression = expression;
        CleanExp();
    }
    // The normalised expression.
    const String& GetExpression() const { return m_Expression; }

    bool Match(const String& text) const;

private:
    void CleanExp();

    String m_Expression;
};

template <class Char>
class FastWildCardT {
public:
    using String = std::basic_string<Char>;

    static constexpr Char STAR = Char('*');
    static constexpr Char INTEROGATION = Char('?');

    FastWildCardT() = default;
    explicit FastWildCardT(const String& expression) : m_Expression(expression) {}
    FastWildCardT(const FastWildCardT&) = default;
    FastWildCardT& operator=(const FastWildCardT&) = default;
    ~FastWildCardT() = default;

    void SetExpression(const String& expression) { m_Expression = expression; }
    const String& GetExpression() const { return m_Expression; }

    bool Match(const String& text) const { return Match(m_Expression.c_str(), text.c_str()); }

private:
    // Matches two terminated texts.
    static bool Match(const Char* pattern, const Char* text);

    String m_Expression;
};

extern template class VORSKCORE_EXPORT WildCardT<char>;
extern template class VORSKCORE_EXPORT WildCardT<char16_t>;
extern template class VORSKCORE_EXPORT FastWildCardT<char>;
extern template class VORSKCORE_EXPORT FastWildCardT<char16_t>;

} // namespace Vorsk
