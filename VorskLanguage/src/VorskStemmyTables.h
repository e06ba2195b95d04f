#pragma once
// The two generated suffix tries (sources that the build generates from
// data/stemmy300.tsv and data/stemmy301.tsv) and their pointer form.
//
// The generated rows hold offsets, into the string pool and the rule and
// node arrays, rather than pointers: loading the library then relocates
// nothing of them (some 60,000 pointers). The pointer form that the stemmer
// walks is made from them once, when a trie is first asked for.

#include <VorskLanguage/VorskStemmyImpl.h>

#include <cstdint>
#include <span>

namespace VorskLanguage::StemmyDetail {

struct PackedStemmyRule {
    std::uint16_t kind;
    std::uint8_t p[6];
    std::uint32_t s[4];  // offsets of zero-terminated strings in the pool
};

struct PackedStemmyNode {
    char16_t character;  // none (0) at the root
    std::uint16_t childCount;
    std::uint16_t ruleCount;
    std::uint32_t firstChild;  // index of the first child (0 without children)
    std::uint32_t firstRule;   // index of the first rule (0 without rules)
};

// One generated trie; node 0 is the root, each node's children are
// contiguous.
struct PackedStemmyTrie {
    std::span<const char16_t> pool;
    std::span<const PackedStemmyRule> rules;
    std::span<const PackedStemmyNode> nodes;
};

PackedStemmyTrie PackedStemmy300();
PackedStemmyTrie PackedStemmy301();

// The roots of the pointer forms, made at the first call.
const StemmySuffixNode& Stemmy300Root();
const StemmySuffixNode& Stemmy301Root();

} // namespace VorskLanguage::StemmyDetail
