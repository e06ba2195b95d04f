// Charset and language of raw text.

#include <VorskDetection/VorskCharsetLanguageDetection.h>

#include "VorskDetectionModels.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskSubBinaryStreamBuf.h>

#include <algorithm>

namespace VorskDetection {

namespace {

void RewindRawText(Vorsk::BinaryStreamBuf& buffer)
{
    buffer.DropLookAhead();
    buffer.SeekG(0);
}

// The buffer's bytes from its start as UTF-8: all of them, or the first
// 65536 only.
std::string RawTextAsUtf8(Vorsk::BinaryStreamBuf& buffer, Vorsk::CHARSET charset, bool firstWindowOnly)
{
    std::string text;
    const std::uint32_t size = buffer.Size();
    const std::uint32_t window = firstWindowOnly ? std::min(size, VorskDetectionImpl::MAX_CLASSIFIED_BYTES) : size;
    if (charset == Vorsk::CHARSET_UTF8) {
        buffer.Copy(text, window);
    } else if (firstWindowOnly) {
        VorskFile::SubBinaryStreamBuf part(0, window, buffer);
        VorskCharset::Conv::Convert(charset, Vorsk::CHARSET_UTF8, part, text);
    } else {
        VorskCharset::Conv::Convert(charset, Vorsk::CHARSET_UTF8, buffer, text);
    }
    return text;
}

std::string Beautified(const std::string& text)
{
    std::string clean;
    Vorsk::BeautifyString(text, clean, true, true);
    return clean;
}

} // namespace

DetectionResult CharsetLanguageDetection::DetectCharset(Vorsk::BinaryStreamBuf& buffer, Vorsk::CHARSET& charset,
                                                        unsigned length)
{
    RewindRawText(buffer);
    if (buffer.Size() == 0)
        return DETECTION_EMPTY_INPUT;
    Vorsk::CHARSET guess = Vorsk::CHARSET_UNSURE;
    bool sure = false;
    VorskDetectionImpl::ClassifyCharset(buffer, guess, sure, length);
    charset = sure ? guess : Vorsk::CHARSET_UNSURE;
    return DETECTION_DONE;
}

DetectionResult CharsetLanguageDetection::DetectLanguageFromRawText(Vorsk::BinaryStreamBuf& buffer,
                                                                    Vorsk::CHARSET charset,
                                                                    Vorsk::LANGUAGE& language, unsigned length)
{
    RewindRawText(buffer);
    if (buffer.Size() == 0)
        return DETECTION_EMPTY_INPUT;
    language = VorskDetectionImpl::SureLanguage(Beautified(RawTextAsUtf8(buffer, charset, false)), length);
    return DETECTION_DONE;
}

DetectionResult CharsetLanguageDetection::DetectLanguageFromRawText(Vorsk::BinaryStreamBuf& buffer,
                                                                    Vorsk::CHARSET charset,
                                                                    Vorsk::LANGUAGE& detected, Vorsk::LANGUAGE& first,
                                                                    float& firstScore, Vorsk::LANGUAGE& second,
                                                                    float& secondScore, unsigned length)
{
    RewindRawText(buffer);
    if (buffer.Size() == 0)
        return DETECTION_EMPTY_INPUT;
    const std::string text = Beautified(RawTextAsUtf8(buffer, charset, true));
    detected = Vorsk::LANGUAGE_UNSURE;
    first = Vorsk::LANGUAGE_UNSURE;
    second = Vorsk::LANGUAGE_UNSURE;
    if (!text.empty()) {
        const VorskDetectionImpl::LanguageVerdict verdict = VorskDetectionImpl::ClassifyLanguage(text, length);
        firstScore = verdict.bestScore;
        secondScore = verdict.secondScore;
        if (verdict.sure) {
            detected = VorskDetectionImpl::LanguageOfClass(verdict.best);
        } else {
            first = VorskDetectionImpl::LanguageOfClass(verdict.best);
            second = VorskDetectionImpl::LanguageOfClass(verdict.second);
        }
    }
    return DETECTION_DONE;
}

DetectionResult CharsetLanguageDetection::DetectCharsetAndLanguageFromRawText(Vorsk::BinaryStreamBuf& buffer,
                                                                              Vorsk::CHARSET& charset,
                                                                              Vorsk::LANGUAGE& language,
                                                                              unsigned length)
{
    if (buffer.Size() == 0)
        return DETECTION_EMPTY_INPUT;
    RewindRawText(buffer);
    VorskFile::SubBinaryStreamBuf window(0, std::min(buffer.Size(), VorskDetectionImpl::MAX_CLASSIFIED_BYTES), buffer);
    Vorsk::CHARSET guess = Vorsk::CHARSET_UNSURE;
    bool sure = false;
    VorskDetectionImpl::ClassifyCharset(window, guess, sure, length);

    std::string raw;
    RewindRawText(window);
    if (sure && guess != Vorsk::CHARSET_UNSUPPORTED) {
        VorskCharset::Conv::Convert(guess, Vorsk::CHARSET_UTF8, window, raw);
    } else {
        // Only what is surely ASCII is worth a language guess.
        VorskFile::MemoryBuffer cleaned(4096);
        if (sure)
            CleanStreamFromJunkCharset(window, cleaned);
        else
            CleanStreamFromNonUSASCII(window, cleaned);
        cleaned.SeekG(0);
        VorskCharset::Conv::Convert(Vorsk::CHARSET_CP1252, Vorsk::CHARSET_UTF8, cleaned, raw);
    }
    charset = sure ? guess : Vorsk::CHARSET_UNSURE;

    language = VorskDetectionImpl::SureLanguage(Beautified(raw), length);
    return DETECTION_DONE;
}

} // namespace VorskDetection
