#pragma once
// Merging the key phrases of a document's segments into the document's key
// phrases: phrases equal up to plural and spelling join under a crude stem,
// phrases found in more segments rank higher, and each merged phrase gets a
// score in (0, 1/1.02].

#include <VorskLanguage/VorskLanguageExport.h>
#include <VorskLanguage/VorskNounPhrase.h>

#include <VorskBase/VorskLanguageID.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VorskLanguage::Quorin {

class Context;

class VORSKLANGUAGE_EXPORT MergeKeyPhrases {
public:
    struct KeyPhrase {
        std::u16string Text;
        double Score = 0.0;
    };
    // One occurrence of a stem: (segment index, position in that segment's
    // list).
    using Occurrence = std::pair<std::uint32_t, std::uint32_t>;
    struct Attribute {
        std::u16string text;
        std::vector<Occurrence> occurrences;  // at most one per segment, in segment order
    };
    using Attributes = std::map<std::u16string, Attribute>;

    MergeKeyPhrases() = delete;

    // Appends the merged key phrases, best first, while the output holds
    // fewer than NumKeyPhrases records.
    static void Merge(const std::vector<std::vector<Quorin::KeyPhrase>>& segments, std::vector<KeyPhrase>& merged,
                      const Context& context);
    static void ExtractAttributes(const std::vector<std::vector<Quorin::KeyPhrase>>& segments,
                                  Vorsk::LANGUAGE language, std::set<std::u16string>& seenStems,
                                  Attributes& attributes);
    // Each word cut to 6 (English), 7 (Spanish) or 8 characters, a final "s"
    // of a word within that length dropped (not in German), words joined by
    // "_", then lower case without accents.
    static void StemMultiWord(const std::u16string& text, Vorsk::LANGUAGE language, std::u16string& out);
    // True when b sorts before a (code units; a proper prefix first).
    static bool IsBetter(const std::u16string& a, const std::u16string& b) { return b < a; }
};

} // namespace VorskLanguage::Quorin
