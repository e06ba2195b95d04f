#include <VorskNetworkProtocol/VorskNNTPProtocol.h>

#include "VorskProtocolErrors.h"

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>

#include <VorskCharset/VorskConvert.h>

#include <charconv>
#include <string_view>

namespace VorskNetwork {

namespace {

constexpr std::uint32_t NNTP_GROUP_SELECTED = 211;
constexpr std::uint32_t NNTP_LIST_FOLLOWS = 215;
constexpr std::uint32_t NNTP_ARTICLE_FOLLOWS = 220;
constexpr std::uint32_t NNTP_HEAD_FOLLOWS = 221;
constexpr std::uint32_t NNTP_AUTHENTICATED = 281;
constexpr std::uint32_t NNTP_PASSWORD_REQUIRED = 381;
constexpr std::uint32_t NNTP_AUTHENTICATION_REQUIRED = 480;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next word of `text` from `position` (blanks skipped first).
std::string_view NextWord(std::string_view text, std::size_t& position)
{
    while (position < text.size() && IsBlank(text[position]))
        ++position;
    const std::size_t start = position;
    while (position < text.size() && !IsBlank(text[position]))
        ++position;
    return text.substr(start, position - start);
}

template <class Number>
bool NextNumber(std::string_view text, std::size_t& position, Number& number)
{
    const std::string_view word = NextWord(text, position);
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    return !word.empty() && error == std::errc() && end == word.data() + word.size();
}

} // namespace

NNTPProtocol::Newsgroup::Newsgroup(const std::u16string& name, std::uint32_t first, std::uint32_t last)
    : m_Name(name), m_First(first <= last ? first : 0), m_Last(first <= last ? last : 0)
{
}

NNTPProtocol::Newsgroup::~Newsgroup() = default;

NNTPProtocol::NNTPProtocol(const std::u16string& server, std::uint16_t port, const std::u16string& userName,
                           const std::u16string& password, const InternetConfig* settings)
    : Protocol(server, port, userName, password, settings, false)
{
    SetState(AWAITING);
    ReceiveCommand();
}

NNTPProtocol::NNTPProtocol(const Vorsk::SmartPtr<TCPSocket>& socket, const std::u16string& userName,
                           const std::u16string& password)
    : Protocol(socket, userName, password, nullptr)
{
    SetState(AWAITING);
    ReceiveCommand();
}

NNTPProtocol::~NNTPProtocol() = default;

void NNTPProtocol::Login()
{
    if (SendCommand("AUTHINFO USER " + LoginText(GetUserName())).code != NNTP_PASSWORD_REQUIRED)
        VORSK_PROTOCOL_THROW(NNTPLoginProcedureNotComplete, ProtocolMessages::NNTP_SERIOUS_ERROR);
    if (SendCommand("AUTHINFO PASS " + LoginText(GetPassword())).code != NNTP_AUTHENTICATED)
        VORSK_PROTOCOL_THROW(NNTPLoginFailedException, ProtocolMessages::NNTP_LOGIN_REJECTED);
}

void NNTPProtocol::GetNewsgroupList(NewsgroupList& list) { ListGroups(list, true); }

void NNTPProtocol::ListGroups(NewsgroupList& list, bool mayLogin)
{
    const std::uint32_t code = SendCommand("LIST").code;
    if (code == NNTP_AUTHENTICATION_REQUIRED && mayLogin) {
        Login();
        ListGroups(list, false);
        return;
    }
    if (code != NNTP_LIST_FOLLOWS)
        return;
    std::string block;
    if (!ReceiveBlock(block, MAX_LIST_SIZE))
        VORSK_PROTOCOL_THROW(NNTPResponseIncomplete, ProtocolMessages::NNTP_SERIOUS_ERROR);
    NewsgroupList read;
    const std::string_view text(block);
    for (std::size_t start = 0, end;; start = end + 2) {
        end = text.find("\r\n", start);
        if (end == std::string_view::npos)
            VORSK_PROTOCOL_THROW(NNTPResponseIncomplete, ProtocolMessages::NNTP_SERIOUS_ERROR);
        const std::string_view line = text.substr(start, end - start);
        if (line == ".")
            break;
        std::size_t position = 0;
        const std::string_view name = NextWord(line, position);
        std::uint32_t highest = 0;
        std::uint32_t lowest = 0;
        if (name.empty() || !NextNumber(line, position, highest) || !NextNumber(line, position, lowest))
            VORSK_PROTOCOL_THROW(NNTPResponseIncomplete, ProtocolMessages::NNTP_SERIOUS_ERROR);
        // Group names are read as ISO 8859-1: each byte its own character.
        std::u16string latin1;
        for (char c : name)
            latin1.push_back(static_cast<unsigned char>(c));
        read.emplace_back(new Newsgroup(latin1, lowest, highest));
    }
    list.insert(list.end(), read.begin(), read.end());
}

Vorsk::SmartPtr<NNTPProtocol::Newsgroup> NNTPProtocol::SetNewsgroup(const std::u16string& name)
{
    return SelectGroup(name, true);
}

Vorsk::SmartPtr<NNTPProtocol::Newsgroup> NNTPProtocol::SelectGroup(const std::u16string& name, bool mayLogin)
{
    std::string utf8;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_UTF8, name, utf8);
    const Reply reply = SendCommand("GROUP " + utf8);
    if (reply.code == NNTP_AUTHENTICATION_REQUIRED && mayLogin) {
        Login();
        return SelectGroup(name, false);
    }
    if (reply.code != NNTP_GROUP_SELECTED)
        return Vorsk::SmartPtr<Newsgroup>();
    std::size_t position = 0;
    std::int64_t count = 0;
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
    if (!NextNumber(reply.text, position, count) || !NextNumber(reply.text, position, lowest) ||
        !NextNumber(reply.text, position, highest) || NextWord(reply.text, position).empty())
        VORSK_PROTOCOL_THROW(NNTPResponseIncomplete, ProtocolMessages::NNTP_SERIOUS_ERROR);
    return Vorsk::SmartPtr<Newsgroup>(new Newsgroup(name, lowest, highest));
}

bool NNTPProtocol::Retrieve(const std::string& command, std::uint32_t expected, Vorsk::BinaryStreamBuf& target,
                            const std::atomic<bool>* stop)
{
    if (SendCommand(command).code != expected)
        return false;
    SetState(AWAITING);
    ReceiveData(target, stop);
    CheckBlockEnded(stop);
    return true;
}

bool NNTPProtocol::GetMessageW(std::uint32_t number, Vorsk::BinaryStreamBuf& target, const std::atomic<bool>* stop)
{
    return Retrieve("ARTICLE " + std::to_string(number), NNTP_ARTICLE_FOLLOWS, target, stop);
}

bool NNTPProtocol::GetMessageHeader(Vorsk::BinaryStreamBuf& target, std::uint32_t number,
                                    const std::atomic<bool>* stop)
{
    return Retrieve("HEAD " + std::to_string(number), NNTP_HEAD_FOLLOWS, target, stop);
}

} // namespace VorskNetwork
