/*
 * Runs a query through preprocessing, lexing and parsing into a KIEQueryTree, and offers the
 * results as copied nodes, tokens, printed text, word lists or a simplicity test. Text flows from
 * TextInput through the generated lexer and BoundedTokenStream into the parser. The core functions
 * let errors propagate but first store the partial tree, which the KIEQuerySyntax wrappers still
 * use after turning the exception into a value. Long sibling chains and deep operators are the
 * recurring concern: copying, testing and releasing larger trees use explicit stacks instead of
 * recursion.
 */
#include "KIEQueryParse.h"
#include "KIEQueryPrinter.h"

#include <KeywordIndexEngine/KIEQueryPreprocessor.h>
#include <KeywordIndexEngine/KIEQuerySyntax.h>

#include "KIEQueryLexer.hpp"
#include "KIEQueryParser.hpp"

#include <Tolvan/QueryException.h>

#include <antlr/ANTLRException.hpp>
#include <antlr/ASTFactory.hpp>
#include <antlr/InputBuffer.hpp>
#include <antlr/TokenStream.hpp>

#include <cstdio>
#include <utility>
#include <vector>

namespace Tolvan {

// The public token numbers are the grammar's.
static_assert(int{KIEQueryTokenTypes::AND_} == int{KIEQueryParserTokenTypes::AND_});
// Both enums are applied to the same nodes: IsSimpleQuery compares with the parser's numbers, the
// walk in KIEParsedQuery.cpp with the public ones, and CopyTrees and Tokenize pass the raw numbers
// on. A grammar change that shifts them has to stop the build here.
static_assert(int{KIEQueryTokenTypes::OR_} == int{KIEQueryParserTokenTypes::OR_});
static_assert(int{KIEQueryTokenTypes::WS_} == int{KIEQueryParserTokenTypes::WS_});
static_assert(int{KIEQueryTokenTypes::NOT_} == int{KIEQueryParserTokenTypes::NOT_});
static_assert(int{KIEQueryTokenTypes::WORD_} == int{KIEQueryParserTokenTypes::WORD_});
static_assert(int{KIEQueryTokenTypes::NEAR_} == int{KIEQueryParserTokenTypes::NEAR_});
static_assert(int{KIEQueryTokenTypes::WEIGHTEDNEAR_} == int{KIEQueryParserTokenTypes::WEIGHTEDNEAR_});
static_assert(int{KIEQueryTokenTypes::LPAREN_} == int{KIEQueryParserTokenTypes::LPAREN_});
static_assert(int{KIEQueryTokenTypes::RPAREN_} == int{KIEQueryParserTokenTypes::RPAREN_});
static_assert(int{KIEQueryTokenTypes::DQUOTE_} == int{KIEQueryParserTokenTypes::DQUOTE_});
static_assert(int{KIEQueryTokenTypes::MINUS_} == int{KIEQueryParserTokenTypes::MINUS_});
static_assert(int{KIEQueryTokenTypes::PLUS_} == int{KIEQueryParserTokenTypes::PLUS_});
static_assert(int{KIEQueryTokenTypes::SEMI_} == int{KIEQueryParserTokenTypes::SEMI_});
static_assert(int{KIEQueryTokenTypes::EQUAL_} == int{KIEQueryParserTokenTypes::EQUAL_});
static_assert(int{KIEQueryTokenTypes::NOTEQUAL_} == int{KIEQueryParserTokenTypes::NOTEQUAL_});
static_assert(int{KIEQueryTokenTypes::LESS_} == int{KIEQueryParserTokenTypes::LESS_});
static_assert(int{KIEQueryTokenTypes::LESSEQUAL_} == int{KIEQueryParserTokenTypes::LESSEQUAL_});
static_assert(int{KIEQueryTokenTypes::GREATER_} == int{KIEQueryParserTokenTypes::GREATER_});
static_assert(int{KIEQueryTokenTypes::GREATEREQUAL_} == int{KIEQueryParserTokenTypes::GREATEREQUAL_});
static_assert(int{KIEQueryTokenTypes::DATEHOURSEP_} == int{KIEQueryParserTokenTypes::DATEHOURSEP_});
static_assert(int{KIEQueryTokenTypes::DATE_} == int{KIEQueryParserTokenTypes::DATE_});
static_assert(int{KIEQueryTokenTypes::FIELDNAME_} == int{KIEQueryParserTokenTypes::FIELDNAME_});
static_assert(int{KIEQueryTokenTypes::NUMBER_} == int{KIEQueryParserTokenTypes::NUMBER_});
static_assert(int{KIEQueryTokenTypes::LETTER_} == int{KIEQueryParserTokenTypes::LETTER_});
static_assert(int{KIEQueryTokenTypes::DATEDELIM_} == int{KIEQueryParserTokenTypes::DATEDELIM_});

namespace QueryParseDetail {

// Hands the lexer's tokens to the parser and refuses a query beyond the
// bounds before the parser recurses into it.
class BoundedTokenStream : public antlr::TokenStream {
public:
    // The source is held by reference and must outlive this stream.
    explicit BoundedTokenStream(antlr::TokenStream& source) : m_Source(source) {}

    antlr::RefToken nextToken() override
    {
        antlr::RefToken token = m_Source.nextToken();
        const int type = token->getType();
        // The end token is neither counted nor remembered, so LastText still gives the last real
        // token when the parser fails at the end.
        if (type == antlr::Token::EOF_TYPE)
            return token;
        m_Last = token->getText();
        // The count is raised before the test, so exactly KIE_QUERY_MAX_TOKENS tokens pass and the
        // next one throws, carrying its own text. Nesting below works the same way.
        if (++m_Count > KIE_QUERY_MAX_TOKENS)
            throw QueryException(QueryException::INVALID_SYNTAX, m_Last);
        if (type == KIEQueryParserTokenTypes::LPAREN_) {
            if (++m_Depth > KIE_QUERY_MAX_NESTING)
                throw QueryException(QueryException::INVALID_SYNTAX, m_Last);
        } else if (type == KIEQueryParserTokenTypes::RPAREN_ && m_Depth > 0) {
            // The depth is unsigned; without the test above, an unmatched ')' would wrap it to a
            // huge value and the next '(' would misjudge the nesting.
            --m_Depth;
        }
        return token;
    }

    // The tokens handed out so far.
    std::uint32_t Count() const { return m_Count; }
    // The text of the last of them, blanks around it dropped: what an error
    // at the end of the query is about ("asyncio AND").
    std::string LastText() const
    {
        // For " AND " the first non-blank is at 1 and the last at 3, so the length is 3 + 1 - 1 =
        // 3 and the result is "AND".
        const std::size_t first = m_Last.find_first_not_of(" \t\r\n");
        if (first == std::string::npos)
            return std::string();
        return m_Last.substr(first, m_Last.find_last_not_of(" \t\r\n") + 1 - first);
    }

private:
    antlr::TokenStream& m_Source;
    std::string m_Last;
    std::uint32_t m_Count = 0;
    std::uint32_t m_Depth = 0;
};

// A plain copy of a tree and its siblings, made without recursion. The walk
// holds plain pointers: the tree keeps its nodes alive.
void CopyTrees(antlr::AST* root, std::vector<KIEQueryNode>& out)
{
    struct Pending {
        antlr::AST* first;                  // a node and its siblings
        std::vector<KIEQueryNode>* into;  // filled once, with all of them
    };
    std::vector<Pending> pending;
    std::vector<antlr::AST*> siblings;
    pending.push_back({root, &out});
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        siblings.clear();
        for (antlr::AST* node = next.first; node != nullptr; node = node->getNextSibling().get())
            siblings.push_back(node);
        std::vector<KIEQueryNode>& into = *next.into;
        // All siblings are appended before any pointer to their children is taken below. Growing
        // this vector later would move the nodes and leave the pending pointers dangling. Visiting
        // the child lists in stack order doesn't disturb the copy, since each entry fills its own
        // vector.
        into.reserve(siblings.size());
        for (antlr::AST* node : siblings)
            into.push_back(KIEQueryNode{node->getType(), node->getText(), {}});
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            if (antlr::AST* child = siblings[i]->getFirstChild().get())
                pending.push_back({child, &into[i].children});
        }
    }
}

// The lexer's characters, read in place: lookahead is an index into the
// text, so a character costs no queue traffic. Marks are positions.
class TextInput final : public antlr::InputBuffer {
public:
    // Keeps a reference, so the string must outlive the input and stay unchanged while it is read.
    explicit TextInput(const std::string& utf8) : m_Text(utf8) {}

    void reset() override { m_Next = 0; }
    // The position may pass the end; the size checks in getChar and LA then yield EOF.
    void consume() override { ++m_Next; }
    void fill(unsigned int) override {}
    // The cast keeps bytes from 0x80 up positive. Where char is signed, a 0xFF byte would
    // otherwise become -1 and look like EOF.
    int getChar() override { return m_Next < m_Text.size() ? static_cast<unsigned char>(m_Text[m_Next++]) : EOF; }
    // Lookahead counts from 1: LA(1) is the character the next consume passes over, and nothing
    // moves.
    int LA(unsigned int i) override
    {
        const std::size_t at = m_Next + i - 1;
        return at < m_Text.size() ? static_cast<unsigned char>(m_Text[at]) : EOF;
    }
    unsigned int mark() override
    {
        ++nMarkers;
        return static_cast<unsigned int>(m_Next);
    }
    void rewind(unsigned int mark) override
    {
        --nMarkers;
        m_Next = mark;
    }
    unsigned int entries() const override { return static_cast<unsigned int>(m_Text.size() - m_Next); }

private:
    const std::string& m_Text;
    std::size_t m_Next = 0;
};

// Expects a released tree, as assigning the new root over a large old one would free that one by
// the runtime's recursion. On failure the partial tree is stored before the exception goes on. The
// token count is stored on each path too, because Release picks its way of freeing by it.
void Parse(const std::string& utf8, KIEQueryTree& tree)
{
    TextInput input(utf8);
    KIEQueryLexer lexer(input);
    lexer.ReadDirectly(utf8.data(), utf8.size());
    BoundedTokenStream tokens(lexer);
    KIEQueryParser parser(tokens);
    // The ANTLR parser creates its nodes through a factory supplied by the caller, so this has to
    // be set before the grammar rule runs.
    antlr::ASTFactory factory;
    parser.initializeASTFactory(factory);
    parser.setASTFactory(&factory);
    try {
        parser.query();
    } catch (const QueryException& error) {
        tree.Root() = parser.getAST();
        tree.SetTokenCount(tokens.Count());
        // An error at the end of the query has no token of its own: it is
        // about the last one read.
        if (error.GetLabel().empty())
            throw QueryException(error.GetExceptionType(), tokens.LastText());
        throw;
    } catch (...) {
        tree.Root() = parser.getAST();
        tree.SetTokenCount(tokens.Count());
        throw;
    }
    tree.Root() = parser.getAST();
    tree.SetTokenCount(tokens.Count());
}

// Takes either `query` with a non-null `language`, or, when `query` is null, a non-null `utf8`;
// `language` is not touched in the second case. Syntax and lexer errors end up in the result
// instead of propagating.
KIEQueryParse ParseIntoCopy(const std::u16string* query, const VorskLanguage::Language* language,
                            bool keepOtherCharacters, const std::string* utf8)
{
    KIEQueryParse result;
    KIEQueryTree tree;
    try {
        if (query != nullptr)
            ParseQueryTree(*query, *language, keepOtherCharacters, tree);
        else
            ParsePreprocessedQueryTree(*utf8, tree);
    } catch (const QueryException& error) {
        result.error = error;
    } catch (const antlr::ANTLRException& error) {
        result.error = QueryException(QueryException::INVALID_SYNTAX, error.getMessage());
        result.lexerError = true;
    }
    // Reached after an error as well, so a partial tree is copied beside the error. The copy is
    // needed because the tree is freed on return.
    if (tree) {
        CopyTrees(tree.Root().get(), result.trees);
        result.simple = IsSimpleQuery(tree.Root());
    }
    return result;
}

} // namespace QueryParseDetail

void KIEQueryTree::Release()
{
    // Each node loses its links before its last reference goes, so freeing it
    // frees nothing else.
    if (m_Shallow) {
        // Dropping the root lets the runtime free the nodes recursively, which the token limit
        // behind m_Shallow keeps to a modest depth.
        m_Root = antlr::RefAST();
        m_Shallow = false;
        return;
    }
    std::vector<antlr::RefAST> pending;
    pending.push_back(std::move(m_Root));
    // Drops the tree's own reference even if the move above was in effect a copy.
    m_Root = antlr::RefAST();
    while (!pending.empty()) {
        antlr::RefAST node = std::move(pending.back());
        pending.pop_back();
        if (!node)
            continue;
        // Both links go onto the stack before they are cut; cutting first would lose the subtrees.
        // Anyone still holding a node finds it without children and siblings afterwards.
        pending.push_back(node->getNextSibling());
        pending.push_back(node->getFirstChild());
        node->setNextSibling(antlr::RefAST());
        node->setFirstChild(antlr::RefAST());
    }
}

void ParsePreprocessedQueryTree(const std::string& utf8, KIEQueryTree& tree)
{
    // Releasing first also means that a failure leaves no nodes of an earlier query in the tree.
    tree.Release();
    QueryParseDetail::Parse(utf8, tree);
}

void ParseQueryTree(const std::u16string& query, const VorskLanguage::Language& language, bool keepOtherCharacters,
                    KIEQueryTree& tree)
{
    ParseQueryTree(query, language,
                   keepOtherCharacters ? KIEQueryPreprocessor::OtherCharacters::KEPT
                                       : KIEQueryPreprocessor::OtherCharacters::BLANKED,
                   tree);
}

void ParseQueryTree(const std::u16string& query, const VorskLanguage::Language& language,
                    KIEQueryPreprocessor::OtherCharacters others, KIEQueryTree& tree)
{
    tree.Release();
    std::u16string preprocessed;
    KIEQueryPreprocessor::Preprocess(query, language, others, preprocessed);
    // The grammar doesn't run on empty text, so the result is an empty tree and no error. A query
    // of spaces is not empty here and does reach the parser.
    if (preprocessed.empty())
        return;
    // The converted string is a temporary that lives until Parse returns, long enough for the
    // input that refers to it.
    QueryParseDetail::Parse(KIEQueryNarrowText(preprocessed), tree);
}

// This differs from KIEParsedQuery::IsQuerySimple, which also rejects phrases, fields and near
// expressions and limits the number of words: a near of two plain words is simple here but not
// there. The root's siblings are tested too.
bool IsSimpleQuery(const antlr::RefAST& tree)
{
    // Pre-order: a node, its first child's subtree, then its next sibling.
    std::vector<antlr::AST*> pending;
    pending.push_back(tree.get());
    while (!pending.empty()) {
        antlr::AST* const node = pending.back();
        pending.pop_back();
        if (node == nullptr)
            continue;
        switch (node->getType()) {
        case KIEQueryParserTokenTypes::OR_:
        case KIEQueryParserTokenTypes::NOT_:
        case KIEQueryParserTokenTypes::NOTEQUAL_:
            return false;
        case KIEQueryParserTokenTypes::NEAR_:
        case KIEQueryParserTokenTypes::WEIGHTEDNEAR_: {
            antlr::AST* const first = node->getFirstChild().get();
            antlr::AST* const second = first != nullptr ? first->getNextSibling().get() : nullptr;
            // The operands are settled by this check, so only the sibling is left to visit. A
            // phrase as an operand, as in '"a b" near c', makes the query not simple.
            if (first == nullptr || first->getType() != KIEQueryParserTokenTypes::WORD_ || second == nullptr ||
                second->getType() != KIEQueryParserTokenTypes::WORD_)
                return false;
            pending.push_back(node->getNextSibling().get());
            break;
        }
        default:
            pending.push_back(node->getNextSibling().get());
            pending.push_back(node->getFirstChild().get());
            break;
        }
    }
    return true;
}

namespace KIEQuerySyntax {

// Lexes the text as given, without preprocessing and without the token and nesting bounds. Returns
// true once the end is reached, with no entry for the end token. After a lexer error it returns
// false and `tokens` keeps those read before it.
bool Tokenize(const std::string& utf8, std::vector<KIEQueryToken>& tokens)
{
    tokens.clear();
    QueryParseDetail::TextInput input(utf8);
    KIEQueryLexer lexer(input);
    lexer.ReadDirectly(utf8.data(), utf8.size());
    try {
        for (;;) {
            const antlr::RefToken token = lexer.nextToken();
            if (token->getType() == antlr::Token::EOF_TYPE)
                return true;
            tokens.push_back({token->getType(), token->getText()});
        }
    } catch (const antlr::ANTLRException&) {
        return false;
    }
}

KIEQueryParse Parse(const std::u16string& query, const VorskLanguage::Language& language, bool keepOtherCharacters)
{
    return QueryParseDetail::ParseIntoCopy(&query, &language, keepOtherCharacters, nullptr);
}

KIEQueryParse ParsePreprocessed(const std::string& utf8)
{
    return QueryParseDetail::ParseIntoCopy(nullptr, nullptr, false, &utf8);
}

namespace QueryParseDetail {

// The tree of a query, partial after an error, which goes to `error`.
void ParseKeepingTree(const std::u16string& query, const VorskLanguage::Language& language, KIEQueryTree& tree,
                      std::optional<QueryException>* error)
{
    // On success `error` is left untouched, so a value from an earlier call stays in it unless the
    // caller resets it. A null `error` drops the exception but still keeps the partial tree.
    try {
        ParseQueryTree(query, language, false, tree);
    } catch (const QueryException& exception) {
        if (error != nullptr)
            *error = exception;
    } catch (const antlr::ANTLRException& exception) {
        if (error != nullptr)
            *error = QueryException(QueryException::INVALID_SYNTAX, exception.getMessage());
    }
}

} // namespace QueryParseDetail

std::u16string Print(const std::u16string& query, const VorskLanguage::Language& language, bool stem, bool printAnd,
                     std::optional<QueryException>* error)
{
    KIEQueryTree tree;
    QueryParseDetail::ParseKeepingTree(query, language, tree, error);
    std::u16string text;
    // Declared after `tree`, so this extra reference is gone before the tree releases its nodes.
    // An empty tree gives an empty text.
    antlr::RefAST root = tree.Root();
    if (root)
        KIEQueryPrinter::Print(&language, stem, printAnd, root, text);
    return text;
}

std::vector<std::u16string> ExtractWords(const std::u16string& query, const VorskLanguage::Language& language,
                                         std::optional<QueryException>* error)
{
    KIEQueryTree tree;
    QueryParseDetail::ParseKeepingTree(query, language, tree, error);
    std::vector<std::u16string> words;
    antlr::RefAST root = tree.Root();
    KIEQueryPrinter::ExtractWords(root, words);
    return words;
}

std::vector<std::vector<std::u16string>> ConvertQuery(const std::u16string& query,
                                                      const VorskLanguage::Language& language,
                                                      std::optional<QueryException>* error)
{
    KIEQueryTree tree;
    QueryParseDetail::ParseKeepingTree(query, language, tree, error);
    std::vector<std::vector<std::u16string>> groups;
    // Works on the partial tree after an error, so groups can come back together with a filled
    // `error`.
    KIEQueryPrinter::ConvertQuery(tree.Root(), groups);
    return groups;
}

} // namespace KIEQuerySyntax

} // namespace Tolvan
