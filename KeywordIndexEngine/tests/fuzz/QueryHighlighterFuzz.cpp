// HTML bytes through the highlighting callback with a fixed set of phrases.
// The first byte chooses the input and output charsets and the word forms;
// the rest is the page, fed whole through the tokenizer. The sanitizers
// watch the queues, the word cutting and the chunked output conversion.

#include <KeywordIndexEngine/QueryHighlighterCallback.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskParser/VorskHtmlStreamParser.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    using Tolvan::QueryHighlighterCallback;
    using VorskLanguage::Language;
    static const QueryHighlighterCallback::Phrases phrases{
        {u"quick", u"brown", u"fox"}, {u"the", u"hat"}, {u"highlight"}, {u"caf\u00e9"}, {u"x"}, {u"a1", u"b2"}};
    static const std::vector<QueryHighlighterCallback::TagPair> tags{{u"<em>", u"</em>"},
                                                                      {u"<mark class=\u00e9>", u"</mark>"}};
    static const VorskLanguage::StopWords stopWords(true);
    const std::uint8_t mode = data[0];
    const Vorsk::CHARSET inputs[] = {Vorsk::CHARSET_UTF8, Vorsk::CHARSET_CP1252, Vorsk::CHARSET_UCS2LE,
                                     Vorsk::CHARSET_UTF8};
    const Vorsk::CHARSET outputs[] = {Vorsk::CHARSET_UTF8, Vorsk::CHARSET_CP1252, Vorsk::CHARSET_UCS2LE,
                                      Vorsk::CHARSET_US_ASCII};
    const Language::StemmingType stemming = (mode & 16) != 0 ? Language::PORTER_STEMMING : Language::NO_STEMMING;
    Vorsk::ByteStreamBuf in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    Vorsk::ByteStreamBuf out;
    QueryHighlighterCallback callback(out, outputs[(mode >> 2) & 3], phrases, tags, stemming, stopWords,
                                      (mode & 32) != 0);
    const Vorsk::CHARSET input = inputs[mode & 3];
    if (input == Vorsk::CHARSET_UCS2LE) {
        VorskParser::HtmlStreamParserT<char16_t> parser(input, in);
        parser.Parse(callback);
    } else {
        VorskParser::HtmlStreamParserT<char> parser(input, in);
        parser.Parse(callback);
    }
    return 0;
}
