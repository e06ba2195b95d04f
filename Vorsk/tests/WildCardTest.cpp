/*
 * Holds two families of wildcard matcher, one where '?' may stand for nothing and one where it
 * needs a character, to fixed tables and to slow recursive references. The tables run each row on
 * a narrow matcher and its char16_t counterpart, so one list covers both widths. A random test
 * then compares the narrow matchers with the references on short strings, and a timed test uses
 * patterns far too large for the references.
 */
#include <VorskCore/VorskWildCard.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Vorsk;

// ---- Backtracking references ---------------------------------------------------
// Straightforward exhaustive matchers of the two wildcard flavours, to hold
// the linear matchers to the same answers on small inputs.

std::string ReferenceClean(std::string expression)
{
    for (std::size_t p = expression.find("*?"); p != std::string::npos; p = expression.find("*?", p))
        expression.erase(p + 1, 1);
    for (std::size_t p = expression.rfind("?*"); p != std::string::npos;
         p = p == 0 ? std::string::npos : expression.rfind("?*", p - 1))
        expression.erase(p, 1);
    // Stars are merged last because removing marks can bring them together: "*?*" is "**" by now.
    for (std::size_t p = expression.find("**"); p != std::string::npos; p = expression.find("**", p))
        expression.erase(p, 1);
    return expression;
}

// '*' any run, '?' zero or one character, by exploring every alternative.
bool ReferenceAtMostOne(const std::string& expression, std::size_t p, const std::string& text, std::size_t t)
{
    if (p == expression.size())
        return t == text.size();
    switch (expression[p]) {
    case '*':
        // The bound is inclusive so that the star can also take all the remaining text, or nothing
        // when the text is already used up.
        for (std::size_t s = t; s <= text.size(); ++s)
            if (ReferenceAtMostOne(expression, p + 1, text, s))
                return true;
        return false;
    case '?':
        // Skipping the mark needs no text, so "?" matches ""; only the second alternative consumes
        // a character and needs the bounds check.
        return ReferenceAtMostOne(expression, p + 1, text, t) ||
               (t < text.size() && ReferenceAtMostOne(expression, p + 1, text, t + 1));
    default:
        return t < text.size() && text[t] == expression[p] && ReferenceAtMostOne(expression, p + 1, text, t + 1);
    }
}

// '*' any run, '?' exactly one character; NUL ends either text.
bool ReferenceExactlyOne(const char* pattern, const char* text)
{
    if (*pattern == 0)
        return *text == 0;
    // The star either ends here or takes one character and stays in force. The NUL test keeps the
    // second branch from stepping past the terminator.
    if (*pattern == '*')
        return ReferenceExactlyOne(pattern + 1, text) || (*text != 0 && ReferenceExactlyOne(pattern, text + 1));
    return *text != 0 && (*pattern == '?' || *pattern == *text) && ReferenceExactlyOne(pattern + 1, text + 1);
}

std::string Random(std::mt19937& random, const char* alphabet, std::size_t alphabetSize, std::size_t maxLength)
{
    // Lengths run from 0 to maxLength inclusive, so empty expressions and texts come up too.
    std::string text(random() % (maxLength + 1), ' ');
    for (char& c : text)
        c = alphabet[random() % alphabetSize];
    return text;
}

// ---- Cases ---------------------------------------------------------------------

struct Case {
    const char* expression;
    const char* text;
    bool matches;
};

// The expectations are non-fatal, so one failing row does not hide the rows after it.
template <class Matcher>
void ExpectCases(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        EXPECT_EQ(Matcher(c.expression).Match(c.text), c.matches) << c.expression << " / " << c.text;
        // The length stops at the first NUL, so a row cannot carry an embedded one; the NUL tests
        // build their strings with explicit lengths instead.
        const std::u16string expression(c.expression, c.expression + std::char_traits<char>::length(c.expression));
        const std::u16string text(c.text, c.text + std::char_traits<char>::length(c.text));
        using Wide = std::conditional_t<std::is_same_v<Matcher, WildCardT<char>>, WildCardT<char16_t>,
                                        FastWildCardT<char16_t>>;
        EXPECT_EQ(Wide(expression).Match(text), c.matches) << "wide " << c.expression << " / " << c.text;
    }
}

TEST(WildCard, QuestionMarkStandsForAtMostOneCharacter)
{
    ExpectCases<WildCardT<char>>({
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "anything", true},
        {"a?c", "ac", true},
        {"a?c", "abc", true},
        {"a?c", "abbc", false},
        {"a??c", "ac", true},
        {"a??c", "abbc", true},
        {"a??c", "abbbc", false},
        {"?", "", true},
        {"*.txt", "a.txt", true},
        {"*.txt", ".txt", true},
        {"*.txt", "a.TXT", false},
        {"*a", "bab", false},
        {"*a", "ba", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbYcZ", false},
        {"http://*.example.?om/*", "http://www.example.com/x", true},
        {"*ab?a*", "xxabxx", false},
        {"*ab?a*", "xxaba", true},
        {"*a?b", "ab", true},
        {"*a?b", "aab", true},
    });
}

TEST(WildCard, NormalisesWildcardRuns)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a*?b", "a*b"}, {"a?*b", "a*b"}, {"a**b", "a*b"}, {"?*?", "*"},
        {"a??b", "a??b"}, {"??*??x*?", "*x*"}, {"", ""}, {"***", "*"},
    };
    for (const auto& [expression, clean] : cases) {
        EXPECT_EQ(WildCardT<char>(expression).GetExpression(), clean) << expression;
        EXPECT_EQ(ReferenceClean(expression), clean) << expression;
    }
    WildCardT<char16_t> wide;
    wide.SetExpression(u"x?**?y");
    EXPECT_EQ(wide.GetExpression(), u"x*y");
    EXPECT_EQ(WildCardT<char>::WILDCARD, std::string("*?"));
    EXPECT_EQ(WildCardT<char16_t>::STAR_STAR, std::u16string(u"**"));
}

TEST(WildCard, NulIsAnOrdinaryCharacter)
{
    // The explicit length keeps the NUL and the star; without it the string would end after "a".
    const std::string expression("a\0*", 3);
    EXPECT_TRUE(WildCardT<char>(expression).Match(std::string("a\0bc", 4)));
    EXPECT_FALSE(WildCardT<char>(expression).Match("abc"));
    EXPECT_FALSE(WildCardT<char>(expression).Match("a"));
}

TEST(FastWildCard, QuestionMarkStandsForExactlyOneCharacter)
{
    ExpectCases<FastWildCardT<char>>({
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"**", "anything", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"ab*", "ab", true},
        {"*b", "", false},
        {"*.txt", "a.txt", true},
        {"*.txt", ".txt", true},
        {"*.txt", "a.TXT", false},
        {"*a", "bab", false},
        {"*a", "ba", true},
        {"a*b*c", "aXbYc", true},
        {"a*?", "a", false},
        {"a*?", "ab", true},
        {"*?*?*", "x", false},
        {"*?*?*", "xy", true},
    });
}

TEST(FastWildCard, NulEndsExpressionAndText)
{
    EXPECT_TRUE(FastWildCardT<char>(std::string("ab\0zz", 5)).Match("ab"));
    EXPECT_TRUE(FastWildCardT<char>("ab").Match(std::string("ab\0zz", 5)));
    FastWildCardT<char16_t> wide;
    wide.SetExpression(std::u16string(u"a?\0x", 4));
    EXPECT_TRUE(wide.Match(u"ab"));
    // The NUL ends matching only: the stored expression keeps all four units.
    EXPECT_EQ(wide.GetExpression().size(), 4u);
}

TEST(WildCards, AgreeWithExhaustiveMatchingOnRandomInputs)
{
    // A fixed seed repeats the same inputs on every run, so a failure can be reproduced.
    std::mt19937 random(2024);
    for (int i = 0; i < 30000; ++i) {
        const std::string expression = Random(random, "ab*?", 4, 9);
        // Short inputs keep the exponential references affordable.
        const std::string text = Random(random, "ab", 2, 9);
        const std::string clean = ReferenceClean(expression);
        ASSERT_EQ(WildCardT<char>(expression).GetExpression(), clean) << expression;
        // Cleaning is harmless here because a mark beside a star adds nothing when it may stand
        // for no character.
        ASSERT_EQ(WildCardT<char>(expression).Match(text), ReferenceAtMostOne(clean, 0, text, 0))
            << expression << " / " << text;
        // The raw expression is needed here: "a*?" demands a character after the a, which the
        // cleaned "a*" would not.
        ASSERT_EQ(FastWildCardT<char>(expression).Match(text), ReferenceExactlyOne(expression.c_str(), text.c_str()))
            << expression << " / " << text;
    }
}

// Patterns come from users' queries: many stars against a long text must
// not explore alternatives one by one.
TEST(WildCards, ManyStarsAgainstALongTextFinishAtOnce)
{
    std::string stars;
    std::string starsAndMarks;
    for (int i = 0; i < 64; ++i) {
        stars += "*a";
        starsAndMarks += "*a?a";
    }
    // The text has no b, so the final "*b" makes the match fail, and a backtracking matcher would
    // try every placement of the 64 earlier pieces first.
    stars += "*b";
    starsAndMarks += "*b";
    const std::string text(10000, 'a');
    const std::u16string wideText(10000, u'a');
    const std::u16string wideStars(stars.begin(), stars.end());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WildCardT<char>(stars).Match(text));
    EXPECT_FALSE(WildCardT<char>(starsAndMarks).Match(text));
    EXPECT_FALSE(WildCardT<char16_t>(wideStars).Match(wideText));
    EXPECT_FALSE(FastWildCardT<char>(stars).Match(text));
    EXPECT_FALSE(FastWildCardT<char>(starsAndMarks).Match(text));
    EXPECT_FALSE(FastWildCardT<char16_t>(wideStars).Match(wideText));
    // With a b appended the same pattern must succeed: its 64 pieces need at most 192 of the 10000
    // a's, and the stars take the rest.
    EXPECT_TRUE(WildCardT<char>(starsAndMarks).Match(text + "b"));
    EXPECT_TRUE(FastWildCardT<char>(starsAndMarks).Match(text + "b"));
    // Linear matching takes milliseconds; backtracking would not end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

} // namespace
