#include <KeywordIndexEngine/KIEExpandedQuery.h>

#include "KIEQueryParse.h"
#include "KIEQueryPrinter.h"

#include <KeywordIndexEngine/KIEQuerySyntax.h>

#include <VorskLanguage/VorskThesaurus.h>

#include <VorskBase/VorskString.h>

#include <antlr/ANTLRException.hpp>

#include <utility>
#include <vector>

namespace Tolvan {

// Rewrites the tree's words and phrases in place. The walk keeps its own
// stack: operator chains are as deep as the query is long.
struct ExpandedQueryWalk {
    using Types = KIEQueryTokenTypes;

    KIEExpandedQuery& query;

    // A text of several words is quoted, and so is one the lexer would read
    // as an operator ("near" is a synonym of "about"): unquoted, the
    // expanded text would not parse.
    static std::u16string Quoted(const std::u16string& text)
    {
        const std::u16string lower = Vorsk::ToLower(text);
        const bool keyword = lower == u"and" || lower == u"or" || lower == u"not" || lower == u"near";
        return text.find(u' ') == std::u16string::npos && !keyword ? text : u"\"" + text + u"\"";
    }

    // Visits `root` with the near flag false: a node, then its first child
    // (with the flag set under a proximity operator), then its next sibling
    // with the flag the node itself had. A node of a type not listed ends
    // its sibling chain.
    void Walk(const antlr::RefAST& root)
    {
        std::vector<std::pair<antlr::RefAST, bool>> pending{{root, false}};
        while (!pending.empty()) {
            auto [node, nearFlag] = std::move(pending.back());
            pending.pop_back();
            if (!node)
                continue;
            antlr::RefAST child;
            bool childFlag = false;
            switch (node->getType()) {
            case Types::AND_:
            case Types::OR_:
                child = node->getFirstChild();
                break;
            case Types::NEAR_:
            case Types::WEIGHTEDNEAR_:
                child = node->getFirstChild();
                childFlag = true;
                break;
            case Types::NOT_:
                break;
            case Types::WORD_:
                ExpandWordNode(node, nearFlag, false);
                break;
            case Types::DQUOTE_:
                ExpandPhraseNode(node, nearFlag, false);
                break;
            case Types::FIELDNAME_:
                if (query.m_ExpandFields)
                    ExpandFieldNode(node);
                break;
            default:
                continue;
            }
            pending.emplace_back(node->getNextSibling(), nearFlag);
            if (child)
                pending.emplace_back(child, childFlag);
        }
    }

    // Whether the thesaurus knows the word; an "or" entry outside a
    // proximity operator and a "replace" entry rewrite its text.
    bool ExpandWordNode(const antlr::RefAST& node, bool nearFlag, bool commaFlag)
    {
        const std::u16string word = KIEQueryNodeText(node);
        std::u16string key;
        VorskLanguage::Language::ToLowerBase(word, key, true);
        VorskLanguage::Thesaurus::ThesaurusNode entry;
        if (!query.m_Thesaurus->FindSynonym(key, entry))
            return false;
        query.m_Expanded = true;
        std::u16string text;
        if (entry.type == VorskLanguage::Thesaurus::Replace && !entry.synonyms.empty()) {
            text = Quoted(entry.synonyms.front());
        } else if (entry.type == VorskLanguage::Thesaurus::Or && !nearFlag) {
            text = u"(" + Quoted(word);
            for (const std::u16string& synonym : entry.synonyms)
                text += (commaFlag ? u", " : u" OR ") + Quoted(synonym);
            text += u")";
        }
        if (!text.empty())
            node->setText(KIEQueryNarrowText(text));
        return true;
    }

    // A phrase is looked up as one keyword: the node becomes a word holding
    // the phrase's words, quoted again when the thesaurus does not know it.
    void ExpandPhraseNode(const antlr::RefAST& node, bool nearFlag, bool commaFlag)
    {
        std::u16string printed;
        antlr::RefAST phrase = node;
        KIEQueryPrinter::Print(&query.m_Thesaurus->GetLanguage(), false, false, phrase, printed);
        const std::u16string words = printed.size() >= 2 ? printed.substr(1, printed.size() - 2) : std::u16string();
        node->setType(Types::WORD_);
        node->setText(KIEQueryNarrowText(words));
        node->setFirstChild(antlr::RefAST());
        // Unless the thesaurus rewrote it, it stays a phrase: a known phrase
        // under a proximity operator keeps its quotes too.
        const std::string narrow = KIEQueryNarrowText(words);
        ExpandWordNode(node, nearFlag, commaFlag);
        if (node->getText() == narrow)
            node->setText("\"" + narrow + "\"");
    }

    // The value of an "=" comparison: a word or a phrase.
    void ExpandFieldNode(const antlr::RefAST& node)
    {
        const antlr::RefAST comparison = node->getFirstChild();
        if (!comparison || comparison->getType() != Types::EQUAL_)
            return;
        const antlr::RefAST value = comparison->getNextSibling();
        if (!value)
            return;
        if (value->getType() == Types::WORD_)
            ExpandWordNode(value, false, true);
        else if (value->getType() == Types::DQUOTE_)
            ExpandPhraseNode(value, false, true);
    }
};

KIEExpandedQuery::KIEExpandedQuery(const std::u16string& query, const VorskLanguage::Thesaurus& thesaurus,
                                   bool expandFields)
    : m_Thesaurus(&thesaurus), m_ExpandFields(expandFields)
{
    if (thesaurus.IsEmpty())
        return;
    KIEQueryTree tree;
    try {
        ParseQueryTree(query, thesaurus.GetLanguage(), false, tree);
    } catch (const QueryException&) {
    } catch (const antlr::ANTLRException&) {
    }
    if (!tree)
        return;
    ExpandedQueryWalk{*this}.Walk(tree.Root());
    if (m_Expanded) {
        antlr::RefAST root = tree.Root();
        KIEQueryPrinter::Print(&thesaurus.GetLanguage(), false, false, root, m_ExpandedQuery);
    }
}

} // namespace Tolvan
