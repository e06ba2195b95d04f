// The multiple output device: members fed together, sharing information
// and styles, dropping out when full or overridden, and their pipe data.

#include "ConvertersTestDevices.h"
#include "VorskTestSupport.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLGenerator.h>
#include <ZorvoConverters/ZorvoHTMLOutputDevice.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>
#include <ZorvoConverters/ZorvoMultipleOutputDevice.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>
#include <ZorvoConverters/ZorvoXMLOutputDevice.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskDetection/VorskFileDetection.h>

#include <gtest/gtest.h>

#include <string>

namespace MultipleOutputDeviceTests {

using Vorsk::Testing::Bytes;
using ZorvoConverters::Testing::Units;
using ZorvoConverters::Testing::Write;
using ZorvoConvertersNS::DocumentInfo;
using ZorvoConvertersNS::HTMLOutputDevice;
using ZorvoConvertersNS::MultipleOutputDevice;
using ZorvoConvertersNS::OutputDevice;
using ZorvoConvertersNS::TextOutputDevice;

// An HTML device that counts the fonts it is asked to define.
class CountingHtmlDevice : public HTMLOutputDevice {
public:
    using HTMLOutputDevice::HTMLOutputDevice;
    // Counting happens before the call is passed on, and the base's result is returned unchanged,
    // so the device behaves like a plain HTML device.
    std::uint32_t DefineFont(const DefineFontParams& params) override
    {
        ++fontsAsked;
        return HTMLOutputDevice::DefineFont(params);
    }
    int fontsAsked = 0;
};

// Members are built in the order of their declaration and destroyed in reverse. The buffers and
// the style sheet stand before the devices that are given their addresses, so they exist first and
// go last; keep that order.
struct Devices {
    // A limit of 0 means no limit. The devices are built here but not yet joined, so a test can
    // set information first or choose another order of members.
    explicit Devices(std::uint32_t textLimit = 0, std::uint32_t htmlLimit = 0)
        : sheet(new ZorvoConvertersNS::HTMLStyleSheet),
          text(new TextOutputDevice(&textOutput, "", 1, textLimit)),
          html(new CountingHtmlDevice(&htmlOutput, "", 0,
                                      Vorsk::SmartPtrToConst<ZorvoConvertersNS::HTMLStyleSheet>(sheet.Get()),
                                      ZorvoConvertersNS::HTMLGenerator::XHTML_STRICT_SYSTEM_ID, htmlLimit)),
          multiple(new MultipleOutputDevice(""))
    {
    }
    // The text device becomes member 0 and the HTML device member 1; the tests that ask for
    // members by index count on this.
    void AddBoth()
    {
        multiple->AddOutputDevice(text);
        multiple->AddOutputDevice(html);
    }
    Vorsk::ByteStreamBuf textOutput;
    Vorsk::ByteStreamBuf htmlOutput;
    Vorsk::SmartPtr<ZorvoConvertersNS::HTMLStyleSheet> sheet;
    Vorsk::SmartPtr<TextOutputDevice> text;
    Vorsk::SmartPtr<CountingHtmlDevice> html;
    Vorsk::SmartPtr<MultipleOutputDevice> multiple;
};

TEST(MultipleOutputDevice, TextAndHtmlTogether)
{
    Devices s;
    // The record is set while there are no members yet. Adding a member must then hand it this
    // very record, which is why addresses are compared and not titles.
    const Vorsk::SmartPtr<DocumentInfo> early(new DocumentInfo);
    early->Title(u"Shared");
    s.multiple->SetDocumentInfo(early);
    s.AddBoth();
    EXPECT_EQ(s.text->GetDocumentInfo().Get(), early.Get());
    EXPECT_EQ(s.html->GetDocumentInfo().Get(), early.Get());
    // Each kind of output has its own bit: 1 for text and 2 for HTML give 3 together.
    EXPECT_EQ(s.multiple->GetOutputTypes(), 3u);
    EXPECT_EQ(s.multiple->GetOutputFileFormat(), VorskDetection::DOC_OTHER);

    s.multiple->StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    s.multiple->StartTable(OutputDevice::DEFAULT_START_TABLE_PARAMS);
    Write(*s.multiple, u"cell", 0, u"http://l");
    s.multiple->EndTable();
    s.multiple->EndDocument();
    // The line breaks come from the start and the end of the table; a document without a table has
    // none, as the override test shows.
    EXPECT_EQ(Units(s.textOutput), u"\ncell\n");
    EXPECT_NE(s.htmlOutput.Bytes().find("<title>Shared</title>"), std::string::npos);
    EXPECT_NE(s.htmlOutput.Bytes().find("<a href=\"http://l\">cell</a>"), std::string::npos);
    // The link was written once, to the multiple device, and must be found there as well as in
    // each member.
    for (const OutputDevice* device : {static_cast<OutputDevice*>(s.multiple.Get()),
                                       static_cast<OutputDevice*>(s.text.Get()),
                                       static_cast<OutputDevice*>(s.html.Get())})
        EXPECT_EQ(device->GetLinkS(), OutputDevice::LinkSet{u"http://l"});

    // Information set after the members were added reaches them too.
    const Vorsk::SmartPtr<DocumentInfo> late(new DocumentInfo);
    s.multiple->SetDocumentInfo(late);
    EXPECT_EQ(s.text->GetDocumentInfo().Get(), late.Get());
    EXPECT_EQ(s.html->GetDocumentInfo().Get(), late.Get());
    // The multiple device has no output of its own to measure, but it hands out the text member's
    // buffer itself, not a copy of it.
    EXPECT_EQ(s.multiple->Size(), 0u);
    EXPECT_TRUE(s.multiple->HasTextData());
    EXPECT_EQ(s.multiple->TextData(), &s.textOutput);

    // A new document shares a new record again.
    s.multiple->Clear();
    EXPECT_EQ(s.text->GetDocumentInfo().Get(), s.multiple->GetDocumentInfo().Get());
    EXPECT_EQ(s.html->GetDocumentInfo().Get(), s.multiple->GetDocumentInfo().Get());
}

TEST(MultipleOutputDevice, FullMembersDropOut)
{
    // Limits count bytes, and text is written in two-byte units. "abc" fills the text member's 6
    // bytes exactly, which is still allowed; "d" makes 8 and passes the limit.
    Devices s(6, 60);
    s.AddBoth();
    s.multiple->StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    Write(*s.multiple, u"abc");
    Write(*s.multiple, u"d"); // the text member passes its limit and is ended
    EXPECT_TRUE(s.text->IsFull());
    // One full member does not raise an exception to the caller as long as another still takes
    // output.
    EXPECT_FALSE(s.multiple->IsFull());
    // Only the HTML member receives this, so the text stays at "abcd" while the HTML goes on to
    // "abcde".
    Write(*s.multiple, u"e");
    EXPECT_EQ(Units(s.textOutput), u"abcd");
    // A hundred characters pass the HTML member's 60 bytes. With no member left to write to, the
    // overflow now reaches the caller.
    EXPECT_THROW(Write(*s.multiple, std::u16string(100, u'x')), ZorvoConvertersNS::OverflowException);
    EXPECT_TRUE(s.multiple->IsFull());
    // Ending the document after the overflow must not throw, and the closing tags are there
    // although the member was full.
    s.multiple->EndDocument();
    EXPECT_NE(s.htmlOutput.Bytes().find("abcde"), std::string::npos);
    EXPECT_NE(s.htmlOutput.Bytes().find("</html>"), std::string::npos) << "the HTML member was ended";
}

TEST(MultipleOutputDevice, Override)
{
    Devices s;
    s.AddBoth();
    Vorsk::ByteStreamBuf source("<html>theirs</html>");
    // The HTML member takes the finished HTML and is switched off. The result is false because the
    // text member still needs the conversion to run.
    EXPECT_FALSE(s.multiple->OverrideOutputBuffer(source, VorskDetection::DOC_HTML));
    EXPECT_TRUE(s.multiple->IsMemberEnabled(0));
    EXPECT_FALSE(s.multiple->IsMemberEnabled(1));
    EXPECT_FALSE(s.multiple->IsOverridden());
    EXPECT_EQ(s.multiple->GetOutputTypes(), 3u) << "disabled members still count";
    // The events now go to the text member alone; the HTML member must keep the bytes it was
    // given.
    s.multiple->StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    Write(*s.multiple, u"text");
    s.multiple->EndDocument();
    EXPECT_EQ(Units(s.textOutput), u"text");
    EXPECT_EQ(s.htmlOutput.Bytes(), "<html>theirs</html>");
    s.multiple->Clear();
    EXPECT_FALSE(s.multiple->IsMemberEnabled(1)) << "disabled members stay disabled";
}

TEST(MultipleOutputDevice, NoMembers)
{
    const Vorsk::SmartPtr<MultipleOutputDevice> multiple(new MultipleOutputDevice(""));
    EXPECT_THROW(multiple->StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS),
                 ZorvoConvertersNS::NoOutputDeviceException);
    // Strings without a member are dropped in silence, while starting or ending a document without
    // one is an error.
    EXPECT_NO_THROW(Write(*multiple, u"x"));
    EXPECT_EQ(multiple->GetOutputTypes(), 0u);
    Vorsk::ByteStreamBuf source("x");
    // With no members there is none left that needs a conversion, so the answer is true.
    EXPECT_TRUE(multiple->OverrideOutputBuffer(source, VorskDetection::DOC_HTML));
    EXPECT_THROW(multiple->EndDocument(), ZorvoConvertersNS::NoOutputDeviceException);

    // The refused start started nothing: with a member the document begins.
    Vorsk::ByteStreamBuf output;
    multiple->AddOutputDevice(Vorsk::SmartPtr<OutputDevice>(new TextOutputDevice(&output, "", 0, 0)));
    multiple->StartDocument({.Positioned = true});
    EXPECT_TRUE(multiple->GetMember(0)->IsPositioned());
}

TEST(MultipleOutputDevice, FontsFromTheFirstMember)
{
    Devices s;
    Vorsk::ByteStreamBuf xmlOutput;
    // The XML device is added first, which makes it the member whose font numbers count.
    s.multiple->AddOutputDevice(Vorsk::SmartPtr<OutputDevice>(new ZorvoConvertersNS::XMLOutputDevice(&xmlOutput, "", 0, 0)));
    s.multiple->AddOutputDevice(s.html);
    const std::string name = "Arial";
    const std::uint32_t family = s.multiple->DefineFontName({.Name = name});
    EXPECT_EQ(s.multiple->DefineFont({.FontNameID = family, .Size = 10}), 0u);
    // The HTML device never sees the request. It can still resolve the number because the members
    // share one style manager, which the next check compares by address.
    EXPECT_EQ(s.html->fontsAsked, 0);
    EXPECT_EQ(s.html->StyleManager().Get(), s.multiple->StyleManager().Get()) << "one registry for all";
}

TEST(MultipleOutputDevice, PreConversionData)
{
    // The order is the reverse of AddBoth, so the expected bytes also prove that members are
    // written in the order they were added.
    Devices s;
    s.multiple->AddOutputDevice(s.html);
    s.multiple->AddOutputDevice(s.text);
    s.multiple->GetDocumentInfo()->Title(u"T");
    const std::string info = Vorsk::Testing::Encode(*s.multiple->GetDocumentInfo());
    const std::string html = ZorvoConverters::Testing::PreData(*s.html, false);
    const std::string text = ZorvoConverters::Testing::PreData(*s.text, false);
    // Byte 14 is the last of a member's header and tells whether information follows. The multiple
    // device writes the shared record once, ahead of its members.
    EXPECT_EQ(html[14], '\0') << "members carry no information";
    EXPECT_EQ(text, Bytes({0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The parts are a 1 where a single device has 0, the types 3 in four bytes, a 1 for the
    // information that follows, the record, the number of members in four bytes with the lowest
    // first, and then each member's own data.
    EXPECT_EQ(ZorvoConverters::Testing::PreData(*s.multiple, true),
              Bytes({1, 3, 0, 0, 0, 1}) + info + Bytes({2, 0, 0, 0}) + html + text);
}

TEST(MultipleOutputDevice, PostConversionDataRoundTrip)
{
    Devices writer;
    writer.AddBoth();
    writer.multiple->GetDocumentInfo()->Title(u"T");
    writer.multiple->StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    Write(*writer.multiple, u"body", 0, u"http://l");
    writer.multiple->EndDocument();
    const std::string post = ZorvoConverters::Testing::PostData(*writer.multiple, true);

    // The reader has the same members in the same order as the writer, so each member's part of
    // the data meets a device of its own kind.
    Devices reader;
    reader.AddBoth();
    ZorvoConverters::Testing::ReadPostData(*reader.multiple, post);
    EXPECT_EQ(reader.textOutput.Bytes(), writer.textOutput.Bytes());
    EXPECT_EQ(reader.htmlOutput.Bytes(), writer.htmlOutput.Bytes());
    EXPECT_EQ(reader.multiple->GetDocumentInfo()->Title(), u"T");
    // The record read from the data must again be one record for all, not a separate copy for each
    // member.
    EXPECT_EQ(reader.text->GetDocumentInfo().Get(), reader.multiple->GetDocumentInfo().Get());
    EXPECT_EQ(reader.multiple->GetLinkS(), OutputDevice::LinkSet{u"http://l"});
}

} // namespace MultipleOutputDeviceTests
