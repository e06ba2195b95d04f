#include "TermDocumentEvaluator.h"

#include "DeferredCheckPositions.h"

#include "KIEQueryParse.h"
#include "TermDocumentEvaluatorSets.h"

#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/TermEvaluationSlice.h>

#include <Platform/Utf8.h>

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStemmingBase.h>
#include <VorskLanguage/VorskStopWords.h>

#include <algorithm>
#include <limits>

namespace Tolvan {


const Vorsk::BitVector TermDocumentEvaluator::m_sEmptyBitVector;

TermDocumentEvaluator::TermDocumentEvaluator(const Vorsk::BitVector& allowedDocuments, const antlr::RefAST& tree,
                                             const TermEvaluationSlice& slice,
                                             const Vorsk::SmartPtrToConst<Lexicon>& lexicon,
                                             const Vorsk::SmartPtrToConst<RotatedLexicon>& rotatedLexicon,
                                             bool deferPositionalChecks, bool loadPositions,
                                             std::int32_t timeZoneBias, std::uint32_t maxTerms,
                                             std::uint32_t maxWildcardTerms, std::uint32_t& termCount,
                                             const Vorsk::BitVector& restriction)
    : m_Tree(tree), m_Slice(slice), m_Lexicon(lexicon), m_RotatedLexicon(rotatedLexicon),
      m_AllowedDocuments(allowedDocuments), m_Restriction(restriction),
      m_DeferPositionalChecks(deferPositionalChecks), m_LoadPositions(loadPositions), m_TimeZoneBias(timeZoneBias),
      m_MaxTerms(maxTerms), m_MaxWildcardTerms(maxWildcardTerms), m_TermCount(termCount)
{
}

TermDocumentEvaluator::TermDocumentEvaluator(const TermDocumentEvaluator& parent, const antlr::RefAST& tree,
                                             const Vorsk::BitVector& restriction)
    : TermDocumentEvaluator(parent.m_AllowedDocuments, tree, parent.m_Slice, parent.m_Lexicon,
                            parent.m_RotatedLexicon, parent.m_DeferPositionalChecks, parent.m_LoadPositions,
                            parent.m_TimeZoneBias, parent.m_MaxTerms, parent.m_MaxWildcardTerms, parent.m_TermCount,
                            restriction)
{
    m_Now = parent.m_Now;
    m_CountAllowedOnly = parent.m_CountAllowedOnly;
    m_AllowedCount = parent.m_AllowedCount;
    m_Depth = parent.m_Depth + 1;
    if (m_Depth > MAX_EVALUATION_DEPTH)
        throw EvaluatorDetail::TooDeep{};
}

TermDocumentEvaluator::TermDocumentEvaluator(const TermDocumentEvaluator& parent,
                                             const Vorsk::SmartPtrToConst<Term>& term)
    : TermDocumentEvaluator(parent.m_AllowedDocuments, antlr::RefAST(), parent.m_Slice, parent.m_Lexicon,
                            parent.m_RotatedLexicon, false, parent.m_LoadPositions, parent.m_TimeZoneBias,
                            parent.m_MaxTerms, parent.m_MaxWildcardTerms, parent.m_TermCount, m_sEmptyBitVector)
{
    m_Now = parent.m_Now;
    m_CountAllowedOnly = parent.m_CountAllowedOnly;
    m_AllowedCount = parent.m_AllowedCount;
    m_Depth = parent.m_Depth;
    if (term)
        ConstructFromTerm(term);
}

TermDocumentEvaluator::~TermDocumentEvaluator() = default;

void TermDocumentEvaluator::CountAllowedOnly(std::uint32_t allowedCount)
{
    m_CountAllowedOnly = true;
    m_AllowedCount = allowedCount;
}

std::uint32_t TermDocumentEvaluator::GetDocumentCount() const
{
    return m_CountAllowedOnly ? m_AllowedCount : m_Slice.GetNumberOfDocuments();
}

// ---- Words ----------------------------------------------------------------------------------

bool TermDocumentEvaluator::PrepareTerm(const std::string& word, std::string& normal, std::u16string& wideNormal,
                                        std::u16string& typed, bool stem) const
{
    typed = Platform::WidenUtf8(word);
    std::u16string lower;
    VorskLanguage::Language::ToLowerBase(typed, lower, true);
    const bool stopWord = m_Slice.StopWords().IsStopWord(lower);
    const VorskLanguage::StemmingBase* stemmer = m_Slice.GetLanguage().GetStemmingAlgo();
    if (stopWord || !stem || stemmer == nullptr || EvaluatorDetail::IsWildcard(word))
        wideNormal = std::move(lower);
    else
        stemmer->StemWord(lower, wideNormal);
    normal = Platform::NarrowToUtf8(wideNormal);
    return stopWord;
}

bool TermDocumentEvaluator::ConstructFromTerm(const Vorsk::SmartPtrToConst<Term>& term)
{
    m_Documents = m_AllowedDocuments;
    EvaluatorDetail::AndWithTerm(m_Documents, *term);
    if (m_CountAllowedOnly) {
        // The documents just found are the allowed ones that hold the word.
        m_WordDocuments = m_Documents.count();
        if (m_WordDocuments == 0) {
            m_Documents.resize(0);
            return false;
        }
    }
    m_Terms.assign(1, PhraseTerm{term, 1});
    return true;
}

Vorsk::SmartPtrToConst<Term> TermDocumentEvaluator::Visible(Vorsk::SmartPtrToConst<Term> term) const
{
    if (term && m_CountAllowedOnly && !term->HasDocumentIn(m_AllowedDocuments))
        return nullptr;
    return term;
}

TermImportance TermDocumentEvaluator::MakeImportance(const Vorsk::SmartPtrToConst<Term>& term,
                                                     std::uint32_t termType) const
{
    return MakeImportance(term, termType,
                          m_CountAllowedOnly ? term->CountDocumentsIn(m_AllowedDocuments) : TermImportance::SLICE_DOCUMENTS);
}

TermImportance TermDocumentEvaluator::MakeImportance(const Vorsk::SmartPtrToConst<Term>& term,
                                                     std::uint32_t termType, std::uint32_t documents) const
{
    TermImportance importance;
    importance.TheTerm = term;
    importance.TermType = termType;
    importance.Documents = documents;
    importance.IsFrequent = std::uint64_t{importance.DocumentFrequency()} * 50 > GetDocumentCount();
    return importance;
}

void TermDocumentEvaluator::EvaluateWord(const std::string& text, std::uint32_t termType, bool record,
                                         WordSet& plainStopWords)
{
    std::string normal;
    std::u16string wide, typed;
    m_IsStopWord = PrepareTerm(text, normal, wide, typed, true);
    if (EvaluatorDetail::IsWildcard(normal)) {
        ExecuteWildcardsTerm(normal, *this, termType, record);
        return;
    }
    if (m_IsStopWord) {
        plainStopWords.insert(typed);
        return;
    }
    const Vorsk::SmartPtrToConst<Term> term = m_Lexicon->LoadTerm(normal, m_LoadPositions);
    if (!term || !ConstructFromTerm(term))
        return;
    if (record) {
        m_Importances.push_back(MakeImportance(term, termType, m_WordDocuments));
        m_TermsForHighlighting.push_back(wide);
    }
}

void TermDocumentEvaluator::ExecuteWildcardsTerm(const std::string& pattern, TermDocumentEvaluator& target,
                                                 std::uint32_t termType, bool record) const
{
    target.m_Documents.resize(0);
    if (!m_RotatedLexicon)
        return;
    RotatedLexicon::TermList candidates;
    m_RotatedLexicon->GetCandidates(pattern, candidates);
    // The candidates come in term id order, the order in which the slice
    // met the words, which documents the caller may not read decide too:
    // the caller's words are taken in their own order instead.
    if (m_CountAllowedOnly)
        std::sort(candidates.begin(), candidates.end());
    std::vector<WildcardWord> words;
    const bool tooMany =
        m_CountAllowedOnly ? AllowedWildcardWords(candidates, words) : SliceWildcardWords(candidates, words);
    if (tooMany)
        target.TakeError(QueryException(QueryException::WILDCARD_TOO_GENERAL, std::string()));
    for (WildcardWord& word : words) {
        if (!word.Loaded)
            word.Loaded = m_Lexicon->LoadTerm(candidates[word.Index], false);
        if (!word.Loaded)
            continue;
        if (const Vorsk::RefCountToConst<Vorsk::BitVector> list = word.Loaded->GetDocumentList())
            EvaluatorDetail::OrWith(target.m_Documents, *list);
        if (record) {
            target.m_TermsForHighlighting.push_back(Platform::WidenUtf8(candidates[word.Index]));
            target.m_Importances.push_back(MakeImportance(
                word.Loaded, termType, m_CountAllowedOnly ? word.Documents : TermImportance::SLICE_DOCUMENTS));
        }
    }
    EvaluatorDetail::AndWith(target.m_Documents, m_AllowedDocuments);
}

bool TermDocumentEvaluator::SliceWildcardWords(const RotatedLexicon::TermList& candidates,
                                               std::vector<WildcardWord>& words) const
{
    words.resize(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i)
        words[i].Index = static_cast<std::uint32_t>(i);
    if (candidates.size() <= m_MaxWildcardTerms)
        return false;
    // Only the counts are read (one record each), then the most common
    // words are kept, in term order among themselves; they are loaded
    // afterwards.
    for (WildcardWord& word : words)
        word.Documents = m_Lexicon->GetNumberOfDocuments(candidates[word.Index]);
    const auto kept = [](const WildcardWord& a, const WildcardWord& b) {
        return EvaluatorDetail::KeptBefore(a.Documents, a.Index, b.Documents, b.Index);
    };
    std::partial_sort(words.begin(), words.begin() + m_MaxWildcardTerms, words.end(), kept);
    words.resize(m_MaxWildcardTerms);
    std::sort(words.begin(), words.end(), [](const WildcardWord& a, const WildcardWord& b) { return a.Index < b.Index; });
    return true;
}

bool TermDocumentEvaluator::AllowedWildcardWords(const RotatedLexicon::TermList& candidates,
                                                 std::vector<WildcardWord>& words) const
{
    // Only its postings tell how many allowed documents hold a word.
    const auto read = [&](std::uint32_t index, WildcardWord& word) {
        word.Index = index;
        word.Loaded = m_Lexicon->LoadTerm(candidates[index], false);
        word.Documents = word.Loaded ? word.Loaded->CountDocumentsIn(m_AllowedDocuments) : 0;
        return word.Documents != 0;
    };
    const std::size_t limit = m_MaxWildcardTerms;
    if (candidates.size() <= limit) {
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            WildcardWord word;
            if (read(static_cast<std::uint32_t>(i), word))
                words.push_back(std::move(word));
        }
        return false;
    }
    // More candidates than may be kept. A word's count in the slice (one
    // record) bounds its allowed documents from above, so the candidates
    // are read most common first, and the reading stops once none left can
    // be kept; then one more word of an allowed document, if any, makes
    // them too many.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> order;
    order.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i)
        order.emplace_back(m_Lexicon->GetNumberOfDocuments(candidates[i]), static_cast<std::uint32_t>(i));
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return EvaluatorDetail::KeptBefore(a.first, a.second, b.first, b.second);
    });
    const auto worst = [&] {
        return std::min_element(words.begin(), words.end(), [](const WildcardWord& a, const WildcardWord& b) {
            return EvaluatorDetail::KeptBefore(b.Documents, b.Index, a.Documents, a.Index);
        });
    };
    std::size_t readable = 0;
    std::size_t next = 0;
    for (; next < order.size(); ++next) {
        const auto [count, index] = order[next];
        // A word holds at most its count of allowed documents: from here on
        // none would come before the last word kept.
        if (count == 0)
            break;
        if (words.size() == limit) {
            const auto last = worst();
            if (!EvaluatorDetail::KeptBefore(count, index, last->Documents, last->Index))
                break;
        }
        WildcardWord word;
        if (!read(index, word))
            continue;
        ++readable;
        if (words.size() < limit) {
            words.push_back(std::move(word));
        } else {
            const auto last = worst();
            if (EvaluatorDetail::KeptBefore(word.Documents, word.Index, last->Documents, last->Index))
                *last = std::move(word);
        }
    }
    bool tooMany = readable > limit;
    for (; !tooMany && words.size() == limit && next < order.size() && order[next].first != 0; ++next) {
        const Vorsk::SmartPtrToConst<Term> term = m_Lexicon->LoadTerm(candidates[order[next].second], false);
        tooMany = term && term->HasDocumentIn(m_AllowedDocuments);
    }
    std::sort(words.begin(), words.end(), [](const WildcardWord& a, const WildcardWord& b) { return a.Index < b.Index; });
    return tooMany;
}

void TermDocumentEvaluator::TakeError(const QueryException& error)
{
    if (m_QueryException.GetExceptionType() == QueryException::SUCCESS)
        m_QueryException = error;
}

// ---- The node ---------------------------------------------------------------------------------

bool TermDocumentEvaluator::EvaluateNode(WordSet& plainStopWords, WordSet& phraseStopWords)
{
    if (m_Depth != 0)
        return EvaluateAt(plainStopWords, phraseStopWords);
    // The recorded checks stand for conjunctions: under OR or NOT they
    // would filter out documents that rightly match, so such queries check
    // their positions at once.
    if (m_DeferPositionalChecks && !IsSimpleQuery(m_Tree))
        m_DeferPositionalChecks = false;
    try {
        return EvaluateAt(plainStopWords, phraseStopWords);
    } catch (const EvaluatorDetail::TooDeep&) {
        m_Documents.resize(0);
        m_IsStopWord = false;
        m_HasDeferredChecks = false;
        m_PositionalFilter = nullptr;
        m_Terms.clear();
        m_Importances.clear();
        m_TermsForHighlighting.clear();
        m_ExactPhrasesForHighlighting.clear();
        m_QueryException = QueryException(QueryException::INVALID_SYNTAX, std::string());
        return m_TermCount > m_MaxTerms;
    }
}

bool TermDocumentEvaluator::EvaluateAt(WordSet& plainStopWords, WordSet& phraseStopWords)
{
    if (!m_Tree || !ValidateTree()) {
        m_Documents.resize(0);
        return m_TermCount > m_MaxTerms;
    }
    if (m_TermCount > m_MaxTerms)
        return true;
    switch (m_Tree->getType()) {
    case Types::WORD_:
        if (++m_TermCount <= m_MaxTerms) {
            const bool positions = m_LoadPositions;
            m_LoadPositions = false;
            EvaluateWord(m_Tree->getText(), 2, true, plainStopWords);
            m_LoadPositions = positions;
        }
        break;
    case Types::AND_:
    case Types::OR_:
    case Types::NEAR_:
    case Types::WEIGHTEDNEAR_:
        EvaluateBinary(plainStopWords, phraseStopWords);
        break;
    case Types::NOT_:
        EvaluateNot(plainStopWords, phraseStopWords);
        break;
    case Types::DQUOTE_:
        m_TermCount += ExactPhrase(m_Tree, phraseStopWords, false, false, std::string(), false);
        break;
    case Types::FIELDNAME_:
        CustomField(phraseStopWords);
        break;
    default:
        m_Documents.resize(0);
        break;
    }
    return m_TermCount > m_MaxTerms;
}

bool TermDocumentEvaluator::ValidateNode(const antlr::RefAST& node)
{
    const antlr::RefAST first = node->getFirstChild();
    const antlr::RefAST second = first ? first->getNextSibling() : antlr::RefAST();
    const auto wordOrPhrase = [](const antlr::RefAST& child) {
        return child->getType() == Types::WORD_ || child->getType() == Types::DQUOTE_;
    };
    switch (node->getType()) {
    case Types::AND_:
    case Types::OR_:
        return static_cast<bool>(second);
    case Types::NEAR_:
    case Types::WEIGHTEDNEAR_:
        return second && wordOrPhrase(first) && wordOrPhrase(second);
    case Types::NOT_:
        return first && !second;
    case Types::WORD_:
        return !first;
    case Types::FIELDNAME_:
        if (!second)
            return true;
        if (!EvaluatorDetail::IsComparison(first->getType()))
            return false;
        switch (second->getType()) {
        case Types::WORD_:
        case Types::LPAREN_:
        case Types::DQUOTE_:
        case Types::MINUS_:
        case Types::DATE_:
            return true;
        default:
            return false;
        }
    default:
        return true;
    }
}

bool TermDocumentEvaluator::ValidateTree() const
{
    return ValidateNode(m_Tree);
}

void TermDocumentEvaluator::EvaluateBinary(WordSet& plainStopWords, WordSet& phraseStopWords)
{
    const std::int32_t type = m_Tree->getType();
    if (type == Types::NEAR_ || type == Types::WEIGHTEDNEAR_)
        m_LoadPositions = true;
    const antlr::RefAST left = m_Tree->getFirstChild();
    if (left->getType() == Types::WORD_) {
        if (++m_TermCount <= m_MaxTerms)
            EvaluateWord(left->getText(), GetTermType(type), true, plainStopWords);
        FinishBinary(m_Tree, nullptr, plainStopWords, phraseStopWords);
        return;
    }
    if (m_TermCount >= m_MaxTerms) {
        ++m_TermCount;
        FinishBinary(m_Tree, nullptr, plainStopWords, phraseStopWords);
        return;
    }
    if (!EvaluatorDetail::IsBinary(left) || !ValidateNode(left)) {
        auto evaluated = SubEvaluator(left, m_Restriction);
        evaluated->EvaluateAt(plainStopWords, phraseStopWords);
        FinishBinary(m_Tree, std::move(evaluated), plainStopWords, phraseStopWords);
        return;
    }
    // A chain of operators down the left operands (a long query's AND
    // spine) is folded from its lowest operator up, each level as its own
    // evaluator taking the one below as its left operand: the order of
    // evaluation, and so every result and list, is that of evaluating each
    // left operand first, without a stack frame per level.
    std::vector<antlr::RefAST> spine;
    for (antlr::RefAST node = left; EvaluatorDetail::IsBinary(node) && ValidateNode(node); node = node->getFirstChild())
        spine.push_back(node);
    auto below = SubEvaluator(spine.back(), m_Restriction);
    below->EvaluateAt(plainStopWords, phraseStopWords);
    for (std::size_t level = spine.size() - 1; level-- > 0;) {
        auto current = SubEvaluator(spine[level], m_Restriction);
        current->FinishBinary(spine[level], std::move(below), plainStopWords, phraseStopWords);
        below = std::move(current);
    }
    FinishBinary(m_Tree, std::move(below), plainStopWords, phraseStopWords);
}

void TermDocumentEvaluator::FinishBinary(const antlr::RefAST& node, std::unique_ptr<TermDocumentEvaluator> left,
                                         WordSet& plainStopWords, WordSet& phraseStopWords)
{
    const std::int32_t type = node->getType();
    const antlr::RefAST rightNode = node->getFirstChild()->getNextSibling();
    std::unique_ptr<TermDocumentEvaluator> right;
    if (rightNode->getType() == Types::WORD_) {
        if (++m_TermCount <= m_MaxTerms) {
            std::string normal;
            std::u16string wide, typed;
            const bool stopWord = PrepareTerm(rightNode->getText(), normal, wide, typed, true);
            if (EvaluatorDetail::IsWildcard(normal)) {
                right = SubEvaluator(Vorsk::SmartPtrToConst<Term>());
                ExecuteWildcardsTerm(normal, *right, GetTermType(type), true);
                m_TermsForHighlighting.insert(m_TermsForHighlighting.end(), right->m_TermsForHighlighting.begin(),
                                              right->m_TermsForHighlighting.end());
                m_Importances.insert(m_Importances.end(), right->m_Importances.begin(), right->m_Importances.end());
                TakeError(right->m_QueryException);
            } else {
                Vorsk::SmartPtrToConst<Term> term;
                if (stopWord)
                    plainStopWords.insert(typed);
                else
                    term = m_Lexicon->LoadTerm(normal, m_LoadPositions);
                right = SubEvaluator(term);
                // A word none of the counted documents holds built nothing.
                if (term && !right->m_Terms.empty()) {
                    m_Importances.push_back(MakeImportance(term, GetTermType(type), right->m_WordDocuments));
                    m_TermsForHighlighting.push_back(wide);
                }
            }
            right->m_IsStopWord = stopWord;
        }
    } else if (m_TermCount < m_MaxTerms) {
        const Vorsk::BitVector& restriction =
            type == Types::OR_ ? m_sEmptyBitVector : (left ? left->m_Documents : m_Documents);
        right = SubEvaluator(rightNode, restriction);
        right->EvaluateAt(plainStopWords, phraseStopWords);
        m_Importances.insert(m_Importances.end(), right->m_Importances.begin(), right->m_Importances.end());
        m_TermsForHighlighting.insert(m_TermsForHighlighting.end(), right->m_TermsForHighlighting.begin(),
                                      right->m_TermsForHighlighting.end());
        m_ExactPhrasesForHighlighting.insert(m_ExactPhrasesForHighlighting.end(),
                                             right->m_ExactPhrasesForHighlighting.begin(),
                                             right->m_ExactPhrasesForHighlighting.end());
        TakeError(right->m_QueryException);
    } else {
        ++m_TermCount;
    }
    if (left) {
        Copy(*left);
        left->m_Terms.clear();
    }
    if (right)
        PerformBinaryOperation(*right, type);
}

void TermDocumentEvaluator::EvaluateNot(WordSet& plainStopWords, WordSet& phraseStopWords)
{
    const antlr::RefAST child = m_Tree->getFirstChild();
    if (child->getType() == Types::WORD_) {
        ++m_TermCount;
        EvaluateWord(child->getText(), 0, false, plainStopWords);
    } else if (m_TermCount < m_MaxTerms) {
        TermDocumentEvaluator operand(*this, child, m_sEmptyBitVector);
        operand.EvaluateAt(plainStopWords, phraseStopWords);
        Copy(operand);
        operand.m_Terms.clear();
    } else {
        ++m_TermCount;
        return;
    }
    Not();
}

// ---- Operations ---------------------------------------------------------------------------------

void TermDocumentEvaluator::Copy(TermDocumentEvaluator& left)
{
    if (left.m_IsStopWord) {
        m_IsStopWord = true;
    } else {
        m_IsStopWord = false;
        m_Documents = left.m_Documents;
        m_Importances.insert(m_Importances.end(), left.m_Importances.begin(), left.m_Importances.end());
        m_TermsForHighlighting.insert(m_TermsForHighlighting.end(), left.m_TermsForHighlighting.begin(),
                                      left.m_TermsForHighlighting.end());
        m_ExactPhrasesForHighlighting.insert(m_ExactPhrasesForHighlighting.end(),
                                             left.m_ExactPhrasesForHighlighting.begin(),
                                             left.m_ExactPhrasesForHighlighting.end());
    }
    m_DeferPositionalChecks = left.m_DeferPositionalChecks;
    m_HasDeferredChecks = left.m_HasDeferredChecks;
    m_TimeZoneBias = left.m_TimeZoneBias;
    m_Now = left.m_Now;
    m_TrailingStopWords = left.m_TrailingStopWords;
    m_PositionalFilter = left.m_PositionalFilter;
    m_Terms = left.m_Terms;
    TakeError(left.m_QueryException);
}

void TermDocumentEvaluator::MergeDeferredChecks(const TermDocumentEvaluator& other)
{
    if (other.m_PositionalFilter && !other.m_PositionalFilter->IsEmpty())
        OwnChecks()->Append(*other.m_PositionalFilter);
}

Vorsk::SmartPtr<DeferredDocumentChecks> TermDocumentEvaluator::OwnChecks()
{
    if (!m_PositionalFilter) {
        m_PositionalFilter = new DeferredDocumentChecks(nullptr, m_Lexicon);
    } else if (m_PositionalFilter->NbRef() > 1) {
        // Shared with the evaluator it came from: appending must not
        // change that one's checks.
        Vorsk::SmartPtr<DeferredDocumentChecks> own(new DeferredDocumentChecks(nullptr, m_Lexicon));
        own->Append(*m_PositionalFilter);
        m_PositionalFilter = own;
    }
    m_HasDeferredChecks = true;
    return m_PositionalFilter;
}

void TermDocumentEvaluator::PerformBinaryOperation(TermDocumentEvaluator& right, std::int32_t type)
{
    if (m_IsStopWord && right.m_IsStopWord) {
        m_Documents.resize(0);
        return;
    }
    if (m_IsStopWord) {
        // The stop word is transparent: the other operand stands, with the
        // positional checks its documents still owe.
        m_Documents = right.m_Documents;
        m_IsStopWord = false;
        MergeDeferredChecks(right);
        return;
    }
    if (right.m_IsStopWord)
        return;
    switch (type) {
    case Types::AND_:
        And(right);
        break;
    case Types::OR_:
        Or(right);
        break;
    default:
        if (m_Terms.empty() || right.m_Terms.empty())
            m_Documents.resize(0);
        else
            Near(right);
        break;
    }
}

void TermDocumentEvaluator::And(TermDocumentEvaluator& right)
{
    MergeDeferredChecks(right);
    EvaluatorDetail::AndWith(m_Documents, right.m_Documents);
}

void TermDocumentEvaluator::Or(TermDocumentEvaluator& right)
{
    EvaluatorDetail::OrWith(m_Documents, right.m_Documents);
}

std::uint32_t TermDocumentEvaluator::NearDistance() const
{
    std::uint32_t distance = NearCheck::DEFAULT_DISTANCE;
    if (m_Tree && m_Tree->getType() == Types::WEIGHTEDNEAR_) {
        const std::string text = m_Tree->getText();
        const std::size_t colon = text.find(':');
        if (colon != std::string::npos) {
            // Digits only, and a value that fits; anything else keeps 10.
            std::uint64_t value = 0;
            std::size_t i = colon + 1;
            for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
                value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
                if (value > std::numeric_limits<std::uint32_t>::max())
                    break;
            }
            if (i > colon + 1 && i == text.size())
                distance = static_cast<std::uint32_t>(value);
        }
    }
    return distance;
}

void TermDocumentEvaluator::SidePositions(std::uint32_t documentID, bool leftSide, Occurence& out,
                                          SideReading& reading) const
{
    out.GetWordPosition().clear();
    const bool single = m_Terms.size() == 1 && (leftSide ? m_TrailingStopWords == 0 : m_Terms.front().Position == 1);
    if (!single) {
        GetOccurenceForExactPhrase(documentID, out);
        return;
    }
    if (!DeferredChecksDetail::ReadPositionsFrom(*m_Lexicon, m_Terms.front().TheTerm, documentID, reading.Read,
                                                 reading.Cursor) ||
        !reading.Read)
        return;
    Occurence::Positions& positions = out.GetWordPosition();
    positions = reading.Read->GetWordPosition();
    const std::size_t count = positions.size();
    if (leftSide && m_Terms.front().Position > 1) {
        const std::uint32_t shift = m_Terms.front().Position - 1;
        for (std::size_t i = 0; i < count; ++i)
            if (positions[i] >= shift)
                positions.push_back(positions[i] - shift);
    } else if (!leftSide && m_TrailingStopWords > 0) {
        for (std::size_t i = 0; i < count; ++i)
            positions.push_back(static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::uint64_t{positions[i]} + m_TrailingStopWords,
                                        std::numeric_limits<std::uint32_t>::max())));
    }
}

void TermDocumentEvaluator::Near(TermDocumentEvaluator& right)
{
    MergeDeferredChecks(right);
    EvaluatorDetail::AndWith(m_Documents, right.m_Documents);
    if (EvaluatorDetail::HasBits(m_Restriction))
        EvaluatorDetail::AndWith(m_Documents, m_Restriction);
    const std::uint32_t distance = NearDistance();
    if (m_DeferPositionalChecks && m_Terms.size() == 1 && right.m_Terms.size() == 1) {
        OwnChecks()->AddNearCheck(
            new NearCheck(m_Terms.front().TheTerm, right.m_Terms.front().TheTerm, distance));
        return;
    }
    Occurence mine, theirs;
    SideReading left, other;
    EvaluatorDetail::ForEachDocument(m_Documents, [&](std::uint32_t document) {
        SidePositions(document, true, mine, left);
        right.SidePositions(document, false, theirs, other);
        // The added positions break the ascending order the merge relies
        // on; the pairwise form of the test takes them as they are.
        if (!Occurence::IsNear(mine, theirs, distance))
            m_Documents.set(document, false);
    });
}

void TermDocumentEvaluator::Not()
{
    for (TermImportance& importance : m_Importances)
        importance.IsNegated = true;
    if (m_IsStopWord) {
        m_Documents.resize(0);
        m_IsStopWord = false;
        return;
    }
    InvertWithinSlice(nullptr);
}

void TermDocumentEvaluator::InvertWithinSlice(const Vorsk::BitVector* within)
{
    const std::uint32_t current = m_Slice.GetCurrentDocumentID();
    if (m_Documents.size() > current) {
        m_Documents.resize(current);
        EvaluatorDetail::ClearTail(m_Documents);
    }
    m_Documents.invert();
    EvaluatorDetail::ClearTail(m_Documents);
    m_Documents.resize(current, true);
    EvaluatorDetail::ClearTail(m_Documents);
    if (within != nullptr)
        EvaluatorDetail::AndWith(m_Documents, *within);
    EvaluatorDetail::AndWith(m_Documents, m_AllowedDocuments);
}

// ---- Phrases ------------------------------------------------------------------------------------

std::uint32_t TermDocumentEvaluator::ExactPhrase(const antlr::RefAST& phrase, WordSet& stopWords,
                                                 bool inCustomField, bool wholeValue, const std::string& fieldName,
                                                 bool noStemming)
{
    const bool recorded = !inCustomField || m_Slice.IsCustomFieldRankable(fieldName);
    if (recorded)
        m_ExactPhrasesForHighlighting.emplace_back();
    m_Terms.clear();
    m_TrailingStopWords = 0;
    std::uint32_t count = 0;
    for (antlr::RefAST child = phrase->getFirstChild(); child && child->getType() != Types::DQUOTE_;
         child = child->getNextSibling()) {
        ++count;
        std::string text = child->getText();
        text = text.substr(0, text.find(' '));
        std::string normal;
        std::u16string wide, typed;
        const bool stopWord = PrepareTerm(text, normal, wide, typed, !noStemming);
        if (stopWord) {
            ++m_TrailingStopWords;
            stopWords.insert(typed);
        } else {
            const Vorsk::SmartPtrToConst<Term> term = Visible(
                inCustomField ? m_Lexicon->LoadCustomField(fieldName, normal, true) : m_Lexicon->LoadTerm(normal, true));
            if (!term) {
                m_Terms.clear();
                m_Documents.resize(0);
                if (recorded)
                    m_ExactPhrasesForHighlighting.back().clear();
                return count;
            }
            m_Terms.push_back(PhraseTerm{term, count});
            m_TrailingStopWords = 0;
        }
        if (recorded)
            m_ExactPhrasesForHighlighting.back().push_back(wide);
    }
    const std::size_t words = m_Terms.size();
    if (wholeValue) {
        const Vorsk::SmartPtrToConst<Term> marker = m_Lexicon->LoadCustomField(fieldName, END_OF_VALUE, true);
        if (!marker) {
            m_Documents.resize(0);
            return count;
        }
        m_Terms.push_back(PhraseTerm{marker, count + 1});
    }
    if (m_Terms.empty()) {
        m_IsStopWord = true;
        m_Documents.resize(0);
        return count;
    }
    if (m_Terms.size() == 1) {
        m_Documents = m_AllowedDocuments;
        EvaluatorDetail::AndWithTerm(m_Documents, *m_Terms.front().TheTerm);
        if (recorded)
            m_Importances.push_back(MakeImportance(m_Terms.front().TheTerm, 2));
        return count;
    }
    m_Documents = m_AllowedDocuments;
    if (EvaluatorDetail::HasBits(m_Restriction))
        EvaluatorDetail::AndWith(m_Documents, m_Restriction);
    for (const PhraseTerm& word : m_Terms)
        EvaluatorDetail::AndWithTerm(m_Documents, *word.TheTerm);
    Vorsk::SmartPtr<ExactPhraseCheck> check(new ExactPhraseCheck(wholeValue));
    for (const PhraseTerm& word : m_Terms)
        check->AddWord(word.TheTerm, word.Position);
    if (m_DeferPositionalChecks) {
        OwnChecks()->AddExactPhraseCheck(check);
    } else {
        const Lexicon& lexicon = *m_Lexicon;
        ExactPhraseCheck::Cursors cursors;
        EvaluatorDetail::ForEachDocument(m_Documents, [&](std::uint32_t document) {
            if (!check->Matches(document, lexicon, cursors))
                m_Documents.set(document, false);
        });
    }
    if (recorded)
        for (std::size_t i = 0; i < words; ++i)
            m_Importances.push_back(MakeImportance(m_Terms[i].TheTerm, 2));
    return count;
}

void TermDocumentEvaluator::GetOccurenceForExactPhrase(std::uint32_t documentID, Occurence& out) const
{
    if (m_Terms.empty())
        return;
    Occurence::Phrase phrase;
    std::uint32_t before = 0;
    for (const PhraseTerm& word : m_Terms) {
        Vorsk::SmartPtr<Occurence> positions;
        const DocIDWeightStruct* cursor = nullptr;
        if (!m_Lexicon->GetOccurencesForDocument(word.TheTerm, documentID, positions, cursor) || !positions)
            return;
        const std::uint32_t offset = phrase.empty() ? word.Position - 1 : word.Position - before;
        before = word.Position;
        phrase.emplace_back(positions, offset);
    }
    Occurence::GetExactPhrasePositions(phrase, out, m_Terms.front().Position - 1, m_TrailingStopWords);
}

// ---- Results ----------------------------------------------------------------------------------

bool TermDocumentEvaluator::GetResultingDocuments(DocumentIDs& documentIDs, Importances& importances,
                                                  const Vorsk::RefCount<RankingEngine>& ranking,
                                                  RankedList& rankedDocuments, std::uint32_t maxResults)
{
    bool frequent = false;
    for (const TermImportance& importance : m_Importances) {
        frequent = frequent || importance.IsFrequent;
        const std::uint32_t id = importance.TheTerm->GetTermID();
        if (std::none_of(importances.begin(), importances.end(),
                         [&](const TermImportance& kept) { return kept.TheTerm->GetTermID() == id; }))
            importances.push_back(importance);
    }
    documentIDs.reserve(documentIDs.size() + (frequent ? 524288 : 16384));
    if (!(m_DeferPositionalChecks && m_HasDeferredChecks && m_PositionalFilter)) {
        EvaluatorDetail::ForEachDocument(m_Documents, [&](std::uint32_t document) { documentIDs.push_back(document); });
        return false;
    }
    DocumentIDs candidates;
    candidates.reserve(10000);
    EvaluatorDetail::ForEachDocument(m_Documents, [&](std::uint32_t document) { candidates.push_back(document); });
    if (candidates.empty())
        return false;
    RankedList weighed;
    if (ranking) {
        ranking.Get()->ComputeRawWeights(importances, candidates, GetDocumentCount(), weighed);
        for (TermImportance& importance : importances)
            importance.Cursor = nullptr;
    } else {
        for (std::uint32_t document : candidates) {
            DocumentIDWeight entry;
            entry.DocumentID = document;
            weighed.push_back(entry);
        }
    }
    std::sort(weighed.begin(), weighed.end(), [](const DocumentIDWeight& a, const DocumentIDWeight& b) {
        return a.Weight != b.Weight ? a.Weight > b.Weight : a.DocumentID > b.DocumentID;
    });
    const std::uint32_t taken = maxResults < 50 ? RANKED_MINIMUM
                                                : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                                      std::uint64_t{maxResults} * 2, 0xFFFFFFFFU));
    m_PositionalFilter->Filter(weighed, taken, rankedDocuments);
    return rankedDocuments.size() == taken;
}

std::int32_t TermDocumentEvaluator::GetOperatorType(std::int32_t nodeType)
{
    switch (nodeType) {
    case Types::AND_:
    case Types::OR_:
    case Types::NEAR_:
    case Types::WEIGHTEDNEAR_:
        return 1;
    case Types::NOT_:
        return 0;
    default:
        return -1;
    }
}

std::uint32_t TermDocumentEvaluator::GetTermType(std::int32_t nodeType)
{
    switch (nodeType) {
    case Types::AND_:
    case Types::NEAR_:
    case Types::WEIGHTEDNEAR_:
        return 2;
    case Types::OR_:
        return 1;
    default:
        return 0;
    }
}

} // namespace Tolvan
