#pragma once
// The documents each word is posted under, read back from a stopped
// slice's files: the kill tests compare them with what recovery must have
// kept.

#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/FileSmallTerms.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>

#include <cstdint>
#include <map>
#include <set>

namespace SliceTesting {

// posted[n] = the document ids under wordOf(n), for n from 1 below `end`;
// words without postings have no entry. The stores are opened read-only and
// closed before the answer returns.
template <class WordOf>
std::map<std::uint32_t, std::set<std::uint32_t>>
ReadPostedDocuments(const Tolvan::KeywordIndexEngineInternalConfig& config, std::uint32_t end, WordOf wordOf)
{
    Vorsk::SmartPtr<Tolvan::FileIndexedDocuments> documents(new Tolvan::FileIndexedDocuments(config, true));
    Vorsk::SmartPtr<Tolvan::FileIndexedTerms> terms(new Tolvan::FileIndexedTerms(config, true, false));
    Vorsk::SmartPtr<Tolvan::FileSmallTerms> smallTerms(new Tolvan::FileSmallTerms(config, true));
    Vorsk::SmartPtr<Tolvan::Lexicon> lexicon(new Tolvan::Lexicon(config, terms, smallTerms, documents, true));
    lexicon->RecoveryDone();
    std::map<std::uint32_t, std::set<std::uint32_t>> posted;
    for (std::uint32_t n = 1; n < end; ++n)
        if (const auto term = lexicon->LoadTerm(wordOf(n), false))
            for (const Tolvan::DocIDWeightStruct& entry : term->GetDocumentWeights())
                posted[n].insert(entry.DocID);
    return posted;
}

} // namespace SliceTesting
