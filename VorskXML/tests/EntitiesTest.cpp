// Escaping text into XML character data and unescaping references.

#include "VorskTestSupport.h"

#include <VorskXML/VorskEntities.h>
#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLMessageIds.h>

#include <gtest/gtest.h>

namespace EntitiesTests {

using VorskXML::Entities;
using Vorsk::Testing::Utf8;

// The third argument of Escape governs quotes: true turns ' and " into references, false leaves
// them as they are.
TEST(Entities, EscapeMarkupAndQuotes)
{
    // Escape appends to what the string already holds, which the "[" makes visible. The later
    // cases clear the string first for that reason.
    std::u16string output = u"[";
    EXPECT_TRUE(Entities::Escape(u"a<b & 'c'", output, true, false));
    EXPECT_EQ(Utf8(output), "[a&lt;b &amp; &apos;c&apos;");
    output.clear();
    // Markup characters are replaced whatever the quote option says, and '>' counts as one of
    // them.
    EXPECT_TRUE(Entities::Escape(u"a<b & 'c' \"d\" >", output, false, false));
    EXPECT_EQ(Utf8(output), "a&lt;b &amp; 'c' \"d\" &gt;");
    output.clear();
    EXPECT_TRUE(Entities::Escape(u"\"", output, true, false));
    EXPECT_EQ(Utf8(output), "&quot;");
    output.clear();
    // U+D7FF and U+E000 lie on either side of the surrogate range, and U+FFFD is the last one
    // allowed before U+FFFE. Tab, line feed and carriage return are the control characters that
    // pass.
    EXPECT_TRUE(Entities::Escape(u"tab\tline\ncr\r\u00e9\ud7ff\ue000\ufffd", output, false, false));
    EXPECT_EQ(output, u"tab\tline\ncr\r\u00e9\ud7ff\ue000\ufffd");
}

TEST(Entities, EscapeInvalidCharacters)
{
    std::u16string output;
    // With the last argument true a refused character becomes a decimal reference, and the call
    // still succeeds.
    EXPECT_TRUE(Entities::Escape(std::u16string(u"a\u0001b"), output, false, true));
    EXPECT_EQ(Utf8(output), "a&#1;b");
    std::u16string prefixed(1, u'>');
    // With it false the first refused character ends the call. The text before it stays appended,
    // so ">" grows to ">a" and the "b" is never reached.
    EXPECT_FALSE(Entities::Escape(std::u16string(u"a\u0001b"), prefixed, false, false));
    EXPECT_EQ(Utf8(prefixed), ">a");

    // A character outside the BMP is two surrogates, each refused.
    const std::u16string clef = u"x\U0001D11Ey";
    output.clear();
    EXPECT_TRUE(Entities::Escape(clef, output, false, true));
    // U+1D11E is the pair D834 DD1E, which is 55348 and 56606 in decimal.
    EXPECT_EQ(Utf8(output), "x&#55348;&#56606;y");
    output.clear();
    EXPECT_FALSE(Entities::Escape(clef, output, false, false));
    EXPECT_EQ(Utf8(output), "x");
    output.clear();
    EXPECT_TRUE(Entities::Escape(std::u16string(u"\ufffe\uffff", 2), output, false, true));
    EXPECT_EQ(Utf8(output), "&#65534;&#65535;");
    output.clear();
    // Built by count, because the literal u"\0" would convert to an empty string.
    EXPECT_TRUE(Entities::Escape(std::u16string(1, u'\0'), output, false, true));
    EXPECT_EQ(Utf8(output), "&#0;");
}

TEST(Entities, UnescapeTable)
{
    struct Case {
        std::u16string input;
        std::u16string output;
    };
    // Names match in either case. A numeric reference without digits reads as 0, a plus sign is
    // accepted, and values above FFFF stay as text because a reference yields one UTF-16 unit.
    const Case cases[] = {
        {u"&LT;&#65;&#x42;&apos;", u"<AB'"},
        {u"&lt;&gt;&amp;&quot;&apos;", u"<>&\"'"},
        {u"&#xFFFF;", u"\uffff"},
        {u"&#X41;", u"A"},
        {u"&#z;", std::u16string(1, u'\0')},
        {u"&#x;", std::u16string(1, u'\0')},
        {u"&#+66;", u"B"},
        {u"plain", u"plain"},
        {u"", u""},
        // Lenient: bad references stay as text.
        {u"a &b &nbsp; c", u"a &b &nbsp; c"},
        {u"&#65536;", u"&#65536;"},
        {u"&#x10000;", u"&#x10000;"},
        {u"&#-1;", u"&#-1;"},
        {u"&a;", u"&a;"},
        {u"&toolongx;", u"&toolongx;"},
        {u"tail &", u"tail &"},
        {u"&lt", u"&lt"},
        {u"x&&lt;", u"x&<"},
    };
    for (const Case& c : cases) {
        std::u16string output;
        EXPECT_TRUE(Entities::Unescape(c.input, output, false, false)) << Utf8(c.input);
        EXPECT_EQ(output, c.output) << Utf8(c.input);
    }
}

TEST(Entities, UnescapeFailAndThrow)
{
    std::u16string output = u">";
    // The last argument true makes the first bad reference end the call with false, leaving in the
    // output what came before it.
    EXPECT_FALSE(Entities::Unescape(u"x &y", output, false, true));
    EXPECT_EQ(Utf8(output), ">x ");
    output.clear();
    // In this mode an '&' followed by another is bad, unlike in the lenient table and with the
    // throw option.
    EXPECT_FALSE(Entities::Unescape(u"ok&amp; &&lt;", output, false, true));
    EXPECT_EQ(Utf8(output), "ok& ");
    output.clear();
    EXPECT_FALSE(Entities::Unescape(u"&#-5;", output, false, true));
    EXPECT_TRUE(output.empty());

    output.clear();
    try {
        Entities::Unescape(u"ab&zz;", output, true, false);
        FAIL() << "no exception";
    } catch (const VorskXML::XMLEntitiesInvalidInputStringException& error) {
        // Position 2 is the zero-based index of the '&' in "ab&zz;".
        EXPECT_EQ(Utf8(error.What()), "There is an invalid input string to unescape (position: 2).");
        // This has to be an ASSERT, since the lines below dereference the pointer.
        ASSERT_NE(error.GetMessageInfo().Get(), nullptr);
        EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), VorskXML::XMLMessages::INVALID_UNESCAPE_INPUT);
        EXPECT_STREQ(error.GetMessageInfo()->GetContextFile(), "VorskXMLEntities");
        EXPECT_EQ(error.GetMessageInfo()->GetContextLine(), 231);
    }
    // Text ahead of the bad reference is in the output even though the call ended in an exception.
    EXPECT_EQ(Utf8(output), "ab");
    // With the throw option alone, an '&' followed by another is not bad.
    output.clear();
    EXPECT_TRUE(Entities::Unescape(u"a & b &amp;", output, true, false));
    EXPECT_EQ(Utf8(output), "a & b &");
}

} // namespace EntitiesTests
