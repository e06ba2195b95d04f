#pragma once
// CharsetLanguageDetection: guesses the character set of a byte stream and
// the language of its text, with the library's two built-in n-gram models
// (a byte-pair model over five classes of charsets: cp1252, cp850, UTF-16
// little-endian, UTF-8 and "other"; a trigram model of UTF-8 text over
// Dutch, English, French, German, Italian, Portuguese, Spanish and
// "other").
//
// Every guess is either sure or reported as 0 ("unsure"): a charset of 0 or
// a language of 0 tells the caller that no reliable guess was made; -1
// means a charset or a language the models know as unsupported. At most
// 65536 bytes of any input are classified; `length` bounds the bytes
// looked at further.
//
// The stream arguments are read from their start: each call first drops
// the buffer's look-ahead bytes and seeks it to 0. Buffer and conversion
// exceptions pass through. All members are static and reentrant: the
// models and tables are built once and only read.
//
// The cleaners keep what is surely ASCII of a text whose charset cannot be
// trusted, so that its language can still be guessed.

#include <VorskDetection/VorskDetectionExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskLanguageID.h>
#include <VorskCharset/VorskCharsetID.h>
#include <VorskDetection/VorskDetectionResult.h>

#include <string>

namespace VorskDetection {

class VORSKDETECTION_EXPORT CharsetLanguageDetection {
public:
    // The charset of the buffer, or 0 when unsure. An empty buffer gives
    // DETECTION_EMPTY_INPUT and leaves `charset` alone.
    static DetectionResult DetectCharset(Vorsk::BinaryStreamBuf& buffer, Vorsk::CHARSET& charset, unsigned length);

    // The language of the whole buffer's text in `charset` (converted to
    // UTF-8 whole), or 0 when unsure.
    static DetectionResult DetectLanguageFromRawText(Vorsk::BinaryStreamBuf& buffer, Vorsk::CHARSET charset,
                                                     Vorsk::LANGUAGE& language, unsigned length);
    // The same over the first 65536 bytes only, with the two best classes:
    // `firstScore` and `secondScore` are the two best scores; when sure,
    // `detected` is the language and `first` and `second` stay 0; when
    // unsure, `detected` stays 0 and `first` and `second` name the two best
    // languages.
    static DetectionResult DetectLanguageFromRawText(Vorsk::BinaryStreamBuf& buffer, Vorsk::CHARSET charset,
                                                     Vorsk::LANGUAGE& detected, Vorsk::LANGUAGE& first,
                                                     float& firstScore, Vorsk::LANGUAGE& second, float& secondScore,
                                                     unsigned length);

    // Both guesses over the first 65536 bytes: the charset first; then the
    // text in that charset (a sure guess) or what is surely ASCII of it.
    static DetectionResult DetectCharsetAndLanguageFromRawText(Vorsk::BinaryStreamBuf& buffer,
                                                               Vorsk::CHARSET& charset, Vorsk::LANGUAGE& language,
                                                               unsigned length);

    // Web pages: the raw bytes are classified first (their first 4096); a
    // page that is not UTF-16 is then judged by its readable text (text,
    // alternative texts of links and images, the content of meta tags
    // named for a subject, a creator or an author), and a page whose text
    // leaves it at Windows-1252 or unsure takes UTF-8 when its head
    // declares it in a tag with "http-equiv". The charset is 0 when unsure.
    static DetectionResult DetectCharsetFromWebPage(Vorsk::BinaryStreamBuf& buffer, Vorsk::CHARSET& charset,
                                                    unsigned length);
    // The same, and the language of the page's text: -1 when too little of
    // the text is left once the bytes of an unsupported or unsure charset
    // are cleaned away.
    static DetectionResult DetectCharsetAndLanguageFromWebPage(Vorsk::BinaryStreamBuf& buffer,
                                                               Vorsk::CHARSET& charset, Vorsk::LANGUAGE& language,
                                                               unsigned length);

    // Writes the input's bytes up to 7F to the output (at its write
    // position) and returns how many were dropped.
    static unsigned CleanStreamFromNonUSASCII(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output);
    // Writes the input without its runs of bytes above 7F and without the
    // low byte just before such a run or between two high bytes: what is
    // left of a text in an unsupported charset. The input is judged through
    // a window of three bytes padded with blanks at the end, so an input of
    // fewer than three bytes comes out padded. Returns the bytes read less
    // the bytes written, as an unsigned number (an empty input gives
    // 0 - 3).
    static unsigned CleanStreamFromJunkCharset(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output);

    // The name of a language ("English", "Unsure", "Unsupported"...); an
    // empty text for a value outside -1 to 36.
    static const std::u16string& LanguageName(Vorsk::LANGUAGE language);
    // The language whose name equals the text ignoring case, or -1.
    static Vorsk::LANGUAGE LanguageID(const std::u16string& name);
};

} // namespace VorskDetection
