// Merging key phrases across segments.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskMergeKeyPhrases.h>

#include <VorskCharset/VorskUnicode.h>

#include <algorithm>
#include <cmath>

namespace VorskLanguage::Quorin {

// Merges the key phrases of several segments into one ranked list. StemMultiWord reduces each
// phrase to a rough stem, ExtractAttributes groups phrases by that stem with the segments they
// occur in, and Merge sorts the groups and turns rank and frequency into a score.
void MergeKeyPhrases::StemMultiWord(const std::u16string& text, Vorsk::LANGUAGE language, std::u16string& out)
{
    const std::size_t limit = language == Vorsk::LANGUAGE_ENGLISH   ? 6
                              : language == Vorsk::LANGUAGE_SPANISH ? 7
                                                                    : 8;
    std::u16string copy;
    std::size_t wordLength = 0;
    char16_t lastOfWord = 0;
    const auto endWord = [&] {
        // Only uncut words lose a final s: in English "houses" (6 letters) gives "house", while
        // "computers" is just cut to "comput". The zero test matters with double spaces, where
        // pop_back would remove the underscore instead.
        if (wordLength != 0 && wordLength <= limit && (lastOfWord == u's' || lastOfWord == u'S') &&
            language != Vorsk::LANGUAGE_GERMAN)
            copy.pop_back();
    };
    for (const char16_t c : text) {
        if (c == u' ') {
            endWord();
            copy += u'_';
            wordLength = 0;
            continue;
        }
        if (wordLength < limit)
            copy += c;
        ++wordLength;
        lastOfWord = c;
    }
    endWord();
    out.clear();
    VorskCharset::Unicode::PrepareString(copy, out, 0x55);
}

void MergeKeyPhrases::ExtractAttributes(const std::vector<std::vector<Quorin::KeyPhrase>>& segments,
                                        Vorsk::LANGUAGE language, std::set<std::u16string>& seenStems,
                                        Attributes& attributes)
{
    std::u16string stem;
    for (std::uint32_t s = 0; s < segments.size(); ++s) {
        for (std::uint32_t i = 0; i < segments[s].size(); ++i) {
            const std::u16string& text = segments[s][i].GetBestCapitalization();
            StemMultiWord(text, language, stem);
            if (seenStems.insert(stem).second) {
                attributes[stem] = Attribute{text, {{s, i}}};
                continue;
            }
            Attribute& attribute = attributes[stem];
            // Segments are visited in ascending order, so comparing with the last occurrence is
            // enough to store each segment once, with the phrase's first index in it.
            if (attribute.occurrences.empty() || attribute.occurrences.back().first != s)
                attribute.occurrences.emplace_back(s, i);
            if (IsBetter(text, attribute.text))
                attribute.text = text;
        }
    }
}

void MergeKeyPhrases::Merge(const std::vector<std::vector<Quorin::KeyPhrase>>& segments,
                            std::vector<KeyPhrase>& merged, const Context& context)
{
    std::set<std::u16string> seenStems;
    Attributes attributes;
    ExtractAttributes(segments, context.Language(), seenStems, attributes);
    std::vector<const Attribute*> ordered;
    for (const auto& entry : attributes)
        ordered.push_back(&entry.second);
    // Phrases found in more segments come first, then those in earlier segments, then those placed
    // earlier within them. The pointers stay valid because attributes is not changed after they
    // are taken.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Attribute* a, const Attribute* b) {
        if (a->occurrences.size() != b->occurrences.size())
            return a->occurrences.size() > b->occurrences.size();
        for (std::size_t k = 0; k < a->occurrences.size(); ++k)
            if (a->occurrences[k].first != b->occurrences[k].first)
                return a->occurrences[k].first < b->occurrences[k].first;
        for (std::size_t k = 0; k < a->occurrences.size(); ++k)
            if (a->occurrences[k].second != b->occurrences[k].second)
                return a->occurrences[k].second < b->occurrences[k].second;
        return false;
    });
    if (ordered.empty())
        return;
    const double count = static_cast<double>(ordered.size());
    // Puts the first score at 1 / 1.02, about 0.98. With two phrases in 2 and 1 segments, the
    // normaliser is (log10(4) + 1) * 1.02, about 1.634, and the second phrase scores 1 / 1.634,
    // about 0.61.
    const double normaliser = (std::log10(static_cast<double>(ordered.front()->occurrences.size()) * count) + 1) * 1.02;
    // Entries already in merged count towards the limit. The factor count - j stays at least 1, so
    // the logarithm is never negative.
    for (std::size_t j = 0; j < ordered.size() && merged.size() < context.NumKeyPhrases(); ++j) {
        const double occurrences = static_cast<double>(ordered[j]->occurrences.size());
        merged.push_back({ordered[j]->text,
                          (std::log10(occurrences * (count - static_cast<double>(j))) + 1) / normaliser});
    }
}

} // namespace VorskLanguage::Quorin
