#pragma once
// Detector: the framework's two questions to the detection library, with
// its own policy around them.
//
// DetectCharset names the character set of a raw text file (the plain-text
// converter asks before it decodes): a 16384-byte sample first, a 65536-byte
// one when the first is not conclusive; when neither is, UTF-8 for a text
// whose 65536-byte sample is well-formed UTF-8 with bytes above ASCII (the
// statistics seldom decide over code or tables with a few symbols), else
// UnsupportedCharsetException.
//
// DetectLanguage names the language of a converted document (the pipeline
// asks after the converter ran): it analyses the largest of up to three
// UTF-16 texts (ties keep the earlier one); a text of fewer than 200 bytes
// is prefixed by the extra text (the title) and a line feed when there is
// one; fewer than 150 bytes in the end are too few, and are reported as
// DEFAULT_LANGUAGE with scores DEFAULT_LANGUAGE_SCORE, like any failure of
// the library. The first 10240 bytes are analysed, and 65536 when those
// give no answer and the text is longer. When the library is sure it gives
// the language and leaves both candidates 0; when unsure it gives language
// 0 and its two best candidates with their scores.
//
// All members are static and keep nothing between calls; the buffers are
// read from their start.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskLanguageID.h>
#include <VorskCharset/VorskCharsetID.h>

#include <string>

namespace ZorvoConvertersNS {

class ZORVOCONVERTERS_EXPORT Detector {
public:
    static constexpr Vorsk::LANGUAGE DEFAULT_LANGUAGE = -1;
    static constexpr float DEFAULT_LANGUAGE_SCORE = 0.0f;

    Detector() = delete;

    // The charset of the raw text; UnsupportedCharsetException when neither
    // sample names one (an empty text included).
    static Vorsk::CHARSET DetectCharset(Vorsk::BinaryStreamBuf& text);

    // The language of the UTF-16 texts (each may be null) helped by
    // `extraText`; the five outputs are always written.
    static void DetectLanguage(Vorsk::BinaryStreamBuf* first, Vorsk::BinaryStreamBuf* second,
                               Vorsk::BinaryStreamBuf* third, const std::u16string& extraText,
                               Vorsk::LANGUAGE& detected, Vorsk::LANGUAGE& firstCandidate, float& firstScore,
                               Vorsk::LANGUAGE& secondCandidate, float& secondScore);
    // The detected language alone (0 when the library was unsure).
    static Vorsk::LANGUAGE DetectLanguage(Vorsk::BinaryStreamBuf* first, Vorsk::BinaryStreamBuf* second,
                                          Vorsk::BinaryStreamBuf* third, const std::u16string& extraText);
};

} // namespace ZorvoConvertersNS
