#pragma once
// The one calling sequence of the query front, which every stage that parses
// a query runs: preprocess, convert to UTF-8, lex, parse, take the tree. The
// generated recognisers and their runtime are private to this library:
// include this header only from sources listed as the grammar's callers.

#include <KeywordIndexEngine/KIEQueryPreprocessor.h>

#include <antlr/AST.hpp>

#include <cstdint>
#include <string>

namespace VorskLanguage {
class Language;
}

namespace Tolvan {

// A syntax tree that releases its nodes without recursion: the runtime frees a
// node's first child and next sibling from the node's destructor, so a long
// sibling chain or a deep operator spine would otherwise cost stack in
// proportion. Nodes taken from the tree must not outlive it.
class KIEQueryTree {
public:
    KIEQueryTree() = default;
    ~KIEQueryTree() { Release(); }

    KIEQueryTree(const KIEQueryTree&) = delete;
    KIEQueryTree& operator=(const KIEQueryTree&) = delete;

    // The root; its siblings are the query's further expressions.
    const antlr::RefAST& Root() const { return m_Root; }
    antlr::RefAST& Root() { return m_Root; }
    explicit operator bool() const { return m_Root != antlr::RefAST(); }

    // Frees every node now.
    void Release();

    // The parse made the tree from `tokens` tokens. A tree of few tokens is
    // shallow, and its nodes are freed by the runtime's own destructors.
    void SetTokenCount(std::uint32_t tokens) { m_Shallow = tokens <= SHALLOW_TOKENS; }

private:
    // Nodes are at most twice the tokens, so the runtime's recursion stays
    // a few hundred frames deep.
    static constexpr std::uint32_t SHALLOW_TOKENS = 128;

    antlr::RefAST m_Root;
    bool m_Shallow = false;
};

// Runs the query front on `query` into `tree`: an empty tree when the
// preprocessed text is empty. Errors propagate after `tree` is set to the tree
// of the last grammar rule that completed (or none): QueryException for
// syntax errors and for a query beyond KIE_QUERY_MAX_NESTING or
// KIE_QUERY_MAX_TOKENS (INVALID_SYNTAX, empty label), antlr::ANTLRException
// for the lexer's.
void ParseQueryTree(const std::u16string& query, const VorskLanguage::Language& language, bool keepOtherCharacters,
                    KIEQueryTree& tree);
// The same with the preprocessor's choice for the characters it does not
// know (the engine's own queries keep the wildcard characters alone).
void ParseQueryTree(const std::u16string& query, const VorskLanguage::Language& language,
                    KIEQueryPreprocessor::OtherCharacters others, KIEQueryTree& tree);
// What a query asked with or without wildcards keeps of those characters.
inline KIEQueryPreprocessor::OtherCharacters QueryCharacters(bool useWildcards)
{
    return useWildcards ? KIEQueryPreprocessor::OtherCharacters::WILDCARDS_KEPT
                        : KIEQueryPreprocessor::OtherCharacters::BLANKED;
}

// The lexer and parser alone, over preprocessed UTF-8 text.
void ParsePreprocessedQueryTree(const std::string& utf8, KIEQueryTree& tree);

// Whether the tree uses only conjunction, plain words, phrases and fields,
// and near operators between two plain words. True for an empty tree.
bool IsSimpleQuery(const antlr::RefAST& tree);

} // namespace Tolvan
