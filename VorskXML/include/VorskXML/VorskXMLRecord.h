#pragma once
// One record cut out of an XML document, and its record stream.
//
// The record stream is the form in which each extracted record is kept as
// a document of its own, recognised by the first 17 characters of its
// marker. Version 1.01 (written): the marker "{- ZorvoRecord v:1.01 -}" (24
// bytes, no count), XMLFileName, Path (wide strings), OriginalSize (u32),
// Body, URI, Title (wide strings; URI before Title), Date (32-bit seconds),
// Excerpt (wide string), the field count (u32) and (name, value) pairs in
// name order. Version 1.00 (read only) has the marker
// "{- ZorvoRecord v:1.00 -}" and no Date.
//
// The reader takes up to 24 bytes; when they are not one of the two
// markers it reads nothing more and leaves the record as it was (no
// exception). After a marker, a stream that ends early raises the
// stream's end-of-data exception, the record partly read. A field name
// that appears twice keeps its first value. Nothing is allocated before
// its bytes arrive.

#include <VorskXML/VorskXMLExport.h>

#include <VorskCore/VorskDateTime.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <map>
#include <string>

namespace VorskXML {

class VORSKXML_EXPORT Record : public Vorsk::RefCounted {
public:
    static constexpr char MARKER_1_01[] = "{- ZorvoRecord v:1.01 -}";
    static constexpr char MARKER_1_00[] = "{- ZorvoRecord v:1.00 -}";
    static constexpr std::size_t MARKER_LENGTH = 24;
    // The part common to every version, by which record documents are told.
    static constexpr std::size_t MARKER_PREFIX_LENGTH = 17;

    // Ordered by UTF-16 code units.
    using Fields = std::map<std::u16string, std::u16string>;

    // Empty texts, size 0, the date DateTime::minimum, no fields.
    Record() = default;
    Record(const std::u16string& xmlFileName, const std::u16string& path, std::uint32_t originalSize,
           const std::u16string& body, const std::u16string& title, const std::u16string& uri,
           const Vorsk::DateTime& date, const std::u16string& excerpt);

    // The name of the document the record came from.
    const std::u16string& XMLFileName() const { return m_XMLFileName; }
    // The record's path in that document.
    const std::u16string& Path() const { return m_Path; }
    // UTF-16 units of character data the record element held.
    std::uint32_t OriginalSize() const { return m_OriginalSize; }
    const std::u16string& Body() const { return m_Body; }
    const std::u16string& Title() const { return m_Title; }
    const std::u16string& URI() const { return m_URI; }
    const Vorsk::DateTime& Date() const { return m_Date; }
    const std::u16string& Excerpt() const { return m_Excerpt; }

    // Sets the field of that name, replacing an earlier value.
    void SetField(const std::u16string& name, const std::u16string& value) { m_Fields[name] = value; }
    Fields::const_iterator FieldBegin() const { return m_Fields.begin(); }
    Fields::const_iterator FieldEnd() const { return m_Fields.end(); }

private:
    friend VORSKXML_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const Record& record);
    friend VORSKXML_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, Record& record);

    std::u16string m_XMLFileName;
    std::u16string m_Path;
    std::uint32_t m_OriginalSize = 0;
    std::u16string m_Body;
    std::u16string m_Title;
    std::u16string m_URI;
    Vorsk::DateTime m_Date = Vorsk::DateTime::minimum;
    std::u16string m_Excerpt;
    Fields m_Fields;
};

using RecordPtr = Vorsk::SmartPtr<Record>;

// Writes version 1.01.
VORSKXML_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const Record& record);
// Reads versions 1.01 and 1.00.
VORSKXML_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, Record& record);

} // namespace VorskXML
