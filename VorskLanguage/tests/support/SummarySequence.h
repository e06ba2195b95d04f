#pragma once
// The summary step of a document conversion, as the tests, the benchmark and
// the fuzz target run it over one text: tokenize with the conversion's
// settings, cut into windows, then per window disambiguate verbs and
// rhetorical markers, find the clause-like units, drop weak sentences by
// text essence, choose noun and key phrases and build a pruning summarizer
// memory; finally merge the windows' key phrases and spread the summary's
// word budget over the memories.

#include <VorskBase/VorskLanguageID.h>
#include <VorskLanguage/VorskMergeKeyPhrases.h>
#include <VorskLanguage/VorskSummarizerMemory.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace SummarySequence {

struct Settings {
    std::uint32_t summaryWords = 100;
    // Token bytes kept in memory before the list spills to disk.
    std::uint32_t memoryForTokens = 4194304;
    std::uint32_t segmentWords = 2500;
    std::uint32_t maxSegments = 500;
    // Size of the converted stream in bytes (0: the UTF-16 text's); above
    // 349525 the list caches its strings and each window ranks at most 100
    // sentences.
    std::uint64_t streamBytes = 0;
    // Also keep each window's sentence texts (for checks).
    bool keepWindowSentences = false;
    // After the summary: each window's query excerpt of these words.
    std::vector<std::u16string> queryWords;
    std::uint32_t excerptWords = 20;
    const std::atomic<bool>* stop = nullptr;
};

struct Result {
    std::vector<VorskLanguage::Quorin::MergeKeyPhrases::KeyPhrase> keyPhrases;
    std::vector<VorskLanguage::Quorin::Summary::SummarySentence> summary;
    std::size_t windowCount = 0;
    // With keepWindowSentences: per window, sentence number to raw text.
    std::vector<std::map<std::uint32_t, std::u16string>> windowSentences;
    std::uint32_t tokenCount = 0;
    // With query words: the excerpt texts of all windows, in order.
    std::vector<std::u16string> excerpts;
};

Result Run(const std::u16string& text, Vorsk::LANGUAGE language, const Settings& settings);

} // namespace SummarySequence
