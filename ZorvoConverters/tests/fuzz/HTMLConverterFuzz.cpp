// The HTML converter through the pipeline over arbitrary bytes in several
// charsets. The first byte chooses: the page's encoding (bits 0-1: as it
// is, behind a UTF-8 mark, or each byte as a UTF-16 unit little- or
// big-endian behind its mark), a body-only converter (bit 2), a device that
// takes the page offer (bit 3), a small output limit (bit 4). What the
// device receives must keep the converter's promises: the offered page
// starts with the UTF-8 mark; no string is empty and white space between
// texts is at most three line feeds and a tab; a full conversion is one
// document, a body-only one strings alone (and the end of the document
// that the pipeline gives a device that became full).

#include "../HTMLConverterTestSupport.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoHTMLConverter.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

std::string Encoded(const std::uint8_t* data, std::size_t size, unsigned encoding)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    switch (encoding) {
    case 1:
        return "\xEF\xBB\xBF" + bytes;
    case 2:
    case 3: {
        std::string units = encoding == 2 ? std::string("\xFF\xFE", 2) : std::string("\xFE\xFF", 2);
        for (const char byte : bytes) {
            if (encoding == 2) {
                units += byte;
                units += '\0';
            } else {
                units += '\0';
                units += byte;
            }
        }
        return units;
    }
    default:
        return bytes;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ZorvoConverters::Testing;
    if (size == 0)
        return 0;
    static const ZorvoConvertersNS::HTMLConverter fullConverter("", false);
    static const ZorvoConvertersNS::HTMLConverter bodyConverter("", true);
    const std::uint8_t choice = data[0];
    const bool bodyOnly = (choice & 4) != 0;
    const std::string page = Encoded(data + 1, size - 1, choice & 3);
    HTMLRecordingDevice device((choice & 8) != 0, (choice & 16) != 0 ? 256 : 0);
    bool complete = true;
    try {
        ConvertPage(bodyOnly ? bodyConverter : fullConverter, device, page);
    } catch (const ZorvoConvertersNS::UnsupportedCharsetException&) {
        if (!device.events.empty())
            std::abort();
        return 0;
    } catch (const ZorvoConvertersNS::OverflowException&) {
        complete = false;
    }
    if (!device.offered.empty() && device.offered.compare(0, 3, "\xEF\xBB\xBF") != 0)
        std::abort();
    for (const auto& string : device.strings) {
        if (string.Text.empty())
            std::abort();
        const bool blank = std::all_of(string.Text.begin(), string.Text.end(),
                                       [](char16_t c) { return c == u'\n' || c == u'\t'; });
        if (blank && (std::count(string.Text.begin(), string.Text.end(), u'\n') > 3 ||
                      std::count(string.Text.begin(), string.Text.end(), u'\t') > 1))
            std::abort();
    }
    if (bodyOnly) {
        // A full device is ended by the pipeline.
        for (std::size_t i = 0; i < device.events.size(); ++i) {
            const bool ending = device.IsFull() && i + 1 == device.events.size() && device.events[i] == "/doc";
            if (device.events[i].front() != '\'' && !ending)
                std::abort();
        }
    } else if (complete && !device.IsFull()) {
        if (device.events.empty() || device.events.front().compare(0, 4, "doc(") != 0 || device.events.back() != "/doc")
            std::abort();
    }
    return 0;
}
