/*
 * Finds the charset of a text and the language of a document, leaving the recognition itself to
 * the detection library. The charset search goes from a small sample to a larger one and then to a
 * plain UTF-8 test, and throws when none of them settles it. The language search judges one text
 * out of up to three, helped by the title when that text is short, and falls back to default
 * values instead of throwing. Buffers are rewound and read along the way, so their read positions
 * are not preserved for the caller.
 */
#include <ZorvoConverters/ZorvoDetector.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>

#include "ZorvoRewind.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskDetection/VorskCharsetDeclaration.h>
#include <VorskDetection/VorskCharsetLanguageDetection.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

namespace {

// Charset samples: the first try and the larger one.
constexpr unsigned CHARSET_SAMPLE = 16384;
constexpr unsigned CHARSET_LARGE_SAMPLE = 65536;
// Below this many bytes the title is put in front of the text.
constexpr std::uint32_t TITLE_HELPS_BELOW = 200;
// Fewer bytes than this tell nothing of a language.
constexpr std::uint32_t LANGUAGE_MINIMUM = 150;
constexpr unsigned LANGUAGE_SAMPLE = 10240;
constexpr unsigned LANGUAGE_LARGE_SAMPLE = 65536;

// A finished detection is not enough: it can still report an unsure or unsupported charset, and
// the caller must then go on to its next attempt.
bool IsDefinite(VorskDetection::DetectionResult result, Vorsk::CHARSET charset)
{
    return result == VorskDetection::DETECTION_DONE && charset != Vorsk::CHARSET_UNSURE &&
           charset != Vorsk::CHARSET_UNSUPPORTED;
}

// Whether the first `length` bytes of `text` are well-formed UTF-8 holding
// at least one byte above ASCII. Reads from the start and rewinds.
bool IsUtf8Sample(Vorsk::BinaryStreamBuf& text, std::uint32_t length)
{
    RewindBuffer(text);
    std::string sample;
    text.Copy(sample, length);
    RewindBuffer(text);
    return std::any_of(sample.begin(), sample.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
           VorskDetection::IsUtf8Start(sample);
}

} // namespace

Vorsk::CHARSET Detector::DetectCharset(Vorsk::BinaryStreamBuf& text)
{
    Vorsk::CHARSET charset = Vorsk::CHARSET_UNSURE;
    auto result = VorskDetection::CharsetLanguageDetection::DetectCharset(text, charset, CHARSET_SAMPLE);
    if (IsDefinite(result, charset))
        return charset;
    // Reset, so that a doubtful answer from the first attempt cannot be taken for the result of
    // the second.
    charset = Vorsk::CHARSET_UNSURE;
    result = VorskDetection::CharsetLanguageDetection::DetectCharset(text, charset, CHARSET_LARGE_SAMPLE);
    if (IsDefinite(result, charset))
        return charset;
    // Plain ASCII does not pass this test, as it needs a byte of 0x80 or above; such a text ends
    // in the exception if both detections were indefinite.
    if (IsUtf8Sample(text, CHARSET_LARGE_SAMPLE))
        return Vorsk::CHARSET_UTF8;
    throw UnsupportedCharsetException();
}

void Detector::DetectLanguage(Vorsk::BinaryStreamBuf* first, Vorsk::BinaryStreamBuf* second,
                              Vorsk::BinaryStreamBuf* third, const std::u16string& extraText,
                              Vorsk::LANGUAGE& detected, Vorsk::LANGUAGE& firstCandidate, float& firstScore,
                              Vorsk::LANGUAGE& secondCandidate, float& secondScore)
{
    // Stands in for a missing first text, so that candidate is never null and its size can always
    // be asked.
    VorskFile::MemoryBuffer empty;
    Vorsk::BinaryStreamBuf* candidate = first != nullptr ? first : &empty;
    for (Vorsk::BinaryStreamBuf* other : {second, third}) {
        // Only a strictly larger text takes over: with sizes 400, 400 and 300 the first one stays.
        if (other != nullptr && other->Size() > candidate->Size())
            candidate = other;
    }

    // A short text is read after the title: the title then carries much of
    // what there is to read.
    VorskFile::MemoryBuffer titled(65536);
    if (candidate->Size() < TITLE_HELPS_BELOW && !extraText.empty()) {
        // The title goes in as raw 16-bit units, like the text behind it. A title of 40 characters
        // gives 80 bytes, the separator 2 and a text of 100 bytes the rest: 182, which passes the
        // minimum of 150 that the text alone would miss.
        titled.Write(extraText.data(), static_cast<std::uint32_t>(extraText.size() * sizeof(char16_t)));
        if (candidate->Size() > 0) {
            const char16_t separator = u'\n';
            titled.Write(&separator, sizeof separator);
            RewindBuffer(*candidate);
            candidate->Copy(titled, 0xFFFFFFFF);
        }
        candidate = &titled;
    }

    if (candidate->Size() >= LANGUAGE_MINIMUM) {
        RewindBuffer(*candidate);
        auto result = VorskDetection::CharsetLanguageDetection::DetectLanguageFromRawText(
            *candidate, Vorsk::CHARSET_UCS2LE, detected, firstCandidate, firstScore, secondCandidate, secondScore,
            LANGUAGE_SAMPLE);
        // A larger sample only helps when the text goes on past the first one; at 10240 bytes or
        // fewer it would hold the same bytes again.
        if (result != VorskDetection::DETECTION_DONE && candidate->Size() > LANGUAGE_SAMPLE) {
            RewindBuffer(*candidate);
            result = VorskDetection::CharsetLanguageDetection::DetectLanguageFromRawText(
                *candidate, Vorsk::CHARSET_UCS2LE, detected, firstCandidate, firstScore, secondCandidate,
                secondScore, LANGUAGE_LARGE_SAMPLE);
        }
        if (result == VorskDetection::DETECTION_DONE)
            return;
    }
    // Reached by a text that is too short and by one that stayed undecided. All five results are
    // overwritten, so nothing half-decided from a failed attempt reaches the caller.
    detected = DEFAULT_LANGUAGE;
    firstCandidate = DEFAULT_LANGUAGE;
    secondCandidate = DEFAULT_LANGUAGE;
    firstScore = DEFAULT_LANGUAGE_SCORE;
    secondScore = DEFAULT_LANGUAGE_SCORE;
}

Vorsk::LANGUAGE Detector::DetectLanguage(Vorsk::BinaryStreamBuf* first, Vorsk::BinaryStreamBuf* second,
                                         Vorsk::BinaryStreamBuf* third, const std::u16string& extraText)
{
    Vorsk::LANGUAGE detected = DEFAULT_LANGUAGE;
    Vorsk::LANGUAGE firstCandidate = DEFAULT_LANGUAGE;
    Vorsk::LANGUAGE secondCandidate = DEFAULT_LANGUAGE;
    float firstScore = DEFAULT_LANGUAGE_SCORE;
    float secondScore = DEFAULT_LANGUAGE_SCORE;
    DetectLanguage(first, second, third, extraText, detected, firstCandidate, firstScore, secondCandidate,
                   secondScore);
    return detected;
}

} // namespace ZorvoConvertersNS
