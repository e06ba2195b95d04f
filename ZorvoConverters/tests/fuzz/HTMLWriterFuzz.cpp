// The XHTML page writer and the style sheet's reader over fuzzer bytes.
// The first byte chooses: even, the rest is a style sheet's stream form,
// which must read back to the same bytes once accepted; odd, the rest
// draws a page of texts, links, positions and factors (NaN and infinities
// among them), which the XML library must find well-formed.

#include "ConvertersFuzzInput.h"

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoHTMLGenerator.h>
#include <ZorvoConverters/ZorvoHTMLStyleManager.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using ZorvoConverters::Fuzzing::Input;
using ZorvoConvertersNS::ConverterString;
using ZorvoConvertersNS::HTMLGenerator;
using ZorvoConvertersNS::HTMLStyleSheet;

std::string Encode(const HTMLStyleSheet& sheet)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    stream << sheet;
    return out.Bytes();
}

bool Decode(std::string_view bytes, HTMLStyleSheet& sheet)
{
    Vorsk::ByteStreamBuf in(bytes);
    Vorsk::BinaryStream stream(in);
    try {
        stream >> sheet;
    } catch (const Vorsk::BinaryStreamException&) {
        return false;
    }
    return true;
}

void FuzzStyleSheet(std::string_view bytes)
{
    const Vorsk::SmartPtr<HTMLStyleSheet> sheet(new HTMLStyleSheet);
    if (!Decode(bytes, *sheet)) {
        if (sheet->Text() != HTMLStyleSheet::DEFAULT_TEXT || !sheet->IsMerged())
            std::abort(); // a refused stream changes nothing
        return;
    }
    const std::string first = Encode(*sheet);
    const Vorsk::SmartPtr<HTMLStyleSheet> again(new HTMLStyleSheet);
    if (!Decode(first, *again) || Encode(*again) != first)
        std::abort();
    Vorsk::ByteStreamBuf page;
    HTMLGenerator generator(page);
    sheet->Output(generator);
    if (page.Bytes() != sheet->Text())
        std::abort();
}

void FuzzPage(Input& input)
{
    Vorsk::ByteStreamBuf page;
    HTMLGenerator generator(page);
    const Vorsk::SmartPtr<ZorvoConvertersNS::HTMLStyleManager> styles(new ZorvoConvertersNS::HTMLStyleManager);
    generator.WriteDocumentHead(input.Text(), "", HTMLGenerator::XHTML_STRICT_SYSTEM_ID);
    styles->RegisterFont(styles->RegisterFontFamily("Arial", false, false), input.Field(), input.Field());
    styles->RegisterTableStyle({input.Field(), input.Field(), input.Field()});
    styles->OutputStyles(generator);
    generator.WriteHeadEnd();
    generator.OpenPage(input.Number(), input.Field(), input.Field(), input.Text(), {});
    for (int i = 0; i < 64 && !input.Empty(); ++i) {
        ConverterString text(input.Text(), input.Number(), input.Float(), input.Float(), input.Float(), input.Float());
        const std::u16string link = input.Text();
        generator.Preformatted((input.Byte() & 1) != 0);
        if (input.Byte() % 2 == 0)
            generator.WriteText(text, link);
        else
            generator.WritePositionedText(text, link, (input.Byte() & 1) != 0, input.Field(), input.Float(),
                                          input.Float());
    }
    generator.ClosePage();
    generator.WriteDocumentEnd();
    if (!ZorvoConverters::Fuzzing::IsWellFormed(page))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0) {
        FuzzStyleSheet(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    } else {
        Input input(data + 1, size - 1);
        FuzzPage(input);
    }
    return 0;
}
