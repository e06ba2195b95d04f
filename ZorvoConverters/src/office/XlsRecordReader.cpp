#include "XlsRecordReader.h"

namespace ZorvoConvertersNS {

namespace {

// The records whose strings may run on into CONTINUE records.
bool JoinsContinues(std::uint16_t type)
{
    switch (type) {
    case 0x00FC: // SST
    case 0x0207: // STRING
    case 0x0204: // LABEL
    case 0x00D6: // RSTRING
        return true;
    default:
        return false;
    }
}

std::uint16_t HeaderU16(std::string_view bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                      static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
}

} // namespace

bool XlsRecordReader::Header(std::uint16_t& type, std::uint32_t& length)
{
    const std::size_t left = m_Stream.size() - m_Position;
    if (left < HEADER_SIZE) {
        // A stream may end with a few padding bytes after the last record;
        // anything else left over is a cut.
        m_Cut = m_Cut || left != 0;
        return false;
    }
    type = HeaderU16(m_Stream, m_Position);
    length = HeaderU16(m_Stream, m_Position + 2);
    if (length > left - HEADER_SIZE) {
        m_Cut = true;
        return false;
    }
    return true;
}

bool XlsRecordReader::Next(XlsRecord& record)
{
    std::uint16_t type = 0;
    std::uint32_t length = 0;
    if (m_Cut || !Header(type, length))
        return false;
    record.Type = type;
    record.Offset = static_cast<std::uint32_t>(m_Position);
    record.Splits.clear();
    m_Position += HEADER_SIZE;
    record.Body = m_Stream.substr(m_Position, length);
    m_Position += length;
    if (!JoinsContinues(type))
        return true;

    bool joined = false;
    std::uint16_t nextType = 0;
    std::uint32_t nextLength = 0;
    while (m_Stream.size() - m_Position >= HEADER_SIZE && HeaderU16(m_Stream, m_Position) == CONTINUE) {
        if (!Header(nextType, nextLength))
            break; // the cut continuation ends the walk after this record
        if (!joined) {
            m_Joined.assign(record.Body);
            joined = true;
        }
        record.Splits.push_back(static_cast<std::uint32_t>(m_Joined.size()));
        m_Joined.append(m_Stream.substr(m_Position + HEADER_SIZE, nextLength));
        m_Position += HEADER_SIZE + nextLength;
    }
    if (joined)
        record.Body = m_Joined;
    return true;
}

} // namespace ZorvoConvertersNS
