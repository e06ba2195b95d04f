#pragma once
// FTPReplyReader: gathers the bytes of one FTP reply and tells when its
// final line ("ddd text": three digits and a blank) has come. Lines end
// at a carriage return or a line feed; empty lines are skipped, and so are
// the lines before the final one ("220-Welcome"). A reply of more than
// MAX_REPLY_SIZE bytes raises FTPUnexpectedServerReply.

#include <cstddef>
#include <cstdint>
#include <string>

namespace VorskNetwork {

class FTPReplyReader {
public:
    static constexpr std::size_t MAX_REPLY_SIZE = 64 * 1024;

    // Whether `line` (no line end) ends a reply.
    static bool IsFinalLine(const std::string& line);

    // Takes the next byte; true when it ended the reply's final line. The
    // reader then starts on the next reply.
    bool Add(char byte);

    // The final line's code (0 to 999), and its text after the code and the
    // blank; HasText is false for a line of the code and blank alone.
    std::uint16_t Code() const { return m_Code; }
    const std::string& Text() const { return m_Text; }
    bool HasText() const { return m_HasText; }

private:
    std::string m_Line;
    std::size_t m_Size = 0;
    std::uint16_t m_Code = 0;
    std::string m_Text;
    bool m_HasText = false;
};

} // namespace VorskNetwork
