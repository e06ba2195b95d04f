// The XML output device: its vocabulary, escaping, fonts, links, the
// override, and well-formed output.

#include "ConvertersTestDevices.h"
#include "ConvertersXhtmlCheck.h"

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoXMLOutputDevice.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskDetection/VorskFileDetection.h>

#include <gtest/gtest.h>

#include <string>

namespace XMLOutputDeviceTests {

using ZorvoConverters::Testing::Units;
using ZorvoConverters::Testing::Utf16;
using ZorvoConverters::Testing::Write;
using ZorvoConvertersNS::OutputDevice;
using ZorvoConvertersNS::XMLOutputDevice;

const std::u16string DECLARATION = u"<?xml version=\"1.0\"?>";

struct XmlSetup {
    XmlSetup() : device(new XMLOutputDevice(&output, "", 0, 0)) {}
    std::u16string Text() const { return Units(output); }
    Vorsk::ByteStreamBuf output;
    Vorsk::SmartPtr<XMLOutputDevice> device;
};

TEST(XMLOutputDevice, Titles)
{
    XmlSetup unknown;
    unknown.device->StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    EXPECT_EQ(unknown.Text(), DECLARATION + u"<document><title>Unknown document title.</title>");
    EXPECT_EQ(unknown.output.Bytes().substr(0, 2), std::string("<\0", 2)) << "UTF-16LE, no mark";

    XmlSetup escaped;
    const std::u16string title = u"a < b & \"c\"";
    escaped.device->StartDocument({.Title = title});
    EXPECT_EQ(escaped.Text(), DECLARATION + u"<document><title>a &lt; b &amp; &quot;c&quot;</title>");

    XmlSetup fromInfo;
    fromInfo.device->GetDocumentInfo()->Title(u"Info");
    fromInfo.device->StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    EXPECT_EQ(fromInfo.Text(), DECLARATION + u"<document><title>Info</title>");
}

TEST(XMLOutputDevice, Elements)
{
    XmlSetup xml;
    XMLOutputDevice& device = *xml.device;
    device.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    device.StartSection(OutputDevice::DEFAULT_START_SECTION_PARAMS);
    device.StartPage(OutputDevice::DEFAULT_START_PAGE_PARAMS);
    device.StartAlignment({.Alignment = ZorvoConvertersNS::ALIGN_CENTER});
    device.StartBullet();
    device.StartParagraph(OutputDevice::DEFAULT_START_PARAGRAPH_PARAMS);
    device.StartPreFormattedText();
    Write(device, u"T");
    device.EndPreFormattedText();
    device.EndParagraph();
    device.EndBullet();
    device.EndAlignment();
    const std::string name = "Garamond";
    const std::uint32_t font = device.DefineFont({.FontNameID = device.DefineFontName({.Name = name, .Serif = true}),
                                                  .Size = 12, .Color = 0xFF});
    device.StartFont({.FontID = font});
    device.StartTable(OutputDevice::DEFAULT_START_TABLE_PARAMS);
    device.StartRow(OutputDevice::DEFAULT_START_ROW_PARAMS);
    device.StartCell(OutputDevice::DEFAULT_START_CELL_PARAMS);
    Write(device, u"a<b", 0, u"http://h/?x=1&y=2");
    Write(device, u"gone", ZorvoConvertersNS::ConverterString::STRING_DROPPED_FROM_TEXT, u"http://dropped");
    device.EndCell();
    device.EndRow();
    device.EndTable();
    device.EndFont();
    device.EndPage();
    device.EndSection();
    device.EndDocument();
    EXPECT_EQ(xml.Text(), DECLARATION + u"<document><title>Unknown document title.</title>"
                                        u"<page><paragraph><string>T</string></paragraph>"
                                        u"<font><name>times</name><size>12</size></font>"
                                        u"<table><row><cell><link><uri>http://h/?x=1&amp;y=2</uri>"
                                        u"<description>a&lt;b</description></link></cell></row></table>"
                                        u"</page></document>");
    EXPECT_EQ(device.PageCount(), 1u);
    EXPECT_EQ(device.GetLinkS(), (OutputDevice::LinkSet{u"http://dropped", u"http://h/?x=1&y=2"}));
    EXPECT_EQ(device.Size(), xml.output.Bytes().size());

    // As UTF-8 the document is well-formed.
    std::string utf8;
    VorskCharset::Conv::ConvertFromWide(Vorsk::CHARSET_UTF8, xml.Text(), utf8);
    if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
        EXPECT_EQ(ZorvoConverters::Testing::XmlErrors(utf8), "");
    }
}

TEST(XMLOutputDevice, CharactersXmlDoesNotAllow)
{
    // Strings are cleaned by the base; titles and links are not, and keep
    // their supplementary characters while the rest becomes blanks.
    XmlSetup xml;
    const std::u16string title(u"t\x01\U0001F600\xD800\uFFFF'", 7);
    xml.device->StartDocument({.Title = title});
    ZorvoConvertersNS::ConverterString text(std::u16string(u"\x01y\U0001F600", 4));
    xml.device->WriteString(text, std::u16string(u"l\x02\U0001F600", 4));
    xml.device->EndDocument();
    EXPECT_EQ(xml.Text(), DECLARATION + u"<document><title>t \U0001F600  &apos;</title><link><uri>l \U0001F600</uri>"
                                        u"<description> y  </description></link></document>");
    std::string utf8;
    VorskCharset::Conv::ConvertFromWide(Vorsk::CHARSET_UTF8, xml.Text(), utf8);
    if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
        EXPECT_EQ(ZorvoConverters::Testing::XmlErrors(utf8), "");
    }
}

TEST(XMLOutputDevice, OverrideAndOrder)
{
    XmlSetup xml;
    XMLOutputDevice& device = *xml.device;
    Vorsk::ByteStreamBuf source(Utf16(u"<theirs/>"));
    EXPECT_FALSE(device.OverrideOutputBuffer(source, VorskDetection::DOC_HTML));
    EXPECT_TRUE(device.OverrideOutputBuffer(source, VorskDetection::DOC_XML));
    device.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    device.StartPage(OutputDevice::DEFAULT_START_PAGE_PARAMS);
    Write(device, u"ours");
    device.EndPage();
    device.EndDocument();
    EXPECT_EQ(xml.Text(), u"<theirs/>");

    XmlSetup ends;
    ends.device->EndDocument();
    EXPECT_EQ(ends.Text(), u"") << "no document: no end";
    ends.device->StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    ends.device->EndDocument();
    ends.device->EndDocument();
    EXPECT_EQ(ends.Text(), DECLARATION + u"<document><title>Unknown document title.</title></document>");
}

} // namespace XMLOutputDeviceTests
