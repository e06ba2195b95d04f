#pragma once
// The slice transaction file: its names, the states its name suffixes
// tell, and the layout of its body and trailer. The transactions writer
// produces these files and the transactions reader consumes them; both go
// through the functions here.
//
// Names. Transaction n of a slice is "Index-" + n in ten digits + ".trn" in
// the slice's folder. Its state is a suffix appended to that name: ".ttp"
// being written, ".trc" pre-committed, none (".trn") committed and waiting,
// ".trd" being applied, ".trb" applied while the stores commit; kept files
// go to the subfolder "Transactions". Every state change is a durable
// rename: a name is on disk before any later step relies on it.
//
// Body (a compressed journal, KIETransaction), in this order:
//   1. document records, each starting with the tag 0xAD;
//   2. the tag 0xED;
//   3. term operations: total operations, total position-code bytes, a
//      term list;
//   4. custom-field term operations: total operations, total code bytes,
//      the field count, per field its key ("@" + index name, lower case)
//      and a term list;
//   5. field presence lists: a count, per key the key, an id count, ids;
//   6. spelling words: a count, per word the word and its occurrences;
//   7. rank changes: a count, per change the id and the rank (float);
//   8. deletions: a count, per deletion the id, the collection, 2 zero
//      bytes.
// A term list is a term count, then per term the term (narrow string), an
// operation count and the operations. An operation is 8 bytes (the
// document word, the weight, the code length P) and its P code bytes.
// Counts and lengths are u32 except where said.
//
// Trailer, plain, after the body: the collection count M, M times
// (collection u16, added u32, deleted u32), the skipped count S, S ids
// (added and deleted again in the transaction: their records are in the
// body but must not be applied), and the trailer's length in bytes
// including that last field. It is found from the end of the file and read
// without decompressing the body.
//
// Readers never allocate from a claimed count or length: counts and
// lengths are checked against the bytes the journal has left, the trailer
// must lie inside the file after the header with its counts inside it, and
// data grows only as it arrives. A damaged file ends in
// BinaryStreamGetEOFException, as a cut one does.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/TransactionTermOperation.h>

#include <Tolvan/CustomField.h>
#include <Tolvan/RankingWeights.h>
#include <Tolvan/SecurityAccess.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

class KIETransaction;

namespace SliceTransactionFiles {

inline constexpr char NAME_PREFIX[] = "Index-";
inline constexpr char COMMITTED[] = ".trn";
inline constexpr char WRITING[] = ".ttp";
inline constexpr char PRECOMMITTED[] = ".trc";
inline constexpr char APPLYING[] = ".trd";
inline constexpr char APPLIED[] = ".trb";
inline constexpr char KEPT_FOLDER[] = "Transactions";

// folder + "/Index-" + ten digits + ".trn".
KEYWORDINDEXENGINE_EXPORT std::string FileName(const std::string& folder, std::uint32_t sequence);
// The sequence number of a file name (with or without its folder) of the
// form "Index-" + ten digits + ".tr" + one character + anything; false for
// other names.
KEYWORDINDEXENGINE_EXPORT bool SequenceNumber(const std::string& fileName, std::uint32_t& sequence);
// One more than the highest sequence number of the transaction files in
// the folder and in its "Transactions" subfolder (0 when there are none),
// skipping numbers whose ".trn" file exists.
KEYWORDINDEXENGINE_EXPORT std::uint32_t NextSequenceNumber(const std::string& folder);
// The names in the folder that end in `suffix`, in ascending order.
KEYWORDINDEXENGINE_EXPORT std::vector<std::string> List(const std::string& folder, const std::string& suffix);
// Renames a transaction file to its next state, then flushes the folders
// of both names, so that the new name survives a power cut.
KEYWORDINDEXENGINE_EXPORT void Rename(const std::string& from, const std::string& to);

} // namespace SliceTransactionFiles

namespace SliceTransactionLayout {

inline constexpr std::uint8_t DOCUMENT_TAG = 0xAD;
inline constexpr std::uint8_t END_OF_DOCUMENTS_TAG = 0xED;
// Codes longer than this are cut by the writer.
inline constexpr std::uint32_t MAX_POSITION_CODE = 65535;
// The deflate settings of the stored-document and word blocks (zlib
// streams, 15-bit window). Level 4 with memory level 8 makes the blocks
// about a tenth smaller than level 1 with memory level 5, for about the
// same time; streams of any level inflate alike, so blocks written with
// other settings read back unchanged.
inline constexpr int BLOCK_LEVEL = 4;
inline constexpr int BLOCK_MEMORY_LEVEL = 8;
inline constexpr int BLOCK_WINDOW_BITS = 15;

// One document record.
struct KEYWORDINDEXENGINE_EXPORT DocumentRecord {
    std::uint32_t DocumentID = 0;
    bool HasShingles = false;
    std::uint16_t CollectionID = 0;
    // 0 for a document that is a reference.
    std::uint32_t OriginalSize = 0;
    RankingEngineDocWeight Weight;
    // The stored document (one zlib stream) and the word block (another);
    // the indexed-documents store keeps them as one unit.
    std::string StoredDocument;
    std::string WordBlock;
    std::vector<CustomField> CustomFields;
    // Written only when the slice has document-level security.
    SecurityAccess Access;
};

// A term operation as read, with its code.
struct KEYWORDINDEXENGINE_EXPORT TermOperationRecord {
    std::uint32_t DocumentWord = 0;
    std::uint16_t Weight = 0;
    std::string Code;

    bool operator==(const TermOperationRecord&) const = default;
};

using TermList = std::vector<std::pair<std::string, std::vector<TermOperationRecord>>>;

// The sections after the document records, in file order.
struct KEYWORDINDEXENGINE_EXPORT Sections {
    std::uint32_t TermOperationCount = 0;
    std::uint32_t TermCodeBytes = 0;
    TermList Terms;
    std::uint32_t FieldOperationCount = 0;
    std::uint32_t FieldCodeBytes = 0;
    std::vector<std::pair<std::string, TermList>> FieldTerms;
    std::vector<std::pair<std::string, std::vector<std::uint32_t>>> PresenceLists;
    std::vector<std::pair<std::u16string, std::uint32_t>> SpellingWords;
    std::vector<std::pair<std::uint32_t, float>> RankChanges;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> Deletions;

    bool operator==(const Sections&) const = default;
};

struct KEYWORDINDEXENGINE_EXPORT CollectionCounts {
    std::uint32_t Added = 0;
    std::uint32_t Deleted = 0;

    bool operator==(const CollectionCounts&) const = default;
};

struct KEYWORDINDEXENGINE_EXPORT Trailer {
    std::map<std::uint16_t, CollectionCounts> Collections;
    // Ascending.
    std::vector<std::uint32_t> SkippedIDs;

    bool operator==(const Trailer&) const = default;
};

// ---- Term operations -------------------------------------------------------------

// The operation of a term in document `documentID` with `positionCount`
// positions (stored when below 32, else 0) and the converter's weight:
// title and summary go to bits 30 and 31 of the document word, the other
// flags to the stored weight (concept 0-3, bold 4, part of URI 5,
// underlined 6, big font 7, company server 8, last folder 9, position
// class 10-11).
KEYWORDINDEXENGINE_EXPORT TransactionTermOperation PackTermOperation(std::uint32_t documentID,
                                                                     std::uint32_t positionCount,
                                                                     RankingEngineTermDocWeight weight);
// The converter's weight back from an operation's two words.
KEYWORDINDEXENGINE_EXPORT RankingEngineTermDocWeight UnpackTermWeight(std::uint32_t documentWord, std::uint16_t weight);

KEYWORDINDEXENGINE_EXPORT void WriteTermOperation(Vorsk::BinaryStream& stream,
                                                  const TransactionTermOperation& operation);

// ---- Writing ---------------------------------------------------------------------

// The first eight bytes of a term as one number, the first byte highest
// and a shorter term padded with zero bytes: two terms whose numbers differ
// are in the order of their numbers in the term list's order (ascending
// bytes as unsigned values, a term before any longer term it begins).
inline std::uint64_t TermOrderPrefix(const std::string& term)
{
    std::uint64_t prefix = 0;
    const std::size_t length = term.size() < 8 ? term.size() : 8;
    for (std::size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < length ? static_cast<unsigned char>(term[i]) : 0u);
    return prefix;
}

// Sorts (term, value) pairs in the term list's order; the numbers of
// TermOrderPrefix decide most comparisons without reading the terms.
template <class T>
void SortInTermListOrder(std::vector<std::pair<const std::string*, T>>& items)
{
    struct Keyed {
        std::uint64_t prefix;
        std::pair<const std::string*, T> item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (auto& item : items)
        keyed.push_back({TermOrderPrefix(*item.first), std::move(item)});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : *a.item.first < *b.item.first;
    });
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = std::move(keyed[i].item);
}

// A term list written as WriteTermList writes it (the count, then per term
// the term as a string, its operation count and its operations), the bytes
// gathered in memory and handed to the stream in pieces of about
// PIECE_SIZE bytes: one stream call per piece instead of several per
// operation. Finish hands over the last piece; a buffer destroyed before
// it writes nothing more.
class KEYWORDINDEXENGINE_EXPORT TermListBuffer {
public:
    static constexpr std::size_t PIECE_SIZE = 262144;

    explicit TermListBuffer(Vorsk::BinaryStream& stream);
    TermListBuffer(const TermListBuffer&) = delete;
    TermListBuffer& operator=(const TermListBuffer&) = delete;

    void Count(std::size_t terms);
    void Term(const std::string& term, std::size_t operations);
    void Operation(const TransactionTermOperation& operation);
    void Finish();

private:
    void Append(const void* bytes, std::size_t size);
    template <class T>
    void AppendValue(T value)
    {
        Append(&value, sizeof value);
    }

    Vorsk::BinaryStream& m_Stream;
    std::string m_Bytes;
};

// The stored-document and word blocks: one zlib stream each (level 1,
// memory level 5, window bits 15).
KEYWORDINDEXENGINE_EXPORT std::string CompressBlock(const std::string& bytes);
KEYWORDINDEXENGINE_EXPORT std::string DecompressBlock(const std::string& block);
// The word block (compressed as CompressBlock does) of a count, then per
// word the word and its occurrence code (occurrences - 1, capped at 255).
KEYWORDINDEXENGINE_EXPORT std::string
EncodeWordBlock(const std::vector<std::pair<std::u16string, std::uint8_t>>& words);
KEYWORDINDEXENGINE_EXPORT std::vector<std::pair<std::u16string, std::uint8_t>>
DecodeWordBlock(const std::string& block);

KEYWORDINDEXENGINE_EXPORT void WriteDocument(Vorsk::BinaryStream& stream, const DocumentRecord& record,
                                             bool documentLevelSecurity);
KEYWORDINDEXENGINE_EXPORT void WriteEndOfDocuments(Vorsk::BinaryStream& stream);
KEYWORDINDEXENGINE_EXPORT void WriteTermList(Vorsk::BinaryStream& stream, const TermList& terms);
KEYWORDINDEXENGINE_EXPORT void WriteSections(Vorsk::BinaryStream& stream, const Sections& sections);
// The trailer's bytes, appended by the writer after the closed body.
KEYWORDINDEXENGINE_EXPORT std::string EncodeTrailer(const Trailer& trailer);

// ---- Reading (over a journal opened for reading) ---------------------------------

// The next document record; false at the end tag. Another tag raises
// BinaryStreamGetEOFException.
KEYWORDINDEXENGINE_EXPORT bool ReadDocument(KIETransaction& journal, DocumentRecord& record,
                                            bool documentLevelSecurity);
KEYWORDINDEXENGINE_EXPORT TermList ReadTermList(KIETransaction& journal);
KEYWORDINDEXENGINE_EXPORT Sections ReadSections(KIETransaction& journal);
// Reads the trailer from the end of the file, leaving the file where the
// body's reading stands.
KEYWORDINDEXENGINE_EXPORT Trailer ReadTrailer(KIETransaction& journal);

} // namespace SliceTransactionLayout

} // namespace Tolvan
