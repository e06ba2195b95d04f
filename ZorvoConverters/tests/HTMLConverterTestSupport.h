#pragma once
// Helpers of the HTML converter tests: a text device that records the
// events, strings and page offers it receives, and one conversion run on
// a page.

#include "ConvertersTestConversion.h"

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoHTMLConverter.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <VorskDetection/VorskFileDetection.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ZorvoConverters::Testing {

// The recording device's own text buffer, built before the device.
struct HTMLRecordingBuffer {
    Vorsk::ByteStreamBuf output;
};

// A text device that says it also makes HTML (so that the page is offered
// to it), takes the offer or not as told, and records what it receives.
// `Trace` lists the events: "doc(<title>)", "page", "/page", "offer",
// "/doc", and each string as its UTF-8 text in quotes, followed by
// "#<bits in hex>" when it has bits and "@<link>" when it has a link.
class HTMLRecordingDevice : public HTMLRecordingBuffer, public ZorvoConvertersNS::TextOutputDevice {
public:
    struct Written {
        std::u16string Text;
        std::uint32_t Bits;
        std::u16string Link;
    };

    // `limit`: the device's maximum output size, 0 for none.
    explicit HTMLRecordingDevice(bool takeOffer = false, std::uint32_t limit = 0)
        : TextOutputDevice(&output, "", 0, limit), takeOffer(takeOffer)
    {
    }

    std::uint32_t GetOutputTypes() const override { return OUTPUT_TEXT | OUTPUT_HTML; }
    void StartPage(const StartPageParams& params) override
    {
        events.push_back("page");
        TextOutputDevice::StartPage(params);
    }
    void EndPage() override
    {
        events.push_back("/page");
        TextOutputDevice::EndPage();
    }
    void EndDocument() override
    {
        events.push_back("/doc");
        TextOutputDevice::EndDocument();
    }
    bool OverrideOutputBuffer(Vorsk::BinaryStreamBuf& source, VorskDetection::DocumentTypes type) override
    {
        events.push_back("offer");
        offeredType = type;
        offered.clear();
        source.Copy(offered, 0xFFFFFFFF);
        return takeOffer;
    }

    // The events joined by " | ".
    std::string Trace() const
    {
        std::string trace;
        for (const std::string& event : events)
            trace += (trace.empty() ? "" : " | ") + event;
        return trace;
    }
    // The texts of the strings written, joined.
    std::u16string Text() const
    {
        std::u16string text;
        for (const Written& string : strings)
            text += string.Text;
        return text;
    }

    bool takeOffer;
    std::vector<std::string> events;
    std::vector<Written> strings;
    std::string offered;
    VorskDetection::DocumentTypes offeredType = VorskDetection::DOC_OTHER;

protected:
    void vStartDocument(const StartDocumentParams& params) override
    {
        events.push_back("doc(" + Platform::NarrowToUtf8(params.Title) + ")");
        TextOutputDevice::vStartDocument(params);
    }
    void vWriteString(const ZorvoConvertersNS::ConverterString& text, const std::u16string& link) override
    {
        std::string event = "'" + Platform::NarrowToUtf8(text.String()) + "'";
        if (text.StringAttributes() != 0) {
            char bits[16];
            std::snprintf(bits, sizeof bits, "#%x", static_cast<unsigned>(text.StringAttributes()));
            event += bits;
        }
        if (!link.empty())
            event += "@" + Platform::NarrowToUtf8(link);
        events.push_back(event);
        strings.push_back(Written{text.String(), text.StringAttributes(), link});
        TextOutputDevice::vWriteString(text, link);
    }
};

// Converts `page` (bytes) named `uri` into `device` with the converter.
inline void ConvertPage(const ZorvoConvertersNS::BaseConverter& converter, ZorvoConvertersNS::OutputDevice& device,
                        const std::string& page, const std::u16string& uri = u"http://www.example.com/docs/page.html")
{
    Conversion conversion(device, page);
    conversion.uri = uri;
    conversion.Run(converter);
}

} // namespace ZorvoConverters::Testing
