/*
 * Builds the text of an HTTP request from a URI, a method and the configuration, and sends it over
 * a TCP socket. Compose writes the request line, fills in the fields that depend on the target and
 * the proxy setting, then appends the header; Send composes afresh on each call.
 */
#include <VorskNetworkProtocol/VorskHTTPRequest.h>

#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <VorskNetworkProtocol/VorskTCPSocket.h>

#include "VorskProtocolText.h"

namespace VorskNetwork {

// The config pointer is kept and read by Compose, so it must be non-null and outlive the request.
HTTPRequest::HTTPRequest(HTTPMethod method, const URI& uri, InternetConfig* config)
    : m_URI(uri), m_Method(method), m_Config(config)
{
}

HTTPRequest::~HTTPRequest() = default;

std::string HTTPRequest::Compose()
{
    std::string text;
    text.reserve(512);
    text.append(m_Method == HEAD ? "HEAD " : "GET ");
    if (m_Config->ProxyServer().empty()) {
        if (m_URI.Path().empty())
            text.push_back('/');
        else
            Detail::AppendAs1252(text, m_URI.EscapedPath());
        if (!m_URI.Query().empty()) {
            text.push_back('?');
            Detail::AppendAs1252(text, m_URI.EscapedQuery());
        }
    } else {
        // A proxy needs the whole URI in the request line to know where to forward; otherwise path
        // and query are enough.
        std::u16string escaped;
        m_URI.MakeEscapedURI(Vorsk::CHARSET_UCS2LE, escaped);
        Detail::AppendAs1252(text, escaped);
        m_Header.General().ProxyConnection("Keep-Alive");
    }
    text.push_back(' ');
    text.append(m_Version);
    text.append("\r\n");

    std::string host = Detail::As1252(m_URI.Server());
    const int port = m_URI.Port();
    // Host leaves out a default port: http on 8080 gives "name:8080", https on 443 just "name".
    const bool defaultPort = (m_URI.SchemeType() == URI::SCHEME_HTTP && port == 80) ||
                             (m_URI.SchemeType() == URI::SCHEME_HTTPS && port == 443);
    if ((m_URI.SchemeType() == URI::SCHEME_HTTP || m_URI.SchemeType() == URI::SCHEME_HTTPS) && !defaultPort) {
        host.push_back(':');
        if (m_URI.PortAsString().empty())
            host.append(std::to_string(port));
        else
            Detail::AppendAs1252(host, m_URI.PortAsString());
    }
    m_Header.Host(host);
    m_Header.UserAgent(Detail::As1252(m_Config->GenericAgentName()));
    m_Header.AppendTo(text);
    return text;
}

void HTTPRequest::Send(Vorsk::SmartPtr<TCPSocket> socket)
{
    const std::string text = Compose();
    socket->Send(text.data(), static_cast<std::uint32_t>(text.size()));
}

} // namespace VorskNetwork
