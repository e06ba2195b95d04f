/*
 * Writes a Record to a binary stream and reads one back. Both operators keep the same field order
 * behind a fixed-length version marker, with the URI ahead of the title, so a change in one has to
 * be matched in the other. The reader also takes the older layout, which has no date.
 */
#include <VorskXML/VorskXMLRecord.h>

#include <VorskBase/VorskBinaryStream.h>

#include <cstring>

namespace VorskXML {

Record::Record(const std::u16string& xmlFileName, const std::u16string& path, std::uint32_t originalSize,
               const std::u16string& body, const std::u16string& title, const std::u16string& uri,
               const Vorsk::DateTime& date, const std::u16string& excerpt)
    : m_XMLFileName(xmlFileName), m_Path(path), m_OriginalSize(originalSize), m_Body(body), m_Title(title),
      m_URI(uri), m_Date(date), m_Excerpt(excerpt)
{
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const Record& record)
{
    stream.Write(Record::MARKER_1_01, Record::MARKER_LENGTH);
    stream << record.XMLFileName() << record.Path() << record.OriginalSize() << record.Body() << record.URI()
           << record.Title() << record.Date() << record.Excerpt() << record.m_Fields;
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, Record& record)
{
    // Zeroed so that bytes a short stream never fills still have a defined value in the compares
    // below.
    char marker[Record::MARKER_LENGTH] = {};
    std::uint32_t got = 0;
    // The tolerant get: a short stream is no error here.
    while (got < Record::MARKER_LENGTH) {
        const std::uint32_t more = stream.Get(marker + got, Record::MARKER_LENGTH - got);
        if (more == 0)
            break;
        got += more;
    }
    const bool current = std::memcmp(marker, Record::MARKER_1_01, Record::MARKER_LENGTH) == 0;
    // With neither marker the record keeps what it held, though the marker bytes are already gone
    // from the stream.
    if (!current && std::memcmp(marker, Record::MARKER_1_00, Record::MARKER_LENGTH) != 0)
        return stream;
    stream >> record.m_XMLFileName >> record.m_Path >> record.m_OriginalSize >> record.m_Body >> record.m_URI >>
        record.m_Title;
    // Reading a date from the older layout would eat the first bytes of the excerpt.
    if (current)
        stream >> record.m_Date;
    else
        record.m_Date = Vorsk::DateTime::minimum;
    // The map reader inserts pairs as they arrive; a repeated name keeps
    // its first value.
    return stream >> record.m_Excerpt >> record.m_Fields;
}

} // namespace VorskXML
