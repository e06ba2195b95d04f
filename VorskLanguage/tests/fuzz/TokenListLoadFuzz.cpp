// Loads arbitrary bytes as a saved token list (binary or text form) under
// limits chosen by the first byte: loading must succeed or fail with a
// stream exception, and a loaded list must save and load again to equal
// tokens.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskTokenList.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace VorskLanguage::Quorin;
    if (size == 0)
        return 0;
    const std::uint8_t limits = data[0];
    static const VorskLanguage::NoStemming stemmer;
    static const VorskLanguage::StopWords stopWords;
    Context context(Vorsk::LANGUAGE_ENGLISH, stemmer, stopWords, nullptr);
    const std::uint32_t memoryLimits[] = {0, 32, 64, 4096};
    const std::uint32_t bufferSizes[] = {0, 3, 16, 65536};
    context.TokenListMaxMemoryForTokens(memoryLimits[limits & 3]);
    context.TokenListStringBufferSize(bufferSizes[(limits >> 2) & 3]);
    context.TokenListUseStringCache((limits & 0x10) != 0);
    context.TokenListStringCacheSize(2);
    context.MaxCanonWordOccurences((limits & 0x20) != 0 ? 1 : 0xFFFFFFFF);
    context.ProcessingRules((limits & 0x40) != 0 ? std::uint32_t{RULE_WORD_OCCURRENCES} : 0u);

    Vorsk::ByteStreamBuf in(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    TokenList list;
    try {
        TokenList::Load(in, context, list);
    } catch (const Vorsk::BaseException&) {
    }
    context.ProcessingRules(0);
    for (const bool binary : {false, true}) {
        Vorsk::ByteStreamBuf saved;
        TokenList::Save(saved, list, binary);
        if (!binary)
            continue;
        TokenList again;
        TokenList::Load(saved, context, again);
        if (again.TokenCount() != list.TokenCount() || again.Words().size() < list.Words().size())
            std::abort();
        for (std::uint32_t i = 0; i < list.TokenCount(); ++i)
            if (again[i] != list[i])
                std::abort();
    }
    return 0;
}
