#pragma once
// The document-set helpers of the term-document evaluator's sources, and
// the order of the wildcard words it keeps.

#include "TermDocumentEvaluator.h"

#include <KeywordIndexEngine/Term.h>

#include <string>

namespace Tolvan {

namespace EvaluatorDetail {

// Raised by an evaluator nested past MAX_EVALUATION_DEPTH; the root turns
// it into the empty result with a syntax error.
struct TooDeep {};

// Bits at or past the size are kept clear, so that the bytewise operators
// (which take a last byte whole) never bring in documents.
inline void ClearTail(Vorsk::BitVector& bits)
{
    const std::uint32_t size = bits.size();
    if (size % 8 != 0)
        bits.setBits(size, (size / 8 + 1) * 8, false, true);
}

inline void AndWith(Vorsk::BitVector& bits, const Vorsk::BitVector& other)
{
    bits &= other;
    if (bits.size() > other.size())
        bits.resize(other.size());
    ClearTail(bits);
}

inline void OrWith(Vorsk::BitVector& bits, const Vorsk::BitVector& other)
{
    bits |= other;
    ClearTail(bits);
}

inline void AndWithTerm(Vorsk::BitVector& bits, const Term& term)
{
    const Vorsk::RefCountToConst<Vorsk::BitVector> list = term.GetDocumentList();
    if (!list) {
        bits.resize(0);
        return;
    }
    AndWith(bits, *list);
}

inline bool HasBits(const Vorsk::BitVector& bits)
{
    return bits.findFirstSetBit(bits.begin(), bits.end()) != bits.end();
}

template <class F>
void ForEachDocument(const Vorsk::BitVector& bits, F&& f)
{
    for (auto it = bits.findFirstSetBit(bits.begin(), bits.end()); it != bits.end();
         it = bits.findFirstSetBit(it + 1, bits.end()))
        f(it.Pos());
}

inline bool IsBinary(const antlr::RefAST& node)
{
    return node && TermDocumentEvaluator::GetOperatorType(node->getType()) == 1;
}

inline bool IsWildcard(const std::string& word)
{
    return word.find_first_of("*?") != std::string::npos;
}

// The order of the wildcard words kept past the limit: most documents
// first, then term order (the candidates' index).
inline bool KeptBefore(std::uint32_t documents, std::uint32_t index, std::uint32_t otherDocuments,
                       std::uint32_t otherIndex)
{
    return documents != otherDocuments ? documents > otherDocuments : index < otherIndex;
}

inline bool IsComparison(std::int32_t type)
{
    return type >= KIEQueryTokenTypes::EQUAL_ && type <= KIEQueryTokenTypes::GREATEREQUAL_;
}

} // namespace EvaluatorDetail

} // namespace Tolvan
