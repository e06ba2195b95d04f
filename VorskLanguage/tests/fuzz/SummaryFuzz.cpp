// Runs the whole summary step (tokenizer, segmenter, disambiguation,
// clause-like units, text essence, noun and key phrases, summarizer memories,
// key-phrase merging, the summary's merge and query excerpts) over arbitrary
// UTF-16 text, with windows of a few words and token memory limits chosen by
// the first two bytes. The summary must hold sentences in document order
// with the ranks of their windows.

#include "../support/SummarySequence.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const Vorsk::LANGUAGE languages[] = {1, 2, 4, 5};
    SummarySequence::Settings settings;
    settings.segmentWords = 1 + (data[0] & 0x3F);
    settings.maxSegments = 1 + (data[1] >> 4);
    settings.memoryForTokens = (data[0] & 0x40) != 0 ? 64 : 4096;
    settings.streamBytes = (data[0] & 0x80) != 0 ? 1 << 20 : 0;
    settings.summaryWords = (data[1] & 0x0C) * 4;
    settings.excerptWords = data[1] & 0x0F;
    std::u16string text;
    for (std::size_t i = 2; i + 1 < size; i += 2)
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    // Query words: the first two words of the text, when it has them.
    const std::size_t blank = text.find(u' ');
    if (blank != std::u16string::npos && blank > 0) {
        settings.queryWords.push_back(text.substr(0, blank));
        settings.queryWords.push_back(text.substr(blank + 1, 12));
    }

    const SummarySequence::Result result = SummarySequence::Run(text, languages[data[1] & 3], settings);
    if (settings.summaryWords == 0 && !result.summary.empty())
        std::abort();
    for (std::size_t i = 0; i < result.summary.size(); ++i) {
        if (i > 0 && result.summary[i].sentenceNumber <= result.summary[i - 1].sentenceNumber)
            std::abort();
        if (result.summary[i].rank >= result.summary.size())
            std::abort();
    }
    if (result.windowCount > settings.maxSegments)
        std::abort();
    return 0;
}
