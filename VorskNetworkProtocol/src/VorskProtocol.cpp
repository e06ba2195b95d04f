#include <VorskNetworkProtocol/VorskProtocol.h>

#include "VorskProtocolErrors.h"

#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskTCPActiveSocket.h>

#include <VorskNetworkHelper/VorskIP.h>

#include <VorskCharset/VorskConvert.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <string_view>

namespace VorskNetwork {

namespace {

constexpr std::string_view LINE_END = "\r\n";
constexpr std::string_view QUIT = "QUIT";
// Bytes asked of one receive: a reply line at a time, data in pieces.
constexpr std::uint32_t REPLY_PIECE = 510;
constexpr std::uint32_t DATA_PIECE = 4096;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

Protocol::Protocol(const std::u16string& server, std::uint16_t port, const std::u16string& userName,
                   const std::u16string& password, const InternetConfig* settings, bool noDelay)
    : m_UserName(userName), m_Password(password),
      m_Settings(settings != nullptr ? settings : InternetConfig::GetInstance())
{
    const IP address(server);
    m_Socket = new TCPActiveSocket(address, port, SOCKET_TIMEOUT, SOCKET_TIMEOUT);
    m_Socket->Connect();
    if (noDelay)
        m_Socket->SetNoDelay(true);
}

Protocol::Protocol(const Vorsk::SmartPtr<TCPSocket>& socket, const std::u16string& userName,
                   const std::u16string& password, const InternetConfig* settings)
    : m_Socket(socket), m_UserName(userName), m_Password(password),
      m_Settings(settings != nullptr ? settings : InternetConfig::GetInstance())
{
}

Protocol::~Protocol() = default;

void Protocol::Send(const std::string& bytes)
{
    if (m_Socket.Get() == nullptr)
        VORSK_PROTOCOL_THROW(TCPSocketSendException, ProtocolMessages::SOCKET_NOT_CONNECTED);
    m_Socket->Send(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

bool Protocol::ReceiveMore(std::uint32_t size)
{
    if (m_Socket.Get() == nullptr)
        VORSK_PROTOCOL_THROW(TCPSocketReceiveException, ProtocolMessages::SOCKET_NOT_CONNECTED);
    char piece[DATA_PIECE];
    const std::uint32_t received = m_Socket->Receive(piece, std::min(size, DATA_PIECE));
    m_Line.append(piece, received);
    return received != 0;
}

Protocol::Reply Protocol::SendCommand(const std::string& command)
{
    // A line end inside the command would make the server read a second
    // command the caller never meant; a NUL ends the line early on some.
    if (command.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        VORSK_PROTOCOL_THROW(NetworkException, ProtocolMessages::UNEXPECTED_DATA);
    m_State = SENDING;
    Send(command + std::string(LINE_END));
    m_State = AWAITING;
    return ReceiveCommand();
}

void Protocol::SendData(const std::string& text)
{
    if (text.empty())
        return;
    m_State = SENDING;
    Send(text);
}

void Protocol::SendData(Vorsk::BinaryStreamBuf& source)
{
    m_State = SENDING;
    bool lineStart = true;
    bool afterCR = false;
    char piece[DATA_PIECE];
    std::string out;
    for (;;) {
        const unsigned read = source.Get(piece, DATA_PIECE);
        if (read == 0)
            break;
        out.clear();
        for (unsigned i = 0; i < read; ++i) {
            const char c = piece[i];
            if (lineStart && c == '.')
                out.push_back('.');
            if (c == '\n' && !afterCR)
                out.push_back('\r');
            out.push_back(c);
            lineStart = c == '\n';
            afterCR = c == '\r';
        }
        Send(out);
    }
    // The terminator line; the line end before it ends the last line.
    Send(lineStart ? ".\r\n" : "\r\n.\r\n");
    m_State = AWAITING;
}

std::string Protocol::ReceiveLine()
{
    std::size_t searchFrom = 0;
    for (;;) {
        const std::size_t end = m_Line.find(LINE_END, searchFrom);
        if (end != std::string::npos) {
            std::string line = m_Line.substr(0, end);
            m_Line.erase(0, end + LINE_END.size());
            return line;
        }
        if (m_Line.size() > MAX_REPLY_SIZE)
            VORSK_PROTOCOL_THROW(NetworkException, ProtocolMessages::UNEXPECTED_DATA);
        // A CR at the end may be completed by the next receive's LF.
        searchFrom = m_Line.empty() ? 0 : m_Line.size() - 1;
        if (!ReceiveMore(REPLY_PIECE))
            VORSK_PROTOCOL_THROW(NetworkException, ProtocolMessages::UNEXPECTED_DATA);
    }
}

Protocol::Reply Protocol::ReceiveCommand()
{
    Reply reply;
    if (m_State == IDLE)
        return reply;
    for (bool first = true;; first = false) {
        const std::string line = ReceiveLine();
        if (line.size() < 4)
            VORSK_PROTOCOL_THROW(NetworkException, ProtocolMessages::UNEXPECTED_DATA);
        if (first) {
            if (!IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]) || (line[3] != ' ' && line[3] != '-'))
                VORSK_PROTOCOL_THROW(NetworkException, ProtocolMessages::UNEXPECTED_DATA);
            reply.code = static_cast<std::uint32_t>((line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0'));
            if (reply.code < 100)
                VORSK_PROTOCOL_THROW(NetworkException, ProtocolMessages::INVALID_REPLY_CODE,
                                          std::to_string(reply.code));
        }
        reply.text.append(line, 4);
        reply.text.append(LINE_END);
        if (reply.text.size() > MAX_REPLY_SIZE)
            VORSK_PROTOCOL_THROW(NetworkException, ProtocolMessages::UNEXPECTED_DATA);
        if (line[3] != '-')
            break;
    }
    m_State = IDLE;
    return reply;
}

std::uint32_t Protocol::ReceiveData(char* buffer, std::uint32_t size)
{
    if (m_State == AWAITING) {
        m_BlockPosition = BlockPosition::LINE_START;
        m_State = RECEIVING_DATA;
    }
    while (m_Block.size() < size && m_State == RECEIVING_DATA) {
        if (m_Line.empty()) {
            // Deliver what is decoded rather than wait for more.
            if (!m_Block.empty() || !ReceiveMore(DATA_PIECE))
                break;
        }
        std::size_t used = 0;
        for (; used < m_Line.size() && m_State == RECEIVING_DATA; ++used) {
            const char c = m_Line[used];
            switch (m_BlockPosition) {
            case BlockPosition::LINE_START:
                if (c == '.') {
                    m_BlockPosition = BlockPosition::DOT;
                    continue;
                }
                m_Block.push_back(c);
                m_BlockPosition = c == '\r' ? BlockPosition::CR : BlockPosition::INSIDE;
                break;
            case BlockPosition::DOT:
                // "..": a stuffed dot, one is kept; ".\r": maybe the end.
                if (c == '\r') {
                    m_BlockPosition = BlockPosition::DOT_CR;
                    continue;
                }
                m_Block.push_back('.');
                if (c != '.')
                    m_Block.push_back(c);
                m_BlockPosition = BlockPosition::INSIDE;
                break;
            case BlockPosition::DOT_CR:
                m_Block.append(".\r");
                m_Block.push_back(c);
                if (c == '\n')
                    m_State = IDLE;
                m_BlockPosition = c == '\r' ? BlockPosition::CR : BlockPosition::INSIDE;
                break;
            case BlockPosition::INSIDE:
                m_Block.push_back(c);
                if (c == '\r')
                    m_BlockPosition = BlockPosition::CR;
                break;
            case BlockPosition::CR:
                m_Block.push_back(c);
                if (c == '\n')
                    m_BlockPosition = BlockPosition::LINE_START;
                else if (c != '\r')
                    m_BlockPosition = BlockPosition::INSIDE;
                break;
            }
        }
        m_Line.erase(0, used);
    }
    const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::size_t>(size, m_Block.size()));
    m_Block.copy(buffer, count);
    m_Block.erase(0, count);
    return count;
}

void Protocol::ReceiveData(Vorsk::BinaryStreamBuf& target, const std::atomic<bool>* stop)
{
    char piece[DATA_PIECE];
    while (stop == nullptr || !stop->load()) {
        const std::uint32_t count = ReceiveData(piece, DATA_PIECE);
        if (count == 0)
            return;
        target.Write(piece, count);
    }
}

bool Protocol::ReceiveBlock(std::string& block, std::size_t limit)
{
    SetState(AWAITING);
    char piece[DATA_PIECE];
    while (block.size() <= limit) {
        const std::uint32_t count = ReceiveData(piece, DATA_PIECE);
        if (count == 0)
            return m_State == IDLE;
        block.append(piece, count);
    }
    return false;
}

void Protocol::CheckBlockEnded(const std::atomic<bool>* stop) const
{
    if (m_State == RECEIVING_DATA && (stop == nullptr || !stop->load()))
        VORSK_PROTOCOL_THROW(NetworkException, ProtocolMessages::UNEXPECTED_DATA);
}

std::string Protocol::LoginText(const std::u16string& text)
{
    std::string narrow;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_CP1252, text, narrow);
    return narrow;
}

void Protocol::QuitCommand() noexcept
{
    m_State = IDLE;
    try {
        SendCommand(std::string(QUIT));
    } catch (...) {
        m_Socket = nullptr;
        m_State = DROPPED;
    }
}

} // namespace VorskNetwork
