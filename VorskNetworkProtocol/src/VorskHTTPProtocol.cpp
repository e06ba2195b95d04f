#include <VorskNetworkProtocol/VorskHTTPProtocol.h>

#include "VorskConnectionRegistry.h"
#include "VorskHTTPText.h"
#include "VorskProtocolErrors.h"
#include "VorskProtocolText.h"

#include <VorskNetworkProtocol/VorskHTTPRequest.h>
#include <VorskNetworkProtocol/VorskHTTPResponse.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNTLMHandler.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>
#include <VorskNetworkProtocol/VorskTCPActiveSocket.h>

#include <VorskSecurity/VorskSecurityPackage.h>

#include <VorskEncoding/VorskBase64Codec.h>

#include <VorskNetworkHelper/VorskIP.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskString.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace VorskNetwork {

namespace HTTPProtocolDetail {

// Body bytes a stream read moves per piece; the abort flag is read
// between pieces.
constexpr std::uint32_t STREAM_PIECE_SIZE = 64 * 1024;
// Attempts and redirects of one request loop.
constexpr std::uint16_t MAX_ATTEMPTS = 4;
constexpr std::uint16_t MAX_REDIRECTS = 10;

const std::string EMPTY_TEXT;
const std::u16string EMPTY_WIDE_TEXT;
const Vorsk::DateTime NO_DATE;

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && Detail::IsEqualNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace HTTPProtocolDetail

HTTPProtocol::HTTPProtocol(InternetConfig* config) : Connection(config), m_Method(HEAD) {}

HTTPProtocol::~HTTPProtocol()
{
    Detail::Wipe(m_Password);
}

void HTTPProtocol::Disconnect()
{
    m_Socket = nullptr;
    m_SocketConnected = false;
}

void HTTPProtocol::Choose(const RequestChoices& choices)
{
    m_Choices = choices;
}

void HTTPProtocol::ApplyChoices(HTTPRequest& request) const
{
    request.Header().IfModifiedSince(m_Choices.IfModifiedSince);
    request.Header().IfNoneMatch(m_Choices.IfNoneMatch);
}

void HTTPProtocol::Reconnect()
{
    Disconnect();
    ConnectSocket();
}

const std::u16string& HTTPProtocol::GetContentLocation() const { return m_ContentLocation; }

const std::u16string& HTTPProtocol::GetDeclaredLocation() const { return m_DeclaredLocation; }

const std::string& HTTPProtocol::GetContentType() const
{
    return m_LastResponse ? m_LastResponse->Header().Entity().ContentType() : HTTPProtocolDetail::EMPTY_TEXT;
}

const std::string& HTTPProtocol::GetContentTypeInfo() const
{
    return m_LastResponse ? m_LastResponse->Header().Entity().ContentTypeInfo() : HTTPProtocolDetail::EMPTY_TEXT;
}

const std::string& HTTPProtocol::GetETag() const
{
    return m_LastResponse ? m_LastResponse->Header().ETag() : HTTPProtocolDetail::EMPTY_TEXT;
}

const Vorsk::DateTime& HTTPProtocol::GetLastModified() const
{
    return m_LastResponse ? m_LastResponse->Header().Entity().LastModified() : HTTPProtocolDetail::NO_DATE;
}

std::uint32_t HTTPProtocol::GetSize() const
{
    return m_LastResponse ? static_cast<std::uint32_t>(m_LastResponse->Header().Entity().ContentLength()) : 0;
}

std::int32_t HTTPProtocol::GetLastStatusCode() const
{
    if (!m_LastResponse)
        return 0;
    m_LastResponse->ParseHeader();
    return m_LastResponse->StatusCode();
}

void HTTPProtocol::vConnect(const URI& uri, const std::u16string& userName, const std::u16string& password)
{
    if (uri.SchemeType() != URI::SCHEME_HTTP && uri.SchemeType() != URI::SCHEME_HTTPS)
        VORSK_PROTOCOL_THROW(NetworkInvalidURIException, ProtocolMessages::INVALID_HTTP_URI, uri.GetUnescapedURI());
    m_CurrentURI = uri;
    if (!m_CurrentURI.UserName().empty() || !m_CurrentURI.Password().empty())
        VORSK_PROTOCOL_THROW(NetworkInvalidURIException, ProtocolMessages::LOGON_IN_ADDRESS, uri.GetUnescapedURI());
    m_UserName = userName;
    Detail::Wipe(m_Password);
    m_Password = password;
    m_ConnectedServer = m_CurrentURI.Server();
    m_ConnectedPort = m_CurrentURI.Port();
    m_ContentLocation = m_CurrentURI.GetUnescapedURI();
    m_DeclaredLocation.clear();
    // A caller that wants the body gets it in one request, not a HEAD and
    // then a GET.
    if (m_Choices.BodyWanted)
        m_Method = GET;
    DownloadFile();
}

void HTTPProtocol::ConnectSocket()
{
    if (m_SocketConnected)
        return;
    if (m_CurrentURI.SchemeType() != URI::SCHEME_HTTP)
        VORSK_PROTOCOL_THROW(NetworkFileNotFoundException, ProtocolMessages::FILE_NOT_FOUND, m_CurrentURI.GetUnescapedURI());
    InternetConfig& config = *GetInternetConfig();
    IP address;
    std::uint16_t port = 0;
    if (!config.IsURIExcludedFromProxy(m_CurrentURI)) {
        address = IP(config.ProxyServer());
        port = static_cast<std::uint16_t>(config.ProxyPort());
    } else {
        if (m_CurrentURI.Server().empty())
            VORSK_PROTOCOL_THROW(NetworkFileNotFoundException, ProtocolMessages::FILE_NOT_FOUND,
                             m_CurrentURI.GetUnescapedURI());
        address = IP(m_CurrentURI.Server());
        port = static_cast<std::uint16_t>(m_CurrentURI.Port());
    }
    const std::int64_t timeout = std::clamp<std::int64_t>(std::int64_t{config.ConnectionTimeout()} * 1000, 0, INT32_MAX);
    m_Socket = new TCPActiveSocket(address, port, static_cast<std::int32_t>(timeout), static_cast<std::int32_t>(timeout));
    // Every wait for the server ends at an Abort and at the deadline.
    m_Socket->Watch(AbortHandle(), GetDeadline());
    m_Socket->Connect();
    m_SocketConnected = true;
}

void HTTPProtocol::ApplyKeepAlive(const HTTPResponse& response)
{
    const HTTPResponseHeader& header = response.Header();
    const std::string& connection = header.General().Connection();
    const bool keep = Detail::IsEqualNoCase(connection, "Keep-Alive") ||
                      (connection.empty() && !header.WWWAuthenticate().empty());
    if (!keep)
        Disconnect();
}

Vorsk::SmartPtr<HTTPResponse> HTTPProtocol::SendRequest(HTTPRequest& request)
{
    request.Send(m_Socket);
    Vorsk::SmartPtr<HTTPResponse> response(new HTTPResponse);
    response->ReceiveHeader(m_Socket, request);
    // A header cut short is no answer: the transfer failed.
    if (response->IsHeaderCutShort()) {
        Disconnect();
        throw NetworkException(u"The connection was closed before the end of the response's header");
    }
    if (GetInternetConfig()->ProxyServer().empty() && response->IsBodyComplete())
        ApplyKeepAlive(*response);
    // The entity is where the request went; what the server declares of
    // its address is kept aside.
    m_ContentLocation = m_CurrentURI.GetUnescapedURI();
    const std::string& location = response->Header().Entity().ContentLocation();
    if (location.empty())
        m_DeclaredLocation.clear();
    else
        m_CurrentURI.CombineUnescaped(location, Vorsk::CHARSET_CP1252, m_DeclaredLocation, false);
    return response;
}

bool HTTPProtocol::IsOnConnectedServer() const
{
    return m_CurrentURI.Port() == m_ConnectedPort && Vorsk::WNoCase::IsEqual(m_CurrentURI.Server(), m_ConnectedServer);
}

void HTTPProtocol::DownloadFile()
{
    InternetConfig* const config = GetInternetConfig();
    Vorsk::SmartPtr<HTTPRequest> request(new HTTPRequest(m_Method, m_CurrentURI, config));
    ApplyChoices(*request);
    // A conditional request ends at a 304 as at a 200: the copy the caller
    // holds is the entity.
    const bool conditional = m_Choices.IsConditional();
    std::int32_t status = 0;
    std::uint16_t attempts = 0;
    std::uint16_t redirects = 0;
    std::uint32_t authenticationSteps = 0;
    bool timedOut = false;

    const auto switchToGet = [&] {
        if (m_Method == HEAD) {
            m_Method = GET;
            request->Method(GET);
        }
    };
    const auto resend = [&] {
        Reconnect();
        m_LastResponse = SendRequest(*request);
    };
    // Follows the last response's Location; false when it has none. The
    // target is shown to the redirect check before anything goes to it.
    const auto redirect = [&] {
        const std::string& location = m_LastResponse->Header().Location();
        if (location.empty()) {
            redirects = HTTPProtocolDetail::MAX_REDIRECTS;
            return false;
        }
        URI target = m_CurrentURI;
        target.CombineInPlace(location, Vorsk::CHARSET_CP1252, false);
        CheckRedirect(target);
        m_CurrentURI = std::move(target);
        request->SetURI(m_CurrentURI);
        request->Header().Host(Detail::As1252(m_CurrentURI.Server()));
        return true;
    };
    // Whether another authentication step may be made.
    const auto mayAuthenticate = [&] {
        if (authenticationSteps >= MAX_AUTHENTICATION_STEPS)
            return false;
        ++authenticationSteps;
        return true;
    };

    do {
        // An Abort or the deadline ends the loop before the next step.
        CheckAbortAndDeadline(m_CurrentURI.GetUnescapedURI());
        bool failed = false;
        try {
            switch (status) {
            case 0:
                if (attempts > 0) {
                    Disconnect();
                    m_Method = GET;
                    request->Method(GET);
                }
                ConnectSocket();
                m_LastResponse = SendRequest(*request);
                ++attempts;
                break;
            case -1:
                switchToGet();
                resend();
                ++attempts;
                break;
            case 102: case 300: case 414: case 422: case 423: case 424: case 425:
                attempts = HTTPProtocolDetail::MAX_ATTEMPTS;
                break;
            case 204: case 400: case 403: case 404: case 405: case 406:
            case 500: case 501: case 502: case 503: case 504:
                if (m_Method == GET) {
                    attempts = HTTPProtocolDetail::MAX_ATTEMPTS;
                } else {
                    switchToGet();
                    resend();
                    attempts = 1;
                }
                break;
            case 301: case 302: case 307: case 410:
                ++redirects;
                attempts = 0;
                if (redirect())
                    resend();
                break;
            case 303:
                ++redirects;
                if (redirect()) {
                    Reconnect();
                    switchToGet();
                    attempts = 0;
                    m_LastResponse = SendRequest(*request);
                    ++attempts;
                }
                break;
            case 401:
                // A server's challenge is answered only on the server the
                // credentials were given for.
                if (!IsOnConnectedServer() || !HasCredentials(false) || !mayAuthenticate()) {
                    attempts = HTTPProtocolDetail::MAX_ATTEMPTS;
                    break;
                }
                if (config->ProxyServer().empty())
                    Reconnect();
                if (!Authenticate(m_LastResponse->Header().WWWAuthenticate(), false))
                    attempts = HTTPProtocolDetail::MAX_ATTEMPTS;
                break;
            case 407:
                // The proxy's credentials go to the proxy alone: a 407
                // from a server reached directly gets none.
                if (config->IsURIExcludedFromProxy(m_CurrentURI) || !HasCredentials(true) || !mayAuthenticate()) {
                    attempts = HTTPProtocolDetail::MAX_ATTEMPTS;
                    break;
                }
                Reconnect();
                if (!Authenticate(m_LastResponse->Header().ProxyAuthenticate(), true))
                    attempts = HTTPProtocolDetail::MAX_ATTEMPTS;
                break;
            default:
                switchToGet();
                resend();
                ++attempts;
                break;
            }
        } catch (const TCPSocketSendTimeoutException&) {
            failed = timedOut = true;
        } catch (const TCPSocketReceiveTimeoutException&) {
            failed = timedOut = true;
        } catch (const NetworkTCPSocketException&) {
            failed = true;
        }
        if (failed) {
            status = -1;
            ++attempts;
        } else {
            status = GetLastStatusCode();
        }
        // A failure that an Abort or the deadline caused gets no new attempt.
        CheckAbortAndDeadline(m_CurrentURI.GetUnescapedURI());
        if (status == 200 || (status == 304 && conditional))
            return;
    } while (attempts < HTTPProtocolDetail::MAX_ATTEMPTS && redirects < HTTPProtocolDetail::MAX_REDIRECTS);

    if (timedOut)
        VORSK_PROTOCOL_THROW(NetworkTimeOutException, ProtocolMessages::DOWNLOAD_TIMEOUT, m_CurrentURI.GetUnescapedURI());
    VORSK_PROTOCOL_THROW(NetworkFileNotFoundException, ProtocolMessages::FILE_NOT_FOUND, m_CurrentURI.GetUnescapedURI());
}

bool HTTPProtocol::HasCredentials(bool proxy) const
{
    const InternetConfig& config = *GetInternetConfig();
    return proxy ? !config.ProxyUserName().empty() || !config.ProxyPassword().empty()
                 : !m_UserName.empty() || !m_Password.empty();
}

bool HTTPProtocol::Authenticate(const std::string& challenges, bool proxy)
{
    const InternetConfig& config = *GetInternetConfig();
    std::u16string userName = proxy ? config.ProxyUserName() : m_UserName;
    std::u16string password = proxy ? config.ProxyPassword() : m_Password;
    std::u16string domain;
    const std::size_t backslash = userName.find(u'\\');
    if (backslash != std::u16string::npos) {
        domain = userName.substr(0, backslash);
        userName.erase(0, backslash + 1);
    }
    bool answer = false;
    bool chosen = false;
    std::string_view rest = challenges;
    while (!chosen) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = HTTPProtocolDetail::TrimBlanks(rest.substr(0, comma));
        if (HTTPProtocolDetail::StartsWithNoCase(piece, "BASIC")) {
            answer = BasicAuthenticate(domain, userName, password, proxy);
            chosen = true;
        } else if (HTTPProtocolDetail::StartsWithNoCase(piece, "NTLM") &&
                   VorskSecurity::SecurityPackage(std::string(piece)).IsExist()) {
            answer = NTLMAuthenticate(domain, userName, password, proxy);
            chosen = true;
        }
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    Detail::Wipe(password);
    if (m_LastResponse && m_LastResponse->IsBodyComplete())
        ApplyKeepAlive(*m_LastResponse);
    return answer;
}

Vorsk::SmartPtr<HTTPRequest> HTTPProtocol::MakeAuthenticationRequest(const std::string& value, bool proxy)
{
    Vorsk::SmartPtr<HTTPRequest> request(new HTTPRequest(m_Method, m_CurrentURI, GetInternetConfig()));
    ApplyChoices(*request);
    request->Version(m_LastResponse->Version());
    request->Header().General().Connection("Keep-Alive");
    if (proxy)
        request->Header().ProxyAuthorization(value);
    else
        request->Header().Authorization(value);
    return request;
}

bool HTTPProtocol::BasicAuthenticate(const std::u16string& domain, const std::u16string& userName,
                                     const std::u16string& password, bool proxy)
{
    std::string credentials;
    if (!domain.empty())
        credentials = Detail::As1252(domain) + "\\";
    credentials += Detail::As1252(userName);
    credentials += ':';
    std::string secret = Detail::As1252(password);
    credentials += secret;
    Detail::Wipe(secret);
    std::string value = "BASIC " + Encrypt64Base(credentials);
    Detail::Wipe(credentials);
    Vorsk::SmartPtr<HTTPRequest> request = MakeAuthenticationRequest(value, proxy);
    Detail::Wipe(value);
    m_LastResponse = SendRequest(*request);
    const std::int32_t status = GetLastStatusCode();
    return status != (proxy ? 407 : 401);
}

bool HTTPProtocol::NTLMAuthenticate(const std::u16string& domain, const std::u16string& userName,
                                    const std::u16string& password, bool proxy)
{
    const std::int32_t challengeStatus = proxy ? 407 : 401;
    NTLMHandler handler(domain, userName, password);
    std::string token;
    handler.FirstToken(token);
    Vorsk::SmartPtr<HTTPRequest> request = MakeAuthenticationRequest("NTLM " + Encrypt64Base(token), proxy);
    m_LastResponse = SendRequest(*request);
    if (!m_LastResponse->IsBodyComplete())
        DropBody();
    // The answer must travel on the connection that got the challenge.
    if (GetLastStatusCode() != challengeStatus || !IsSocketConnected())
        return false;
    // The server's token follows "NTLM " in its challenge (other schemes
    // offered beside it are set aside).
    const std::string& challenges =
        proxy ? m_LastResponse->Header().ProxyAuthenticate() : m_LastResponse->Header().WWWAuthenticate();
    std::string challenge;
    bool found = false;
    std::string_view rest = challenges;
    while (!found) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = HTTPProtocolDetail::TrimBlanks(rest.substr(0, comma));
        const std::size_t blank = piece.find(' ');
        if (blank != std::string_view::npos && HTTPProtocolDetail::StartsWithNoCase(piece, "NTLM ")) {
            challenge = Decrypt64Base(std::string(piece.substr(blank + 1)));
            found = true;
        }
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    if (!found)
        return false;
    token.clear();
    handler.NextToken(challenge, token);
    request->Method(m_Method);
    request->Version(m_LastResponse->Version());
    const std::string value = "NTLM " + Encrypt64Base(token);
    if (proxy)
        request->Header().ProxyAuthorization(value);
    else
        request->Header().Authorization(value);
    m_LastResponse = SendRequest(*request);
    const std::int32_t status = GetLastStatusCode();
    if (status == challengeStatus)
        return false;
    if (status != 200 && !m_LastResponse->IsBodyComplete())
        DropBody();
    return true;
}

void HTTPProtocol::DropBody()
{
    char piece[1024];
    while (m_LastResponse->Read(m_Socket, piece, sizeof piece) != 0) {
    }
}

std::string HTTPProtocol::Encrypt64Base(const std::string& bytes)
{
    Vorsk::ByteStreamBuf input(bytes);
    Vorsk::ByteStreamBuf output;
    VorskEncoding::Base64Codec().Encode(input, output);
    return output.Bytes();
}

std::string HTTPProtocol::Decrypt64Base(const std::string& text)
{
    Vorsk::ByteStreamBuf input(text);
    Vorsk::ByteStreamBuf output;
    VorskEncoding::Base64Codec().Decode(input, output);
    return output.Bytes();
}

std::uint32_t HTTPProtocol::Read(void* buffer, std::uint32_t size)
{
    CheckAbortAndDeadline(m_CurrentURI.GetUnescapedURI());
    if (m_Method != GET && m_LastResponse && m_LastResponse->IsBodyComplete()) {
        // The description phase is over: fetch the resource itself.
        if (!GetInternetConfig()->ProxyServer().empty())
            Reconnect();
        m_Method = GET;
        DownloadFile();
    }
    std::uint32_t count = 0;
    if (m_LastResponse && GetLastStatusCode() == 200 && !m_LastResponse->IsBodyComplete()) {
        try {
            count = m_LastResponse->Read(m_Socket, buffer, size);
        } catch (const TCPSocketReceiveException&) {
            // A body cut by an Abort or the deadline is no body, nor is one
            // whose announced end (a length, the last chunk) never came:
            // what arrived is part of it. A body that only the close ends
            // ends where the connection failed, unless none came.
            CheckAbortAndDeadline(m_CurrentURI.GetUnescapedURI());
            if (m_LastResponse->BodyBytesReceived() == 0 || m_LastResponse->HasDeclaredEnd())
                throw;
            count = 0;
        }
    }
    if (m_LastResponse && m_LastResponse->IsBodyComplete())
        ApplyKeepAlive(*m_LastResponse);
    return count;
}

void HTTPProtocol::Read(Vorsk::BinaryStream& stream)
{
    std::unique_ptr<char[]> piece(new char[HTTPProtocolDetail::STREAM_PIECE_SIZE]());
    for (;;) {
        const std::uint32_t count = Read(piece.get(), HTTPProtocolDetail::STREAM_PIECE_SIZE);
        if (count == 0)
            return;
        if (IsAborted())
            VORSK_PROTOCOL_THROW(NetworkAbortedException, ProtocolMessages::DOWNLOAD_ABORTED, m_CurrentURI.GetUnescapedURI());
        stream.Write(piece.get(), count);
    }
}

VORSK_REGISTER_CONNECTION(URI::SCHEME_HTTP, HTTPProtocol)

} // namespace VorskNetwork

