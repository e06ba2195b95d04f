#include <VorskNetworkProtocol/VorskFTPSession.h>

#include "VorskProtocolErrors.h"
#include "VorskProtocolText.h"

#include <VorskNetworkProtocol/VorskFTPReplyReader.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskTCPActiveSocket.h>
#include <VorskNetworkProtocol/VorskTCPPassiveSocket.h>

#include <VorskNetworkHelper/VorskIP.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <VorskCore/VorskRegularExpression.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>

namespace VorskNetwork {

namespace FTPSessionDetail {

constexpr const char16_t* DEFAULT_USER = u"anonymous";
constexpr const char16_t* DEFAULT_PASSWORD = u"crawler@kyto.invalid";
constexpr std::uint32_t DATA_PIECE_SIZE = 64 * 1024;

// A Unix LIST line: the type and permission field ("d" a folder, "-" a
// file, set-id and sticky marks allowed; links and devices do not
// match), link count, owner, group, size, three date fields, then the
// name as the rest of the line.
const Vorsk::RegularExpression& UnixLine()
{
    static const Vorsk::RegularExpression pattern(
        uR"(([-d][-rwxsStT]{9}) +(\d+) +(\S+) +(\S+) +(\d+) +(\S+) +(\S+) +(\S+) +(.+))",
        Vorsk::RegularExpression::CODE_UNITS);
    return pattern;
}

// A DOS LIST line: date, time, "<DIR>" or the size, then the name.
const Vorsk::RegularExpression& DosLine()
{
    static const Vorsk::RegularExpression pattern(uR"(([\d-]{8}) +(\S+) +(<DIR>|\d+) +(.+))",
                                                  Vorsk::RegularExpression::CODE_UNITS);
    return pattern;
}

const Vorsk::RegularExpression& PassiveAddress()
{
    static const Vorsk::RegularExpression pattern(uR"((\d{1,3}),(\d{1,3}),(\d{1,3}),(\d{1,3}),(\d{1,3}),(\d{1,3}))",
                                                  Vorsk::RegularExpression::CODE_UNITS);
    return pattern;
}

// Replies and listings are bytes: the patterns see each byte as one code
// unit of the same value, so group offsets are byte offsets.
std::u16string Units(const std::string& bytes)
{
    std::u16string units(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        units[i] = static_cast<unsigned char>(bytes[i]);
    return units;
}

std::string GroupBytes(const std::string& bytes, const Vorsk::RegularExpression::Groups& groups, std::size_t index)
{
    return groups[index].IsSet() ? bytes.substr(groups[index].offset, groups[index].length) : std::string();
}

// The lines of a text cut at line feeds, a carriage return before each
// removed; the empty rest after the last line feed is no line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = next;
    }
    return lines;
}

// The local or peer IPv4 address of a connected socket.
IP SocketAddress(int handle, bool peer)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    const int result = peer ? ::getpeername(handle, reinterpret_cast<sockaddr*>(&address), &size)
                            : ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size);
    if (result != 0 || address.sin_family != AF_INET)
        throw FTPUnexpectedServerReply();
    return IP(ntohl(address.sin_addr.s_addr));
}

// A decimal reply text as a number; 0 for one that is none.
std::uint32_t DecimalValue(const std::string& text)
{
    std::uint64_t value = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const std::size_t first = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(text[i] - '0'), 0xFFFFFFFFull);
    return i == first ? 0 : static_cast<std::uint32_t>(value);
}

// An MDTM time, "YYYYMMDDhhmmss" (UTC) with any fraction after it.
bool ParseModificationTime(const std::string& text, Vorsk::DateTime& time)
{
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos || text.size() < start + 14)
        return false;
    int fields[6];
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    std::size_t position = start;
    for (int f = 0; f < 6; ++f) {
        fields[f] = 0;
        for (int d = 0; d < widths[f]; ++d, ++position) {
            const char c = text[position];
            if (c < '0' || c > '9')
                return false;
            fields[f] = fields[f] * 10 + (c - '0');
        }
    }
    if (fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > 31 || fields[3] > 23 || fields[4] > 59 ||
        fields[5] > 60)
        return false;
    try {
        time = Vorsk::DateTime(fields[0], fields[1] - 1, fields[2], fields[3], fields[4], std::min(fields[5], 59), true);
    } catch (const Vorsk::BaseException&) {
        return false;
    }
    return true;
}

} // namespace FTPSessionDetail

FTPSession::FTPSession() = default;

FTPSession::~FTPSession()
{
    try {
        Disconnect();
    } catch (const NetworkException&) {
    } catch (const FTPException&) {
    }
}

void FTPSession::SetTimeOut(std::int32_t milliseconds) { m_TimeOut = std::max(milliseconds, 100); }

bool FTPSession::IsConnected() const { return static_cast<bool>(m_Control); }

void FTPSession::Connect(const URI& uri, const std::u16string& userName, const std::u16string& password)
{
    if (uri.SchemeType() != URI::SCHEME_FTP)
        VORSK_PROTOCOL_THROW(NetworkInvalidURIException, ProtocolMessages::INVALID_FTP_URI, uri.GetUnescapedURI());
    // A new address, or new credentials, start from a new connection.
    if (m_Control)
        Disconnect();
    m_URI = uri;
    m_UserName = userName.empty() ? FTPSessionDetail::DEFAULT_USER : userName;
    Detail::Wipe(m_Password);
    m_Password = password.empty() ? FTPSessionDetail::DEFAULT_PASSWORD : password;
    Login();
}

void FTPSession::Disconnect()
{
    if (m_Control) {
        try {
            Transmit("QUIT");
        } catch (...) {
            m_Control.Reset();
            m_Data.Reset();
            throw;
        }
    }
    m_Control.Reset();
    m_Data.Reset();
}

void FTPSession::ThrowTimeOut() const
{
    VORSK_PROTOCOL_THROW(NetworkTimeOutException, ProtocolMessages::DOWNLOAD_TIMEOUT, m_URI.GetUnescapedURI());
}

void FTPSession::PrepareControlConnection()
{
    const IP address(m_URI.Server());
    Vorsk::SmartPtr<TCPActiveSocket> control(
        new TCPActiveSocket(address, static_cast<std::uint16_t>(m_URI.Port()), m_TimeOut, m_TimeOut));
    control->Connect();
    m_Control = control;
}

void FTPSession::Login()
{
    if (!m_Control) {
        PrepareControlConnection();
        if (Transmit("WAIT") != 220)
            throw FTPUnexpectedServerReply();
    } else {
        // A server without REIN (502), or one that wants a login first
        // (530), takes a new USER on the same connection all the same.
        const std::uint16_t code = Transmit("REIN");
        if (code != 220 && code != 500 && code != 502 && code != 530)
            throw FTPUnexpectedServerReply();
    }
    const std::uint16_t code = Transmit("USER " + Detail::As1252(m_UserName));
    if (code == 331) {
        std::string password = Detail::As1252(m_Password);
        std::string command = "PASS " + password;
        Detail::Wipe(password);
        try {
            Transmit(command);
        } catch (...) {
            Detail::Wipe(command);
            throw;
        }
        Detail::Wipe(command);
    } else if (code == 530) {
        VORSK_PROTOCOL_THROW(FTPLoginDenied, ProtocolMessages::FTP_LOGIN_DENIED);
    } else if (code != 230) {
        throw FTPUnexpectedServerReply();
    }
    // Sizes in bytes: servers refuse SIZE in ASCII mode. The reply is not
    // examined (a refused password shows here first).
    Transmit("TYPE I");
}

std::uint16_t FTPSession::Transmit(const std::string& command)
{
    if (!m_Control)
        Login();
    if (command != "WAIT") {
        std::string line = command;
        while (!line.empty() && std::string_view(" \t\r\n\v\f").find(line.back()) != std::string_view::npos)
            line.pop_back();
        if (line.find_first_of("\r\n") != std::string::npos)
            VORSK_PROTOCOL_THROW(NetworkInvalidURIException, ProtocolMessages::INVALID_FTP_URI,
                                 m_URI.GetUnescapedURI());
        line += "\r\n";
        m_Control->Send(line.data(), static_cast<std::uint32_t>(line.size()));
        Detail::Wipe(line);
    }
    return ReadReply();
}

std::uint16_t FTPSession::ReadReply()
{
    FTPReplyReader reader;
    for (;;) {
        char byte = 0;
        std::uint32_t count = 0;
        try {
            count = m_Control->Receive(&byte, 1);
        } catch (const TCPSocketReceiveException&) {
            ThrowTimeOut();
        }
        if (count == 0)
            ThrowTimeOut();
        if (reader.Add(byte)) {
            if (reader.HasText())
                m_LastReplyText = reader.Text();
            return reader.Code();
        }
    }
}

bool FTPSession::PreparePassiveDataConnection()
{
    m_Data.Reset();
    // Listen where the control connection runs, for its peer only.
    const IP local = FTPSessionDetail::SocketAddress(m_Control->GetHandle(), false);
    const IP peer = FTPSessionDetail::SocketAddress(m_Control->GetHandle(), true);
    Vorsk::SmartPtr<TCPPassiveSocket> data(new TCPPassiveSocket(local, peer, m_TimeOut, m_TimeOut));
    m_Data = data;
    const std::uint32_t address = ntohl(local.GetAddress().s_addr);
    const std::uint16_t port = data->GetLocalPortNumber();
    char text[64];
    std::snprintf(text, sizeof text, "PORT %u,%u,%u,%u,%u,%u", address >> 24, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF, port >> 8, port & 0xFF);
    std::uint16_t code = Transmit(text);
    if (code == 530)
        return false;
    if (code != 200)
        throw FTPUnexpectedServerReply();
    code = Transmit("TYPE I");
    if (code == 530)
        return false;
    if (code != 200)
        throw FTPUnexpectedServerReply();
    return true;
}

void FTPSession::PrepareActiveDataConnection()
{
    if (Transmit("PASV") != 227)
        throw FTPUnexpectedServerReply();
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (!ParsePassiveAddress(m_LastReplyText, address, port))
        throw FTPUnexpectedServerReply();
    Vorsk::SmartPtr<TCPActiveSocket> data(new TCPActiveSocket(IP(address), port, m_TimeOut, m_TimeOut));
    m_Data = data;
    data->Connect();
    if (Transmit("TYPE I") != 200)
        throw FTPUnexpectedServerReply();
}

bool FTPSession::ParsePassiveAddress(const std::string& text, std::uint32_t& address, std::uint16_t& port)
{
    namespace Detail = FTPSessionDetail;
    Vorsk::RegularExpression::Groups groups;
    if (!Detail::PassiveAddress().Search(Detail::Units(text), groups))
        return false;
    const auto number = [&](std::size_t index) { return std::stoul(Detail::GroupBytes(text, groups, index)); };
    address = 0;
    for (std::size_t i = 1; i <= 4; ++i)
        address = (address << 8) | (static_cast<std::uint32_t>(number(i)) & 0xFF);
    port = static_cast<std::uint16_t>((number(5) % 256) * 256 + number(6) % 256);
    return true;
}

std::uint16_t FTPSession::StartTransfer(const std::string& command)
{
    for (int attempt = 0;; ++attempt) {
        std::uint16_t code = 530;
        if (PreparePassiveDataConnection())
            code = Transmit(command);
        if (code != 530)
            return code;
        if (attempt > 0)
            VORSK_PROTOCOL_THROW(FTPLoginDenied, ProtocolMessages::FTP_LOGIN_DENIED);
        Login();
    }
}

void FTPSession::AcceptData()
{
    try {
        m_Data->Connect();
    } catch (const TCPSocketReceiveTimeoutException&) {
        ThrowTimeOut();
    }
}

void FTPSession::GetData(Vorsk::BinaryStreamBuf& output, std::uint64_t limit) const
{
    std::string piece(FTPSessionDetail::DATA_PIECE_SIZE, '\0');
    std::uint64_t total = 0;
    for (;;) {
        std::uint32_t count = 0;
        try {
            count = m_Data->Receive(piece.data(), FTPSessionDetail::DATA_PIECE_SIZE);
        } catch (const TCPSocketReceiveTimeoutException&) {
            ThrowTimeOut();
        }
        if (count == 0)
            return;
        total += count;
        if (total > limit)
            throw FTPUnexpectedServerReply();
        output.Put(piece.data(), count);
    }
}

void FTPSession::EndTransfer()
{
    m_Data.Reset();
    if (Transmit("WAIT") != 226)
        throw FTPUnexpectedServerReply();
}

void FTPSession::Download(const std::string& path, Vorsk::BinaryStreamBuf& output)
{
    const std::uint16_t code = StartTransfer("RETR " + path);
    if (code == 550)
        VORSK_PROTOCOL_THROW(NetworkFileNotFoundException, ProtocolMessages::FILE_NOT_FOUND, m_URI.GetUnescapedURI());
    if (code != 150 && code != 125)
        throw FTPUnexpectedServerReply();
    AcceptData();
    GetData(output, UINT64_MAX);
    EndTransfer();
}

void FTPSession::Download(const std::string& path, Vorsk::BinaryStream& output)
{
    Download(path, output.GetBuffer());
}

void FTPSession::List(std::vector<std::string>& folders, std::vector<std::string>& files, const std::string& path)
{
    const std::string folder = path.empty() ? "/" : path;
    const auto fetch = [this](const std::string& command) {
        const std::uint16_t code = StartTransfer(command);
        if (code != 125 && code != 150)
            throw FTPUnexpectedServerReply();
        AcceptData();
        Vorsk::ByteStreamBuf text;
        GetData(text, MAX_LISTING_SIZE);
        EndTransfer();
        return text.Bytes();
    };
    if (ParseListing(fetch("LIST " + folder), folders, files))
        return;
    // Names only: a name the server can change into is a folder.
    for (const std::string& name : FTPSessionDetail::Lines(fetch("NLST " + folder))) {
        if (name.empty())
            continue;
        if (Transmit("CWD " + name) == 250) {
            folders.push_back(name);
            Transmit("CWD ..");
        } else {
            files.push_back(name);
        }
    }
}

bool FTPSession::ParseListing(const std::string& text, std::vector<std::string>& folders,
                              std::vector<std::string>& files)
{
    namespace Detail = FTPSessionDetail;
    const std::vector<std::string> lines = Detail::Lines(text);
    bool matched = false;
    Vorsk::RegularExpression::Groups groups;
    for (const std::string& line : lines) {
        if (Detail::UnixLine().Matches(Detail::Units(line), groups)) {
            (line[groups[1].offset] == 'd' ? folders : files).push_back(Detail::GroupBytes(line, groups, 9));
            matched = true;
        }
    }
    if (matched)
        return true;
    for (const std::string& line : lines) {
        if (Detail::DosLine().Matches(Detail::Units(line), groups)) {
            (Detail::GroupBytes(line, groups, 3) == "<DIR>" ? folders : files)
                .push_back(Detail::GroupBytes(line, groups, 4));
            matched = true;
        }
    }
    return matched;
}

bool FTPSession::QueryFile(const std::string& command)
{
    std::uint16_t code = Transmit(command);
    if (code == 530) {
        Login();
        code = Transmit(command);
    }
    return code == 213;
}

std::uint32_t FTPSession::GetSize(const std::string& path)
{
    return QueryFile("SIZE " + path) ? FTPSessionDetail::DecimalValue(m_LastReplyText) : 0;
}

Vorsk::DateTime FTPSession::GetLastModified(const std::string& path)
{
    Vorsk::DateTime time;
    if (QueryFile("MDTM " + path) && FTPSessionDetail::ParseModificationTime(m_LastReplyText, time))
        return time;
    return Vorsk::DateTime::GetCurrentDateTime();
}

} // namespace VorskNetwork
