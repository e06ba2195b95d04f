// The pointer form of the generated suffix tries, made at first use.

#include "VorskStemmyTables.h"

#include <vector>

namespace VorskLanguage::StemmyDetail {

namespace {

// The nodes and rules of one trie with their pointers resolved.
class UnpackedStemmyTrie {
public:
    explicit UnpackedStemmyTrie(const PackedStemmyTrie& packed)
    {
        m_Rules.reserve(packed.rules.size());
        for (const PackedStemmyRule& row : packed.rules) {
            StemmyRule& rule = m_Rules.emplace_back();
            rule.kind = row.kind;
            for (std::size_t i = 0; i < std::size(row.p); ++i)
                rule.p[i] = row.p[i];
            for (std::size_t i = 0; i < std::size(row.s); ++i)
                rule.s[i] = packed.pool.data() + row.s[i];
        }
        m_Nodes.reserve(packed.nodes.size());
        for (const PackedStemmyNode& row : packed.nodes)
            m_Nodes.push_back({row.character, row.childCount, row.ruleCount,
                               row.childCount != 0 ? m_Nodes.data() + row.firstChild : nullptr,
                               row.ruleCount != 0 ? m_Rules.data() + row.firstRule : nullptr});
    }

    const StemmySuffixNode& Root() const { return m_Nodes.front(); }

private:
    std::vector<StemmyRule> m_Rules;
    std::vector<StemmySuffixNode> m_Nodes;  // reserved whole: children point into it
};

}  // namespace

const StemmySuffixNode& Stemmy300Root()
{
    static const UnpackedStemmyTrie trie(PackedStemmy300());
    return trie.Root();
}

const StemmySuffixNode& Stemmy301Root()
{
    static const UnpackedStemmyTrie trie(PackedStemmy301());
    return trie.Root();
}

}  // namespace VorskLanguage::StemmyDetail
