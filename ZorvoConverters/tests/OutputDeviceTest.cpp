// The output device interface: links, the size limit, overriding, titles,
// attachments, clearing, and the pre- and post-conversion data that carry
// a device across the conversion module's pipe.

#include "ConvertersTestDevices.h"
#include "VorskTestSupport.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocument.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>
#include <ZorvoConverters/ZorvoVoidOutputDevice.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskDetection/VorskFileDetection.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace OutputDeviceTests {

using Vorsk::Testing::Bytes;
using Vorsk::Testing::Hex;
using ZorvoConverters::Testing::PostData;
using ZorvoConverters::Testing::PreData;
using ZorvoConverters::Testing::ReadPostData;
using ZorvoConverters::Testing::Units;
using ZorvoConverters::Testing::Utf16;
using ZorvoConverters::Testing::Write;
using ZorvoConvertersNS::Document;
using ZorvoConvertersNS::DocumentInfo;
using ZorvoConvertersNS::OutputDevice;
using ZorvoConvertersNS::TextOutputDevice;

// A text device that shows its protected title rule.
class TitledDevice : public TextOutputDevice {
public:
    using TextOutputDevice::GenerateDocumentTitle;
    using TextOutputDevice::TextOutputDevice;
};

// The device is given the address of the buffer, so the caller must keep the buffer alive as long
// as the device. By default there is no limit and no extra buffer.
Vorsk::SmartPtr<TextOutputDevice> TextDevice(Vorsk::ByteStreamBuf& output, std::uint32_t limit = 0,
                                              const OutputDevice::Buffers& extra = OutputDevice::Buffers())
{
    return Vorsk::SmartPtr<TextOutputDevice>(new TextOutputDevice(&output, "", 0, limit, extra));
}

// The name becomes both the file name and the end of the document's address, so a test can
// recognise an attachment by FileName alone.
Vorsk::SmartPtr<Document> Attachment(const std::u16string& name, const std::string& data)
{
    Vorsk::SmartPtr<Document> document(new Document(u"zip://a?" + name, name, Vorsk::DateTime::minimum, ""));
    document->CmpDocumentData().Write(data.data(), static_cast<std::uint32_t>(data.size()));
    return document;
}

std::string Encoded(const DocumentInfo& info)
{
    return Vorsk::Testing::Encode(info);
}

TEST(OutputDevice, Links)
{
    Vorsk::ByteStreamBuf output;
    const auto device = TextDevice(output);
    Write(*device, u"a", 0, u"http://b");
    Write(*device, u"b", 0, u"http://a");
    Write(*device, u"c", 0, u"http://b");
    // A string with an empty link adds nothing to the set. The other links come out sorted and
    // once each, whatever order they were written in.
    Write(*device, u"d", 0, u"");
    EXPECT_EQ(device->GetLinkS(), (OutputDevice::LinkSet{u"http://a", u"http://b"}));
}

// Runs of strings with one link, links coming back after others, and a
// device cleared or read from post-conversion data in between: each link
// is held once, and none from before the clearing or the reading stays.
TEST(OutputDevice, LinksOfRunsOfStrings)
{
    Vorsk::ByteStreamBuf output;
    const auto device = TextDevice(output);
    for (const char16_t* link : {u"http://b", u"http://b", u"http://a", u"http://a", u"http://b", u"", u"http://a"})
        Write(*device, u"x", 0, link);
    EXPECT_EQ(device->GetLinkS(), (OutputDevice::LinkSet{u"http://a", u"http://b"}));

    device->Clear();
    // The last link before the clearing was this same one. A device that skips repeated links by
    // remembering the last must forget it when cleared, or this link would be missing.
    Write(*device, u"y", 0, u"http://a");
    Write(*device, u"y", 0, u"http://a");
    EXPECT_EQ(device->GetLinkS(), OutputDevice::LinkSet{u"http://a"});

    Vorsk::ByteStreamBuf other;
    const auto writer = TextDevice(other);
    Write(*writer, u"z", 0, u"http://c");
    ReadPostData(*device, PostData(*writer, true));
    EXPECT_EQ(device->GetLinkS(), OutputDevice::LinkSet{u"http://c"});
    Write(*device, u"z", 0, u"http://a");
    Write(*device, u"z", 0, u"http://a");
    Write(*device, u"z", 0, u"http://c");
    EXPECT_EQ(device->GetLinkS(), (OutputDevice::LinkSet{u"http://a", u"http://c"}));
}

// The links are kept, and sent across the pipe, in the order of plain
// string comparison: the same order whatever the units differ in, where
// they differ (within and across the four units compared at once), and
// when one link begins the other.
TEST(OutputDevice, LinksKeepTheOrderOfPlainStrings)
{
    // Some pairs catch a comparison by bytes. 0x0100 is greater than 0x00FF as a unit, but stored
    // with the low byte first it begins with 00 against FF and would sort the wrong way round.
    std::vector<std::u16string> links = {u"", u"a", u"ab", u"abc", u"abcd", u"abcde", u"abcdefgh", u"abcdefgi",
                                         u"abcdefghi", u"abcdefgh\u0100", u"abcdefg\u0100", u"abcd\uffff",
                                         u"abcd\u0001", u"\uffffabcd", u"\u0001abcd", u"abc\u0100d", u"abc\u00ffd",
                                         u"http://127.0.0.1:8000/library/os.html", u"http://127.0.0.1:8000/library/os.path.html",
                                         u"http://127.0.0.1:8000/library/", u"http://127.0.0.1:8000/library/index.html",
                                         u"http://127.0.0.1:8000/librarz", u"\xe9t\xe9", u"\xe9t\xe8"};
    // Each pair is tried in both directions and each link against itself, where the order has to
    // answer false.
    for (const std::u16string& a : links) {
        for (const std::u16string& b : links)
            EXPECT_EQ(OutputDevice::LinkOrder()(a, b), std::less<std::u16string>()(a, b))
                << Utf16(a) << " / " << Utf16(b);
    }
    Vorsk::ByteStreamBuf output;
    const auto device = TextDevice(output);
    for (const std::u16string& link : links)
        Write(*device, u"x", 0, link);
    std::set<std::u16string> plain(links.begin(), links.end());
    // The empty link was written too but is never held, so it is taken out of the expected set.
    plain.erase(u"");
    // With both ends given for both ranges, a difference in length fails as well as a difference
    // in order.
    EXPECT_TRUE(std::equal(device->GetLinkS().begin(), device->GetLinkS().end(), plain.begin(), plain.end()));
}

TEST(OutputDevice, SizeLimit)
{
    Vorsk::ByteStreamBuf unlimited;
    const auto open = TextDevice(unlimited);
    Write(*open, std::u16string(100000, u'x'));
    EXPECT_FALSE(open->IsFull());

    Vorsk::ByteStreamBuf output;
    // The limit is in bytes and each character takes two: "ab" makes exactly 4, and "c" brings it
    // to 6.
    const auto device = TextDevice(output, 4);
    Write(*device, u"ab");
    EXPECT_FALSE(device->IsFull()) << "exactly the limit is no overflow";
    EXPECT_THROW(Write(*device, u"c"), ZorvoConvertersNS::OverflowException);
    EXPECT_TRUE(device->IsFull());
    EXPECT_EQ(Units(output), u"abc") << "the string that passed the limit is written";
    // Clearing empties the output, so the device has room again and is no longer full.
    device->Clear();
    EXPECT_FALSE(device->IsFull());
}

TEST(OutputDevice, OverrideOutputBuffer)
{
    Vorsk::ByteStreamBuf output;
    const auto device = TextDevice(output);
    Write(*device, u"old");
    Vorsk::ByteStreamBuf source(Utf16(u"skip new"));
    // A text device cannot take HTML as its output. It refuses, keeps what it has, and the
    // conversion has to go on.
    EXPECT_FALSE(device->OverrideOutputBuffer(source, VorskDetection::DOC_HTML));
    EXPECT_EQ(Units(output), u"old");
    EXPECT_FALSE(device->IsOverridden());

    // Ten bytes are the five characters "skip ". The source now stands at "new", and the override
    // takes over from that position, not from the start.
    char skipped[10];
    source.Get(skipped, 10);
    // The source's format fits, so its text replaces "old" instead of being added to it.
    EXPECT_TRUE(device->OverrideOutputBuffer(source, VorskDetection::DOC_UNICODE_TEXT));
    EXPECT_EQ(Units(output), u"new");
    Write(*device, u"later");
    device->StartTable(OutputDevice::DEFAULT_START_TABLE_PARAMS);
    EXPECT_EQ(Units(output), u"new") << "an overridden device ignores events";
    Vorsk::ByteStreamBuf other;
    // The same format was refused at first; now the answer is true because the device has its
    // output already, and this source is not used.
    EXPECT_TRUE(device->OverrideOutputBuffer(other, VorskDetection::DOC_HTML)) << "still overridden";
}

TEST(OutputDevice, DocumentTitle)
{
    Vorsk::ByteStreamBuf output;
    const Vorsk::SmartPtr<TitledDevice> device(new TitledDevice(&output, "", 0, 0));
    EXPECT_EQ(device->GenerateDocumentTitle(u""), u"Unknown document title.");
    // This has to be checked before GetDocumentInfo is called below, since that call creates a
    // record when there is none.
    EXPECT_FALSE(device->HasDocumentInfo()) << "the title rule creates no information";
    EXPECT_EQ(device->GenerateDocumentTitle(u"Given"), u"Given");
    device->GetDocumentInfo();
    EXPECT_EQ(device->GenerateDocumentTitle(u""), u"Unknown document title.");
    device->GetDocumentInfo()->Title(u"Info");
    // The order is the title given, then the one in the information, then the fixed text. A record
    // with an empty title, as just before, counts as having none.
    EXPECT_EQ(device->GenerateDocumentTitle(u""), u"Info");
    EXPECT_EQ(device->GenerateDocumentTitle(u"Given"), u"Given");
}

TEST(OutputDevice, Attachments)
{
    Vorsk::ByteStreamBuf output;
    const auto device = TextDevice(output);
    Document read("");
    EXPECT_FALSE(device->GetNextAttachment(read));
    device->AddAttachment(Attachment(u"one", "1111"));
    // 70000 does not fit in 16 bits: a size cut to that width would come back as 4464.
    device->AddAttachment(Attachment(u"two", std::string(70000, '2')));
    ASSERT_TRUE(device->GetNextAttachment(read));
    EXPECT_EQ(read.FileName(), u"one");
    // Attachments come out in the order they were added, and each is handed out once, so after the
    // second there is none left.
    ASSERT_TRUE(device->GetNextAttachment(read));
    EXPECT_EQ(read.FileName(), u"two");
    EXPECT_EQ(read.CmpDocumentData().Size(), 70000u);
    EXPECT_FALSE(device->GetNextAttachment(read));
}

TEST(OutputDevice, ClearReleasesTheInformation)
{
    Vorsk::ByteStreamBuf output;
    const auto device = TextDevice(output);
    // The test keeps its own reference to the record. It therefore stays alive after the clearing,
    // and a new record cannot end up at the same address and spoil the comparison below.
    const Vorsk::SmartPtr<DocumentInfo> info(new DocumentInfo);
    info->Title(u"T");
    device->SetDocumentInfo(info);
    EXPECT_EQ(device->GetDocumentInfo().Get(), info.Get());
    Write(*device, u"x", 0, u"l");
    device->AddAttachment(Attachment(u"a", "a"));
    device->StartDocument({.Positioned = true, .XFactor = 2});
    device->StartPage(OutputDevice::DEFAULT_START_PAGE_PARAMS);
    device->Clear();
    // Asked first, because the next line creates a new record by asking for it.
    EXPECT_FALSE(device->HasDocumentInfo());
    EXPECT_NE(device->GetDocumentInfo().Get(), info.Get());
    EXPECT_EQ(device->GetDocumentInfo()->Title(), u"");
    EXPECT_EQ(output.Bytes(), "");
    EXPECT_TRUE(device->GetLinkS().empty());
    Document read("");
    EXPECT_FALSE(device->GetNextAttachment(read));
    EXPECT_FALSE(device->IsPositioned());
    EXPECT_EQ(device->PageCount(), 0u);
    EXPECT_EQ(device->XFactor(), 2.0f) << "factors stay";
}

// A text device with a bold and a set-aside buffer, document information
// and two links, as byte tables.
TEST(OutputDevice, PipeDataAsBytes)
{
    Vorsk::ByteStreamBuf output;
    Vorsk::ByteStreamBuf bold;
    Vorsk::ByteStreamBuf setAside;
    // The braces set all entries to null, so only the two buffers assigned below are present.
    OutputDevice::Buffers extra{};
    extra[OutputDevice::EXTRA_BOLD] = &bold;
    extra[OutputDevice::EXTRA_SET_ASIDE] = &setAside;
    const Vorsk::SmartPtr<TextOutputDevice> device(new TextOutputDevice(&output, "", 5, 0, extra));
    device->GetDocumentInfo()->Title(u"T");
    // Bold text goes to the main output and to the bold buffer; the string after it goes to the
    // main output only. That gives "ab" and "a".
    Write(*device, u"a", ZorvoConvertersNS::ConverterString::STRING_BOLD, u"http://b");
    Write(*device, u"b", 0, u"http://a");
    const std::string info = Encoded(*device->GetDocumentInfo());

    // The header is 15 bytes: a 0 for a single device, the type 1 and the 5 from the constructor
    // in four bytes each, five flags for the extra buffers, of which the third and the fifth are
    // set, and the flag for the information that follows.
    EXPECT_EQ(PreData(*device, true), Bytes({0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 1, 0, 1, 1}) + info);
    EXPECT_EQ(PreData(*device, false), Bytes({0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 1, 0, 1, 0}));

    const std::string post = PostData(*device, true);
    // A buffer that is present is a 1, its size in four bytes and its bytes; an absent one is a
    // single 0. The main output comes first, then the five extra ones. The set-aside buffer is
    // present but empty, so its size is 0.
    const std::string buffers = Bytes({1, 4, 0, 0, 0, 'a', 0, 'b', 0, 0, 0, 1, 2, 0, 0, 0, 'a', 0, 0, 1, 0, 0, 0, 0});
    EXPECT_EQ(Hex(post), Hex(buffers + Bytes({1}) + info + Bytes({0, 0, 0, 0, 2, 0, 0, 0}) +
                             Bytes({8, 0}) + Utf16(u"http://a") + Bytes({8, 0}) + Utf16(u"http://b")));
    // Without the information the links are left out too: one flag, four bytes for attachments and
    // four for links, all 0.
    EXPECT_EQ(Hex(PostData(*device, false)), Hex(buffers + Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0})));

    // Read into a fresh device of the same kind: equal.
    Vorsk::ByteStreamBuf output2;
    Vorsk::ByteStreamBuf bold2;
    Vorsk::ByteStreamBuf setAside2;
    OutputDevice::Buffers extra2{};
    extra2[OutputDevice::EXTRA_BOLD] = &bold2;
    extra2[OutputDevice::EXTRA_SET_ASIDE] = &setAside2;
    const Vorsk::SmartPtr<TextOutputDevice> copy(new TextOutputDevice(&output2, "", 5, 0, extra2));
    ReadPostData(*copy, post);
    EXPECT_EQ(output2.Bytes(), output.Bytes());
    EXPECT_EQ(bold2.Bytes(), bold.Bytes());
    EXPECT_EQ(copy->GetDocumentInfo()->Title(), u"T");
    EXPECT_EQ(copy->GetLinkS(), device->GetLinkS());
    // Writing the copy out again must give the same bytes, which also covers what the single
    // checks above do not look at.
    EXPECT_EQ(PostData(*copy, true), post);
}

TEST(OutputDevice, PostDataAttachments)
{
    Vorsk::ByteStreamBuf output;
    const auto writer = TextDevice(output);
    writer->AddAttachment(Attachment(u"one", "1"));
    writer->AddAttachment(Attachment(u"two", "22"));
    // Attachments are sent even when the information is not.
    const std::string post = PostData(*writer, false);

    Vorsk::ByteStreamBuf output2;
    const auto reader = TextDevice(output2);
    ReadPostData(*reader, post);
    Document read("");
    ASSERT_TRUE(reader->GetNextAttachment(read));
    EXPECT_EQ(read.FileName(), u"one");
    ASSERT_TRUE(reader->GetNextAttachment(read));
    EXPECT_EQ(read.FileName(), u"two");
    EXPECT_FALSE(reader->GetNextAttachment(read));

    // Data without attachments: size 0, and the reader keeps its own.
    Vorsk::ByteStreamBuf output3;
    const auto empty = TextDevice(output3);
    const std::string none = PostData(*empty, true);
    // The 19 bytes are the main output with its size of 0, five absent extra buffers, no
    // information, no attachments and no links.
    EXPECT_EQ(none, Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    Vorsk::ByteStreamBuf output4;
    const auto keeper = TextDevice(output4);
    keeper->AddAttachment(Attachment(u"mine", "m"));
    ReadPostData(*keeper, none);
    ASSERT_TRUE(keeper->GetNextAttachment(read));
    EXPECT_EQ(read.FileName(), u"mine");
}

TEST(OutputDevice, PostDataReaderStaysInStep)
{
    Vorsk::ByteStreamBuf output;
    Vorsk::ByteStreamBuf italic;
    OutputDevice::Buffers extra{};
    extra[OutputDevice::EXTRA_ITALIC] = &italic;
    const auto writer = TextDevice(output, 0, extra);
    Write(*writer, u"it", ZorvoConvertersNS::ConverterString::STRING_ITALIC, u"http://l");
    const std::string post = PostData(*writer, true);

    // A reader without the italic buffer drops its bytes and reads the rest.
    Vorsk::ByteStreamBuf output2;
    const auto reader = TextDevice(output2);
    // The sizes in the data let the reader pass over a buffer it does not have. If it stopped
    // there or skipped too little, the links at the end would come out wrong.
    ReadPostData(*reader, post);
    EXPECT_EQ(Units(output2), u"it");
    EXPECT_EQ(reader->GetLinkS(), OutputDevice::LinkSet{u"http://l"});

    // Cut anywhere: the end-of-data error, no allocation from the sizes.
    for (std::size_t cut = 0; cut < post.size(); ++cut) {
        // Every length short of the whole is tried, from 0 on, each with a new device so that
        // nothing is left over from the cut before.
        Vorsk::ByteStreamBuf output3;
        const auto partial = TextDevice(output3);
        EXPECT_THROW(ReadPostData(*partial, post.substr(0, cut)), Vorsk::BinaryStreamGetEOFException) << cut;
    }
    // The data claims a main output of 4294967295 bytes and brings only two. The reader may find
    // the shortage only by running out of data, not by reserving the claimed size first.
    const std::string huge = Bytes({1, 0xFF, 0xFF, 0xFF, 0xFF, 'x', 0});
    Vorsk::ByteStreamBuf output5;
    const auto claimed = TextDevice(output5);
    EXPECT_THROW(ReadPostData(*claimed, huge), Vorsk::BinaryStreamGetEOFException);
    // The length is given because the text contains a zero byte, which would otherwise end it
    // after "x".
    EXPECT_EQ(output5.Bytes(), std::string("x\0", 2)) << "what arrived is kept";
}

TEST(VoidOutputDevice, WritesNothing)
{
    const Vorsk::SmartPtr<ZorvoConvertersNS::VoidOutputDevice> device(new ZorvoConvertersNS::VoidOutputDevice("/tmp"));
    // This device has a bit of its own, 8, beside the 1 of text and the 2 of HTML.
    EXPECT_EQ(device->GetOutputTypes(), 8u);
    EXPECT_EQ(device->GetOutputFileFormat(), VorskDetection::DOC_UNKNOWN);
    // The text is thrown away, so the size stays 0 and the device does not fill up, but the link
    // passes through the base class and is kept.
    Write(*device, std::u16string(1000, u'x'), 0, u"http://l");
    EXPECT_EQ(device->Size(), 0u);
    EXPECT_FALSE(device->IsFull());
    EXPECT_FALSE(device->HasTextData());
    EXPECT_EQ(device->GetLinkS().size(), 1u) << "the base still collects links";
    // The usual 15 bytes of a single device, with the type 8 and no extra buffers or information.
    EXPECT_EQ(PreData(*device, false), Bytes({0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

} // namespace OutputDeviceTests
