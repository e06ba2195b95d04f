#pragma once
// Real words for the word-corrector test and benchmark: the word counts of
// the index-file benchmarks' corpus (the python3.11-doc pages made into
// converted documents, bench/IndexCorpus.h), and the misspellings of
// Debian's codespell dictionary whose one correction is a word of letters.

#include "../../bench/IndexCorpus.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace LexiconTesting {

inline const char* const CODESPELL_DICTIONARY = "/usr/lib/python3/dist-packages/codespell_lib/data/dictionary.txt";

using WordCounts = std::map<std::u16string, std::uint32_t>;

// The spelling words of the documents with their counts summed.
inline WordCounts CorpusWordCounts(const std::vector<IndexBench::CorpusDocument>& corpus)
{
    WordCounts counts;
    for (const IndexBench::CorpusDocument& document : corpus)
        for (const auto& [word, count] : document.Converted.SpellingWords)
            counts[word] += count;
    return counts;
}

// The word counts of the python3.11-doc library pages, loaded once per
// process (the real-data tests share them); empty without the package.
inline const WordCounts& LibraryWordCounts()
{
    static const WordCounts counts = [] {
        const std::string root = std::string(IndexBench::DEFAULT_CORPUS) + "/library";
        if (!std::filesystem::is_directory(root))
            return WordCounts{};
        return CorpusWordCounts(IndexBench::LoadCorpus(root));
    }();
    return counts;
}

// (misspelling, correction) pairs with one correction made of lower-case
// ASCII letters.
inline std::vector<std::pair<std::u16string, std::u16string>> CodespellPairs()
{
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    std::ifstream in(CODESPELL_DICTIONARY);
    const auto letters = [](const std::string& word) {
        return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    };
    for (std::string line; std::getline(in, line);) {
        const std::size_t arrow = line.find("->");
        if (arrow == std::string::npos)
            continue;
        const std::string wrong = line.substr(0, arrow);
        const std::string right = line.substr(arrow + 2);
        if (letters(wrong) && letters(right))
            pairs.emplace_back(std::u16string(wrong.begin(), wrong.end()), std::u16string(right.begin(), right.end()));
    }
    return pairs;
}

} // namespace LexiconTesting
