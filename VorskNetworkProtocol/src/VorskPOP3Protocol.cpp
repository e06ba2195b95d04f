#include <VorskNetworkProtocol/VorskPOP3Protocol.h>

#include "VorskProtocolErrors.h"

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>

#include <charconv>
#include <string_view>

namespace VorskNetwork {

namespace {

// Reads white space then an unsigned 32-bit decimal number from `line` at
// `position`; false when there is none or it is too large.
bool ReadNumber(std::string_view line, std::size_t& position, std::uint32_t& number)
{
    while (position < line.size() && (line[position] == ' ' || line[position] == '\t'))
        ++position;
    const char* begin = line.data() + position;
    const auto [end, error] = std::from_chars(begin, line.data() + line.size(), number);
    if (error != std::errc() || end == begin)
        return false;
    position += static_cast<std::size_t>(end - begin);
    return true;
}

} // namespace

POP3Protocol::POP3Protocol(const std::u16string& server, std::uint16_t port, const std::u16string& userName,
                           const std::u16string& password, const InternetConfig* settings)
    : Protocol(server, port, userName, password, settings, false)
{
    Start();
}

POP3Protocol::POP3Protocol(const Vorsk::SmartPtr<TCPSocket>& socket, const std::u16string& userName,
                           const std::u16string& password)
    : Protocol(socket, userName, password, nullptr)
{
    Start();
}

POP3Protocol::~POP3Protocol() = default;

void POP3Protocol::Start()
{
    SetState(AWAITING);
    ReceiveCommand();
    if (!Login())
        VORSK_PROTOCOL_THROW(Pop3LoginFailed, ProtocolMessages::POP3_LOGIN_DENIED);
}

Protocol::Reply POP3Protocol::ReceiveCommand()
{
    Reply reply;
    if (GetState() == IDLE)
        return reply;
    const std::string line = ReceiveLine();
    std::size_t textStart = 0;
    if (!line.empty() && line[0] == '+') {
        reply.code = OK;
        textStart = 4; // "+OK "
    } else if (!line.empty() && line[0] == '-') {
        reply.code = ERR;
        textStart = 5; // "-ERR "
    } else {
        VORSK_PROTOCOL_THROW(NetworkException, ProtocolMessages::UNEXPECTED_DATA);
    }
    if (line.size() > textStart)
        reply.text.assign(line, textStart);
    reply.text += "\r\n";
    SetState(IDLE);
    return reply;
}

bool POP3Protocol::Login()
{
    if (GetUserName().empty())
        return false;
    if (SendCommand("USER " + LoginText(GetUserName())).code != OK)
        return false;
    return SendCommand("PASS " + LoginText(GetPassword())).code == OK;
}

void POP3Protocol::GetMessageList(std::vector<std::pair<std::uint32_t, std::uint32_t>>& list)
{
    if (SendCommand("LIST").code != OK)
        return;
    std::string block;
    if (!ReceiveBlock(block, MAX_LIST_SIZE))
        VORSK_PROTOCOL_THROW(Pop3InvalidListOfMessage, ProtocolMessages::UNEXPECTED_DATA);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> read;
    const std::string_view text(block);
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string_view::npos; start = end + 2) {
        const std::string_view line = text.substr(start, end - start);
        if (line == ".")
            break;
        std::size_t position = 0;
        std::pair<std::uint32_t, std::uint32_t> entry;
        if (!ReadNumber(line, position, entry.first) || !ReadNumber(line, position, entry.second))
            VORSK_PROTOCOL_THROW(Pop3InvalidListOfMessage, ProtocolMessages::UNEXPECTED_DATA);
        read.push_back(entry);
    }
    list.insert(list.end(), read.begin(), read.end());
}

bool POP3Protocol::GetMail(std::uint32_t number, Vorsk::BinaryStreamBuf& target, const std::atomic<bool>* stop)
{
    if (SendCommand("RETR " + std::to_string(number)).code != OK)
        return false;
    SetState(AWAITING);
    ReceiveData(target, stop);
    CheckBlockEnded(stop);
    return true;
}

bool POP3Protocol::GetMailHeader(std::uint32_t number, Vorsk::BinaryStreamBuf& target)
{
    if (SendCommand("TOP " + std::to_string(number) + " 0").code != OK)
        return false;
    SetState(AWAITING);
    ReceiveData(target, nullptr);
    CheckBlockEnded(nullptr);
    return true;
}

bool POP3Protocol::DeleteMessage(std::uint32_t number)
{
    return SendCommand("DELE " + std::to_string(number)).code == OK;
}

} // namespace VorskNetwork
