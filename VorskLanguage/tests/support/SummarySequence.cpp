// The summary step of a document conversion over one text.

#include "SummarySequence.h"

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskInformationExtraction.h>
#include <VorskLanguage/VorskRhetoric.h>
#include <VorskLanguage/VorskStemmy.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskTokenList.h>
#include <VorskLanguage/VorskTokenListWindow.h>
#include <VorskLanguage/VorskTokenizer.h>

namespace SummarySequence {

using namespace VorskLanguage::Quorin;
using Memory = Summary::SummarizerMemory;

namespace Detail {

// The conversion's limits: 10 MiB of text, 65000 sentences, the last
// sentence cut at a limit, every processing rule.
constexpr std::uint32_t MAX_SIZE = 10485760;
constexpr std::uint32_t MAX_SENTENCES = 65000;
constexpr std::uint32_t PROCESSING_RULES = 31;
constexpr std::uint64_t LARGE_STREAM_BYTES = 349525;
constexpr std::uint32_t LARGE_STRING_CACHE = 5000;
constexpr std::uint32_t LARGE_MAX_SENTENCES = 100;
constexpr std::uint32_t WORKING_KEY_PHRASES = 30;
constexpr std::uint32_t KEPT_KEY_PHRASES = 15;

} // namespace Detail

Result Run(const std::u16string& text, Vorsk::LANGUAGE language, const Settings& settings)
{
    static const VorskLanguage::Stemmy301 stemmer;
    static const VorskLanguage::StopWords stopWords;
    Context context(language, stemmer, stopWords, settings.stop);
    context.MaxSize(Detail::MAX_SIZE);
    context.MaxSentences(Detail::MAX_SENTENCES);
    context.CutLastSentence(true);
    context.ProcessingRules(Detail::PROCESSING_RULES);
    context.TokenListMaxMemoryForTokens(settings.memoryForTokens);
    context.SegmenterWordCount(settings.segmentWords);
    context.SegmenterMaxSegments(settings.maxSegments);
    const std::uint64_t bytes = settings.streamBytes != 0 ? settings.streamBytes : text.size() * 2;
    if (bytes > Detail::LARGE_STREAM_BYTES) {
        context.TokenListUseStringCache(true);
        context.TokenListStringCacheSize(Detail::LARGE_STRING_CACHE);
        context.SummarizerMaxSentences(Detail::LARGE_MAX_SENTENCES);
    }

    Result result;
    TokenList list;
    Tokenizer::Tokenize(text, context, list);
    result.tokenCount = list.TokenCount();
    if (context.IsStopped() || list.TokenCount() == 0)
        return result;
    std::vector<TokenListWindow> windows;
    Segmenter::Segment(list, context, windows);

    std::vector<std::vector<KeyPhrase>> windowPhrases;
    Memory::HandleVector memories;
    for (const TokenListWindow& window : windows) {
        if (context.IsStopped())
            return result;
        Rhetoric::MarkerMap markers;
        Rhetoric::ClauseMap clauses;
        InformationExtraction::NounPhraseMap nounPhrases;
        std::vector<Summary::SentenceScore> scores;
        context.NumKeyPhrases(Detail::WORKING_KEY_PHRASES);
        InformationExtraction::Disambiguate(window, context, markers);
        Rhetoric::CoherenceProcessing(window, context, markers, clauses);
        Summary::TextEssenceScores(window, context, clauses, scores);
        Summary::TextEssence(window, scores);
        InformationExtraction::ExtractNounPhrases(window, context, nounPhrases);
        std::vector<KeyPhrase> keyPhrases;
        InformationExtraction::ExtractKeyPhrases(window, context, nounPhrases, keyPhrases);
        context.NumKeyPhrases(Detail::KEPT_KEY_PHRASES);
        Memory::Handle memory(new Memory(window, context, keyPhrases, clauses, true));
        if (memory->PrunedKeyPhraseVector().size() != keyPhrases.size())
            keyPhrases = memory->PrunedKeyPhraseVector();
        windowPhrases.push_back(std::move(keyPhrases));
        memories.push_back(std::move(memory));
        if (settings.keepWindowSentences) {
            auto& sentences = result.windowSentences.emplace_back();
            for (auto sentence = window.SentencesBegin(); sentence != window.SentencesEnd(); ++sentence) {
                std::u16string& sentenceText = sentences[sentence->SentenceNumber()];
                list.Text(sentence->TokensBegin().Index(), sentence->TokensEnd().Index(), sentenceText, true);
            }
        }
    }
    result.windowCount = windows.size();
    MergeKeyPhrases::Merge(windowPhrases, result.keyPhrases, context);
    Memory::Merge(settings.summaryWords, memories, result.summary, context);
    if (!settings.queryWords.empty()) {
        for (const Memory::Handle& memory : memories) {
            for (const std::u16string& word : settings.queryWords)
                memory->AddQueryWord(word);
            memory->CreateSummary(Memory::SUMMARY_SIZE_EXCERPT, settings.excerptWords, result.excerpts);
        }
    }
    return result;
}

} // namespace SummarySequence
