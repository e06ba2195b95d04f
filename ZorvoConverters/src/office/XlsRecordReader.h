#pragma once
// The records of a BIFF8 workbook stream, read forward: a 4-byte header
// (type, body length) and the body. The string-carrying records (shared
// strings, formula strings, labels) are joined with the CONTINUE records
// that follow them into one logical record, whose Splits remember where
// each continuation began: a string's characters that run into a
// continuation restart there with a new flags byte.
//
// The reader never moves backward and never trusts a length: a header or
// body that runs past the stream's end ends the walk and marks the stream
// cut. Bodies point into the stream or into the reader's own join buffer,
// valid until the next call.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZorvoConvertersNS {

struct XlsRecord {
    std::uint16_t Type = 0;
    // Where the record's header starts in the stream.
    std::uint32_t Offset = 0;
    std::string_view Body;
    // Offsets in Body where a continuation's bytes begin, ascending.
    std::vector<std::uint32_t> Splits;
};

class XlsRecordReader {
public:
    static constexpr std::uint16_t CONTINUE = 0x003C;
    static constexpr std::uint32_t HEADER_SIZE = 4;

    explicit XlsRecordReader(std::string_view stream) : m_Stream(stream) {}

    // The next logical record; false at the stream's end or its cut.
    bool Next(XlsRecord& record);
    // Whether the walk ended on a header or body that passes the end.
    bool Cut() const { return m_Cut; }

private:
    // The header at m_Position, checked against the stream; false at the
    // end (marking a cut when bytes remain).
    bool Header(std::uint16_t& type, std::uint32_t& length);

    std::string_view m_Stream;
    std::size_t m_Position = 0;
    bool m_Cut = false;
    std::string m_Joined;
};

} // namespace ZorvoConvertersNS
