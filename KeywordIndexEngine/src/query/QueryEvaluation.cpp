/*
 * Runs a query, given as a plain node tree or as text, against one slice and gathers the outcome
 * in a QueryEvaluationResult. Both entry points first produce a parser tree, one by copying the
 * nodes and the other by parsing, and then share Evaluate, which drives a TermDocumentEvaluator
 * and copies its findings into the result. A text that fails to parse is still evaluated as far as
 * its tree was built, with a QueryException kept in the result.
 */
#include <KeywordIndexEngine/QueryEvaluation.h>

#include "KIEQueryParse.h"
#include "TermDocumentEvaluator.h"

#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/TermEvaluationSlice.h>

#include <antlr/ANTLRException.hpp>
#include <antlr/CommonAST.hpp>

#include <utility>
#include <vector>

namespace Tolvan {

namespace QueryEvaluationDetail {

// The plain tree as the parser's nodes, built without recursion.
antlr::RefAST BuildEvaluationTree(const KIEQueryNode& root)
{
    // Type and text are copied, so the parser's tree does not refer back to the plain nodes once
    // it is built.
    const auto make = [](const KIEQueryNode& node) {
        antlr::RefAST made(new antlr::CommonAST());
        made->setType(node.type);
        made->setText(node.text);
        return made;
    };
    const antlr::RefAST top = make(root);
    std::vector<std::pair<const KIEQueryNode*, antlr::RefAST>> pending{{&root, top}};
    while (!pending.empty()) {
        // The entry is moved out before the pop because the loop below pushes to the same vector,
        // which may reallocate. Nodes are taken last in, first out, but sibling order holds: the
        // children of one node are all attached in a single pass.
        auto [node, made] = std::move(pending.back());
        pending.pop_back();
        for (const KIEQueryNode& child : node->children) {
            const antlr::RefAST madeChild = make(child);
            made->addChild(madeChild);
            pending.emplace_back(&child, madeChild);
        }
    }
    return top;
}

QueryEvaluationResult Evaluate(const antlr::RefAST& tree, const Vorsk::BitVector& allowed,
                               const TermEvaluationSlice& slice, const Vorsk::SmartPtrToConst<Lexicon>& lexicon,
                               const Vorsk::SmartPtrToConst<RotatedLexicon>& rotated,
                               const Vorsk::RefCount<RankingEngine>& ranking, const QueryEvaluationOptions& options,
                               QueryEvaluationResult& result)
{
    TermDocumentEvaluator evaluator(allowed, tree, slice, lexicon, rotated, options.DeferPositionalChecks, false,
                                    options.TimeZoneBias, options.MaxTerms, options.MaxWildcardTerms,
                                    result.TermCount, TermDocumentEvaluator::m_sEmptyBitVector);
    evaluator.SetClock(options.Now);
    if (options.CountAllowedOnly)
        evaluator.CountAllowedOnly(allowed.count());
    // Evaluation comes first; the calls below read what it left in the evaluator.
    result.TooManyTerms = evaluator.EvaluateNode(result.PlainStopWords, result.PhraseStopWords);
    result.IsStopWord = evaluator.IsStopWord();
    result.Optimized = evaluator.GetResultingDocuments(result.DocumentIDs, result.Importances, ranking,
                                                       result.RankedDocuments, options.MaxResults);
    result.TermsForHighlighting = evaluator.GetTermsForHighlighting();
    result.ExactPhrases = evaluator.GetExactPhraseForHighlighting();
    // An error already recorded by EvaluateQueryText wins over the evaluator's, so the caller sees
    // the parse error that came first.
    if (result.Error.GetExceptionType() == QueryException::SUCCESS)
        result.Error = evaluator.GetQueryException();
    // The parameter is a reference, so without the move the document lists would be copied. The
    // caller's object is spent afterwards.
    return std::move(result);
}

} // namespace QueryEvaluationDetail

QueryEvaluationResult EvaluateQueryTree(const KIEQueryNode& root, const Vorsk::BitVector& allowed,
                                        const TermEvaluationSlice& slice,
                                        const Vorsk::SmartPtrToConst<Lexicon>& lexicon,
                                        const Vorsk::SmartPtrToConst<RotatedLexicon>& rotated,
                                        const Vorsk::RefCount<RankingEngine>& ranking,
                                        const QueryEvaluationOptions& options)
{
    KIEQueryTree tree;
    tree.Root() = QueryEvaluationDetail::BuildEvaluationTree(root);
    QueryEvaluationResult result;
    return QueryEvaluationDetail::Evaluate(tree.Root(), allowed, slice, lexicon, rotated, ranking, options, result);
}

QueryEvaluationResult EvaluateQueryText(const std::u16string& query, const Vorsk::BitVector& allowed,
                                        const TermEvaluationSlice& slice,
                                        const Vorsk::SmartPtrToConst<Lexicon>& lexicon,
                                        const Vorsk::SmartPtrToConst<RotatedLexicon>& rotated,
                                        const Vorsk::RefCount<RankingEngine>& ranking,
                                        const QueryEvaluationOptions& options)
{
    QueryEvaluationResult result;
    KIEQueryTree tree;
    try {
        // Wildcard characters are kept only when a rotated lexicon was passed in.
        ParseQueryTree(query, slice.GetLanguage(), QueryCharacters(static_cast<bool>(rotated)), tree);
    } catch (const QueryException& error) {
        // The error is noted but does not end the call: whatever part of the tree exists is
        // evaluated below.
        result.Error = error;
    } catch (const antlr::ANTLRException&) {
        // The lexer's errors: the tree built so far stands.
    }
    // With no tree there is nothing to evaluate, and the result carries at most the parse error.
    if (!tree)
        return result;
    return QueryEvaluationDetail::Evaluate(tree.Root(), allowed, slice, lexicon, rotated, ranking, options, result);
}

} // namespace Tolvan
