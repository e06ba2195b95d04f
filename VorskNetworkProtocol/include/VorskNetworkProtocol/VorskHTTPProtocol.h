#pragma once
// HTTPProtocol: the library's own HTTP client, the connection that
// CreateConnection makes for http addresses (https goes to the platform
// HTTP connection; given here it fails with "Could not find the file").
//
// Connect fetches the description of the resource with HEAD (status,
// type, size, dates, entity tag); the first Read fetches it again with GET
// and hands out its body. A caller that wants the body chooses so
// (RequestChoices): Connect then sends the GET at once, and with the
// validators of a copy it holds (If-Modified-Since, If-None-Match) a 304
// ends Connect without a body. Both run the request loop:
// - a 200 ends it, and so does a 304 to a conditional request; 301, 302,
//   307 and 410 follow "Location" (303 also turns HEAD into GET), at most
//   10 times;
// - 204, 400, 403 to 406 and 500 to 504 to a HEAD are asked again once as
//   GET; to a GET, like 102, 300, 414 and 422 to 425, they end the loop;
// - a 401 or 407 is answered with Basic or NTLM credentials (NTLM when
//   the server offers it and the system has the "NTLM" package; the user
//   name given to Connect, or the settings' proxy user for the proxy; a
//   name "domain\user" is split), at most MAX_AUTHENTICATION_STEPS times
//   per loop; a server's 401 only while the address is still on the
//   server and port given to Connect, and a 407 only when the request went
//   through the proxy, so credentials never reach another host; without
//   credentials (an empty user name and password) a challenge is not
//   answered and no Authorization goes out;
// - each redirect's target passes the redirect check (Connection) before
//   the request goes to it;
// - a socket failure or time-out, or no status at all, makes a new attempt
//   on a new connection, with GET, up to 4 attempts.
// A loop that ends without 200 raises NetworkTimeOutException (message
// 24) when an attempt timed out, else NetworkFileNotFoundException
// (message 1), with the current address.
//
// Requests go to the settings' proxy unless the address is excluded from
// it; socket time-outs are the settings' connection time-out. One
// connection serves the HEAD, the GET and the authentication steps while
// the server keeps it alive; both steps of an NTLM exchange use one
// connection.
//
// Abort (from any thread) ends a running download at once, even in the
// middle of a wait for the server, with NetworkAbortedException (message
// 0); the deadline (Connection) ends it with NetworkTimeOutException
// (message 24): every socket wait watches both, and neither gets a new
// attempt. Another failure after some body bytes ends the body there (Read
// returns 0). The content location is always the address of the last
// request; the server's Content-Location is only GetDeclaredLocation.
// Passwords are never logged and are wiped from memory when the
// connection ends.

#include <VorskNetworkProtocol/VorskNetworkProtocolExport.h>
#include <VorskNetworkProtocol/VorskConnection.h>

#include <VorskCore/VorskDateTime.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace VorskNetwork {

class HTTPRequest;
class HTTPResponse;
class TCPSocket;
enum HTTPMethod : std::int32_t;

class VORSKNETWORKPROTOCOL_EXPORT HTTPProtocol : public Connection {
public:
    // Authentication steps (Basic requests, NTLM exchanges) one request
    // loop makes at most.
    static constexpr std::uint32_t MAX_AUTHENTICATION_STEPS = 3;

    // Null settings stand for the process-wide ones.
    explicit HTTPProtocol(InternetConfig* config);
    ~HTTPProtocol() override;

    void Disconnect() override;
    void Choose(const RequestChoices& choices) override;
    // Before a successful Connect: empty texts, date 0, size 0.
    const std::u16string& GetContentLocation() const override;
    // The last response's Content-Location, resolved against its request.
    const std::u16string& GetDeclaredLocation() const override;
    const std::string& GetContentType() const override;
    // The Content-Type parameters ("charset=utf-8").
    const std::string& GetContentTypeInfo() const;
    const std::string& GetETag() const override;
    const Vorsk::DateTime& GetLastModified() const override;
    // 4294967295 when the server gave no length.
    std::uint32_t GetSize() const override;
    bool IsConnected() const override { return true; }
    // 0 before any response.
    std::int32_t GetLastStatusCode() const override;

    std::uint32_t Read(void* buffer, std::uint32_t size) override;
    void Read(Vorsk::BinaryStream& stream) override;
    using Connection::Read;

protected:
    void vConnect(const URI& uri, const std::u16string& userName, const std::u16string& password) override;

private:
    void ConnectSocket();
    void Reconnect();
    bool IsSocketConnected() const { return m_SocketConnected; }
    // Keeps the connection when the complete response says so (Keep-Alive,
    // or no Connection with a server challenge), else closes it.
    void ApplyKeepAlive(const HTTPResponse& response);
    Vorsk::SmartPtr<HTTPResponse> SendRequest(HTTPRequest& request);
    void DownloadFile();
    // Whether there are credentials for the server (or the proxy) at all:
    // without them a challenge is not answered, since an empty user and
    // password would only tell the server that none were given.
    bool HasCredentials(bool proxy) const;
    // One authentication step answering `challenges` (the response's
    // challenge lines joined with ","); whether it was made and accepted.
    bool Authenticate(const std::string& challenges, bool proxy);
    bool BasicAuthenticate(const std::u16string& domain, const std::u16string& userName,
                           const std::u16string& password, bool proxy);
    // Both steps of an NTLM exchange, on the current connection.
    bool NTLMAuthenticate(const std::u16string& domain, const std::u16string& userName,
                          const std::u16string& password, bool proxy);
    // Reads and drops the rest of the last response's body, so that the
    // next request can go out on the same connection.
    void DropBody();
    // The request of an authentication step: the current address, the
    // last response's version, Keep-Alive, and the credentials line.
    Vorsk::SmartPtr<HTTPRequest> MakeAuthenticationRequest(const std::string& value, bool proxy);
    // Whether the current address is on the server and port of Connect.
    bool IsOnConnectedServer() const;

    static std::string Encrypt64Base(const std::string& bytes);
    static std::string Decrypt64Base(const std::string& text);

    // The caller's validators on a request of the loop.
    void ApplyChoices(HTTPRequest& request) const;

    HTTPMethod m_Method;
    RequestChoices m_Choices;
    Vorsk::SmartPtr<HTTPResponse> m_LastResponse;
    bool m_SocketConnected = false;
    Vorsk::SmartPtr<TCPSocket> m_Socket;
    URI m_CurrentURI;
    std::u16string m_UserName;
    std::u16string m_Password;
    std::u16string m_ContentLocation;
    std::u16string m_DeclaredLocation;
    // Where Connect was aimed: the only server that gets its credentials.
    std::u16string m_ConnectedServer;
    int m_ConnectedPort = 0;
};

} // namespace VorskNetwork
