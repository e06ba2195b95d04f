#pragma once
// A text device that lists the font events and strings it receives, for
// the WordPerfect tests: "define <size>", "start", "end" (of a font), and
// "<text>|<attribute bits>|<font size>" for each string; "document" and
// "/document" mark StartDocument and EndDocument.

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <string>
#include <vector>

namespace ZorvoConverters::Testing {

class WPEventDevice : public ZorvoConvertersNS::TextOutputDevice {
public:
    explicit WPEventDevice(std::uint32_t limit = 0) : TextOutputDevice(&output, "", 0, limit) {}

    std::uint32_t DefineFont(const DefineFontParams& params) override
    {
        events.push_back("define " + std::to_string(params.Size));
        return TextOutputDevice::DefineFont(params);
    }
    void StartFont(const StartFontParams& params) override
    {
        events.push_back("start");
        TextOutputDevice::StartFont(params);
    }
    void EndFont() override
    {
        events.push_back("end");
        TextOutputDevice::EndFont();
    }
    void EndDocument() override
    {
        events.push_back("/document");
        TextOutputDevice::EndDocument();
    }

    // The strings alone, joined.
    std::u16string Text() const
    {
        std::u16string text;
        for (const std::u16string& string : strings)
            text += string;
        return text;
    }

    Vorsk::ByteStreamBuf output;
    std::vector<std::string> events;
    std::vector<std::u16string> strings;
    // The style classes StartDocument named.
    CSSClassV documentClasses;

protected:
    void vStartDocument(const StartDocumentParams& params) override
    {
        events.push_back("document");
        documentClasses = params.CSSClasses;
        TextOutputDevice::vStartDocument(params);
    }
    void vWriteString(const ZorvoConvertersNS::ConverterString& text, const std::u16string& link) override
    {
        std::string narrow;
        for (const char16_t unit : text.String())
            narrow += unit < 0x80 ? static_cast<char>(unit) : '?';
        events.push_back(narrow + "|" + std::to_string(text.StringAttributes()) + "|" +
                         std::to_string(static_cast<int>(text.FontSize())));
        strings.push_back(text.String());
        TextOutputDevice::vWriteString(text, link);
    }
};

} // namespace ZorvoConverters::Testing
