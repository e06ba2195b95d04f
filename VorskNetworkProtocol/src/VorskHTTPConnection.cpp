#include <VorskNetworkProtocol/VorskHTTPConnection.h>

#include "VorskConnectionRegistry.h"
#include "VorskCurlTransfer.h"
#include "VorskProtocolErrors.h"
#include "VorskProtocolText.h"

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>

#include <VorskBase/VorskBinaryStream.h>

#include <Platform/Utf8.h>

#include <algorithm>
#include <ctime>
#include <string_view>

namespace VorskNetwork {

VORSK_REGISTER_CONNECTION(URI::SCHEME_HTTPS, HTTPConnection)

namespace HTTPConnectionDetail {

// The authentication schemes a 401 is answered with, of those it offers.
constexpr unsigned long ANSWERED_SCHEMES = CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM;

// Characters that go into a request address as they are; "%" starts the
// escapes the address already holds.
bool IsAddressCharacter(char16_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::u16string_view(u"-._~!$&'()*+,;=:@/?%").find(c) != std::u16string_view::npos;
}

// Appends an escaped path or query: characters that an address cannot
// carry become escapes, those below U+0100 as their one byte (the
// address's own escapes decode to such characters), the others as their
// UTF-8 bytes.
void AppendEscaped(std::string& url, const std::u16string& text)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    const auto escape = [&url](unsigned char byte) {
        url.push_back('%');
        url.push_back(HEX[byte >> 4]);
        url.push_back(HEX[byte & 15]);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80 && IsAddressCharacter(c)) {
            url.push_back(static_cast<char>(c));
        } else if (c < 0x100) {
            escape(static_cast<unsigned char>(c));
        } else {
            std::size_t length = 1;
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
                length = 2;
            for (const char byte : Platform::NarrowToUtf8(std::u16string_view(text).substr(i, length)))
                escape(static_cast<unsigned char>(byte));
            i += length - 1;
        }
    }
}

// A Last-Modified value as UTC seconds: the fields of the date, each held
// within its range and the year within 1970 to 2037; 0 for a text that is
// no date.
Vorsk::DateTime ParseLastModified(const std::string& text)
{
    const std::time_t seconds = curl_getdate(text.c_str(), nullptr);
    if (seconds == -1)
        return Vorsk::DateTime();
    std::tm fields{};
    if (::gmtime_r(&seconds, &fields) == nullptr)
        return Vorsk::DateTime();
    const int year = std::clamp(fields.tm_year + 1900, 1970, 2037);
    return Vorsk::DateTime(year, fields.tm_mon, fields.tm_mday, fields.tm_hour, fields.tm_min,
                           std::min(fields.tm_sec, 59), true);
}

// The failure of a request that ended with curl's error: a time-out
// (message 24, the connected address), else the error's number and text
// (message 3, `address` the address of the request).
[[noreturn]] void ThrowTransferFailure(const Detail::CurlTransfer& session, const URI& connected,
                                       const std::u16string& address)
{
    const CURLcode code = session.Result();
    if (code == CURLE_OPERATION_TIMEDOUT)
        VORSK_PROTOCOL_THROW(NetworkTimeOutException, ProtocolMessages::DOWNLOAD_TIMEOUT, connected.GetUnescapedURI());
    const std::u16string text = Vorsk::MakeMessage(ProtocolMessages::MODULE, ProtocolMessages::INTERNET_ERROR,
                                                   __FILE__, __LINE__, static_cast<std::uint32_t>(code), address,
                                                   session.ResultText())
                                    ->GetMsg(false);
    throw NetworkInternetErrorException(static_cast<VorskNetworkError::INTERNET_ERROR>(code), text);
}

} // namespace HTTPConnectionDetail

HTTPConnection::HTTPConnection(InternetConfig* config) : WinInetConnection(config) {}

HTTPConnection::~HTTPConnection()
{
    if (m_Connected)
        Disconnect();
}

const std::u16string& HTTPConnection::GetContentLocation() const
{
    return m_ContentLocation.empty() ? GetURI().GetUnescapedURI() : m_ContentLocation;
}

void HTTPConnection::vConnect(const URI& uri, const std::u16string& userName, const std::u16string& password)
{
    if (uri.SchemeType() != URI::SCHEME_HTTP && uri.SchemeType() != URI::SCHEME_HTTPS)
        VORSK_PROTOCOL_THROW(NetworkInvalidURIException, ProtocolMessages::INVALID_HTTP_URI,
                             GetURI().GetUnescapedURI());
    WinInetConnection::vConnect(uri, userName, password);
}

void HTTPConnection::vDisconnect()
{
    if (m_RequestOpen && GetSession() != nullptr)
        GetSession()->Stop();
    m_RequestOpen = false;
    m_Connected = false;
}

std::string HTTPConnection::RequestURL() const
{
    std::string url = m_CurrentURI.SchemeType() == URI::SCHEME_HTTPS ? "https://" : "http://";
    url += Platform::NarrowToUtf8(m_CurrentURI.Server());
    if (!m_CurrentURI.PortAsString().empty())
        url += ':' + Platform::NarrowToUtf8(m_CurrentURI.PortAsString());
    const std::u16string path = m_CurrentURI.EscapedPath();
    if (path.empty())
        url += '/';
    HTTPConnectionDetail::AppendEscaped(url, path);
    if (!m_CurrentURI.Query().empty()) {
        url += '?';
        HTTPConnectionDetail::AppendEscaped(url, m_CurrentURI.EscapedQuery());
    }
    return url;
}

bool HTTPConnection::IsOnConnectedServer() const
{
    const URI& connected = GetURI();
    return m_CurrentURI.SchemeType() == connected.SchemeType() && m_CurrentURI.Server() == connected.Server() &&
           m_CurrentURI.Port() == connected.Port();
}

void HTTPConnection::SendRequest(bool authenticate)
{
    Detail::CurlTransfer& session = *GetSession();
    if (authenticate) {
        const unsigned long schemes = session.OfferedSchemes() & HTTPConnectionDetail::ANSWERED_SCHEMES;
        std::string password = Detail::As1252(GetPassword());
        session.Start(RequestURL(), Detail::As1252(GetUserName()), password, schemes);
        Detail::Wipe(password);
    } else {
        session.Start(RequestURL());
    }
    m_RequestOpen = true;
    switch (session.WaitForHeader(m_Deadline)) {
    case Detail::CurlTransfer::HeaderWait::ARRIVED:
        return;
    case Detail::CurlTransfer::HeaderWait::TIMED_OUT:
        VORSK_PROTOCOL_THROW(NetworkTimeOutException, ProtocolMessages::DOWNLOAD_TIMEOUT, GetURI().GetUnescapedURI());
    case Detail::CurlTransfer::HeaderWait::FAILED:
        break;
    }
    CheckAbortAndDeadline(GetURI().GetUnescapedURI());
    HTTPConnectionDetail::ThrowTransferFailure(session, GetURI(), m_CurrentURI.GetUnescapedURI());
}

bool HTTPConnection::ResolveLocation(std::u16string& target) const
{
    const Detail::CurlTransfer& session = *GetSession();
    std::string location;
    if (!session.Header("Location", location))
        return false;
    const std::string_view text(location);
    if (text.substr(0, 7) == "http://" || text.substr(0, 8) == "https://") {
        target = URI(location, Vorsk::CHARSET_CP1252, false, true).GetUnescapedURI();
        return true;
    }
    std::string base;
    if (session.Header("Content-Base", base))
        URI(base, Vorsk::CHARSET_CP1252, false, true).CombineUnescaped(location, Vorsk::CHARSET_CP1252, target, false);
    else
        m_CurrentURI.CombineUnescaped(location, Vorsk::CHARSET_CP1252, target, false);
    return true;
}

void HTTPConnection::vConnectURI()
{
    m_CurrentURI = GetURI();
    m_ContentLocation.clear();
    m_ContentType.clear();
    m_Size = 0;
    m_LastModified = Vorsk::DateTime();
    m_Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GetTimeLimit());
    if (GetDeadline() && *GetDeadline() < m_Deadline)
        m_Deadline = *GetDeadline();
    GetSession()->Watch(AbortHandle(), GetDeadline());
    const bool hasCredentials = !GetUserName().empty() || !GetPassword().empty();
    try {
        std::uint32_t redirects = 0;
        for (;;) {
            CheckAbortAndDeadline(GetURI().GetUnescapedURI());
            SendRequest(false);
            if (GetSession()->Status() == 401 && hasCredentials && IsOnConnectedServer() &&
                (GetSession()->OfferedSchemes() & HTTPConnectionDetail::ANSWERED_SCHEMES) != 0)
                SendRequest(true);
            std::u16string target;
            if (!ResolveLocation(target))
                break;
            m_ContentLocation = target;
            // The target is unescaped text already: its escapes were
            // decoded once, and a "%" it holds is part of a name.
            URI next(target, true, true);
            if (next == m_CurrentURI)
                VORSK_PROTOCOL_THROW(NetworkFileNotFoundException, ProtocolMessages::FILE_NOT_FOUND,
                                     m_CurrentURI.GetUnescapedURI());
            CheckRedirect(next);
            m_CurrentURI = std::move(next);
            if (++redirects > MAX_REDIRECTS)
                VORSK_PROTOCOL_THROW(NetworkFileNotFoundException, ProtocolMessages::FILE_NOT_FOUND,
                                     m_CurrentURI.GetUnescapedURI());
        }
        const long status = GetSession()->Status();
        if (status == 0 || status >= 400)
            VORSK_PROTOCOL_THROW(NetworkFileNotFoundException, ProtocolMessages::FILE_NOT_FOUND,
                                 m_CurrentURI.GetUnescapedURI());
        ReadDescription();
    } catch (...) {
        Disconnect();
        throw;
    }
    m_Connected = true;
}

void HTTPConnection::ReadDescription()
{
    const Detail::CurlTransfer& session = *GetSession();
    const std::int64_t length = session.ContentLength();
    m_Size = length < 0 ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(length, 0xFFFFFFFF));
    std::string value;
    if (session.Header("Last-Modified", value))
        m_LastModified = HTTPConnectionDetail::ParseLastModified(value);
    if (session.Header("Content-Type", value))
        m_ContentType = value.substr(0, value.find(';'));
}

std::uint32_t HTTPConnection::Read(void* buffer, std::uint32_t size)
{
    if (!m_Connected)
        return 0;
    CheckAbortAndDeadline(GetURI().GetUnescapedURI());
    Detail::CurlTransfer& session = *GetSession();
    const std::uint32_t count = session.Read(buffer, size);
    if (count > 0 || session.Result() == CURLE_OK)
        return count;
    CheckAbortAndDeadline(GetURI().GetUnescapedURI());
    HTTPConnectionDetail::ThrowTransferFailure(session, GetURI(), GetURI().GetUnescapedURI());
}

void HTTPConnection::Read(Vorsk::BinaryStream& stream) { CopyBody(stream); }

} // namespace VorskNetwork
