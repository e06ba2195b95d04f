#pragma once
// Every store of one slice, opened read-write over a configuration's folder
// the way the slice opens them, for the tests, fuzzers and benchmarks that
// drive the transactions reader without a whole slice: indexed documents,
// collections, security lists, the postings and small-term stores, the
// word-corrector and rotated lexicons, and the lexicon over them.
//
// The stores keep a reference to the configuration: it must outlive them.

#include <KeywordIndexEngine/FileCollections.h>
#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/FileSmallTerms.h>
#include <KeywordIndexEngine/FileTransactionsReader.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

namespace SliceTesting {

class SliceStores {
public:
    explicit SliceStores(const Tolvan::KeywordIndexEngineInternalConfig& config)
        : documents(new Tolvan::FileIndexedDocuments(config, false)),
          collections(new Tolvan::FileCollections(config, false)), security(new Tolvan::FileSecurity(config, false)),
          terms(new Tolvan::FileIndexedTerms(config, false, false)),
          smallTerms(new Tolvan::FileSmallTerms(config, false)),
          wordCorrector(new Tolvan::WordCorrectorLexicon(config, false)),
          rotated(new Tolvan::RotatedLexicon(config, false)),
          lexicon(new Tolvan::Lexicon(config, terms, smallTerms, documents, false))
    {
    }

    // The stores as the transactions reader takes them, the lexicon's
    // changes going through `port` (which must outlive the reader).
    Tolvan::FileTransactionsReader::Stores ReaderStores(Tolvan::TransactionReaderLexicon& port) const
    {
        Tolvan::FileTransactionsReader::Stores stores;
        stores.Documents = documents;
        stores.Collections = collections;
        stores.Security = security;
        stores.Lexicon = &port;
        stores.Terms = terms;
        stores.WordCorrector = wordCorrector;
        stores.Rotated = rotated;
        return stores;
    }

    // The stores' parts of the slice's information file, in the slice's
    // order: the indexed documents' section, the lexicon's, the
    // word-corrector total.
    void SaveInfo(Vorsk::BinaryStreamBuf& buffer) const
    {
        documents->SaveInfo(buffer);
        lexicon->SaveInfo(buffer);
        wordCorrector->SaveInfo(buffer);
    }
    void LoadInfo(Vorsk::BinaryStreamBuf& buffer) const
    {
        documents->LoadInfo(buffer);
        lexicon->LoadInfo(buffer);
        wordCorrector->LoadInfo(buffer);
    }

    Vorsk::SmartPtr<Tolvan::FileIndexedDocuments> documents;
    Vorsk::SmartPtr<Tolvan::FileCollections> collections;
    Vorsk::SmartPtr<Tolvan::FileSecurity> security;
    Vorsk::SmartPtr<Tolvan::FileIndexedTerms> terms;
    Vorsk::SmartPtr<Tolvan::FileSmallTerms> smallTerms;
    Vorsk::SmartPtr<Tolvan::WordCorrectorLexicon> wordCorrector;
    Vorsk::SmartPtr<Tolvan::RotatedLexicon> rotated;
    Vorsk::SmartPtr<Tolvan::Lexicon> lexicon;
};

} // namespace SliceTesting
