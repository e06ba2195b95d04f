/*
 * Names the transaction files of a slice and turns their contents into bytes and back. Documents
 * are written one by one and closed by an end tag, which is what makes ReadDocument return false;
 * the sections hold the merged lists, and the trailer is found from the end of the file. Writers
 * and readers must agree on the order and width of the fields, since little in the bytes describes
 * them. Readers compare counts with the bytes available before they loop or allocate, and report
 * contradictions as an end-of-data exception.
 */
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include <KeywordIndexEngine/KIETransaction.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskPath.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Tolvan {

// ---- Names and states -------------------------------------------------------------

namespace SliceTransactionFiles {

namespace {

// Ten digits hold the largest 32-bit number, 4294967295, and must agree with the "%010u" in
// FileName. The leading zeros make name order equal to number order.
constexpr std::size_t SEQUENCE_DIGITS = 10;

std::string BaseNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives "." for a bare name, "/" for "/x" and "/a" for "/a/x"; the root keeps its slash, as an
// empty folder name would not mean the root.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// The entries of a folder (none when it cannot be read).
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory)
        return names;
    // The entries come in no set order and include "." and "..", so the callers filter by name,
    // and List sorts.
    while (const dirent* entry = ::readdir(directory.get()))
        names.emplace_back(entry->d_name);
    return names;
}

} // namespace

// Builds the path a transaction has once committed; sequence 42 gives the digits 0000000042.
std::string FileName(const std::string& folder, std::uint32_t sequence)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010u", sequence);
    return folder + "/" + NAME_PREFIX + digits + COMMITTED;
}

// Accepts the prefix, ten digits and ".tr" followed by at least one more character, so files in
// different states give their number alike. On false, `sequence` is left unchanged.
bool SequenceNumber(const std::string& fileName, std::uint32_t& sequence)
{
    const std::string name = BaseNameOf(fileName);
    const std::size_t prefix = sizeof NAME_PREFIX - 1;
    if (name.size() < prefix + SEQUENCE_DIGITS + 4 || name.compare(0, prefix, NAME_PREFIX) != 0 ||
        name.compare(prefix + SEQUENCE_DIGITS, 3, ".tr") != 0)
        return false;
    std::uint64_t value = 0;
    for (std::size_t i = prefix; i < prefix + SEQUENCE_DIGITS; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        value = value * 10 + static_cast<std::uint32_t>(name[i] - '0');
    }
    // Ten digits can exceed 32 bits: 4294967296 is refused here, after being summed in 64 bits
    // without wrapping.
    if (value > 0xFFFFFFFF)
        return false;
    sequence = static_cast<std::uint32_t>(value);
    return true;
}

// Gives one more than the highest number in the folder or its kept subfolder, so that numbers of
// kept transactions are not handed out again. With no such file it gives 0.
std::uint32_t NextSequenceNumber(const std::string& folder)
{
    std::uint64_t next = 0;
    for (const std::string& place : {folder, folder + "/" + KEPT_FOLDER})
        for (const std::string& name : FolderEntries(place)) {
            std::uint32_t sequence;
            if (SequenceNumber(name, sequence))
                next = std::max<std::uint64_t>(next, std::uint64_t(sequence) + 1);
        }
    // A folder that cannot be listed looks empty above, so the committed name itself is probed
    // before the number is given out.
    while (next < 0xFFFFFFFF && VorskFile::PathT<char>(FileName(folder, static_cast<std::uint32_t>(next))).Exists())
        ++next;
    return static_cast<std::uint32_t>(next);
}

// Returns full paths in name order, which for these zero-padded names is sequence order:
// 0000000009 comes before 0000000010. A name that consists of the suffix alone is not listed.
std::vector<std::string> List(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> found;
    for (const std::string& name : FolderEntries(folder))
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(folder + "/" + name);
    std::sort(found.begin(), found.end());
    return found;
}

void Rename(const std::string& from, const std::string& to)
{
    VorskFile::DurableRename(from, to);
    // A move into another folder also removes a name from the first one.
    if (FolderOf(from) != FolderOf(to))
        VorskFile::SyncFolderOf(from);
}

} // namespace SliceTransactionFiles

// ---- Layout ---------------------------------------------------------------------------

namespace SliceTransactionLayout {

namespace {

// Document word bits.
constexpr std::uint32_t DOC_ID_BITS = 0x00FFFFFF;
// The document word holds the id in bits 0 to 23, a position count of up to 31 in bits 25 to 29
// and two flags in bits 30 and 31. Bit 24 stays clear.
constexpr std::uint32_t POSITION_COUNT_SHIFT = 25;
constexpr std::uint32_t IN_TITLE_BIT = 1u << 30;
constexpr std::uint32_t IN_SUMMARY_BIT = 1u << 31;

// Bytes a document record holds before its two blocks.
constexpr std::uint32_t RECORD_FIXED_BYTES = 4 + 1 + 2 + 4 + RankingEngineDocWeight::STREAMED_SIZE + 4 + 4;

// Reads `length` bytes in pieces, so that memory grows with the bytes that
// actually arrive, never with what a length claims (beyond one piece).
void ReadLayoutBytes(Vorsk::BinaryStream& stream, std::uint32_t length, std::string& bytes)
{
    bytes.clear();
    char piece[4096];
    if (length <= sizeof piece) {
        // A short run (a term's position code mostly) goes straight in.
        bytes.resize(length);
        if (length != 0)
            stream.Read(bytes.data(), length);
        return;
    }
    // A length of 10000 is read as 4096, 4096 and 1808 bytes.
    while (length != 0) {
        const std::uint32_t take = std::min<std::uint32_t>(length, sizeof piece);
        stream.Read(piece, take);
        bytes.append(piece, take);
        length -= take;
    }
}

std::uint32_t ReadLayoutCount(Vorsk::BinaryStream& stream)
{
    std::uint32_t count;
    stream >> count;
    return count;
}

void WriteLayoutCount(Vorsk::BinaryStream& stream, std::size_t count)
{
    stream << static_cast<std::uint32_t>(count);
}

// An identity set: a count, then the identities. Each identity takes
// several bytes, so a count above the bytes left cannot be right.
void ReadIdentitySet(KIETransaction& journal, SecurityAccess::IdentitySet& identities)
{
    Vorsk::BinaryStream& stream = journal.GetStream();
    const std::uint32_t count = ReadLayoutCount(stream);
    // Checked before the loop, so that a damaged count fails at once and does not drive a long run
    // of reads.
    journal.CheckBytesLeft(count);
    identities.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        VorskSecurity::NetworkID identity;
        stream >> identity;
        identities.insert(std::move(identity));
    }
}

void WriteIdentitySet(Vorsk::BinaryStream& stream, const SecurityAccess::IdentitySet& identities)
{
    WriteLayoutCount(stream, identities.size());
    for (const VorskSecurity::NetworkID& identity : identities)
        stream << identity;
}

// Both directions use the same block settings, as the window a block was packed with has to suit
// its unpacking.
std::string RunZLib(const std::string& bytes, bool compress)
{
    Vorsk::ByteStreamBuf input(bytes);
    Vorsk::ByteStreamBuf output;
    VorskCompression::ZLib zlib(input, output, BLOCK_LEVEL, BLOCK_MEMORY_LEVEL, BLOCK_WINDOW_BITS);
    compress ? zlib.Compress() : zlib.Decompress();
    return output.Bytes();
}

} // namespace

// Document 5 with 3 positions and the title flag gives 5 | 3 << 25 | 1 << 30 = 0x46000005. A count
// of 32 or more does not fit its five bits and is stored as 0, so 0 does not mean that there are
// no positions. The code's length and pointer start out zero and are set by the caller.
TransactionTermOperation PackTermOperation(std::uint32_t documentID, std::uint32_t positionCount,
                                           RankingEngineTermDocWeight weight)
{
    TransactionTermOperation operation{};
    operation.DocumentWord = (documentID & DOC_ID_BITS) |
                             (positionCount < 32 ? positionCount << POSITION_COUNT_SHIFT : 0) |
                             (weight.IsInTitle() ? IN_TITLE_BIT : 0) | (weight.IsInSummary() ? IN_SUMMARY_BIT : 0);
    // Bits 0 to 3 hold the concept number, 4 to 9 the flags and 10 to 11 the term position.
    // Concept 2, bold, position 1 gives 2 + 16 + 1024 = 1042.
    operation.Weight = static_cast<std::uint16_t>(
        weight.ConceptNumber() | (weight.IsBold() ? 1u << 4 : 0) | (weight.IsPartOfURI() ? 1u << 5 : 0) |
        (weight.IsUnderlined() ? 1u << 6 : 0) | (weight.IsBigFont() ? 1u << 7 : 0) |
        (weight.IsCompanyServer() ? 1u << 8 : 0) | (weight.IsLastDirInURI() ? 1u << 9 : 0) |
        (static_cast<std::uint32_t>(weight.TermPosition()) << 10));
    return operation;
}

// Reverses PackTermOperation for the weight, which is split over both words: the title and summary
// flags come from the document word, the rest from the weight word. The shifts here and there must
// change together.
RankingEngineTermDocWeight UnpackTermWeight(std::uint32_t documentWord, std::uint16_t weight)
{
    RankingEngineTermDocWeight result;
    result.IsInTitle((documentWord & IN_TITLE_BIT) != 0);
    result.IsInSummary((documentWord & IN_SUMMARY_BIT) != 0);
    result.ConceptNumber(static_cast<std::uint8_t>(weight & 0x0F));
    result.IsBold((weight >> 4) & 1);
    result.IsPartOfURI((weight >> 5) & 1);
    result.IsUnderlined((weight >> 6) & 1);
    result.IsBigFont((weight >> 7) & 1);
    result.IsCompanyServer((weight >> 8) & 1);
    result.IsLastDirInURI((weight >> 9) & 1);
    result.TermPosition(static_cast<std::uint8_t>((weight >> 10) & 0x03));
    return result;
}

// Writes 8 fixed bytes and then the position code. TermListBuffer::Operation produces the same
// bytes, and ReadTermList relies on this order.
void WriteTermOperation(Vorsk::BinaryStream& stream, const TransactionTermOperation& operation)
{
    stream << operation.DocumentWord << operation.Weight << operation.PositionsLength;
    if (operation.PositionsLength != 0)
        stream.Write(operation.Positions, operation.PositionsLength);
}

// Empty input stays an empty block and does not become a compressed stream of nothing;
// DecompressBlock mirrors this, so empty content survives the round trip.
std::string CompressBlock(const std::string& bytes)
{
    return bytes.empty() ? std::string() : RunZLib(bytes, true);
}

std::string DecompressBlock(const std::string& block)
{
    return block.empty() ? std::string() : RunZLib(block, false);
}

// Packs a count and then each word with its one-byte code. An empty list still gives a block,
// since the count itself is stored.
std::string EncodeWordBlock(const std::vector<std::pair<std::u16string, std::uint8_t>>& words)
{
    Vorsk::ByteStreamBuf content;
    Vorsk::BinaryStream stream(content);
    WriteLayoutCount(stream, words.size());
    for (const auto& [word, code] : words)
        stream << word << code;
    return CompressBlock(content.Bytes());
}

// Reverses EncodeWordBlock. A word takes at least 3 bytes, a u16 length and the code, so 10 bytes
// of content can hold at most (10 - 4) / 3 = 2 words, and a larger count is refused before memory
// is reserved for it.
std::vector<std::pair<std::u16string, std::uint8_t>> DecodeWordBlock(const std::string& block)
{
    const std::string content = DecompressBlock(block);
    Vorsk::ByteStreamBuf buffer(content);
    Vorsk::BinaryStream stream(buffer);
    const std::uint32_t count = ReadLayoutCount(stream);
    // Each word takes at least its length and its code.
    if (count > (content.size() - 4) / 3)
        throw Vorsk::BinaryStreamGetEOFException();
    std::vector<std::pair<std::u16string, std::uint8_t>> words;
    words.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::pair<std::u16string, std::uint8_t> word;
        stream >> word.first >> word.second;
        words.push_back(std::move(word));
    }
    return words;
}

// Writes one tagged record in the order ReadDocument expects. The record does not say whether
// identity sets follow, so the reader must be given the same `documentLevelSecurity` value.
void WriteDocument(Vorsk::BinaryStream& stream, const DocumentRecord& record, bool documentLevelSecurity)
{
    const auto storedLength = static_cast<std::uint32_t>(record.StoredDocument.size());
    const auto wordsLength = static_cast<std::uint32_t>(record.WordBlock.size());
    stream << DOCUMENT_TAG << record.DocumentID << static_cast<std::uint8_t>(record.HasShingles ? 1 : 0)
           << record.CollectionID << record.OriginalSize;
    stream.Write(&record.Weight, RankingEngineDocWeight::STREAMED_SIZE);
    stream << storedLength << wordsLength;
    stream.Write(record.StoredDocument.data(), storedLength);
    // The word block's length is written a second time right before the block; ReadDocument
    // compares the two to notice a stored document that is out of step.
    stream << wordsLength;
    stream.Write(record.WordBlock.data(), wordsLength);
    WriteLayoutCount(stream, record.CustomFields.size());
    for (const CustomField& field : record.CustomFields)
        stream << field;
    if (documentLevelSecurity) {
        WriteIdentitySet(stream, record.Access.Allowed);
        WriteIdentitySet(stream, record.Access.Denied);
    }
}

// Builds the bytes of WriteTermList in memory and hands them on in large pieces. The calls must
// come in the order of the layout: Count, then Term followed by its operations, and Finish at the
// end. The spare room is there because a piece may grow past PIECE_SIZE before it is written.
TermListBuffer::TermListBuffer(Vorsk::BinaryStream& stream) : m_Stream(stream)
{
    m_Bytes.reserve(PIECE_SIZE + 65536);
}

void TermListBuffer::Append(const void* bytes, std::size_t size)
{
    m_Bytes.append(static_cast<const char*>(bytes), size);
}

void TermListBuffer::Count(std::size_t terms)
{
    AppendValue(static_cast<std::uint32_t>(terms));
}

// `operations` is written as given, so exactly that many Operation calls must follow before the
// next Term.
void TermListBuffer::Term(const std::string& term, std::size_t operations)
{
    // The size is looked at between terms, so one term's operations stay in one piece, however
    // many there are.
    if (m_Bytes.size() >= PIECE_SIZE) {
        m_Stream.Write(m_Bytes.data(), static_cast<std::uint32_t>(m_Bytes.size()));
        m_Bytes.clear();
    }
    // The string as the stream writes one: a u16 length, or 0xFFFF and a
    // u32 length, then the bytes.
    if (term.size() < 0xFFFF) {
        AppendValue(static_cast<std::uint16_t>(term.size()));
    } else {
        if (term.size() > 0xFFFFFFFFu)
            throw Vorsk::BinaryStreamPutEOFException();
        // A length of exactly 65535 takes the long form as well, because 0xFFFF in the short field
        // announces it.
        AppendValue(std::uint16_t{0xFFFF});
        AppendValue(static_cast<std::uint32_t>(term.size()));
    }
    Append(term.data(), term.size());
    AppendValue(static_cast<std::uint32_t>(operations));
}

void TermListBuffer::Operation(const TransactionTermOperation& operation)
{
    // The three fixed fields and the code in one step.
    const std::size_t at = m_Bytes.size();
    m_Bytes.resize(at + 8 + operation.PositionsLength);
    // Taken after the resize, which may move the buffer. With a 5-byte code the buffer grows by 13
    // bytes, and the code starts at offset 8.
    char* place = m_Bytes.data() + at;
    std::memcpy(place, &operation.DocumentWord, 4);
    std::memcpy(place + 4, &operation.Weight, 2);
    std::memcpy(place + 6, &operation.PositionsLength, 2);
    if (operation.PositionsLength != 0)
        std::memcpy(place + 8, operation.Positions, operation.PositionsLength);
}

// Writes the last piece, which no further Term call would push out; without this call the end of
// the list is missing from the stream.
void TermListBuffer::Finish()
{
    if (!m_Bytes.empty())
        m_Stream.Write(m_Bytes.data(), static_cast<std::uint32_t>(m_Bytes.size()));
    m_Bytes.clear();
}

void WriteEndOfDocuments(Vorsk::BinaryStream& stream)
{
    stream << END_OF_DOCUMENTS_TAG;
}

void WriteTermList(Vorsk::BinaryStream& stream, const TermList& terms)
{
    WriteLayoutCount(stream, terms.size());
    for (const auto& [term, operations] : terms) {
        stream << term;
        WriteLayoutCount(stream, operations.size());
        for (const TermOperationRecord& record : operations) {
            TransactionTermOperation operation{};
            operation.DocumentWord = record.DocumentWord;
            operation.Weight = record.Weight;
            operation.PositionsLength = static_cast<std::uint16_t>(record.Code.size());
            // Points into the record's own string, which stays alive until the operation is
            // written.
            operation.Positions = reinterpret_cast<const std::uint8_t*>(record.Code.data());
            WriteTermOperation(stream, operation);
        }
    }
}

// The totals go before their lists so that ReadSections can compare them with the bytes left
// before it builds anything, and with the lists afterwards. The six parts carry no tags and are
// told apart by their order alone.
void WriteSections(Vorsk::BinaryStream& stream, const Sections& sections)
{
    stream << sections.TermOperationCount << sections.TermCodeBytes;
    WriteTermList(stream, sections.Terms);
    stream << sections.FieldOperationCount << sections.FieldCodeBytes;
    WriteLayoutCount(stream, sections.FieldTerms.size());
    for (const auto& [key, terms] : sections.FieldTerms) {
        stream << key;
        WriteTermList(stream, terms);
    }
    WriteLayoutCount(stream, sections.PresenceLists.size());
    for (const auto& [key, ids] : sections.PresenceLists) {
        stream << key;
        WriteLayoutCount(stream, ids.size());
        for (std::uint32_t id : ids)
            stream << id;
    }
    WriteLayoutCount(stream, sections.SpellingWords.size());
    for (const auto& [word, count] : sections.SpellingWords)
        stream << word << count;
    WriteLayoutCount(stream, sections.RankChanges.size());
    for (const auto& [id, rank] : sections.RankChanges)
        stream << id << rank;
    WriteLayoutCount(stream, sections.Deletions.size());
    // The two zero bytes bring a deletion to 8 bytes, 4 + 2 + 2, the size ReadSections counts
    // with.
    for (const auto& [id, collection] : sections.Deletions)
        stream << id << collection << std::uint16_t{0};
}

// Puts the length last, so that a reader can find the trailer from the end of the file.
std::string EncodeTrailer(const Trailer& trailer)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    WriteLayoutCount(stream, trailer.Collections.size());
    for (const auto& [collection, counts] : trailer.Collections)
        stream << collection << counts.Added << counts.Deleted;
    WriteLayoutCount(stream, trailer.SkippedIDs.size());
    for (std::uint32_t id : trailer.SkippedIDs)
        stream << id;
    // The length counts its own 4 bytes. One collection and one skipped id give 4 + 10 + 4 + 4 + 4
    // = 26, and an empty trailer gives 12.
    stream << static_cast<std::uint32_t>(buffer.Bytes().size() + 4);
    return buffer.Bytes();
}

// Reads the next document, or returns false at the end tag without touching `record`. A caller can
// pass the same record again, since its fields are overwritten, its custom fields cleared and its
// access reset. Another tag means that the stream is out of step, and throws.
bool ReadDocument(KIETransaction& journal, DocumentRecord& record, bool documentLevelSecurity)
{
    Vorsk::BinaryStream& stream = journal.GetStream();
    std::uint8_t tag;
    stream >> tag;
    if (tag == END_OF_DOCUMENTS_TAG)
        return false;
    if (tag != DOCUMENT_TAG)
        throw Vorsk::BinaryStreamGetEOFException();
    journal.CheckBytesLeft(RECORD_FIXED_BYTES);
    std::uint8_t shingles;
    std::uint32_t storedLength, wordsLength, wordsLengthAgain;
    stream >> record.DocumentID >> shingles >> record.CollectionID >> record.OriginalSize;
    record.HasShingles = shingles != 0;
    stream.Read(&record.Weight, RankingEngineDocWeight::STREAMED_SIZE);
    stream >> storedLength >> wordsLength;
    // Summed in 64 bits, so that two lengths near the 32-bit limit cannot wrap to a small total.
    // The 4 is the repeated length between the blocks.
    journal.CheckBytesLeft(std::uint64_t(storedLength) + 4 + wordsLength);
    ReadLayoutBytes(stream, storedLength, record.StoredDocument);
    stream >> wordsLengthAgain;
    if (wordsLengthAgain != wordsLength)
        throw Vorsk::BinaryStreamGetEOFException();
    ReadLayoutBytes(stream, wordsLength, record.WordBlock);
    const std::uint32_t fieldCount = ReadLayoutCount(stream);
    journal.CheckBytesLeft(fieldCount);
    record.CustomFields.clear();
    for (std::uint32_t i = 0; i < fieldCount; ++i) {
        CustomField field;
        stream >> field;
        record.CustomFields.push_back(std::move(field));
    }
    if (documentLevelSecurity) {
        ReadIdentitySet(journal, record.Access.Allowed);
        ReadIdentitySet(journal, record.Access.Denied);
    } else {
        // Clears the identity sets a reused record may still hold from an earlier document.
        record.Access = SecurityAccess();
    }
    return true;
}

TermList ReadTermList(KIETransaction& journal)
{
    Vorsk::BinaryStream& stream = journal.GetStream();
    const std::uint32_t termCount = ReadLayoutCount(stream);
    // A term takes at least its length and its operation count.
    journal.CheckBytesLeft(std::uint64_t(termCount) * 6);
    TermList terms;
    for (std::uint32_t t = 0; t < termCount; ++t) {
        std::pair<std::string, std::vector<TermOperationRecord>> term;
        stream >> term.first;
        const std::uint32_t operationCount = ReadLayoutCount(stream);
        // An operation takes at least 8 bytes, so the resize below is bounded by the bytes that
        // are really there: a count of 1000000 needs 8000000 bytes left.
        journal.CheckBytesLeft(std::uint64_t(operationCount) * 8);
        term.second.resize(operationCount);
        for (TermOperationRecord& operation : term.second) {
            // The document word, the weight and the code's length, as the
            // writer put them one after the other: one read of 8 bytes.
            std::uint8_t head[8];
            stream.Read(head, sizeof head);
            std::uint16_t length;
            std::memcpy(&operation.DocumentWord, head, 4);
            std::memcpy(&operation.Weight, head + 4, 2);
            std::memcpy(&length, head + 6, 2);
            ReadLayoutBytes(stream, length, operation.Code);
        }
        terms.push_back(std::move(term));
    }
    return terms;
}

namespace {

// Reads an operation and code total, checks them against the bytes left,
// and after the lists against what the lists held.
struct OperationTotals {
    std::uint32_t operations;
    std::uint32_t codeBytes;
};

OperationTotals ReadOperationTotals(KIETransaction& journal)
{
    OperationTotals totals;
    journal.GetStream() >> totals.operations >> totals.codeBytes;
    // Three operations with 20 code bytes in total need 3 * 8 + 20 = 44 bytes. Term texts are not
    // included, so this is a lower bound.
    journal.CheckBytesLeft(std::uint64_t(totals.operations) * 8 + totals.codeBytes);
    return totals;
}

// Adds to the two counters without resetting them, so that ReadSections can sum over the term
// lists of several fields.
void CountTermList(const TermList& terms, std::uint64_t& operations, std::uint64_t& codeBytes)
{
    for (const auto& [term, list] : terms) {
        operations += list.size();
        for (const TermOperationRecord& operation : list)
            codeBytes += operation.Code.size();
    }
}

} // namespace

// Reads the parts in the order WriteSections puts them. The factor in each size check is the
// smallest size of one entry, so a damaged count is refused before its loop starts.
Sections ReadSections(KIETransaction& journal)
{
    Vorsk::BinaryStream& stream = journal.GetStream();
    Sections sections;
    const OperationTotals termTotals = ReadOperationTotals(journal);
    sections.TermOperationCount = termTotals.operations;
    sections.TermCodeBytes = termTotals.codeBytes;
    sections.Terms = ReadTermList(journal);
    std::uint64_t operations = 0, codeBytes = 0;
    CountTermList(sections.Terms, operations, codeBytes);
    // Lists that read without error can still disagree with the totals written before them, which
    // is treated as damage.
    if (operations != termTotals.operations || codeBytes != termTotals.codeBytes)
        throw Vorsk::BinaryStreamGetEOFException();

    const OperationTotals fieldTotals = ReadOperationTotals(journal);
    sections.FieldOperationCount = fieldTotals.operations;
    sections.FieldCodeBytes = fieldTotals.codeBytes;
    const std::uint32_t fieldCount = ReadLayoutCount(stream);
    // A field takes at least 6 bytes: the u16 length of its key and the u32 count of its terms.
    journal.CheckBytesLeft(std::uint64_t(fieldCount) * 6);
    // The counters still hold the sums of the plain terms; the field totals are counted from zero.
    operations = codeBytes = 0;
    for (std::uint32_t f = 0; f < fieldCount; ++f) {
        std::pair<std::string, TermList> field;
        stream >> field.first;
        field.second = ReadTermList(journal);
        CountTermList(field.second, operations, codeBytes);
        sections.FieldTerms.push_back(std::move(field));
    }
    if (operations != fieldTotals.operations || codeBytes != fieldTotals.codeBytes)
        throw Vorsk::BinaryStreamGetEOFException();

    const std::uint32_t listCount = ReadLayoutCount(stream);
    journal.CheckBytesLeft(std::uint64_t(listCount) * 6);
    for (std::uint32_t l = 0; l < listCount; ++l) {
        std::pair<std::string, std::vector<std::uint32_t>> list;
        stream >> list.first;
        const std::uint32_t idCount = ReadLayoutCount(stream);
        journal.CheckBytesLeft(std::uint64_t(idCount) * 4);
        for (std::uint32_t i = 0; i < idCount; ++i) {
            std::uint32_t id;
            stream >> id;
            list.second.push_back(id);
        }
        sections.PresenceLists.push_back(std::move(list));
    }

    const std::uint32_t wordCount = ReadLayoutCount(stream);
    // A spelling word takes at least 6 bytes: the u16 length of its text and its u32 count.
    journal.CheckBytesLeft(std::uint64_t(wordCount) * 6);
    for (std::uint32_t w = 0; w < wordCount; ++w) {
        std::pair<std::u16string, std::uint32_t> word;
        stream >> word.first >> word.second;
        sections.SpellingWords.push_back(std::move(word));
    }

    const std::uint32_t rankCount = ReadLayoutCount(stream);
    journal.CheckBytesLeft(std::uint64_t(rankCount) * 8);
    for (std::uint32_t r = 0; r < rankCount; ++r) {
        std::pair<std::uint32_t, float> change;
        stream >> change.first >> change.second;
        sections.RankChanges.push_back(change);
    }

    const std::uint32_t deletionCount = ReadLayoutCount(stream);
    journal.CheckBytesLeft(std::uint64_t(deletionCount) * 8);
    for (std::uint32_t d = 0; d < deletionCount; ++d) {
        std::pair<std::uint32_t, std::uint16_t> deletion;
        // Read to stay in step with the 8-byte entries, then dropped.
        std::uint16_t padding;
        stream >> deletion.first >> deletion.second >> padding;
        sections.Deletions.push_back(deletion);
    }
    return sections;
}

// Finds the trailer through its length in the last 4 bytes of the file. The file position is saved
// first and put back after the trailer's bytes are read, so a caller in the middle of the
// documents can read on from where it was.
Trailer ReadTrailer(KIETransaction& journal)
{
    using VorskFile::CFileBase;
    VorskFile::CFileGrowT<unsigned int>& file = journal.GetTransactionFile();
    const std::uint32_t position = file.Tell();
    const std::uint32_t size = file.Size();
    // The smallest trailer: two empty counts and the length.
    constexpr std::uint32_t SMALLEST = 12;
    // Also keeps the subtractions from `size` below from going under zero.
    if (size < KIETransaction::HEADER_SIZE + SMALLEST)
        throw Vorsk::BinaryStreamGetEOFException();
    std::uint32_t length;
    file.Seek(size - 4, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
    file.Read(&length, 4, 1, true);
    if (length < SMALLEST || length > size - KIETransaction::HEADER_SIZE)
        throw Vorsk::BinaryStreamGetEOFException();
    // The length field is already read and is left out here. With a file of 1000 bytes and a
    // length of 26, 22 bytes are read from offset 974.
    std::string bytes(length - 4, '\0');
    file.Seek(size - length, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
    file.Read(bytes.data(), length - 4, 1, true);
    file.Seek(position, CFileBase::FROM_BEGIN, CFileBase::FORWARD);

    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    Trailer trailer;
    const std::uint32_t collections = ReadLayoutCount(stream);
    // A collection takes 10 bytes and the two counts take 8, so the second count is known to be
    // present before it is read.
    if (std::uint64_t(collections) * 10 + 8 > bytes.size())
        throw Vorsk::BinaryStreamGetEOFException();
    for (std::uint32_t i = 0; i < collections; ++i) {
        std::uint16_t collection;
        CollectionCounts counts;
        stream >> collection >> counts.Added >> counts.Deleted;
        trailer.Collections.emplace(collection, counts);
    }
    const std::uint32_t skipped = ReadLayoutCount(stream);
    // The contents must fill the trailer exactly: one collection and one skipped id make 10 + 8 +
    // 4 = 22 bytes. This also bounds the resize that follows.
    if (std::uint64_t(collections) * 10 + 8 + std::uint64_t(skipped) * 4 != bytes.size())
        throw Vorsk::BinaryStreamGetEOFException();
    trailer.SkippedIDs.resize(skipped);
    for (std::uint32_t& id : trailer.SkippedIDs)
        stream >> id;
    return trailer;
}

} // namespace SliceTransactionLayout

} // namespace Tolvan
