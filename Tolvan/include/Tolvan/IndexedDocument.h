#pragma once
// What the index keeps of a document for display and hands back for each
// hit: its URIs (UTF-8), title, dates, identifiers, flags, concepts,
// summary sentences, shingle bag and its system and user custom fields.
//
// Two stream forms (integers little-endian, strings in the binary stream's
// string form):
//   stored (Save/Load)  collection, source (u16), original size (u32),
//                       flags (1 byte), URI, printable URI, clickable URI,
//                       title, date, retrieved date (u32), the shingle bag,
//                       then four u16-counted lists: summary sentences,
//                       concepts, system fields and user fields (each field
//                       its index name and its value's stream form)
//   pipe (<< and >>)    physical, mirror, slice (u16), document id (u32),
//                       then the stored form without the text's sentences
// The sentence list holds the summary's sentences, then the sentences of
// the text beside the summary (SummarySentence::TEXT_SCORE): Load puts
// those into GetTextSentences, the summary's own into GetSummarySentence.
// The index keeps the text's sentences for the contextual summaries it
// makes; what it sends a client has none.
// The stored form cannot count more than 65535 entries of a list (both
// kinds of sentences together): Save refuses such a document before
// writing anything.
//
// Custom fields are kept at most one per index field name (compared as
// bytes); the first added stays. Documents are counted objects, filled by
// one thread and then shared read-only.

#include <Tolvan/TolvanExport.h>
#include <Tolvan/CustomField.h>
#include <Tolvan/Sentence.h>
#include <Tolvan/TextSentences.h>

#include <VorskAlgo/VorskShingleBag.h>

#include <VorskCore/VorskDateTime.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Tolvan {

// Orders custom fields by their index field names, as unsigned bytes.
struct TOLVAN_EXPORT CompareCustomIdxFieldName {
    bool operator()(const CustomField& a, const CustomField& b) const
    {
        return a.GetIdxFieldName() < b.GetIdxFieldName();
    }
};

using IndexedFieldSet = std::set<CustomField, CompareCustomIdxFieldName>;

class TOLVAN_EXPORT IndexedDocument : public Vorsk::RefCounted {
public:
    static constexpr std::uint16_t NO_ID = 0xFFFF;

    explicit IndexedDocument(std::uint32_t documentId) : m_DocumentID(documentId) {}
    // The summary text becomes the one summary sentence (word count and
    // score 0), even when empty.
    IndexedDocument(std::uint32_t documentId, std::uint16_t collectionId, std::uint16_t sourceId,
                    const std::string& uri, const std::string& printableUri, const std::u16string& title,
                    const std::u16string& summary, const std::vector<std::u16string>& concepts);
    IndexedDocument(const IndexedDocument&) = delete;
    IndexedDocument& operator=(const IndexedDocument&) = delete;
    ~IndexedDocument() override;

    const std::string& GetURI() const { return m_URI; }
    void SetURI(const std::string& uri) { m_URI = uri; }
    const std::string& GetPrintableURI() const { return m_PrintableURI; }
    void SetPrintableURI(const std::string& uri) { m_PrintableURI = uri; }
    const std::string& GetClickableURI() const { return m_ClickableURI; }
    void SetClickableURI(const std::string& uri) { m_ClickableURI = uri; }
    const std::u16string& GetTitle() const { return m_Title; }
    void SetTitle(const std::u16string& title) { m_Title = title; }
    const Vorsk::DateTime& GetDate() const { return m_Date; }
    void SetDate(const Vorsk::DateTime& date) { m_Date = date; }
    // When the document was retrieved for indexing.
    const Vorsk::DateTime& GetRetrievedDate() const { return m_RetrievedDate; }
    void SetRetrievedDate(const Vorsk::DateTime& date) { m_RetrievedDate = date; }

    const std::vector<std::u16string>& GetConcepts() const { return m_Concepts; }
    const std::vector<SummarySentence>& GetSummarySentence() const { return m_SummarySentences; }
    const TextSentences& GetTextSentences() const { return m_TextSentences; }
    TextSentences& GetTextSentences() { return m_TextSentences; }
    const VorskAlgo::ShingleBag& GetShingleBag() const { return m_ShingleBag; }
    // Write access for the one thread that fills the document.
    std::vector<std::u16string>& GetConcepts() { return m_Concepts; }
    std::vector<SummarySentence>& GetSummarySentence() { return m_SummarySentences; }
    VorskAlgo::ShingleBag& GetShingleBag() { return m_ShingleBag; }

    // Each adds a copy unless a field of the same index field name is
    // there; answers whether it added.
    bool AddSystemField(const CustomField& field) { return m_SystemFields.insert(field).second; }
    bool AddUserField(const CustomField& field) { return m_UserFields.insert(field).second; }
    const IndexedFieldSet& GetSystemFieldsS() const { return m_SystemFields; }
    const IndexedFieldSet& GetUserFieldsS() const { return m_UserFields; }

    std::uint32_t GetDocumentID() const { return m_DocumentID; }
    void SetDocumentID(std::uint32_t id) { m_DocumentID = id; }
    std::uint16_t GetCollectionID() const { return m_CollectionID; }
    void SetCollectionID(std::uint16_t id) { m_CollectionID = id; }
    std::uint16_t GetSourceID() const { return m_SourceID; }
    void SetSourceID(std::uint16_t id) { m_SourceID = id; }
    std::uint16_t GetPhysicalID() const { return m_PhysicalID; }
    void SetPhysicalID(std::uint16_t id) { m_PhysicalID = id; }
    std::uint16_t GetMirrorID() const { return m_MirrorID; }
    void SetMirrorID(std::uint16_t id) { m_MirrorID = id; }
    std::uint16_t GetSliceID() const { return m_SliceID; }
    void SetSliceID(std::uint16_t id) { m_SliceID = id; }
    std::uint32_t GetOriginalSize() const { return m_OriginalSize; }
    void SetOriginalSize(std::uint32_t size) { m_OriginalSize = size; }

    enum Flag : std::uint8_t {
        FLAG_IS_ATTACHMENT = 0x01,
        FLAG_CONTAINS_ATTACHMENT = 0x02,
        FLAG_HAS_HTML_VERSION = 0x04,
        FLAG_IS_RECORD = 0x08,
        FLAG_IS_REFERENCE = 0x10,
        // The summary sentences are not scored against the query.
        FLAG_SKIP_SENTENCES_SCORING = 0x20,
        FLAG_IS_CASE_SENSITIVE = 0x40,
        FLAG_IS_COPY_PROTECTED = 0x80,
    };
    std::uint8_t GetFlags() const { return m_Flags; }
    bool GetIsAttachment() const { return m_Flags & FLAG_IS_ATTACHMENT; }
    void SetIsAttachment(bool value) { SetFlag(FLAG_IS_ATTACHMENT, value); }
    bool GetContainsAttachment() const { return m_Flags & FLAG_CONTAINS_ATTACHMENT; }
    void SetContainsAttachment(bool value) { SetFlag(FLAG_CONTAINS_ATTACHMENT, value); }
    bool GetHasHTMLVersion() const { return m_Flags & FLAG_HAS_HTML_VERSION; }
    void SetHasHTMLVersion(bool value) { SetFlag(FLAG_HAS_HTML_VERSION, value); }
    bool GetIsRecord() const { return m_Flags & FLAG_IS_RECORD; }
    void SetIsRecord(bool value) { SetFlag(FLAG_IS_RECORD, value); }
    bool GetIsReference() const { return m_Flags & FLAG_IS_REFERENCE; }
    void SetIsReference(bool value) { SetFlag(FLAG_IS_REFERENCE, value); }
    bool GetSkipSentencesScoring() const { return m_Flags & FLAG_SKIP_SENTENCES_SCORING; }
    void SetSkipSentencesScoring(bool value) { SetFlag(FLAG_SKIP_SENTENCES_SCORING, value); }
    bool GetIsCaseSensitive() const { return m_Flags & FLAG_IS_CASE_SENSITIVE; }
    void SetIsCaseSensitive(bool value) { SetFlag(FLAG_IS_CASE_SENSITIVE, value); }
    bool GetIsCopyProtected() const { return m_Flags & FLAG_IS_COPY_PROTECTED; }
    void SetIsCopyProtected(bool value) { SetFlag(FLAG_IS_COPY_PROTECTED, value); }

    // The stored form. Save refuses (BinaryStreamPutEOFException) a document
    // with more than 65535 summary sentences, concepts or fields of one
    // kind, before writing anything. Load replaces every field of the form;
    // lists grow as their entries arrive.
    void Save(Vorsk::BinaryStream& stream) const;
    // Whether Save takes the document (no list beyond 65535 entries), so a
    // writer of several documents can refuse them all before its first byte.
    bool FitsStoredForm() const noexcept;
    void Load(Vorsk::BinaryStream& stream);

    // Appends to `summary` the summary sentences of lowest score while their
    // word count stays below `wordBudget` (the sentence that reaches it is
    // taken too), in document order, each followed by a line feed; and to
    // `summaryHighlights` the highlights of those sentences
    // (`sentenceHighlights[i]` belongs to summary sentence i; sentences
    // without an entry get none), placed in the whole summary text.
    // Sentences of equal score keep document order.
    void GetSummary(std::uint32_t wordBudget, const std::vector<HighlightList>& sentenceHighlights,
                    std::u16string& summary, HighlightList& summaryHighlights) const;
    // The summary of a hit, `sentences` being the hit's sentences as the
    // engine scored them for the query (the summary's, in order, then
    // maybe the text's sentence that holds the query): what GetSummary
    // gives with their highlights when it shows one of them; otherwise the
    // sentences that hold a highlight, best score first (the first of
    // equals), while their word count (blank-separated runs) stays below
    // `wordBudget` (the sentence that reaches it is taken too), in the
    // hit's order, each followed by a line feed, with their highlights
    // placed in the text; GetSummary's text where none holds one.
    void GetQuerySummary(std::uint32_t wordBudget, const SentenceList& sentences, std::u16string& summary,
                         HighlightList& summaryHighlights) const;

    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const IndexedDocument& document);
    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, IndexedDocument& document);

private:
    void Save(Vorsk::BinaryStream& stream, bool textSentences) const;

    void SetFlag(std::uint8_t flag, bool value)
    {
        m_Flags = static_cast<std::uint8_t>(value ? m_Flags | flag : m_Flags & ~flag);
    }

    std::string m_URI;
    std::string m_PrintableURI;
    std::string m_ClickableURI;
    std::u16string m_Title;
    Vorsk::DateTime m_Date;
    Vorsk::DateTime m_RetrievedDate;
    std::vector<std::u16string> m_Concepts;
    std::vector<SummarySentence> m_SummarySentences;
    TextSentences m_TextSentences;
    VorskAlgo::ShingleBag m_ShingleBag;
    IndexedFieldSet m_SystemFields;
    IndexedFieldSet m_UserFields;
    std::uint32_t m_DocumentID;
    std::uint16_t m_CollectionID = NO_ID;
    std::uint16_t m_SourceID = NO_ID;
    std::uint16_t m_PhysicalID = NO_ID;
    std::uint16_t m_MirrorID = NO_ID;
    std::uint16_t m_SliceID = NO_ID;
    std::uint32_t m_OriginalSize = 0;
    std::uint8_t m_Flags = 0;
};

using IndexedDocumentPtr = Vorsk::SmartPtr<IndexedDocument>;
using IndexedDocumentConstPtr = Vorsk::SmartPtrToConst<IndexedDocument>;

// The pipe form.
TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const IndexedDocument& document);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, IndexedDocument& document);

} // namespace Tolvan
