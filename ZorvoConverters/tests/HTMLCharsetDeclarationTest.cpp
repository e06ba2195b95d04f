// The HTML converter's reading of a UTF-8 declaration (through the
// detection library's reading of declarations): the declaration itself,
// the UTF-8 check of the page's bytes, and pages whose text is ASCII but
// for a few characters.

#include "HTMLConverterTestSupport.h"

#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLConverter.h>

#include <VorskDetection/VorskCharsetDeclaration.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <string>

namespace HTMLCharsetDeclarationTests {

using namespace ZorvoConverters::Testing;
using ZorvoConvertersNS::HTMLConverter;

bool DeclaresUtf8(const std::string& head)
{
    return VorskDetection::DeclaredCharset(head) == Vorsk::CHARSET_UTF8;
}

TEST(HTMLCharsetDeclarationTest, MetaCharsetAttribute)
{
    const struct {
        std::string head;
        bool declared;
    } cases[] = {
        {"<meta charset=\"utf-8\">", true},
        {"<!DOCTYPE html><html lang=en><head><META CHARSET='UTF-8'/><title>t</title>", true},
        {"<meta charset=utf8>", true},
        {"<meta\tname=\"viewport\" content=\"width=device-width\" charset = \" utf-8 \" >", true},
        {"<meta name=x><meta charset=\"utf-8\">", true},
        {"<meta charset=\"iso-8859-1\"><meta charset=\"utf-8\">", false},
        {"<meta charset=\"windows-1252\">", false},
        {"<meta charset=\"utf-16\">", false},
        {"<meta charset>", false},
        {"<meta content=\"charset=utf-8\">", false},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", true},
        {"<metadata charset=\"utf-8\">", false},
        {"<!-- <meta charset=\"utf-8\"> --><p>", false},
        {"<!-- note --><meta charset=\"utf-8\">", true},
        {"<p title=\"<meta charset=utf-8>\">", true},
        {"<meta name=\"a>b\" charset=\"utf-8\">", true},
        {"charset=utf-8", false},
        {"<meta charset=\"utf-8", false},
        {"", false},
        {std::string(4096, ' ') + "<meta charset=\"utf-8\">", false},
        {std::string(4000, ' ') + "<meta charset=\"utf-8\">", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeclaresUtf8(c.head), c.declared) << c.head.substr(0, 80);
}

TEST(HTMLCharsetDeclarationTest, WellFormedUtf8)
{
    const struct {
        std::string bytes;
        bool wellFormed;
    } cases[] = {
        {"plain ASCII", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"caf\xE9 au lait", false},           // Windows-1252
        {"\xC0\xAF", false},                   // overlong
        {"\xE0\x80\xAF", false},               // overlong
        {"\xED\xA0\x80", false},               // surrogate
        {"\xF4\x90\x80\x80", false},           // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\x80", false},
        {"\xC3\xA9\xC3", true},                // cut by the end
        {"\xF0\x9F\x98", true},
        {"\xF0\x9F\x98 ", false},
        {"\xE2\x82", true},
        {"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VorskDetection::IsUtf8Start(c.bytes), c.wellFormed) << Vorsk::Testing::Hex(c.bytes);
}

// A page whose text is ASCII but for its title, author and a last line far
// past the detection's window.
std::string LongPage(const std::string& declaration, const std::string& title, const std::string& last)
{
    std::string page = "<!DOCTYPE html><html><head>" + declaration + "<title>" + title +
                       "</title><meta name=\"author\" content=\"Jos\xC3\xA9\"></head><body><p>";
    while (page.size() < 2 * HTMLConverter::DETECTION_BYTES)
        page += "A plain English sentence about the harbour and its boats. ";
    return page + last + "</p></body></html>";
}

TEST(HTMLCharsetDeclarationTest, DeclaredUtf8PagesKeepTheirCharacters)
{
    for (const std::string declaration :
         {"<meta charset=\"utf-8\">", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"}) {
        SCOPED_TRACE(declaration);
        const HTMLConverter converter("", false);
        HTMLRecordingDevice device(true);
        const std::string page = LongPage(declaration, "Caf\xC3\xA9", "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9""e.");
        ConvertPage(converter, device, page);
        const auto& info = *device.GetDocumentInfo();
        EXPECT_EQ(info.OriginalCharset(), Vorsk::CHARSET_UTF8);
        EXPECT_EQ(info.Title(), u"Caf\u00E9");
        EXPECT_EQ(info.Author(), u"Jos\u00E9");
        const std::u16string text = device.Text();
        EXPECT_NE(text.find(u"Cr\u00E8me br\u00FBl\u00E9e."), std::u16string::npos)
            << Platform::NarrowToUtf8(text.substr(text.size() - 40));
        // The page offered is the page itself behind the mark and the base.
        EXPECT_EQ(device.offered.substr(device.offered.size() - page.size()), page);
    }
}

// A declaration that the bytes belie is not taken: a Windows-1252 page
// declared UTF-8 keeps the detection's charset.
TEST(HTMLCharsetDeclarationTest, ADeclarationTheBytesBelieIsIgnored)
{
    const HTMLConverter converter("", false);
    HTMLRecordingDevice device;
    ConvertPage(converter, device, LongPage("<meta charset=\"utf-8\">", "Caf\xE9", "Cr\xE8me."));
    const auto& info = *device.GetDocumentInfo();
    EXPECT_EQ(info.OriginalCharset(), Vorsk::CHARSET_CP1252);
    EXPECT_EQ(info.Title(), u"Caf\u00E9");
    EXPECT_NE(device.Text().find(u"Cr\u00E8me."), std::u16string::npos);

    // Without a declaration the mostly ASCII page stays Windows-1252 too.
    HTMLRecordingDevice undeclared;
    ConvertPage(converter, undeclared, LongPage("", "Caf\xE9", "Cr\xE8me."));
    EXPECT_EQ(undeclared.GetDocumentInfo()->OriginalCharset(), Vorsk::CHARSET_CP1252);
}

} // namespace HTMLCharsetDeclarationTests
