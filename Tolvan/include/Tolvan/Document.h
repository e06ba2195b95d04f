#pragma once
// One crawled document on its way from a crawler through the command spool
// and the conversion step to the index: its URIs, title, dates, flags,
// source key, access rights, custom fields, extension settings, links, and
// four content buffers that keep a bounded part in memory and spill the
// rest to temporary files:
//   AttachmentBuffer  attached documents, one after another, each in the
//                     document stream form
//   PreProcessedData  the conversion result the index adds
//   DocumentData      the content as the crawler supplies it
//   DataToStore       the copy the document store keeps
//
// Memory limits are process-wide (32 KiB for three buffers, 64 KiB for
// PreProcessedData, changeable up to 512 MiB) and taken when a document is
// built; so is the temporary folder (SetTemporaryPath, or the TEMP or TMP
// environment variable; empty: the user's private directory under TMPDIR or
// /tmp).
//
// Custom fields are kept at most one per name, names compared with
// Vorsk::NoCase. Documents compare by URI (UTF-16 code units).
//
// Two stream forms: the document form (every property and the four
// buffers), which the command spool, the converter host and attachment
// buffers carry; and the converted-document form (state, flags, title,
// clickable URI, modified date, three buffers and the custom fields), which
// the converter host sends back. Readers take counts only as data arrives,
// and a buffer whose bytes end before its count raises
// BinaryStreamGetEOFException.
//
// Documents are counted objects passed between threads; one thread at a
// time works on a document. Writing moves the read positions of its
// buffers.

#include <Tolvan/TolvanExport.h>
#include <Tolvan/CustomField.h>
#include <Tolvan/ExtensionSettings.h>
#include <Tolvan/SecurityAccess.h>
#include <Tolvan/SourceKey.h>

#include <VorskLanguage/VorskLanguage.h>

#include <ZorvoConverters/ZorvoAttachmentAllowance.h>

#include <VorskFile/VorskDiskBuffer.h>

#include <VorskCharset/VorskCharsetID.h>
#include <VorskCore/VorskDateTime.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Tolvan {

// Orders custom fields by name with Vorsk::NoCase; names compare directly.
struct TOLVAN_EXPORT CompareCustomFieldName {
    using is_transparent = void;
    bool operator()(const CustomField& a, const CustomField& b) const;
    bool operator()(const CustomField& a, const std::string& b) const;
    bool operator()(const std::string& a, const CustomField& b) const;
};

using CustomFieldSet = std::set<CustomField, CompareCustomFieldName>;

class TOLVAN_EXPORT Document : public Vorsk::RefCounted {
public:
    using SecurityAccess = ::Tolvan::SecurityAccess;

    // The processing state: NOT_PROCESSED until the conversion step records
    // its outcome, CONVERTED for a document the index may add; the
    // conversion step gives other values their meaning.
    enum StateType : std::int32_t { NOT_PROCESSED = -1, CONVERTED = 0 };

    // The flag word.
    enum Flag : std::uint16_t {
        FLAG_IS_ATTACHMENT = 0x0001,
        FLAG_CONTAINS_ATTACHMENT = 0x0002,
        FLAG_SUMMARIZE = 0x0004,
        FLAG_BEAUTIFY = 0x0008,
        FLAG_FILTER_DUPLICATE = 0x0010,
        FLAG_COPY_PROTECTION = 0x0020,
        FLAG_CASE_SENSITIVE = 0x0040,
        FLAG_INDEX_META = 0x0080,
        FLAG_GENERATE_HTML = 0x0100,
        FLAG_HAS_HTML_VERSION = 0x0200,
        FLAG_IS_RECORD = 0x0400,
        FLAG_IS_REFERENCE = 0x0800,
        FLAG_GENERATE_CONTEXTUAL_EXCERPT = 0x1000,
        FLAG_CONVERSION_FAILED = 0x2000,
        FLAG_IS_FIXED_RESULT = 0x4000,
    };
    static constexpr std::uint16_t DEFAULT_FLAGS = FLAG_SUMMARIZE | FLAG_BEAUTIFY;
    // None of the language library's stemmers.
    static constexpr VorskLanguage::Language::StemmingType DEFAULT_STEMMING =
        static_cast<VorskLanguage::Language::StemmingType>(4);

    // An empty document. `inMemory` false sends all buffer content to
    // temporary files.
    explicit Document(bool inMemory = true);
    Document(const std::u16string& uri, const std::u16string& title, const Vorsk::DateTime& modifiedDate,
             bool inMemory = true);
    // A copy with the whole content of the buffers (whatever their read
    // positions, which stay as they were), each new buffer taking the
    // memory limit of its source. The count starts at 0.
    Document(const Document& other);
    // Every property and the buffers' content; the target's buffers keep
    // their memory limits.
    Document& operator=(const Document& other);
    ~Document() override;

    // ---- Texts, dates, numbers ------------------------------------------

    virtual void URI(const std::u16string& uri) { m_URI = uri; }
    virtual const std::u16string& URI() const { return m_URI; }
    bool IsURIEmpty() const { return m_URI.empty(); }
    const std::u16string& URICaption() const { return m_URICaption; }
    void URICaption(const std::u16string& caption) { m_URICaption = caption; }
    const std::u16string& PrintableURI() const { return m_PrintableURI; }
    void PrintableURI(const std::u16string& uri) { m_PrintableURI = uri; }
    const std::u16string& ClickableURI() const { return m_ClickableURI; }
    void ClickableURI(const std::u16string& uri) { m_ClickableURI = uri; }
    const std::u16string& Title() const { return m_Title; }
    void Title(const std::u16string& title) { m_Title = title; }
    const std::u16string& OriginalURI() const { return m_OriginalURI; }
    void OriginalURI(const std::u16string& uri) { m_OriginalURI = uri; }
    const std::string& ETag() const { return m_ETag; }
    void ETag(const std::string& tag) { m_ETag = tag; }

    // The UTF-8 forms of the URIs.
    std::string URIAsString() const;
    std::string PrintableURIAsString() const;
    std::string ClickableURIAsString() const;

    const Vorsk::DateTime& ModifiedDate() const { return m_ModifiedDate; }
    void ModifiedDate(const Vorsk::DateTime& date) { m_ModifiedDate = date; }
    const Vorsk::DateTime& IndexModifiedDate() const { return m_IndexModifiedDate; }
    void IndexModifiedDate(const Vorsk::DateTime& date) { m_IndexModifiedDate = date; }
    const Vorsk::DateTime& RetrievedDate() const { return m_RetrievedDate; }
    void RetrievedDate(const Vorsk::DateTime& date) { m_RetrievedDate = date; }

    Vorsk::CHARSET Charset() const { return m_Charset; }
    void Charset(Vorsk::CHARSET charset) { m_Charset = charset; }
    StateType State() const { return m_State; }
    void State(StateType state) { m_State = state; }
    VorskLanguage::Language::StemmingType StemmingType() const { return m_StemmingType; }
    void StemmingType(VorskLanguage::Language::StemmingType type) { m_StemmingType = type; }
    std::uint32_t OriginalSize() const { return m_OriginalSize; }
    void OriginalSize(std::uint32_t size) { m_OriginalSize = size; }
    std::uint32_t CRC() const { return m_CRC; }
    void CRC(std::uint32_t crc) { m_CRC = crc; }
    std::uint32_t Depth() const { return m_Depth; }
    void Depth(std::uint32_t depth) { m_Depth = depth; }
    // Times the document was found missing; wraps at 16 bits.
    std::uint16_t DeleteCount() const { return m_DeleteCount; }
    void DeleteCount(std::uint16_t count) { m_DeleteCount = count; }
    void IncrementDeleteCount() { ++m_DeleteCount; }

    // ---- Source key -----------------------------------------------------

    SourceKey GetSourceKey() const { return SourceKey(m_PhysicalIndexID, m_CollectionID, m_SourceID); }
    void SetSourceKey(const SourceKey& key)
    {
        m_PhysicalIndexID = key.GetPhysicalIndexID();
        m_CollectionID = key.GetCollectionID();
        m_SourceID = key.GetSourceID();
    }
    std::uint16_t GetCollectionID() const { return m_CollectionID; }
    void SetCollectionID(std::uint16_t id) { m_CollectionID = id; }
    std::uint16_t GetSourceID() const { return m_SourceID; }
    void SetSourceID(std::uint16_t id) { m_SourceID = id; }
    std::uint16_t GetPhysicalIndexID() const { return m_PhysicalIndexID; }
    void SetPhysicalIndexID(std::uint16_t id) { m_PhysicalIndexID = id; }

    // ---- Flags ----------------------------------------------------------

    std::uint16_t GetFlags() const { return m_Flags; }
    bool IsAttachment() const { return HasFlag(FLAG_IS_ATTACHMENT); }
    void IsAttachment(bool value) { SetFlag(FLAG_IS_ATTACHMENT, value); }
    bool ContainsAttachment() const { return HasFlag(FLAG_CONTAINS_ATTACHMENT); }
    void ContainsAttachment(bool value) { SetFlag(FLAG_CONTAINS_ATTACHMENT, value); }
    bool Summarize() const { return HasFlag(FLAG_SUMMARIZE); }
    void Summarize(bool value) { SetFlag(FLAG_SUMMARIZE, value); }
    bool Beautify() const { return HasFlag(FLAG_BEAUTIFY); }
    void Beautify(bool value) { SetFlag(FLAG_BEAUTIFY, value); }
    bool FilterDuplicate() const { return HasFlag(FLAG_FILTER_DUPLICATE); }
    void FilterDuplicate(bool value) { SetFlag(FLAG_FILTER_DUPLICATE, value); }
    bool CopyProtection() const { return HasFlag(FLAG_COPY_PROTECTION); }
    void CopyProtection(bool value) { SetFlag(FLAG_COPY_PROTECTION, value); }
    bool CaseSensitive() const { return HasFlag(FLAG_CASE_SENSITIVE); }
    void CaseSensitive(bool value) { SetFlag(FLAG_CASE_SENSITIVE, value); }
    bool IndexMeta() const { return HasFlag(FLAG_INDEX_META); }
    void IndexMeta(bool value) { SetFlag(FLAG_INDEX_META, value); }
    bool GenerateHTML() const { return HasFlag(FLAG_GENERATE_HTML); }
    void GenerateHTML(bool value) { SetFlag(FLAG_GENERATE_HTML, value); }
    bool HasHTMLVersion() const { return HasFlag(FLAG_HAS_HTML_VERSION); }
    void HasHTMLVersion(bool value) { SetFlag(FLAG_HAS_HTML_VERSION, value); }
    bool IsRecord() const { return HasFlag(FLAG_IS_RECORD); }
    void IsRecord(bool value) { SetFlag(FLAG_IS_RECORD, value); }
    bool IsReference() const { return HasFlag(FLAG_IS_REFERENCE); }
    void IsReference(bool value) { SetFlag(FLAG_IS_REFERENCE, value); }
    bool GenerateContextualExcerpt() const { return HasFlag(FLAG_GENERATE_CONTEXTUAL_EXCERPT); }
    void GenerateContextualExcerpt(bool value) { SetFlag(FLAG_GENERATE_CONTEXTUAL_EXCERPT, value); }
    bool ConversionFailed() const { return HasFlag(FLAG_CONVERSION_FAILED); }
    void ConversionFailed(bool value) { SetFlag(FLAG_CONVERSION_FAILED, value); }
    bool IsFixedResult() const { return HasFlag(FLAG_IS_FIXED_RESULT); }
    void IsFixedResult(bool value) { SetFlag(FLAG_IS_FIXED_RESULT, value); }

    // ---- Access rights, links, settings, custom fields -----------------

    const SecurityAccess& DocumentSecurity() const { return m_DocumentSecurity; }
    void DocumentSecurity(const SecurityAccess& access) { m_DocumentSecurity = access; }
    const std::vector<std::u16string>& ForwardLinks() const { return m_ForwardLinks; }
    std::vector<std::u16string>& ForwardLinks() { return m_ForwardLinks; }

    const ExtensionSettings& GetExtensionSettings() const { return m_ExtensionSettings; }
    // Copies the settings' values; the embedded object's count stays 0.
    void SetExtensionSettings(const ExtensionSettings& settings) { m_ExtensionSettings = settings; }

    // Adds a copy unless a field of an equal name (NoCase) is present,
    // which stays. Answers whether it added.
    bool AddCustomField(const CustomField& field);
    // The field of that name (NoCase), or null. Valid until the set changes;
    // the name of a field must not be changed through the pointer.
    CustomField* GetCustomField(const std::string& name);
    const CustomField* GetCustomField(const std::string& name) const;
    CustomField* GetCustomField(CustomField::SYSTEM_FIELD_ID id);
    const CustomField* GetCustomField(CustomField::SYSTEM_FIELD_ID id) const;
    const CustomFieldSet& GetCustomFields() const { return m_CustomFields; }
    CustomFieldSet& GetCustomFields() { return m_CustomFields; }
    CustomFieldSet::const_iterator FirstCustomField() const { return m_CustomFields.begin(); }
    CustomFieldSet::const_iterator LastCustomField() const { return m_CustomFields.end(); }

    // ---- What its conversion may attach -------------------------------

    // The share left of the attachment budget of the crawled document this
    // one belongs to (itself, or the one it was found in), set by the
    // converting thread before the conversion; the conversion records in it
    // the bound that stopped its attachments. The defaults until set. It is
    // the converting thread's, for one conversion: neither stream form
    // carries it (a copy and an assignment do).
    const ZorvoConvertersNS::AttachmentAllowance& AttachmentAllowance() const { return m_AttachmentAllowance; }
    ZorvoConvertersNS::AttachmentAllowance& AttachmentAllowance() { return m_AttachmentAllowance; }

    // ---- Whose document it is -----------------------------------------

    // The account (uid) that owns what the document was read from, set by
    // a crawler that knows it (the file crawler: the file's owner);
    // NO_OWNER otherwise. The command spool shares the converting threads
    // by owner. Like the allowance above, neither stream form carries it
    // (a copy and an assignment do).
    static constexpr std::uint32_t NO_OWNER = 0xFFFFFFFFu;
    std::uint32_t OwnerAccount() const { return m_OwnerAccount; }
    void OwnerAccount(std::uint32_t uid) { m_OwnerAccount = uid; }

    // ---- Buffers --------------------------------------------------------

    Vorsk::BinaryStreamBuf& AttachmentBuffer() { return m_AttachmentBuffer; }
    const Vorsk::BinaryStreamBuf& AttachmentBuffer() const { return m_AttachmentBuffer; }
    Vorsk::BinaryStreamBuf& PreProcessedData() { return m_PreProcessedData; }
    const Vorsk::BinaryStreamBuf& PreProcessedData() const { return m_PreProcessedData; }
    Vorsk::BinaryStreamBuf& DocumentData() { return m_DocumentData; }
    Vorsk::BinaryStreamBuf& DataToStore() { return m_DataToStore; }
    const Vorsk::BinaryStreamBuf& DataToStore() const { return m_DataToStore; }

    // ---- Whole document -------------------------------------------------

    // Equal URIs, code unit by code unit.
    bool operator==(const Document& other) const { return m_URI == other.m_URI; }
    bool operator<(const Document& other) const { return m_URI < other.m_URI; }

    // Back to the empty document's values, buffers emptied with their
    // memory and files freed; the count and the memory limits stay.
    void Clear();

    // The bytes of the document stream form. A document whose form would
    // not fit 32 bits throws BinaryStreamPutEOFException.
    std::uint32_t StreamedSize() const;

    // The converted-document form: written by the converter host, read
    // back into the document that was sent. Reading leaves everything the
    // conversion does not change (the URI, DocumentData, the access rights,
    // the links...) alone.
    void StreamInConvertedDocument(Vorsk::BinaryStream& stream) const;
    void StreamOutConvertedDocument(Vorsk::BinaryStream& stream);

    // ---- Process-wide settings ------------------------------------------

    // Memory limits of documents built afterwards, in KiB, capped at
    // 524288 (512 MiB): one for the three small buffers, one for
    // PreProcessedData.
    static void SetSmallDiskBufferCacheSize(std::uint32_t kibibytes);
    static void SetBigDiskBufferCacheSize(std::uint32_t kibibytes);
    static std::uint32_t GetSmallDiskBufferCacheSize();
    static std::uint32_t GetBigDiskBufferCacheSize();

    // The folder of the buffers' temporary files. Setting an empty folder
    // changes nothing; a missing folder is created (mode 0700, its parents
    // as usual). Until one is set, the first GetTemporaryPath takes TEMP,
    // else TMP, else the empty text, and keeps it.
    static void SetTemporaryPath(const std::string& folder);
    static std::string GetTemporaryPath();

    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const Document& document);
    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, Document& document);

private:
    // How the four buffers are built: their folder, memory limits and
    // block sizes.
    struct BufferSettings {
        std::string folder;
        std::uint32_t limits[4];
        std::uint32_t blocks[4];
    };
    // From the process-wide settings, or (for a copy) the source's limits.
    static BufferSettings NewBufferSettings(bool inMemory);
    static BufferSettings CopyBufferSettings(const Document& source);
    explicit Document(const BufferSettings& settings);

    // Every property but the count and the buffers.
    void AssignProperties(const Document& other);
    // Replaces the buffers' content with the source's.
    void CopyBuffers(const Document& source);
    std::uint64_t StreamedSize64() const;

    bool HasFlag(std::uint16_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(std::uint16_t flag, bool value)
    {
        m_Flags = static_cast<std::uint16_t>(value ? m_Flags | flag : m_Flags & ~flag);
    }

    CustomFieldSet m_CustomFields;
    // Writing the document moves the buffers' read positions, also through
    // a const document.
    mutable VorskFile::DiskBuffer m_AttachmentBuffer;
    mutable VorskFile::DiskBuffer m_PreProcessedData;
    mutable VorskFile::DiskBuffer m_DocumentData;
    mutable VorskFile::DiskBuffer m_DataToStore;
    std::u16string m_URI;
    std::u16string m_URICaption;
    std::u16string m_PrintableURI;
    std::u16string m_ClickableURI;
    std::u16string m_Title;
    std::string m_ETag;
    Vorsk::DateTime m_ModifiedDate;
    Vorsk::DateTime m_IndexModifiedDate;
    Vorsk::DateTime m_RetrievedDate;
    Vorsk::CHARSET m_Charset = Vorsk::CHARSET_UNSUPPORTED;
    std::uint16_t m_CollectionID = SourceKey::UNSET;
    std::uint16_t m_SourceID = SourceKey::UNSET;
    std::uint16_t m_PhysicalIndexID = SourceKey::UNSET;
    std::uint32_t m_OriginalSize = 0;
    StateType m_State = NOT_PROCESSED;
    std::uint16_t m_Flags = DEFAULT_FLAGS;
    VorskLanguage::Language::StemmingType m_StemmingType = DEFAULT_STEMMING;
    std::uint32_t m_CRC = 0;
    std::uint16_t m_DeleteCount = 0;
    std::uint32_t m_Depth = 0;
    ExtensionSettings m_ExtensionSettings;
    SecurityAccess m_DocumentSecurity;
    std::vector<std::u16string> m_ForwardLinks;
    std::u16string m_OriginalURI;
    ZorvoConvertersNS::AttachmentAllowance m_AttachmentAllowance;
    std::uint32_t m_OwnerAccount = NO_OWNER;
};

using DocumentPtr = Vorsk::SmartPtr<Document>;
using DocumentConstPtr = Vorsk::SmartPtrToConst<Document>;

// The document stream form. The writer checks the size first and writes
// nothing for a document whose form would not fit 32 bits.
TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const Document& document);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, Document& document);

// The UTF-8 form of a UTF-16 URI appended to `output`, and back.
TOLVAN_EXPORT void ConvertUriInString(const std::u16string& uri, std::string& output);
TOLVAN_EXPORT void ConvertStringInURI(const std::string& text, std::u16string& output);

} // namespace Tolvan
