#pragma once
// The reader of one OLE property set: the summary information, document
// summary information and user-defined property streams that office
// documents carry (and that file servers keep beside files as named
// streams).
//
// Values come out as Variants under two kinds of keys: the 28 known summary
// properties of PROPERTY_ENUM, and the names of user-defined properties
// (UTF-8, compared without regard to ASCII case). Texts are wide strings
// whatever the code page they were stored in, dates are DateTimes, and a
// vector becomes the texts of its elements joined by "\r\n". The first value
// met for a key wins, in every map and across calls on the same maps.
//
// Only the header and the section list must be sound (the constructor
// throws otherwise). After that, bad data gives fewer properties, never an
// error: a section, dictionary or value that runs past the end of the data
// is skipped; an unknown type, a code page the character-set library does
// not convert, an empty text or a date outside the DateTime range gives no
// value.
//
// Layout read (little-endian, offsets from the start of the buffer, which is
// the start of the set):
//   header    u16 byte order (0xFFFE), u16 format (0), u32 system version,
//             16-byte class id, u32 section count (not 0)
//   sections  20 bytes each: 16-byte format id, u32 offset; the list runs
//             up to the first section, whatever the count says
//   section   u32 size, u32 property count, count x (u32 id, u32 offset
//             from the section)
//   value     u32 type, then the data of the type
//
// Bounds on what the data may claim: a section's property count is capped
// at 65536, a vector at 1024 elements, a text at 262144 bytes or
// characters, a dictionary name at 128 characters, nested VT_VARIANT and
// vector values at MAX_VALUE_DEPTH levels, the section list at
// MAX_SECTIONS entries, and one extraction reads at most
// MAX_EXTRACTION_BYTES of value data: many properties pointing at the same
// large value cannot multiply it.

#include <VorskFile/VorskFileExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskCharsetID.h>
#include <VorskCore/VorskVariant.h>

#include <Platform/ComInterfaces.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VorskFile::OLE {

class VORSKFILE_EXPORT PropertyStorage : public Vorsk::RefCounted {
public:
    // The known summary properties. Each is taken from one property id of
    // the summary information set or of the document summary information
    // set (whose user-defined section uses the same ids).
    enum PROPERTY_ENUM : std::int32_t {
        TITLE = 0,                      // "Title", summary 2
        AUTHOR = 1,                     // "Author", summary 4
        APPLICATION = 2,                // "Application", summary 18
        CATEGORY = 3,                   // "Category", document summary 2
        COMMENTS = 4,                   // "Comments", summary 6
        COMPANY = 5,                    // "Company", document summary 15
        KEYWORDS = 6,                   // "Keywords", summary 5
        LAST_AUTHOR = 7,                // "LastAuthor", summary 8
        MANAGER = 8,                    // "Manager", document summary 14
        PRESENTATION_TARGET = 9,        // "PresentationTarget", document summary 3
        SUBJECT = 10,                   // "Subject", summary 3
        TEMPLATE_DOCUMENT = 11,         // "TemplateDocument", summary 7
        TITLE_OF_PARTS = 12,            // "TitleOfParts", document summary 13
        NUMBER_OF_BYTES = 13,           // "NumberOfBytes", document summary 4
        NUMBER_OF_CHARACTERS = 14,      // "NumberOfCharacters", summary 16
        DOCUMENT_SECURITY = 15,         // "DocumentSecurity", summary 19
        NUMBER_OF_HIDDEN_SLIDES = 16,   // "NumberOfHiddenSlides", document summary 9
        NUMBER_OF_LINES = 17,           // "NumberOfLines", document summary 5
        NUMBER_OF_MULTIMEDIA_CLIPS = 18, // "NumberOfMultimediaClips", document summary 10
        NUMBER_OF_NOTES = 19,           // "NumberOfNotes", document summary 8
        NUMBER_OF_PAGES = 20,           // "NumberOfPages", summary 14
        NUMBER_OF_PARAGRAPHS = 21,      // "NumberOfParagraphs", document summary 6
        REVISION_NUMBER = 22,           // "RevisionNumber", summary 9
        NUMBER_OF_SLIDES = 23,          // "NumberOfSlides", document summary 7
        NUMBER_OF_WORDS = 24,           // "NumberOfWords", summary 15
        CREATION_DATE = 25,             // "CreationDate", summary 12
        LAST_PRINTED_DATE = 26,         // "LastPrintedDate", summary 11
        MODIFICATION_DATE = 27,         // "ModificationDate", summary 13
    };
    static constexpr std::int32_t PROPERTY_COUNT = 28;

    using PropertyMap = std::map<PROPERTY_ENUM, Vorsk::Variant>;
    using NamedPropertyMap = std::map<std::string, Vorsk::Variant, Vorsk::NoCase>;
    using PropertyMultiMap = std::multimap<std::string, Vorsk::Variant, Vorsk::NoCase>;

    // The format ids of the three standard sets.
    static const Platform::GUID SUMMARY_INFORMATION_ID;     // F29F85E0-4FF9-1068-AB91-08002B27B3D9
    static const Platform::GUID DOC_SUMMARY_INFORMATION_ID; // D5CDD502-2E9C-101B-9397-08002B2CF9AE
    static const Platform::GUID USER_DEFINED_PROPERTIES_ID; // D5CDD505-2E9C-101B-9397-08002B2CF9AE

    // The first character of the names of property-set streams in compound
    // documents.
    static constexpr char NAME_PREFIX = 5;
    static constexpr char16_t W_NAME_PREFIX = 5;

    static constexpr std::uint32_t MAX_PROPERTIES_PER_SECTION = 65536;
    static constexpr std::uint32_t MAX_VECTOR_ELEMENTS = 1024;
    static constexpr std::uint32_t MAX_TEXT_LENGTH = 262144;
    static constexpr std::uint32_t MAX_DICTIONARY_NAME_LENGTH = 128;
    static constexpr std::uint32_t MAX_VALUE_DEPTH = 4;
    static constexpr std::uint32_t MAX_SECTIONS = 32;
    static constexpr std::uint32_t MAX_EXTRACTION_BYTES = 16 * 1024 * 1024;

    // Reads the header and the section list. The buffer's read position must
    // be at the start of the set, which must be offset 0 of the buffer; the
    // caller keeps the buffer alive and unchanged while the object lives.
    // Throws NotAPropertyStorageOLEException for a wrong byte order or
    // format or no section, CorruptedPropertyStorageOLEException when the
    // header or the section list runs past the end.
    explicit PropertyStorage(Vorsk::BinaryStreamBuf& source);
    ~PropertyStorage() override;

    PropertyStorage(const PropertyStorage&) = delete;
    PropertyStorage& operator=(const PropertyStorage&) = delete;

    // The format id of the first section: it decides, for every section of
    // the stream, which known property a nameless id stands for.
    const Platform::GUID& GetID() const { return m_ID; }

    // ExtractPropertiesFromBuffer into the two maps.
    void Properties(PropertyMap& known, NamedPropertyMap& named) const;
    // Both kinds in one multimap, through two empty maps and MergePropertyMap.
    void Properties(PropertyMultiMap& properties) const;

    // Adds the properties of every section, in list order, to the maps;
    // entries already there are kept. Moves the buffer's read position.
    void ExtractPropertiesFromBuffer(PropertyMap& known, NamedPropertyMap& named) const;

    // Inserts the known properties in enum order under their names, then the
    // named ones in map order; an entry follows those already there under
    // the same name (a user-defined "Title" follows the summary title).
    static void MergePropertyMap(const PropertyMap& known, const NamedPropertyMap& named,
                                 PropertyMultiMap& properties);

    // The name of a known property ("Title", ...); empty outside the enum.
    static const std::string& PropertyName(PROPERTY_ENUM property);

private:
    struct Extraction;

    void ExtractPropertiesFromSection(std::uint32_t sectionOffset, Extraction& extraction) const;
    // Reads the name dictionary at the read position into `names`
    // (replacing names of the same id); stops quietly where the data ends.
    void GetPropertyNameDictionnary(Vorsk::CHARSET codePage, std::map<std::uint32_t, std::u16string>& names) const;
    // Decodes the data of a value of `type` at the read position; false
    // when it gives no value.
    bool GetPropertyValueFromBuffer(Vorsk::CHARSET codePage, std::uint32_t type, Vorsk::Variant& value,
                                    Extraction& extraction, std::uint32_t depth) const;
    bool ReadCodePageText(Vorsk::CHARSET codePage, std::u16string& text, Extraction& extraction) const;
    bool ReadWideText(std::u16string& text, Extraction& extraction) const;
    // Whether a value for `id` (named `name`) would still be added: the
    // first value of a key wins, so later ones need not be decoded.
    bool IsWanted(std::uint32_t id, const std::u16string& name, const Extraction& extraction) const;
    void AddPropertyToMap(std::uint32_t id, const std::u16string& name, const Vorsk::Variant& value,
                          Extraction& extraction) const;

    // Reads exactly `count` bytes at the read position
    // (BinaryStreamGetEOFException otherwise).
    void ReadBytes(void* destination, std::uint32_t count) const;
    std::uint16_t ReadU16() const;
    std::uint32_t ReadU32() const;
    // Bytes from the read position to the end of the data.
    std::uint32_t Remaining() const;
    // Moves the read position to `offset`; past the end of the data throws
    // BinaryStreamGetEOFException, as a read there would.
    void SeekTo(std::uint64_t offset) const;

    Platform::GUID m_ID{};
    Vorsk::BinaryStreamBuf& m_Source;
    std::vector<std::uint32_t> m_SectionOffsets;
    // Text values below its size are read here instead of on the heap.
    mutable std::uint8_t m_Scratch[512];
};

} // namespace VorskFile::OLE
