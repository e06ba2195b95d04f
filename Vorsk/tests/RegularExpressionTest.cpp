/*
 * Checks a regular expression class working on UTF-16 text: whole matches against searches, group
 * offsets, lone surrogates, pattern errors, the backtracking limit and moving. Most checks build
 * an expression with some options, then call Matches for the full subject or Search for a part of
 * it. Groups are filled by the caller's call and count in code units, even where matching goes by
 * characters.
 */
#include <VorskCore/VorskRegularExpression.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using Vorsk::RegularExpression;

// Cuts each code unit to one char, so it suits only messages and ASCII comparisons.
std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

TEST(RegularExpression, WholeMatchesAndSearches)
{
    const struct {
        const char16_t* pattern;
        unsigned options;
        const char16_t* subject;
        bool whole;
        bool anywhere;
    } cases[] = {
        {u"abc", 0, u"xabcx", false, true},
        {u".*abc.*", 0, u"xabcx", true, true},
        {u"a|ab", 0, u"ab", true, true}, // the whole match tries every alternative
        {u"a{2,3}", 0, u"aaaa", false, true},
        {u"(a+)b\\1", 0, u"aabaa", true, true},
        {u"", 0, u"", true, true},
        {u"x?", 0, u"", true, true},
        {u"\u00E9+", RegularExpression::IGNORE_CASE, u"\u00C9\u00E9", true, true},
        {u"\u00E9+", 0, u"\u00C9\u00E9", false, true},
        {u"[[:alpha:]]+", 0, u"\u00E9t\u00E9", true, true}, // letters beyond ASCII
        {u"[[:alpha:]]+", RegularExpression::CODE_UNITS, u"\u00E9t\u00E9", false, true},
        // One character in text mode, two code units otherwise.
        {u"x.y", 0, u"x\U0001F600y", true, true},
        {u"x.y", RegularExpression::CODE_UNITS, u"x\U0001F600y", false, false},
        {u"x..y", RegularExpression::CODE_UNITS, u"x\U0001F600y", true, true},
        {u"a.b", 0, u"a\nb", false, false},
        {u"a.b", RegularExpression::DOT_ALL, u"a\nb", true, true},
    };
    // Each row runs both ways. For "a|ab" on "ab" the first alternative stops short of the end, so
    // the whole match must go on to the second. With CODE_UNITS the accented letters are no
    // letters, so only the "t" in the middle is found.
    for (const auto& c : cases) {
        const RegularExpression expression(c.pattern, c.options);
        RegularExpression::Groups groups;
        EXPECT_EQ(expression.Matches(c.subject), c.whole) << Narrow(c.pattern) << " / " << Narrow(c.subject);
        EXPECT_EQ(expression.Search(c.subject, groups), c.anywhere) << Narrow(c.pattern) << " / " << Narrow(c.subject);
    }
}

TEST(RegularExpression, GroupsGiveOffsetsInCodeUnits)
{
    const RegularExpression expression(u"(\\d+),(x)?(\\d+)");
    EXPECT_EQ(expression.GroupCount(), 3u);
    RegularExpression::Groups groups;
    ASSERT_TRUE(expression.Search(u"\U0001F600 at 10,25 and 3,4", groups));
    // Group 0 is the whole match, followed by the three groups of the pattern.
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].offset, 6u); // the emoji is two units
    EXPECT_EQ(groups[0].length, 5u);
    EXPECT_EQ(groups[1].offset, 6u);
    EXPECT_EQ(groups[1].length, 2u);
    // The optional group took no part in the match, which differs from matching an empty text.
    EXPECT_FALSE(groups[2].IsSet());
    // Group 3 starts after "10,": 6 + 3 = 9.
    EXPECT_EQ(groups[3].offset, 9u);
    // The same groups object is filled anew, so the group that was unset before is set now.
    ASSERT_TRUE(expression.Matches(u"7,x8", groups));
    EXPECT_EQ(groups[2].offset, 2u);
    EXPECT_EQ(groups[2].length, 1u);
}

TEST(RegularExpression, ALoneSurrogateIsOneCharacter)
{
    // The escape ends at "z", which is no hexadecimal digit, so the string has three code units.
    const std::u16string loneSurrogate = u"a\xD800z";
    EXPECT_TRUE(RegularExpression(u"a.z").Matches(loneSurrogate));
    EXPECT_TRUE(RegularExpression(u".*").Matches(loneSurrogate));
    EXPECT_FALSE(RegularExpression(u"a..z").Matches(loneSurrogate));
    EXPECT_TRUE(RegularExpression(u"a[^x]z", RegularExpression::IGNORE_CASE).Matches(u"a\xDC00z"));
    RegularExpression::Groups groups;
    ASSERT_TRUE(RegularExpression(u"z").Search(loneSurrogate, groups));
    EXPECT_EQ(groups[0].offset, 2u);
    EXPECT_TRUE(RegularExpression(u"a.z", RegularExpression::CODE_UNITS).Matches(loneSurrogate));
}

TEST(RegularExpression, InvalidPatternsAndPerlExtensions)
{
    // These patterns are malformed with or without the extensions, so both constructors must
    // throw.
    for (const char16_t* pattern : {u"a(b", u"[z-a]", u"*x", u"a{2,1}", u"[", u"\\"}) {
        EXPECT_THROW(RegularExpression{pattern}, Vorsk::RegularExpressionException) << Narrow(pattern);
        EXPECT_THROW(RegularExpression(pattern, RegularExpression::NO_EXTENSIONS), Vorsk::RegularExpressionException)
            << Narrow(pattern);
    }
    // "(?" and "(*" open Perl's constructs only outside brackets and escapes.
    const struct {
        const char16_t* pattern;
        bool compiles;
    } extensions[] = {
        {u"(?i)abc", false},  {u"a(?=b)", false},    {u"(?<n>a)", false}, {u"(*FAIL)", false},
        {u"x|(?:y)", false},  {u"[(?]+", true},      {u"\\(?a", true},    {u"[]a(?]", true},
        {u"[^](?]", true},    {u"[[:alpha:](?]", true}, {u"\\\\(?:a)", false}, {u"(a)?", true},
    };
    // Without the option every row compiles. A "]" directly after "[" or "[^" is a literal, so in
    // "[]a(?]" the bracket is still open at "(?". In the row with two backslashes the first
    // escapes the second, so the parenthesis after them does open a group and is refused.
    for (const auto& c : extensions) {
        EXPECT_NO_THROW(RegularExpression{c.pattern}) << Narrow(c.pattern);
        if (c.compiles)
            EXPECT_NO_THROW(RegularExpression(c.pattern, RegularExpression::NO_EXTENSIONS)) << Narrow(c.pattern);
        else
            EXPECT_THROW(RegularExpression(c.pattern, RegularExpression::NO_EXTENSIONS),
                         Vorsk::RegularExpressionException)
                << Narrow(c.pattern);
    }
    try {
        RegularExpression bad(u"ab(c");
        ADD_FAILURE();
    } catch (const Vorsk::RegularExpressionException& error) {
        // The offset is 4, the length of the pattern, because the missing parenthesis shows only
        // at its end.
        EXPECT_NE(Narrow(error.What()).find("'ab(c' at offset 4"), std::string::npos) << Narrow(error.What());
    }
}

TEST(RegularExpression, RunawayBacktrackingIsAbandoned)
{
    // The 'b' is there, so the engine cannot refuse at once; the "c" after
    // it fails the end only after every way of taking the a's was tried.
    const RegularExpression hostile(u"(a|aa)*(a|aa)*(a|aa)*(a|aa)*(a|aa)*b");
    // Giving up has its own exception, so a caller does not mistake it for "no match". The
    // expression stays usable afterwards, as the next line shows.
    EXPECT_THROW(hostile.Matches(std::u16string(4000, u'a') + u"bc"), Vorsk::RegularExpressionLimitException);
    EXPECT_TRUE(hostile.Matches(u"aab"));
}

TEST(RegularExpression, MovedExpressionsKeepMatching)
{
    RegularExpression first(u"a+");
    RegularExpression second(std::move(first));
    EXPECT_TRUE(second.Matches(u"aaa"));
    // Assigning to the moved-from object gives it a new pattern and makes it usable again.
    first = RegularExpression(u"b");
    EXPECT_TRUE(first.Matches(u"b"));
}

} // namespace
