#pragma once
// A converted document read into the form a slice transaction takes: the
// terms with their word position codes, each string field's terms, the
// fields' presence keys, the custom fields the transaction keeps, the
// spelling words, the ranking weight, and the document record's stored
// document and word blocks, already compressed.
//
// Nothing of it depends on the slice or on the id the slice gives the
// document, so it can be made anywhere once the document is converted (on
// the thread that converted it, beside the other converting threads); the
// slice that adds the document then only appends what it holds to its
// transaction. PreparedDocument::Read makes one; once made it is only
// read, so one object serves every slice that adds the document.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/TransactionTermOperation.h>

#include <Tolvan/CustomField.h>
#include <Tolvan/RankingWeights.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

class Document;

class KEYWORDINDEXENGINE_EXPORT PreparedDocument : public Vorsk::RefCounted {
public:
    // A term and its operation, without a document id yet; its position
    // code is PositionCodes[CodeOffset, CodeOffset + PositionsLength) (the
    // operation's Positions stays null).
    struct Term {
        std::string Text;
        TransactionTermOperation Operation;
        std::uint32_t CodeOffset = 0;
    };
    using Terms = std::vector<Term>;

    // Reads the document's converted stream (its PreProcessedData, which
    // must not be empty; the read position moves) and builds the record's
    // blocks. A damaged stream raises what the slice's AddDocument raises
    // for it (the stream's or the decompressor's exception).
    static Vorsk::SmartPtrToConst<PreparedDocument> Read(const Document& document);

    Terms TextTerms;
    // Per field key, the field's terms.
    std::vector<std::pair<std::string, Terms>> FieldTerms;
    std::vector<std::string> PresenceKeys;
    std::vector<CustomField> KeptFields;
    // The words and their occurrence codes (1 to 256).
    std::vector<std::pair<std::u16string, std::uint32_t>> SpellingWords;
    std::string PositionCodes;
    RankingEngineDocWeight Weight;
    bool HasShingles = false;
    // The record's compressed blocks.
    std::string StoredDocument;
    std::string WordBlock;

private:
    PreparedDocument() = default;
};

} // namespace Tolvan
