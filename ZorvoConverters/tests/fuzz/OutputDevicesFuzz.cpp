// The HTML, XML and text devices under one multiple device, driven by
// event sequences drawn from fuzzer bytes. The first byte chooses: bit 0
// a balanced sequence (well nested, one document), else any events in any
// order (ends without starts, second starts, clears, overrides); bit 1 a
// positioned document; bit 2 small size limits on the members. Nothing may
// crash, and the HTML page of a balanced sequence must be well-formed for
// the XML library, as must the XML document when it did not overflow.

#include "ConvertersFuzzInput.h"

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoHTMLGenerator.h>
#include <ZorvoConverters/ZorvoHTMLOutputDevice.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>
#include <ZorvoConverters/ZorvoMultipleOutputDevice.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>
#include <ZorvoConverters/ZorvoXMLOutputDevice.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskDetection/VorskFileDetection.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ZorvoConverters::Fuzzing::Input;
using ZorvoConvertersNS::ConverterString;
using ZorvoConvertersNS::OutputDevice;

enum Kind { SECTION, PAGE, PARAGRAPH, ALIGNMENT, BULLET, TABLE, ROW, CELL, FONT, PRE, KIND_COUNT };

const OutputDevice::CSSClassV CLASSES{"pdfPage", "x"};

void Start(OutputDevice& device, Kind kind, Input& input)
{
    const OutputDevice::CSSClassV& classes = (input.Byte() & 1) != 0 ? CLASSES : OutputDevice::EMPTY_CSS_CLASSV;
    switch (kind) {
    case SECTION:
        device.StartSection({.Width = input.Field(), .CSSClasses = classes});
        break;
    case PAGE:
        device.StartPage(OutputDevice::StartPageParams(input.Field(), input.Field(), input.Text(), classes));
        break;
    case PARAGRAPH:
        device.StartParagraph({input.Field(), input.Field(), input.Field()});
        break;
    case ALIGNMENT:
        device.StartAlignment({.Alignment = ZorvoConvertersNS::AlignmentTypes(input.Byte() % 7)});
        break;
    case BULLET:
        device.StartBullet();
        break;
    case TABLE:
        device.StartTable({input.Field(), input.Field(), input.Field(), input.Field(), input.Field(), classes});
        break;
    case ROW:
        device.StartRow({.Height = input.Field(), .CSSClasses = classes});
        break;
    case CELL:
        device.StartCell({.Width = input.Field(),
                          .Alignment = ZorvoConvertersNS::AlignmentTypes(input.Byte() % 7),
                          .VerticalAlignment = ZorvoConvertersNS::VerticalAlignmentTypes(input.Byte() % 6),
                          .FontID = input.Field(),
                          .ColumnSpan = input.Field(),
                          .RowSpan = input.Field(),
                          .BackgroundColor = input.Field(),
                          .LeftBorderWidth = input.Field(),
                          .LeftBorderColor = input.Field(),
                          .TopBorderWidth = input.Field(),
                          .TopBorderColor = input.Field(),
                          .CSSClasses = classes});
        break;
    case FONT: {
        const std::string name = (input.Byte() & 1) != 0 ? "Times New Roman" : "Courier";
        const std::uint32_t family = device.DefineFontName({.Name = name, .FixedPitch = (input.Byte() & 1) != 0});
        const std::uint32_t font = device.DefineFont({.FontNameID = family, .Size = input.Field(), .Color = input.Field()});
        device.StartFont({.FontID = (input.Byte() & 3) != 0 ? font : input.Field()});
        break;
    }
    case PRE:
        device.StartPreFormattedText();
        break;
    default:
        break;
    }
}

void End(OutputDevice& device, Kind kind)
{
    switch (kind) {
    case SECTION:
        device.EndSection();
        break;
    case PAGE:
        device.EndPage();
        break;
    case PARAGRAPH:
        device.EndParagraph();
        break;
    case ALIGNMENT:
        device.EndAlignment();
        break;
    case BULLET:
        device.EndBullet();
        break;
    case TABLE:
        device.EndTable();
        break;
    case ROW:
        device.EndRow();
        break;
    case CELL:
        device.EndCell();
        break;
    case FONT:
        device.EndFont();
        break;
    case PRE:
        device.EndPreFormattedText();
        break;
    default:
        break;
    }
}

// Writes a string; false once the whole device is full.
bool WriteString(OutputDevice& device, Input& input)
{
    ConverterString text(input.Text(), input.Number() & 0x3FF, input.Float(), input.Float(), input.Float(),
                         input.Float());
    try {
        device.WriteString(text, (input.Byte() & 3) == 0 ? input.Text() : std::u16string());
    } catch (const ZorvoConvertersNS::OverflowException&) {
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const std::uint8_t mode = input.Byte();
    const bool balanced = (mode & 1) != 0;
    const std::uint32_t limit = (mode & 4) != 0 ? 2000 : 0;

    Vorsk::ByteStreamBuf textOutput;
    Vorsk::ByteStreamBuf htmlOutput;
    Vorsk::ByteStreamBuf xmlOutput;
    Vorsk::ByteStreamBuf setAside;
    OutputDevice::Buffers extra{};
    extra[OutputDevice::EXTRA_SET_ASIDE] = &setAside;
    extra[OutputDevice::EXTRA_BOLD] = &setAside;
    const Vorsk::SmartPtr<ZorvoConvertersNS::HTMLStyleSheet> sheet(new ZorvoConvertersNS::HTMLStyleSheet);
    const Vorsk::SmartPtr<ZorvoConvertersNS::MultipleOutputDevice> multiple(new ZorvoConvertersNS::MultipleOutputDevice(""));
    multiple->AddOutputDevice(Vorsk::SmartPtr<OutputDevice>(
        new ZorvoConvertersNS::HTMLOutputDevice(&htmlOutput, "", 0, Vorsk::SmartPtrToConst<ZorvoConvertersNS::HTMLStyleSheet>(sheet.Get()),
                                                ZorvoConvertersNS::HTMLGenerator::XHTML_STRICT_SYSTEM_ID, limit, extra)));
    multiple->AddOutputDevice(Vorsk::SmartPtr<OutputDevice>(new ZorvoConvertersNS::XMLOutputDevice(&xmlOutput, "", 0, limit)));
    multiple->AddOutputDevice(Vorsk::SmartPtr<OutputDevice>(new ZorvoConvertersNS::TextOutputDevice(&textOutput, "", 0, limit, extra)));

    const std::u16string title = input.Text();
    multiple->StartDocument({.Title = title, .Positioned = (mode & 2) != 0, .XFactor = input.Float(),
                             .YFactor = input.Float(), .CSSClasses = (input.Byte() & 1) != 0 ? CLASSES : OutputDevice::EMPTY_CSS_CLASSV});
    if (balanced) {
        std::vector<Kind> open;
        bool full = false;
        for (int step = 0; step < 400 && !input.Empty() && !full; ++step) {
            const std::uint8_t action = input.Byte() % 4;
            if (action == 0 && open.size() < 32) {
                const Kind kind = Kind(input.Byte() % KIND_COUNT);
                Start(*multiple, kind, input);
                open.push_back(kind);
            } else if (action == 1 && !open.empty()) {
                End(*multiple, open.back());
                open.pop_back();
            } else {
                full = !WriteString(*multiple, input);
            }
        }
        // After an overflow the pipeline ends the document with elements
        // still open; otherwise the converter closes them.
        while (!full && !open.empty()) {
            End(*multiple, open.back());
            open.pop_back();
        }
        multiple->EndDocument();
        if (!ZorvoConverters::Fuzzing::IsWellFormed(htmlOutput))
            std::abort();
        // The XML device keeps no stack: its document is whole when the
        // converter closed everything and it never overflowed.
        if (!full && !multiple->GetMember(1)->IsFull() && !ZorvoConverters::Fuzzing::IsWellFormed(xmlOutput, "UTF-16LE"))
            std::abort();
        return 0;
    }
    for (int step = 0; step < 400 && !input.Empty(); ++step) {
        const std::uint8_t action = input.Byte() % 16;
        try {
            if (action < 5) {
                Start(*multiple, Kind(input.Byte() % KIND_COUNT), input);
            } else if (action < 10) {
                End(*multiple, Kind(input.Byte() % KIND_COUNT));
            } else if (action < 13) {
                WriteString(*multiple, input);
            } else if (action == 13) {
                multiple->EndDocument();
            } else if (action == 14) {
                multiple->StartDocument({.Positioned = (input.Byte() & 1) != 0});
            } else if ((input.Byte() & 7) == 0) {
                multiple->Clear();
            } else {
                Vorsk::ByteStreamBuf source("<x/>");
                multiple->OverrideOutputBuffer(source, VorskDetection::DocumentTypes(input.Byte() % 40));
            }
        } catch (const ZorvoConvertersNS::OverflowException&) {
        }
    }
    multiple->EndDocument();
    return 0;
}
