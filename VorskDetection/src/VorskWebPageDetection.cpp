// Charset and language of web pages.

#include <VorskDetection/VorskCharsetLanguageDetection.h>

#include <VorskDetection/VorskCharsetDeclaration.h>
#include "VorskDetectionModels.h"
#include "VorskPageTextExtractor.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCharset/VorskConv.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <algorithm>

namespace VorskDetection {

namespace {

// The raw bytes looked at before the page's text.
constexpr unsigned RAW_PAGE_BYTES = 4096;
// The bytes of a page declared UTF-8 that must be UTF-8 for the
// declaration to hold.
constexpr unsigned DECLARED_UTF8_CHECK_BYTES = 65536;
// A cleaned text keeping no more than this share of the page's text says
// the language is not one of ours.
constexpr double KEPT_TEXT_SHARE = 0.8;

void RewindPage(Vorsk::BinaryStreamBuf& buffer)
{
    buffer.DropLookAhead();
    buffer.SeekG(0);
}

bool IsWide(Vorsk::CHARSET charset)
{
    return charset != Vorsk::CHARSET_UNSUPPORTED && charset != Vorsk::CHARSET_UNSURE &&
           VorskCharset::Conv::IsWCCS(charset);
}

// The page as UTF-16 little-endian: big-endian pages are swapped.
void LittleEndianPage(Vorsk::BinaryStreamBuf& page, VorskFile::MemoryBuffer& swapped)
{
    std::string bytes;
    page.Copy(bytes, page.Size());
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    swapped.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    swapped.SeekG(0);
}

// The charset of a page, and its readable text in `text` (in the page's
// charset, UTF-16 little-endian for the wide ones). Without `textWanted`
// the text is made only where the charset's guess reads it: not for a
// wide page, nor for a page whose own declaration holds.
void ClassifyPage(Vorsk::BinaryStreamBuf& page, VorskFile::MemoryBuffer& text, Vorsk::CHARSET& charset, bool& sure,
                  unsigned length, bool textWanted)
{
    RewindPage(page);
    VorskDetectionImpl::ClassifyCharset(page, charset, sure, std::min(length, RAW_PAGE_BYTES));
    RewindPage(page);
    if (IsWide(charset)) {
        if (!textWanted)
            return;
        VorskDetectionImpl::PageTextExtractor<char16_t> extractor(Vorsk::CHARSET_UCS2LE);
        if (charset == Vorsk::CHARSET_UCS2BE) {
            VorskFile::MemoryBuffer swapped(4096);
            LittleEndianPage(page, swapped);
            extractor.Extract(swapped, text, length);
        } else {
            extractor.Extract(page, text, length);
        }
        return;
    }
    // The page's own declaration comes before the guess; a page declared
    // UTF-8 whose bytes are not is guessed.
    std::string head;
    page.Copy(head, std::clamp<unsigned>(length, RAW_PAGE_BYTES, DECLARED_UTF8_CHECK_BYTES));
    RewindPage(page);
    const Vorsk::CHARSET declared = VorskDetection::DeclaredCharset(head);
    const bool declarationHolds = declared != Vorsk::CHARSET_UNSURE &&
                                  (declared != Vorsk::CHARSET_UTF8 || VorskDetection::IsUtf8Start(head));
    if (textWanted || !declarationHolds) {
        VorskDetectionImpl::PageTextExtractor<char>(Vorsk::CHARSET_US_ASCII).Extract(page, text, length);
        text.SeekG(0);
    }
    if (declarationHolds) {
        charset = declared;
        sure = true;
        return;
    }
    VorskDetectionImpl::ClassifyCharset(text, charset, sure, length);
    if (charset == Vorsk::CHARSET_CP1252 || !sure) {
        RewindPage(page);
        if (VorskDetectionImpl::DeclaresUtf8(page)) {
            charset = Vorsk::CHARSET_UTF8;
            sure = true;
        }
    }
}

} // namespace

DetectionResult CharsetLanguageDetection::DetectCharsetFromWebPage(Vorsk::BinaryStreamBuf& buffer,
                                                                   Vorsk::CHARSET& charset, unsigned length)
{
    if (buffer.Size() == 0)
        return DETECTION_EMPTY_INPUT;
    VorskFile::MemoryBuffer text(4096);
    Vorsk::CHARSET guess = Vorsk::CHARSET_UNSURE;
    bool sure = false;
    ClassifyPage(buffer, text, guess, sure, length, false);
    charset = sure ? guess : Vorsk::CHARSET_UNSURE;
    return DETECTION_DONE;
}

DetectionResult CharsetLanguageDetection::DetectCharsetAndLanguageFromWebPage(Vorsk::BinaryStreamBuf& buffer,
                                                                              Vorsk::CHARSET& charset,
                                                                              Vorsk::LANGUAGE& language,
                                                                              unsigned length)
{
    if (buffer.Size() == 0)
        return DETECTION_EMPTY_INPUT;
    VorskFile::MemoryBuffer text(4096);
    Vorsk::CHARSET guess = Vorsk::CHARSET_UNSURE;
    bool sure = false;
    ClassifyPage(buffer, text, guess, sure, length, true);

    text.SeekG(0);
    language = Vorsk::LANGUAGE_UNSURE;
    std::string utf8;
    if (sure && guess != Vorsk::CHARSET_UNSUPPORTED) {
        // Wide pages' text is little-endian whatever the page's order.
        VorskDetectionImpl::ToUtf8WithEntities(IsWide(guess) ? Vorsk::CHARSET_UCS2LE : guess, text, utf8);
    } else {
        // Only what is surely ASCII is worth a language guess; when too
        // little of the text is left, the language is not one of ours.
        VorskFile::MemoryBuffer cleaned(4096);
        if (guess == Vorsk::CHARSET_UNSUPPORTED)
            CleanStreamFromJunkCharset(text, cleaned);
        else
            CleanStreamFromNonUSASCII(text, cleaned);
        if (cleaned.Size() <= KEPT_TEXT_SHARE * static_cast<double>(text.Size())) {
            language = Vorsk::LANGUAGE_UNSUPPORTED;
        } else {
            cleaned.SeekG(0);
            VorskDetectionImpl::ToUtf8WithEntities(Vorsk::CHARSET_US_ASCII, cleaned, utf8);
        }
    }
    charset = sure ? guess : Vorsk::CHARSET_UNSURE;
    const Vorsk::LANGUAGE guessed = VorskDetectionImpl::SureLanguage(utf8, length);
    if (guessed != Vorsk::LANGUAGE_UNSURE)
        language = guessed;
    return DETECTION_DONE;
}

} // namespace VorskDetection
