#pragma once
// The code pages of an RTF document's text: the code page a font's
// character set (`\fcharsetN`) stands for, the lead bytes of the
// double-byte code pages, and the decoding of code-page bytes into UTF-16.
//
// The charset library converts the single-byte code pages it knows; the
// others (the double-byte code pages of Japanese, Chinese and Korean, and
// the Mac code pages but Roman) go through the C library's iconv.

#include <VorskCharset/VorskCharsetID.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ZorvoConvertersNS {

// The code page of the text of a font with character set `charset`; 0 for
// the ANSI, default and symbol sets (and unknown ones), whose text is in the
// document's code page.
Vorsk::CHARSET RTFFontCharsetCodePage(std::int32_t charset);

// Whether the code page writes some characters as a lead byte and a trail
// byte.
bool IsRTFDoubleByteCodePage(Vorsk::CHARSET codePage);

// Whether `byte` is a lead byte of the double-byte code page.
bool IsRTFLeadByte(Vorsk::CHARSET codePage, unsigned char byte);

// How many of the `bytes` end in whole characters of the double-byte code
// page: all of them, or all but a lead byte at the end whose trail is still
// to come.
std::size_t RTFWholeCharacters(Vorsk::CHARSET codePage, std::string_view bytes);

// Decodes code-page bytes into UTF-16, keeping one iconv descriptor per
// code page it met for its own life. Not thread-safe: one per conversion.
class RTFCodePageDecoder {
public:
    RTFCodePageDecoder() = default;
    ~RTFCodePageDecoder();

    RTFCodePageDecoder(const RTFCodePageDecoder&) = delete;
    RTFCodePageDecoder& operator=(const RTFCodePageDecoder&) = delete;

    // Replaces `target` with the bytes decoded. A byte sequence the code page
    // does not hold becomes U+FFFD; a code page that neither the charset
    // library nor iconv knows is read as Windows-1252.
    void Decode(Vorsk::CHARSET codePage, std::string_view bytes, std::u16string& target);

private:
    // The descriptor for the code page; (iconv_t)-1 when iconv has none.
    void* Descriptor(Vorsk::CHARSET codePage);

    std::vector<std::pair<Vorsk::CHARSET, void*>> m_Descriptors;
};

} // namespace ZorvoConvertersNS
