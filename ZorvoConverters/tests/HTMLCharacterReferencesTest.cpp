// Character references in the pages the HTML converter reads: decimal and
// hexadecimal ones alike reach the title, the meta data, the text and the
// links.

#include "HTMLConverterTestSupport.h"

#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLConverter.h>

#include <VorskCore/VorskVariant.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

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

// What is no reference stays as written.
TEST(HTMLCharacterReferencesTest, MalformedHexadecimalReferencesStayAsWritten)
{
    const HTMLConverter converter("", false);
    HTMLRecordingDevice device;
    ConvertPage(converter, device, "<html><body><p>&#x; &#xZZ; &#xD800; &#x110000; x&#xylophone</p></body></html>");
    EXPECT_NE(device.Text().find(u"&#x; &#xZZ; &#xD800; &#x110000; x&#xylophone"), std::u16string::npos)
        << Platform::NarrowToUtf8(device.Text());
}

} // namespace HTMLCharacterReferencesTests
