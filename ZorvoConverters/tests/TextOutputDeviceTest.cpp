// The text output device: flowing text with its extra buffers, positioned
// pages in reading order, the text to summarize.

#include "ConvertersTestDevices.h"

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <string>

namespace TextOutputDeviceTests {

using ZorvoConverters::Testing::Place;
using ZorvoConverters::Testing::Units;
using ZorvoConverters::Testing::Utf16;
using ZorvoConverters::Testing::Write;
using ZorvoConvertersNS::ConverterString;
using ZorvoConvertersNS::OutputDevice;
using ZorvoConvertersNS::TextOutputDevice;

// A text device over its output and all five extra buffers.
struct TextSetup {
    // Passing false leaves `extra` value-initialized, so the device gets a null pointer for every
    // extra buffer. Otherwise extra[i] points at buffers[i], so an ExtraBuffer value is an index
    // into both.
    explicit TextSetup(bool withExtras = true, std::uint32_t flags = 0)
    {
        OutputDevice::Buffers extra{};
        if (withExtras) {
            for (std::size_t i = 0; i < extra.size(); ++i)
                extra[i] = &buffers[i];
        }
        device = new TextOutputDevice(&output, "", flags, 0, extra);
    }
    std::u16string Extra(OutputDevice::ExtraBuffer which) const { return Units(buffers[which]); }

    // The device works on pointers to these buffers, so they are declared before it. Members are
    // destroyed in reverse order, and the smart pointer lets go of the device while its buffers
    // still exist.
    Vorsk::ByteStreamBuf output;
    Vorsk::ByteStreamBuf buffers[OutputDevice::EXTRA_BUFFER_COUNT];
    Vorsk::SmartPtr<TextOutputDevice> device;
};

TEST(TextOutputDevice, FlowingTable)
{
    TextSetup text;
    TextOutputDevice& device = *text.device;
    device.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    Write(device, u"A", ConverterString::STRING_BOLD);
    device.StartTable(OutputDevice::DEFAULT_START_TABLE_PARAMS);
    device.StartRow(OutputDevice::DEFAULT_START_ROW_PARAMS);
    device.StartCell(OutputDevice::DEFAULT_START_CELL_PARAMS);
    Write(device, u"C");
    device.EndCell();
    device.EndRow();
    device.EndTable();
    device.EndDocument();
    // The calls around the strings supply the white space here: two line breaks after A, a blank
    // before the cell's text and a line break at the end. The bold copy gets none of it.
    EXPECT_EQ(Units(text.output), u"A\n\n C\n");
    EXPECT_EQ(text.Extra(OutputDevice::EXTRA_BOLD), u"A");
    EXPECT_EQ(text.Extra(OutputDevice::EXTRA_ITALIC), u"");
}

TEST(TextOutputDevice, ExtraBuffers)
{
    struct Case {
        const char* name;
        // Bits and font size together decide where x goes. `output` is the main buffer, and the
        // fields after it stand for the extra buffers in the order they are compared below.
        std::uint32_t bits;
        float fontSize;
        const char16_t* output;
        const char16_t* underlined;
        const char16_t* large;
        const char16_t* bold;
        const char16_t* italic;
        const char16_t* setAside;
    };
    // Size 13 counts as large and 12.5 does not, while the bits 0xC fill the large buffer at size
    // 0. Set-aside text goes nowhere else: 0x80 at size 20 is missing from the large buffer, and
    // 0x101 shares a bit with the 0x3 of the first case but leaves bold and italic empty. 0x381 is
    // 0x200 + 0x100 + 0x80 + 0x1; 0x200 is the one bit no other case has, and with it the
    // set-aside buffer stays empty too.
    const Case cases[] = {
        {"bold italic at 13", 0x3, 13.0f, u"x", u"", u"x", u"x", u"x", u""},
        {"underlined and large by bit", 0xC, 0, u"x", u"x", u"x", u"", u"", u""},
        {"12.5 is not large", 0, 12.5f, u"x", u"", u"", u"", u"", u""},
        {"set aside", 0x80, 20, u"", u"", u"", u"", u"", u"x "},
        {"hidden", 0x101, 0, u"", u"", u"", u"", u"", u"x "},
        {"dropped", 0x381, 20, u"", u"", u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        // A new setup for each case keeps one case's text out of the buffers compared for the
        // next.
        TextSetup text;
        Write(*text.device, u"x", c.bits, u"", c.fontSize);
        EXPECT_EQ(Units(text.output), c.output) << c.name;
        EXPECT_EQ(text.Extra(OutputDevice::EXTRA_UNDERLINED), c.underlined) << c.name;
        EXPECT_EQ(text.Extra(OutputDevice::EXTRA_LARGE), c.large) << c.name;
        EXPECT_EQ(text.Extra(OutputDevice::EXTRA_BOLD), c.bold) << c.name;
        EXPECT_EQ(text.Extra(OutputDevice::EXTRA_ITALIC), c.italic) << c.name;
        EXPECT_EQ(text.Extra(OutputDevice::EXTRA_SET_ASIDE), c.setAside) << c.name;
    }
    // Without a set-aside buffer, set-aside text is dropped.
    TextSetup bare(false);
    Write(*bare.device, u"hidden", 0x100);
    Write(*bare.device, u"shown", 0x1);
    // The exact match shows that the dropped string leaves no blank behind, and that text with a
    // style bit still reaches the output when its extra buffer is null.
    EXPECT_EQ(Units(bare.output), u"shown");
}

TEST(TextOutputDevice, PositionedPages)
{
    TextSetup text;
    TextOutputDevice& device = *text.device;
    device.StartDocument({.Positioned = true});
    device.StartPage(OutputDevice::DEFAULT_START_PAGE_PARAMS);
    device.StartTable(OutputDevice::DEFAULT_START_TABLE_PARAMS);
    device.StartRow(OutputDevice::DEFAULT_START_ROW_PARAMS);
    device.StartCell(OutputDevice::DEFAULT_START_CELL_PARAMS);
    // From 700 to 688 is a new line; 688.02 is only 0.02 off 688 and still counts as the same base
    // line.
    Place(device, u"first", 50, 700, 10, 200);
    Place(device, u"second", 50, 688, 10, 200, ConverterString::STRING_BOLD);
    Place(device, u"same line", 50, 688.02f, 10, 200, ConverterString::STRING_BOLD);
    EXPECT_EQ(text.output.Bytes(), "") << "nothing before the page ends";
    // Two bytes for each UTF-16 unit of the held strings: 2 * 20 = 40. The blanks and line breaks
    // that join them are not in it.
    EXPECT_EQ(device.Size(), 2u * (6 + 5 + 9)) << "pending strings count";
    device.EndCell();
    device.EndRow();
    device.EndTable();
    device.EndPage();
    // One column: arrival order, the base line joined with a blank (which
    // the bold copy keeps besides the blank after every string).
    EXPECT_EQ(Units(text.output), u"first\nsecond same line\n");
    // The first string is not bold and leaves nothing here, not even its line break.
    EXPECT_EQ(text.Extra(OutputDevice::EXTRA_BOLD), u"second  same line \n");
    EXPECT_EQ(device.PageCount(), 1u);

    // A page without strings writes nothing.
    device.StartPage(OutputDevice::DEFAULT_START_PAGE_PARAMS);
    device.EndPage();
    EXPECT_EQ(Units(text.output), u"first\nsecond same line\n");
    // The empty page counts all the same.
    EXPECT_EQ(device.PageCount(), 2u);
}

TEST(TextOutputDevice, FlowingPagesAreNotCounted)
{
    TextSetup text;
    text.device->StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    text.device->StartPage(OutputDevice::DEFAULT_START_PAGE_PARAMS);
    // Without Positioned the count stays 0 after StartPage; the positioned document above has 1
    // once its first page has ended.
    EXPECT_EQ(text.device->PageCount(), 0u);
}

TEST(TextOutputDevice, PendingStringsAreBounded)
{
    TextSetup text(false);
    TextOutputDevice& device = *text.device;
    device.StartDocument({.Positioned = true});
    device.StartPage(OutputDevice::DEFAULT_START_PAGE_PARAMS);
    // The remainder spreads the strings over 50 base lines, from 700 down to 700 - 49 * 12 = 112,
    // again and again. The loop stops one string short of the limit, so all of them are still
    // held.
    for (std::size_t i = 0; i < TextOutputDevice::MAX_PENDING_STRINGS - 1; ++i)
        Place(device, u"w", 50, 700.0f - static_cast<float>(i % 50) * 12, 10, 10);
    EXPECT_EQ(text.output.Bytes(), "");
    // This string reaches MAX_PENDING_STRINGS, and the device writes without waiting for EndPage.
    Place(device, u"w", 50, 100, 10, 10);
    EXPECT_FALSE(text.output.Bytes().empty()) << "the full page of pending strings is written";
    const std::size_t written = text.output.Bytes().size();
    // Counting starts afresh after that write, so this string is held until EndPage.
    Place(device, u"v", 50, 100, 10, 10);
    EXPECT_EQ(text.output.Bytes().size(), written);
    device.EndPage();
    // `written` counts bytes and a unit has two, so written / 2 is the index of the first unit
    // that EndPage added.
    EXPECT_EQ(Units(text.output).substr(written / 2), u"v\n");
}

TEST(TextOutputDevice, TextToSummarize)
{
    TextSetup text;
    TextOutputDevice& device = *text.device;
    EXPECT_TRUE(device.NeedsTextToSummarize());
    // As long as nothing is offered, the device's own output is the text to summarize, and it
    // counts only once something has been written to it.
    EXPECT_FALSE(device.HasTextToSummarize());
    EXPECT_FALSE(device.HasTextData());
    Write(device, u"body");
    EXPECT_TRUE(device.HasTextToSummarize());
    EXPECT_EQ(device.TextToSummarize(), &text.output);
    EXPECT_TRUE(device.HasTextData());
    EXPECT_EQ(device.TextData(), &text.output);

    Vorsk::ByteStreamBuf first(Utf16(u"first offer"));
    device.TextToSummarize(first);
    Vorsk::ByteStreamBuf second(Utf16(u"xxsecond"));
    // Four bytes are the two units of "xx". An offer is taken from its read position on: the
    // offered buffer, read from 0, gives "second" and not "xxsecond".
    char skipped[4];
    second.Get(skipped, 4);
    device.TextToSummarize(second);
    Vorsk::BinaryStreamBuf* offered = device.TextToSummarize();
    ASSERT_NE(offered, &text.output);
    std::u16string units;
    offered->SeekG(0);
    offered->Copy(units, 0xFFFFFFFF);
    EXPECT_EQ(units, u"second") << "an offer replaces the earlier one";

    // Clear must forget both the offer and the "body" written earlier; either one left over would
    // still count as text to summarize.
    device.Clear();
    EXPECT_FALSE(device.HasTextToSummarize());
}

} // namespace TextOutputDeviceTests
