#include <VorskNetworkProtocol/VorskFTPReplyReader.h>

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>

namespace VorskNetwork {

bool FTPReplyReader::IsFinalLine(const std::string& line)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return line.size() >= 4 && digit(line[0]) && digit(line[1]) && digit(line[2]) && line[3] == ' ';
}

bool FTPReplyReader::Add(char byte)
{
    if (++m_Size > MAX_REPLY_SIZE)
        throw FTPUnexpectedServerReply();
    if (byte != '\n' && byte != '\r') {
        m_Line.push_back(byte);
        return false;
    }
    if (!IsFinalLine(m_Line)) {
        m_Line.clear();
        return false;
    }
    m_Code = static_cast<std::uint16_t>((m_Line[0] - '0') * 100 + (m_Line[1] - '0') * 10 + (m_Line[2] - '0'));
    m_HasText = m_Line.size() > 4;
    m_Text = m_HasText ? m_Line.substr(4) : std::string();
    m_Line.clear();
    // A line feed after the final line's carriage return is an empty line
    // at the start of the next reply.
    m_Size = 0;
    return true;
}

} // namespace VorskNetwork
