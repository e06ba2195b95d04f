/*
 * Turns a query string into flat lists of its parts: mandatory, optional and excluded terms, exact
 * phrases, near expressions and field expressions. The constructor copies the aliases, has
 * ParseQueryTree build a syntax tree and passes the root to ParsedQueryWalk, whose handlers append
 * to the lists of the KIEParsedQuery they refer to. The aliases must be in place before the walk,
 * because field names are resolved against them. A syntax or lexer error sets a flag instead of
 * leaving the constructor, and whatever tree the parse left is still walked.
 */
#include <KeywordIndexEngine/KIEParsedQuery.h>

#include "KIEQueryParse.h"
#include "KIEQueryPrinter.h"

#include <KeywordIndexEngine/KIEQuerySyntax.h>

#include <VorskBase/VorskString.h>

#include <antlr/ANTLRException.hpp>

#include <sstream>

namespace Tolvan {

// The handlers of the tree's nodes. Operands of AND are walked again, so
// words joined by any number of ANDs all become mandatory; the walk keeps
// its own stack, as an AND chain is as deep as the query is long.
struct ParsedQueryWalk {
    using Types = KIEQueryTokenTypes;

    KIEParsedQuery& query;

    // Renders a subtree back to query text, without stemming and so without a language. An operand
    // can be a whole subtree, and this is how it fits into one string.
    static std::u16string Printed(antlr::RefAST node)
    {
        std::u16string text;
        KIEQueryPrinter::Print(nullptr, false, true, node, text);
        return text;
    }

    void Walk(const antlr::RefAST& root)
    {
        std::vector<antlr::RefAST> pending{root};
        while (!pending.empty()) {
            const antlr::RefAST node = std::move(pending.back());
            pending.pop_back();
            if (!node)
                continue;
            switch (node->getType()) {
            case Types::AND_:
                // First operand first; a NOT operand is an excluded term as
                // anywhere else.
                if (const antlr::RefAST first = node->getFirstChild()) {
                    // The stack is last in, first out, so the second operand goes in first. For an
                    // AND of AND(a, b) and c the stack runs [c, AND(a, b)], then [c, b, a], and
                    // the terms come out as a, b, c. A missing second operand is pushed as null
                    // and skipped after the pop.
                    pending.push_back(first->getNextSibling());
                    pending.push_back(first);
                }
                break;
            case Types::OR_:
                HandleOr(node);
                break;
            case Types::NOT_:
                HandleExcludedTerms(node);
                break;
            case Types::WORD_:
                HandleTerm(node);
                break;
            case Types::NEAR_:
            case Types::WEIGHTEDNEAR_:
                HandleNear(node);
                break;
            case Types::DQUOTE_:
                HandleExactPhrase(node);
                break;
            case Types::FIELDNAME_:
                HandleCustomField(node);
                break;
            default:
                break;
            }
        }
    }

    void HandleTerm(const antlr::RefAST& node) { query.m_MandatoryTerms.push_back(KIEQueryNodeText(node)); }

    void HandleExactPhrase(const antlr::RefAST& node) { query.m_ExactPhrases.push_back(Printed(node)); }

    void HandleExcludedTerms(const antlr::RefAST& node)
    {
        // Printing the child leaves the NOT itself out of the stored text; a compound operand
        // becomes one entry.
        query.m_ExcludedTerms.push_back(Printed(node->getFirstChild()));
    }

    // The operands are stored printed, not walked.
    void HandleOr(const antlr::RefAST& node)
    {
        const antlr::RefAST first = node->getFirstChild();
        // An OR node adds two entries even when an operand is missing, so a single OR already
        // exceeds the one optional term IsQuerySimple allows. A nested OR stays inside its
        // operand's text: OR(OR(a, b), c) gives two entries, not three.
        query.m_OptionalTerms.push_back(Printed(first));
        query.m_OptionalTerms.push_back(Printed(first ? first->getNextSibling() : antlr::RefAST()));
    }

    void HandleNear(const antlr::RefAST& node)
    {
        NearExpression near;
        const antlr::RefAST first = node->getFirstChild();
        near.left = Printed(first);
        near.right = Printed(first ? first->getNextSibling() : antlr::RefAST());
        near.distance = NearExpression::DEFAULT_DISTANCE;
        if (node->getType() == Types::WEIGHTEDNEAR_) {
            // 'near:5': the number after the colon, read up to its first
            // non-digit ('near:5x' is 5).
            const std::string text = node->getText();
            const std::size_t colon = text.find(':');
            if (colon != std::string::npos && colon + 1 < text.size()) {
                std::istringstream in(text.substr(colon + 1));
                std::uint32_t distance = 0;
                // A number too large for 32 bits fails to extract, as does a missing digit, and
                // the default distance then stays.
                if (in >> distance)
                    near.distance = distance;
            }
        }
        query.m_NearExpressions.push_back(std::move(near));
    }

    void HandleCustomField(const antlr::RefAST& node)
    {
        FieldExpression field;
        field.fieldName = KIEQueryNodeText(node);
        // The name keeps its leading character, and aliases are keyed by the lower-cased rest:
        // with 'lang' mapped to 'language', '@Lang' becomes '@language'. Without an alias the name
        // keeps its letter case. The empty check matters because substr(1) throws on an empty
        // string.
        if (!field.fieldName.empty()) {
            const auto alias = query.m_Aliases.find(Vorsk::ToLower(field.fieldName.substr(1)));
            if (alias != query.m_Aliases.end())
                field.fieldName.replace(1, std::u16string::npos, alias->second);
        }
        const antlr::RefAST comparison = node->getFirstChild();
        if (!comparison) {
            field.comparison = FieldExpression::NAMED_ONLY;
        } else {
            field.comparison = Comparison(comparison);
            field.value = Printed(comparison->getNextSibling());
        }
        query.m_FieldExpressions.push_back(std::move(field));
    }

    static std::uint32_t Comparison(const antlr::RefAST& node)
    {
        switch (node->getType()) {
        // '=' and '==' share one token type, so the node's text tells them apart.
        case Types::EQUAL_:
            return node->getText() == "==" ? FieldExpression::EQUAL_ALTERNATE : FieldExpression::EQUAL;
        case Types::LESS_:
            return FieldExpression::LESS;
        case Types::LESSEQUAL_:
            return FieldExpression::LESS_OR_EQUAL;
        case Types::GREATER_:
            return FieldExpression::GREATER;
        case Types::GREATEREQUAL_:
            return FieldExpression::GREATER_OR_EQUAL;
        case Types::NOTEQUAL_:
            return FieldExpression::NOT_EQUAL;
        default:
            return 0;
        }
    }
};

KIEParsedQuery::KIEParsedQuery(const std::u16string& query, const VorskLanguage::Language& language,
                               const KIECustomFieldAliases* aliases)
{
    if (aliases != nullptr)
        aliases->CopyCustomFieldAliases(m_Aliases);
    KIEQueryTree tree;
    try {
        ParseQueryTree(query, language, false, tree);
    } catch (const Tolvan::QueryException&) {
        m_QueryException = true;
    } catch (const antlr::ANTLRException&) {
        m_QueryException = true;
    }
    if (tree)
        ParsedQueryWalk{*this}.Walk(tree.Root());
}

bool KIEParsedQuery::IsQuerySimple() const
{
    return m_MandatoryTerms.size() <= 2 && m_OptionalTerms.size() <= 1 && m_ExcludedTerms.empty() &&
           m_ExactPhrases.empty() && m_FieldExpressions.empty() && m_NearExpressions.empty();
}

} // namespace Tolvan
