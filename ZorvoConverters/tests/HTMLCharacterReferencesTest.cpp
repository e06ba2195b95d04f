// Character references in the pages the HTML converter reads: decimal and
// hexadecimal ones alike, to any character, reach the title, the meta data,
// the text and the links; and pages that declare their charset.

#include "HTMLConverterTestSupport.h"

#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLConverter.h>

#include <VorskCore/VorskVariant.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <iterator>
#include <string>

namespace HTMLCharacterReferencesTests {

using namespace ZorvoConverters::Testing;
using ZorvoConvertersNS::HTMLConverter;

TEST(HTMLCharacterReferencesTest, HexadecimalReferencesReadAsDecimalOnes)
{
    for (const bool hexadecimal : {false, true}) {
        SCOPED_TRACE(hexadecimal ? "hexadecimal" : "decimal");
        const auto ref = [hexadecimal](const char* decimal, const char* hex) {
            return std::string(hexadecimal ? hex : decimal);
        };
        const std::string page = "<html><head><title>Caf" + ref("&#233;", "&#xE9;") +
                                 "</title><meta name=\"description\" content=\"" + ref("&#233;", "&#XE9;") + "t" +
                                 ref("&#233;", "&#xe9;") + "\"></head><body><p>Cr" + ref("&#232;", "&#xE8;") +
                                 "me " + ref("&#38;", "&#x26;") + " caf" + ref("&#233;", "&#x00E9;") + " " +
                                 ref("&#945;", "&#x3B1;") + "</p><a href=\"q.html?a=1" + ref("&#38;", "&#x26;") +
                                 "b=2\">next</a></body></html>";
        const HTMLConverter converter("", false);
        HTMLRecordingDevice device;
        ConvertPage(converter, device, page);
        const auto& info = *device.GetDocumentInfo();
        EXPECT_EQ(info.Title(), u"Caf\u00E9");
        EXPECT_EQ(info.Field("description").AsWString(), u"\u00E9t\u00E9");
        EXPECT_NE(device.Text().find(u"Cr\u00E8me & caf\u00E9 \u03B1"), std::u16string::npos)
            << Platform::NarrowToUtf8(device.Text());
        EXPECT_EQ(device.GetLinkS().count(u"http://www.example.com/docs/q.html?a=1&b=2"), 1u);
    }
}

// What is no reference stays as written; a number that names no character
// is the replacement character.
TEST(HTMLCharacterReferencesTest, MalformedReferences)
{
    const HTMLConverter converter("", false);
    HTMLRecordingDevice device;
    ConvertPage(converter, device, "<html><body><p>&#x; &#xZZ; &#xD800; &#x110000; x&#xylophone</p></body></html>");
    EXPECT_NE(device.Text().find(u"&#x; &#xZZ; \uFFFD \uFFFD x&#xylophone"), std::u16string::npos)
        << Platform::NarrowToUtf8(device.Text());
}

std::string ReadSample(const std::string& name)
{
    std::ifstream in(std::string(ZORVO_HTML_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A page of references to characters past Latin-1: the text, the title,
// the meta data and the link take the characters; a name past Latin-1 in
// the link's query is a parameter's name, kept as written.
TEST(HTMLCharacterReferencesTest, ReferencesPastLatin1)
{
    const std::string page = ReadSample("numeric-references.html");
    ASSERT_FALSE(page.empty());
    const HTMLConverter converter("", false);
    HTMLRecordingDevice device;
    ConvertPage(converter, device, page);
    const std::u16string text = device.Text();
    for (const std::u16string& expected :
         {std::u16string(u"\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442"), std::u16string(u"\u4e2d\u6587"),
          std::u16string(u"\u03a3\u03bf\u03c6\u03af\u03b1"),
          std::u16string(u"[\uFFFD] [\uFFFD] [\uFFFD]"), std::u16string(u"&#x; &#xZZ; x&#xylophone")})
        EXPECT_NE(text.find(expected), std::u16string::npos) << Platform::NarrowToUtf8(expected) << " in "
                                                             << Platform::NarrowToUtf8(text);
    // The text device blanks the two halves of a character past U+FFFF (the
    // title and the meta data keep it).
    EXPECT_EQ(text.find(u"&#"), text.find(u"&#x; &#xZZ;"));
    const auto& info = *device.GetDocumentInfo();
    EXPECT_EQ(info.Title(), u"\u041f\u043e\u0438\u0441\u043a \u666e\u901a");
    EXPECT_EQ(info.Field("description").AsWString(),
              u"\U0001F50D \u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b");
    EXPECT_EQ(device.GetLinkS(), ZorvoConvertersNS::OutputDevice::LinkSet{u"http://www.example.com/search/\u4e2d\u6587?q=\u4e2d&sup=1"});
}

// Pages that declare their charset are read in it, before any guess.
TEST(HTMLCharacterReferencesTest, DeclaredCharsets)
{
    const struct {
        const char* file;
        Vorsk::CHARSET charset;
        std::u16string text;
    } cases[] = {
        {"declared-koi8-r.html", 20866,
         u"\u041f\u043e\u0438\u0441\u043a \u0434\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u043e\u0432"},
        {"declared-windows-1250.html", 1250, u"dokument\u00f3w \u0142\u0105czy \u017ar\u00f3d\u0142a"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.file);
        const std::string page = ReadSample(test.file);
        ASSERT_FALSE(page.empty());
        const HTMLConverter converter("", false);
        HTMLRecordingDevice device;
        ConvertPage(converter, device, page);
        EXPECT_NE(device.Text().find(test.text), std::u16string::npos) << Platform::NarrowToUtf8(device.Text());
        EXPECT_EQ(device.GetDocumentInfo()->OriginalCharset(), test.charset);
    }
}

} // namespace HTMLCharacterReferencesTests
