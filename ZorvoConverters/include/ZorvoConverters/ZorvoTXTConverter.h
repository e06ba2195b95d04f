#pragma once
// TXTConverter: plain text in any charset the detection can name, written
// to the device as preformatted text.
//
// The charset is detected on the raw bytes (UnsupportedCharsetException
// when none can be named, after the document and its preformatted block
// started), a leading byte-order mark (FF FE, EF BB BF or FE FF) is
// skipped whatever charset was found, and the text goes to the device in
// passes of at most 512 KiB of input, one string a pass: UTF-16LE as it
// stands (an odd last byte dropped), any other charset converted, the bytes
// of a character cut at the end of a pass carried into the next, and an
// incomplete character at the very end dropped. The stop flag is tested
// before each pass. An empty input writes nothing at all. Line ends, tabs
// and control characters are the device's to interpret; no document
// information is set.

#include <ZorvoConverters/ZorvoBaseConverter.h>

#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

class TXTConverter : public BaseConverter {
public:
    // Input bytes per pass (and per string written).
    static constexpr std::uint32_t PASS_SIZE = 0x80000;

    explicit TXTConverter(const std::string& temporaryPath);
    ~TXTConverter() override;

protected:
    void vConvert(const ConvertParams& params) const override;
};

} // namespace ZorvoConvertersNS
