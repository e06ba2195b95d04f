#pragma once
// The readable text of a web page: its text, the alternative texts of links
// and images, and the content of the meta tags named for a subject, a
// creator or an author. Charset and language guesses on a page look at this
// text rather than at its markup.

#include <VorskDetection/VorskDetectionExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskCharset/VorskCharsetID.h>

#include <string>

namespace VorskDetectionImpl {

// T is the unit of the page: char for 8-bit pages (read as US-ASCII, so
// that bytes above 7F pass through untouched), char16_t for UTF-16
// little-endian pages. The text is written in the page's units.
template <class T>
class PageTextExtractor {
public:
    explicit PageTextExtractor(Vorsk::CHARSET charset);

    // Writes at most `length` bytes of the page's text to `output`, looking
    // at no more than `length` bytes of the page (more only to finish the
    // part it is reading). Runs of white space become one blank.
    void Extract(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output, unsigned length);

private:
    using String = std::basic_string<T>;

    Vorsk::CHARSET m_Charset;
    // The attribute names looked at, in the page's units.
    String m_Alt;
    String m_Name;
    String m_Content;
    std::u16string m_Subject;
    std::u16string m_Author;
    std::u16string m_Creator;
};

extern template class VORSKDETECTION_EXPORT PageTextExtractor<char>;
extern template class VORSKDETECTION_EXPORT PageTextExtractor<char16_t>;

// Whether the first 4096 bytes from the buffer's read position declare
// UTF-8 ("utf8" or "utf-8", any case) inside a tag that also holds
// "http-equiv".
VORSKDETECTION_EXPORT bool DeclaresUtf8(Vorsk::BinaryStreamBuf& buffer);

// Appends the buffer's text, in `charset`, as UTF-8 with its HTML character
// references resolved. The buffer must be seekable
// (Vorsk::BinaryStreamException "Buffer is not Seekable" otherwise).
VORSKDETECTION_EXPORT void ToUtf8WithEntities(Vorsk::CHARSET charset, Vorsk::BinaryStreamBuf& buffer, std::string& out);

} // namespace VorskDetectionImpl
