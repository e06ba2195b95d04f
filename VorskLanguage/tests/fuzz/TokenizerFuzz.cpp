// Tokenizes arbitrary bytes through the stream overload under limits and
// processing rules chosen by the first two bytes: tokenizing must succeed,
// and the list must keep the tokenizer's invariants.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskTokenList.h>
#include <VorskLanguage/VorskTokenizer.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

// The first two bytes choose the settings and the rest is the text, so one input fixes both and a
// failure can be repeated from it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace VorskLanguage::Quorin;
    if (size < 2)
        return 0;
    static const VorskLanguage::NoStemming stemmer;
    static const VorskLanguage::StopWords stopWords;
    const std::uint32_t rules[] = {0, 0x1, 0x3, 0x100003};
    const Vorsk::LANGUAGE languages[] = {1, 2, 4, 5};
    Context context(languages[data[1] & 3], stemmer, stopWords, nullptr);
    context.ProcessingRules(rules[data[0] & 3]);
    context.TokenListMaxMemoryForTokens((data[0] & 0x4) != 0 ? 64 : 4194304);
    context.CutLastSentence((data[0] & 0x8) != 0);
    // The second byte feeds the language and every limit, so they vary together, and a limit can
    // be 0. A value of 80 gives language 1, 20 tokens, 5 sentences, 10 words and word length 2.
    if ((data[0] & 0x10) != 0)
        context.MaxTokens(data[1] >> 2);
    if ((data[0] & 0x20) != 0)
        context.MaxSentences(data[1] >> 4);
    if ((data[0] & 0x40) != 0)
        context.MaxWords(data[1] >> 3);
    if ((data[0] & 0x80) != 0)
        context.MaxWordLength(data[1] >> 5);

    Vorsk::ByteStreamBuf in(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    TokenList list;
    Tokenizer::Tokenize(in, context, list);
    // Division drops an odd last byte: a 7-byte input has 5 bytes of text and 2 characters.
    const std::uint32_t characters = static_cast<std::uint32_t>((size - 2) / 2);
    Token previous;
    for (auto it = list.TokensBegin(); it != list.TokensEnd(); ++it) {
        const Token& token = *it;
        // A token that is not valid may appear only if it covers no source text.
        if (!token.IsValid() && token.SourceLength() != 0)
            std::abort();
        // Added in 64 bits, so a huge position cannot wrap round and pass.
        if (static_cast<std::uint64_t>(token.SourcePosition()) + token.SourceLength() > characters)
            std::abort();
        // Source positions must strictly rise, word positions may repeat, and the sentence number
        // may stay or grow by one. The first token has no predecessor to compare with.
        if (it.Index() != 0 && (token.SourcePosition() <= previous.SourcePosition() ||
                                token.WordPos() < previous.WordPos() ||
                                token.SentenceNumber() < previous.SentenceNumber() ||
                                token.SentenceNumber() > previous.SentenceNumber() + 1))
            std::abort();
        previous = token;
    }
    if (list.TokenCount() > context.MaxTokens())
        std::abort();
    return 0;
}
