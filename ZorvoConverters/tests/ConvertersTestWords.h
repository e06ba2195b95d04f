#pragma once
// The word-level comparison of a converter's text with a peer's: words are
// lower-cased runs of letters and digits, counted; F1 weighs the words both
// texts share (the smaller count of each) against each text's total.

#include <algorithm>
#include <cstddef>
#include <cwctype>
#include <map>
#include <string>

namespace ZorvoConverters::Testing {

using WordCounts = std::map<std::u16string, std::size_t>;

inline WordCounts Words(const std::u16string& text)
{
    WordCounts words;
    std::u16string word;
    for (char16_t c : text) {
        if (std::iswalnum(static_cast<wint_t>(c)) != 0) {
            word += static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
        } else if (!word.empty()) {
            ++words[word];
            word.clear();
        }
    }
    if (!word.empty())
        ++words[word];
    return words;
}

// Word-level F1 of `ours` against `reference`; 1 for two texts without words.
inline double WordF1(const std::u16string& ours, const std::u16string& reference)
{
    const WordCounts a = Words(ours);
    const WordCounts b = Words(reference);
    std::size_t common = 0, totalA = 0, totalB = 0;
    for (const auto& [word, count] : a) {
        totalA += count;
        const auto found = b.find(word);
        if (found != b.end())
            common += std::min(count, found->second);
    }
    for (const auto& entry : b)
        totalB += entry.second;
    if (totalA == 0 && totalB == 0)
        return 1.0;
    if (common == 0)
        return 0.0;
    const double precision = static_cast<double>(common) / static_cast<double>(totalA);
    const double recall = static_cast<double>(common) / static_cast<double>(totalB);
    return 2 * precision * recall / (precision + recall);
}

} // namespace ZorvoConverters::Testing
