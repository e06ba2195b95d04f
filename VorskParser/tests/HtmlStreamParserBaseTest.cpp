/*
 * Checks how a tag's text is split into a name, attributes and two flags, and how the attribute
 * text is read back. One table of cases drives both the byte parser and the 16-bit one, for which
 * Widen turns the ASCII strings into units of either byte order. For ordinary tags ParseTag writes
 * the attributes in a normalised form, each a space, a lowercase key and a quoted value, and
 * ParseAttributes and FindSingleAttributeKey read that form.
 */
#include <VorskParser/VorskHtmlStreamParserBase.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using VorskParser::HtmlStreamParserBaseT;

// A tag as written in the page and what ParseTag must give for it. endTag comes from a solidus
// right after the "<", emptyTag from one right before the ">"; an end tag written with both counts
// as an end tag and not as an empty one.
struct TagCase {
    std::string tag;
    std::u16string name;
    std::string attributes;
    bool endTag;
    bool emptyTag;
};

const std::vector<TagCase>& TagCases()
{
    // A value is written in double quotes unless it holds a double quote and no single one, when
    // single quotes enclose it. If it holds both, as a'b"c does, double quotes are used and the
    // inner one becomes an entity. Entities already in a value stay as they are. In x='a"b'c' the
    // second single quote ends the value, and the leftover c' becomes a key with an empty value.
    // The text after !doctype and !-- is not split into keys but passed on as it stands.
    static const std::vector<TagCase> cases = {
        {"<IMG SRC=a.gif ALT=x />", u"img", " src=\"a.gif\" alt=\"x\"", false, true},
        {"<br/>", u"br", "", false, true},
        {"<br />", u"br", "", false, true},
        {"</br/>", u"br", "", true, false},
        // The solidus belongs to the unquoted value.
        {"<a href=x/>", u"a", " href=\"x/\"", false, false},
        {"<a / href=x>", u"a", " href=\"x\"", false, false},
        {"<!DOCTYPE html>", u"!doctype", " html", false, false},
        {"<!-- a comment -->", u"!--", " a comment --", false, false},
        {"<input disabled>", u"input", " disabled=\"\"", false, false},
        {"<a HREF = x  TITLE=y>", u"a", " href=\"x\" title=\"y\"", false, false},
        {"<a title='say \"hi\"'>", u"a", " title='say \"hi\"'", false, false},
        {"<a title=\"it's\">", u"a", " title=\"it's\"", false, false},
        {"<a title='\"it&apos;s\"' x='a\"b'c'>", u"a", " title='\"it&apos;s\"' x='a\"b' c'=\"\"", false, false},
        {"<a t=a'b\"c>", u"a", " t=\"a'b&quot;c\"", false, false},
        {"<p#x>", u"p", " #x=\"\"", false, false},
        {"<td nowrap width=\"50%\">", u"td", " nowrap=\"\" width=\"50%\"", false, false},
        {"<a b=\"x>", u"a", " b=\"x\"", false, false},
        {"<a b=>", u"a", " b=\"\"", false, false},
        {"<>", u"", "", false, false},
        {"</>", u"", "", true, false},
        // Not tag elements: the walks stay inside the text.
        {"", u"", "", false, false},
        {"<", u"", "", false, false},
        {"<a", u"a", "", false, false},
        {"<a b", u"a", " b=\"\"", false, false},
        {">", u"", "", false, false},
    };
    return cases;
}

TEST(HtmlStreamParserBaseTest, TakesTagsApart)
{
    const HtmlStreamParserBaseT<char> parser(Vorsk::CHARSET_CP1252);
    for (const TagCase& c : TagCases()) {
        SCOPED_TRACE(c.tag);
        // Starting values that no case expects show that ParseTag overwrites its outputs even when
        // the result is empty. Both flags start as true because a plain start tag has to clear
        // them.
        std::u16string name = u"stale";
        std::string attributes = "stale";
        bool endTag = true;
        bool emptyTag = true;
        parser.ParseTag(c.tag, name, attributes, endTag, emptyTag);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(attributes, c.attributes);
        EXPECT_EQ(endTag, c.endTag);
        EXPECT_EQ(emptyTag, c.emptyTag);
    }
}

std::u16string Widen(const std::string& text, bool bigEndian)
{
    std::u16string units;
    for (char c : text) {
        // The step through unsigned char keeps bytes from 0x80 up from being sign-extended. The
        // shift gives the value a big-endian unit has when loaded on a little-endian machine: "a",
        // 0x0061, becomes 0x6100.
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(c));
        units.push_back(bigEndian ? static_cast<char16_t>(unit << 8) : unit);
    }
    return units;
}

TEST(HtmlStreamParserBaseTest, TakesWideTagsApartInEitherByteOrder)
{
    for (const bool bigEndian : {false, true}) {
        const HtmlStreamParserBaseT<char16_t> parser(bigEndian ? Vorsk::CHARSET_UCS2BE : Vorsk::CHARSET_UCS2LE);
        for (const TagCase& c : TagCases()) {
            SCOPED_TRACE(c.tag + (bigEndian ? " big-endian" : " little-endian"));
            std::u16string name;
            std::u16string attributes;
            bool endTag = false;
            bool emptyTag = false;
            parser.ParseTag(Widen(c.tag, bigEndian), name, attributes, endTag, emptyTag);
            // The name is native UTF-16; the attributes stay in the input's
            // byte order.
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(attributes, Widen(c.attributes, bigEndian));
            EXPECT_EQ(endTag, c.endTag);
            EXPECT_EQ(emptyTag, c.emptyTag);
        }
    }
}

TEST(HtmlStreamParserBaseTest, WideNamesAndKeysUseTheLibraryCaseMapping)
{
    const HtmlStreamParserBaseT<char16_t> parser(Vorsk::CHARSET_UCS2LE);
    std::u16string name;
    std::u16string attributes;
    bool endTag = false;
    bool emptyTag = false;
    // The capitals lie outside ASCII, and both the name and the key come out in lowercase. The
    // value is the same letter as the key but keeps its case.
    parser.ParseTag(u"<\u00C9L \u00C0=\u00C0>", name, attributes, endTag, emptyTag);
    EXPECT_EQ(name, u"\u00E9l");
    EXPECT_EQ(attributes, u" \u00E0=\"\u00C0\"");

    // Byte units are lowercased in ASCII only; the name is converted from
    // the charset.
    const HtmlStreamParserBaseT<char> bytes(Vorsk::CHARSET_CP1252);
    std::string narrowAttributes;
    // 0xC9 is the same capital in Windows-1252, so the decoded name equals the one above. The key
    // byte 0xC0 stays as it is, where the wide parser lowered the letter.
    bytes.ParseTag("<\xC9L \xC0=\xC0>", name, narrowAttributes, endTag, emptyTag);
    EXPECT_EQ(name, u"\u00E9l");
    EXPECT_EQ(narrowAttributes, " \xC0=\"\xC0\"");
}

TEST(HtmlStreamParserBaseTest, ReadsAttributesBack)
{
    const HtmlStreamParserBaseT<char> parser(Vorsk::CHARSET_CP1252);
    std::u16string name;
    std::string attributes;
    bool endTag = false;
    bool emptyTag = false;
    // The second href repeats the first one's key in another case. The map below must hold x, so
    // the first value wins.
    parser.ParseTag("<a HREF=x title='say \"hi\"' href=y alt>", name, attributes, endTag, emptyTag);

    // The stale entry must be gone after the call: ParseAttributes replaces the map's content and
    // does not add to it.
    HtmlStreamParserBaseT<char>::AttributeMap values{{"stale", "stale"}};
    parser.ParseAttributes(attributes, values);
    const HtmlStreamParserBaseT<char>::AttributeMap expected = {{"alt", ""}, {"href", "x"}, {"title", "say \"hi\""}};
    EXPECT_EQ(values, expected);

    std::string value = "stale";
    EXPECT_TRUE(parser.FindSingleAttributeKey("href", attributes, value));
    EXPECT_EQ(value, "x");
    EXPECT_TRUE(parser.FindSingleAttributeKey("alt", attributes, value));
    EXPECT_EQ(value, "");
    // Keys are compared exactly and the normalised text has them in lowercase, so a search for
    // HREF fails. The return value is what tells a missing key from one such as alt, which is
    // found with an empty value.
    EXPECT_FALSE(parser.FindSingleAttributeKey("HREF", attributes, value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(parser.FindSingleAttributeKey("src", "", value));

    // A value holding both quote characters: entities stay as written.
    parser.ParseTag("<a t='\"x\"' u=\"y'z\">", name, attributes, endTag, emptyTag);
    const std::string both = " v=\"a&quot;b'c\"";
    // t was enclosed in single quotes and u in double ones; each loses the enclosing pair and
    // keeps the other kind inside.
    parser.ParseAttributes(attributes + both, values);
    EXPECT_EQ(values["t"], "\"x\"");
    EXPECT_EQ(values["u"], "y'z");
    EXPECT_EQ(values["v"], "a&quot;b'c");

    // Walks of texts that are not normalised stop at their end.
    parser.ParseAttributes(" a=\"b", values);
    // The quote is not closed, so the value runs to the end of the text. A key with no "=" after
    // it, as below, gets an empty value.
    EXPECT_EQ(values, (HtmlStreamParserBaseT<char>::AttributeMap{{"a", "b"}}));
    parser.ParseAttributes(" a", values);
    EXPECT_EQ(values, (HtmlStreamParserBaseT<char>::AttributeMap{{"a", ""}}));
}

TEST(HtmlStreamParserBaseTest, FindsWideKeysInTheCharsetsForm)
{
    const HtmlStreamParserBaseT<char16_t> parser(Vorsk::CHARSET_UCS2BE);
    std::u16string name;
    std::u16string attributes;
    bool endTag = false;
    bool emptyTag = false;
    parser.ParseTag(Widen("<META CONTENT=\"text/html\">", true), name, attributes, endTag, emptyTag);
    EXPECT_EQ(name, u"meta");
    std::u16string value;
    // The key goes in and the value comes out in the input's byte order; a key in native order
    // would not match. Lowercase finds CONTENT because ParseTag has lowered the big-endian units.
    EXPECT_TRUE(parser.FindSingleAttributeKey(Widen("content", true), attributes, value));
    EXPECT_EQ(value, Widen("text/html", true));
    HtmlStreamParserBaseT<char16_t>::AttributeMap values;
    parser.ParseAttributes(attributes, values);
    EXPECT_EQ(values.at(Widen("content", true)), Widen("text/html", true));
}

TEST(HtmlStreamParserBaseTest, CopiesKeepTheCharset)
{
    const HtmlStreamParserBaseT<char16_t> original(Vorsk::CHARSET_UCS2BE);
    // Starts with the other byte order, so the parse below succeeds only if the assignment took
    // over the charset that ParseTag works with.
    HtmlStreamParserBaseT<char16_t> copy(Vorsk::CHARSET_UCS2LE);
    copy = original;
    EXPECT_EQ(copy.GetCharset(), Vorsk::CHARSET_UCS2BE);
    std::u16string name;
    std::u16string attributes;
    bool endTag = false;
    bool emptyTag = false;
    copy.ParseTag(Widen("<B x=1>", true), name, attributes, endTag, emptyTag);
    EXPECT_EQ(name, u"b");
    EXPECT_EQ(attributes, Widen(" x=\"1\"", true));
}

} // namespace
