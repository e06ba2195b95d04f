#pragma once
// DocumentInfo: what a conversion learns about a document besides its text.
//
// Converters fill it while they read (title, author, dates, named fields
// such as the document's properties, original character set, copy
// protection, and the warnings of what they left out of a document they
// converted nonetheless); the conversion pipeline adds the language
// detection results, the summary sentences and concepts, and the shingle
// bag; the indexer reads it afterwards. An output device holds one by counted
// pointer. Nothing in the class locks: one conversion owns it at a time.
//
// What a document's author wrote into its title, author, summary and named
// fields (their names and texts) holds no control character but TAB, LF
// and CR once stored: each other one (C0, DEL and C1, as
// Platform/ControlCharacters.h has them) becomes a blank, as in the
// document's text, so that no client that prints them (a terminal) obeys
// one. Key phrases and
// summary sentences come from the text, cleaned before.
//
// Named fields are kept in a map ordered by NoCase (ASCII letters without
// case). The setter trims the name first (leading and trailing white
// space); a name that trims to nothing sets nothing, and an existing field
// of an equal name keeps its stored spelling and takes the new value. The
// getter uses the name as given (no trimming) and gives an empty wide-text
// value for a name it does not find.
//
// Stream form, which crosses the conversion module's pipe (integers
// little-endian, strings in the binary stream's string form):
//   u32 field count N, then N times: name (narrow), value (Variant form)
//   URI, Title, Author, FileType (wide); OriginalCharset (i32);
//   Summary (wide); Date (u32 seconds); DocumentCopyProtected (byte);
//   Collection, Source (wide); LanguageHasBeenDetected (byte), and only
//   when it is not 0: DetectedLanguage (i32), FirstDetectedLanguageIfUnsure
//   (i32), FirstDetectedScore (f32), SecondDetectedLanguageIfUnsure (i32),
//   SecondDetectedScore (f32);
//   u32 concept count C, then C wide strings;
//   u32 sentence count S, then S times: text (wide), word count (u16),
//   score (u16);
//   the shingle bag (u32 count, then the u32 hashes);
//   the attachment allowance: Depth, Count (u32 each), Bytes (u64),
//   Reached (byte; a value that names no bound reads as none).
//   u32 warning count W, then W wide strings.
// The reader replaces the whole record. It takes bytes from another
// process, so it never sizes anything by a count it read: fields,
// concepts, sentences and warnings are added as their bytes arrive, and a
// count the data does not back ends in BinaryStreamGetEOFException with the
// items read so far kept. Reading a record without detection results
// resets them to -1, -1, 0.0, -1, 0.0.

#include <ZorvoConverters/ZorvoAttachmentAllowance.h>
#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoSummarySentence.h>

#include <VorskAlgo/VorskShingleBag.h>
#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskLanguageID.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskCharsetID.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskVariant.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VorskFile::OLE {
class Storage;
}

namespace ZorvoConvertersNS {

class BaseConverter;

class ZORVOCONVERTERS_EXPORT DocumentInfo : public Vorsk::RefCounted {
public:
    using FieldMap = std::map<std::string, Vorsk::Variant, Vorsk::NoCase>;
    using ConceptList = std::vector<std::u16string>;
    using SummarySentenceList = Vorsk::RefCountVector<SummarySentence, Vorsk::SmartPtrToConst<SummarySentence>>;

    // The language value of "not detected".
    static constexpr Vorsk::LANGUAGE NO_LANGUAGE = -1;

    // Names of the fields that hold a document's descriptive properties.
    // The OLE property reader fills them from compound documents; the
    // HTML, RTF, WordPerfect and PDF readers fill the same fields from
    // their own formats. CREATOR and PRODUCER come from those other
    // formats only.
    static constexpr char APP_NAME[] = "Application";
    static constexpr char CATEGORY[] = "Category";
    static constexpr char COMMENTS[] = "Comments";
    static constexpr char COMPANY[] = "Company";
    static constexpr char CREATOR[] = "Creator";
    static constexpr char KEYWORDS[] = "Keywords";
    static constexpr char LAST_AUTHOR[] = "LastAuthor";
    static constexpr char MANAGER[] = "Manager";
    static constexpr char PRESENTATION_TARGET[] = "PresentationTarget";
    static constexpr char PRODUCER[] = "Producer";
    static constexpr char SUBJECT[] = "Subject";
    static constexpr char TEMPLATE[] = "TemplateDocument";
    static constexpr char TITLE_OF_PARTS[] = "TitleOfParts";
    static constexpr char BYTE_COUNT[] = "NumberOfBytes";
    static constexpr char CHAR_COUNT[] = "NumberOfCharacters";
    static constexpr char DOC_SECURITY[] = "DocumentSecurity";
    static constexpr char HIDDEN_SLIDE_COUNT[] = "NumberOfHiddenSlides";
    static constexpr char LINE_COUNT[] = "NumberOfLines";
    static constexpr char MMCLIP_COUNT[] = "NumberOfMultimediaClips";
    static constexpr char NOTE_COUNT[] = "NumberOfNotes";
    static constexpr char PAGE_COUNT[] = "NumberOfPages";
    static constexpr char PARAGRAPH_COUNT[] = "NumberOfParagraphs";
    static constexpr char REVISION_NUMBER[] = "RevisionNumber";
    static constexpr char SLIDE_COUNT[] = "NumberOfSlides";
    static constexpr char WORD_COUNT[] = "NumberOfWords";
    static constexpr char CREATION_DATE[] = "CreationDate";
    static constexpr char MODIFICATION_DATE[] = "ModificationDate";
    static constexpr char LAST_PRINTED_TIME[] = "LastPrintedDate";

    DocumentInfo() = default;
    ~DocumentInfo() override;

    // ---- Named fields ----
    // Sets or replaces the field `name` names once trimmed; nothing for a
    // name of white space only.
    void Field(const std::string& name, const Vorsk::Variant& value);
    // The field of that name (ASCII case ignored, no trimming), or an empty
    // wide-text value.
    const Vorsk::Variant& Field(const std::string& name) const;
    bool FieldExists(const std::string& name) const { return m_Fields.find(name) != m_Fields.end(); }
    FieldMap::const_iterator FieldBegin() const { return m_Fields.begin(); }
    FieldMap::const_iterator FieldEnd() const { return m_Fields.end(); }
    void FieldClear() { m_Fields.clear(); }

    // Copies the summary properties of an open compound document (the
    // summary, document summary and user-defined property sets of the
    // storage and the storages below it): title and author into Title and
    // Author as text, the other known properties into the fields named by
    // the constants above with their types kept (counts as numbers, dates
    // as dates), the user-defined ones into fields of their own names, in
    // that order, so a user-defined "company" overwrites "Company" (whose
    // spelling stays). Missing or damaged property sets end the reading
    // quietly with what was read; a value that cannot become text skips
    // its property. Only this record changes.
    void ExtractOLEFields(const VorskFile::OLE::Storage& storage);

    // ---- Descriptive values ----
    const std::u16string& URI() const { return m_URI; }
    void URI(const std::u16string& uri) { m_URI = uri; }
    const std::u16string& Title() const { return m_Title; }
    void Title(const std::u16string& title);
    const std::u16string& Author() const { return m_Author; }
    void Author(const std::u16string& author);
    const std::u16string& FileType() const { return m_FileType; }
    void FileType(const std::u16string& fileType) { m_FileType = fileType; }
    const std::u16string& Summary() const { return m_Summary; }
    void Summary(const std::u16string& summary);
    const std::u16string& Collection() const { return m_Collection; }
    void Collection(const std::u16string& collection) { m_Collection = collection; }
    const std::u16string& Source() const { return m_Source; }
    void Source(const std::u16string& source) { m_Source = source; }

    Vorsk::CHARSET OriginalCharset() const { return m_OriginalCharset; }
    void OriginalCharset(Vorsk::CHARSET charset) { m_OriginalCharset = charset; }
    const Vorsk::DateTime& Date() const { return m_Date; }
    void Date(const Vorsk::DateTime& date) { m_Date = date; }
    bool DocumentCopyProtected() const { return m_DocumentCopyProtected; }
    void DocumentCopyProtected(bool copyProtected) { m_DocumentCopyProtected = copyProtected; }

    // ---- Attachments ----
    // What the conversion may still attach, set by the indexer before it
    // converts; converters that attach documents take from it and record
    // the bound that stopped them (ZorvoAttachmentAllowance.h). The
    // defaults when the indexer sets nothing.
    const AttachmentAllowance& Attachments() const { return m_Attachments; }
    AttachmentAllowance& Attachments() { return m_Attachments; }

    // ---- Results of the pipeline ----
    // Written by the conversion pipeline only (and by the stream reader).
    bool LanguageHasBeenDetected() const { return m_LanguageHasBeenDetected; }
    Vorsk::LANGUAGE DetectedLanguage() const { return m_DetectedLanguage; }
    Vorsk::LANGUAGE FirstDetectedLanguageIfUnsure() const { return m_FirstDetectedLanguageIfUnsure; }
    float FirstDetectedScore() const { return m_FirstDetectedScore; }
    Vorsk::LANGUAGE SecondDetectedLanguageIfUnsure() const { return m_SecondDetectedLanguageIfUnsure; }
    float SecondDetectedScore() const { return m_SecondDetectedScore; }

    // Key phrases; callers append to the modifiable list.
    const ConceptList& Concepts() const { return m_Concepts; }
    ConceptList& Concepts() { return m_Concepts; }
    const SummarySentenceList& SummarySentences() const { return m_SummarySentences; }
    const VorskAlgo::ShingleBag& ShingleBag() const { return m_ShingleBag; }

    // ---- Warnings ----
    // What a converter left out of a document it converted nonetheless (a
    // part beyond one of its bounds), one text each, in the order noted. The
    // indexer's conversion step writes each to its log as a warning; none
    // reaches the index.
    using WarningList = std::vector<std::u16string>;
    void AddWarning(const std::u16string& text) { m_Warnings.push_back(text); }
    const WarningList& Warnings() const { return m_Warnings; }

private:
    // The pipeline stores what detection, the summary step and the shingle
    // extraction give straight into the record.
    friend class BaseConverter;
    friend ZORVOCONVERTERS_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                                  const DocumentInfo& info);
    friend ZORVOCONVERTERS_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, DocumentInfo& info);

    // What the getter gives for a field that does not exist: an empty wide text.
    static const Vorsk::Variant EMPTY_FIELD;

    FieldMap m_Fields;
    std::u16string m_URI;
    std::u16string m_Title;
    std::u16string m_Author;
    std::u16string m_FileType;
    Vorsk::CHARSET m_OriginalCharset = Vorsk::CHARSET_UNSURE;
    std::u16string m_Summary;
    Vorsk::DateTime m_Date = Vorsk::DateTime::minimum;
    bool m_DocumentCopyProtected = false;
    std::u16string m_Collection;
    std::u16string m_Source;
    AttachmentAllowance m_Attachments;
    bool m_LanguageHasBeenDetected = false;
    Vorsk::LANGUAGE m_DetectedLanguage = NO_LANGUAGE;
    Vorsk::LANGUAGE m_FirstDetectedLanguageIfUnsure = NO_LANGUAGE;
    float m_FirstDetectedScore = 0.0f;
    Vorsk::LANGUAGE m_SecondDetectedLanguageIfUnsure = NO_LANGUAGE;
    float m_SecondDetectedScore = 0.0f;
    ConceptList m_Concepts;
    SummarySentenceList m_SummarySentences;
    VorskAlgo::ShingleBag m_ShingleBag;
    WarningList m_Warnings;
};

ZORVOCONVERTERS_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const DocumentInfo& info);
ZORVOCONVERTERS_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, DocumentInfo& info);

} // namespace ZorvoConvertersNS
