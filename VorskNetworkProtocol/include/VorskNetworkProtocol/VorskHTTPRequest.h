#pragma once
// HTTPRequest: one HEAD or GET request of the socket HTTP client, written
// onto a TCP socket in one send. No request carries a body.
//
// The request line is the method, the target and the version text. Without
// a proxy server in the settings the target is the URI's escaped path ("/"
// when empty) and "?" with its escaped query; with one (whether or not the
// URI is excluded from it) the whole escaped URI, and Proxy-Connection is
// "Keep-Alive". Send sets Host (the server, and ":" with the port unless it
// is the scheme's default) and User-Agent (the settings' generic agent
// name); the other header fields are the caller's. 16-bit texts go out as
// Windows-1252.
//
// A request may be sent any number of times; its Date stays the time it
// was made. Counted: made with new, held by Vorsk::SmartPtr.

#include <VorskNetworkProtocol/VorskHTTPHeaders.h>

#include <VorskNetworkHelper/VorskURI.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace VorskNetwork {

class InternetConfig;
class TCPSocket;

enum HTTPMethod : std::int32_t {
    HEAD = 0,
    GET = 2
};

class HTTPRequest : public Vorsk::RefCounted {
public:
    // Version "HTTP/1.1"; the settings are not owned.
    HTTPRequest(HTTPMethod method, const URI& uri, InternetConfig* config);
    ~HTTPRequest() override;

    HTTPMethod Method() const { return m_Method; }
    void Method(HTTPMethod method) { m_Method = method; }
    const std::string& Version() const { return m_Version; }
    void Version(const std::string& version) { m_Version = version; }
    const URI& GetURI() const { return m_URI; }
    void SetURI(const URI& uri) { m_URI = uri; }
    HTTPRequestHeader& Header() { return m_Header; }
    const HTTPRequestHeader& Header() const { return m_Header; }

    // Sets Host and User-Agent and gives the whole request text.
    std::string Compose();
    // Compose, then one TCPSocket::Send; the socket's exceptions pass.
    void Send(Vorsk::SmartPtr<TCPSocket> socket);

private:
    HTTPRequestHeader m_Header;
    URI m_URI;
    HTTPMethod m_Method;
    std::string m_Version = "HTTP/1.1";
    InternetConfig* m_Config;
};

} // namespace VorskNetwork
