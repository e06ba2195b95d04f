#pragma once
// HTTPConnection: HTTP and HTTPS through the platform's HTTP client
// (libcurl), the connection that CreateConnection makes for https
// addresses; it takes http addresses too.
//
// Connect sends a GET (HTTP/1.0) and reads the final response's header:
// - a 401 from the server given to Connect (same scheme, server and port)
//   gets the request once more with the user name and password of
//   Connect, answering the schemes the server offered (Basic, Digest,
//   NTLM); other servers never get them, proxies get no credentials, and
//   without credentials (an empty user name and password) nothing is sent
//   again;
// - a Location is followed: an absolute one ("http://", "https://") as it
//   stands, a relative one against the response's Content-Base, else
//   against the current address; a redirect to the same resource, or a
//   tenth redirect, ends in NetworkFileNotFoundException (message 1). A
//   redirect to another server goes to that server once the redirect
//   check (Connection) lets it;
// - a final status of 400 or more, or none, ends in
//   NetworkFileNotFoundException (message 1).
// The description is then the response's: Content-Type up to its first
// ";", Content-Length (0 without one, 4294967295 past 32 bits),
// Last-Modified as UTC (0 without one; years held within 1970 to 2037),
// no entity tag, and the target of the last redirect as content location.
// Read hands out the body as it arrives.
//
// A transport failure (refused connection, certificate or host name that
// does not verify, broken transfer) raises NetworkInternetErrorException
// with curl's error number and text (message 3); a connect that outlasts
// the time limit, or a body that stalls that long, NetworkTimeOutException
// (message 24). The deadline (Connection) bounds the connect and every
// Read as well, and an Abort ends any wait at once. Certificates are
// checked against the system's trust store (or the file of
// VorskTrustedCertificates.h), host names always.

#include <VorskNetworkProtocol/VorskNetworkProtocolExport.h>
#include <VorskNetworkProtocol/VorskWinInetConnection.h>

#include <VorskCore/VorskDateTime.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace VorskNetwork {

class VORSKNETWORKPROTOCOL_EXPORT HTTPConnection : public WinInetConnection {
public:
    // Redirects followed at most by one connect.
    static constexpr std::uint32_t MAX_REDIRECTS = 9;

    // Null settings stand for the process-wide ones.
    explicit HTTPConnection(InternetConfig* config);
    ~HTTPConnection() override;

    // The target of the last redirect followed, else the connected
    // address's unescaped text.
    const std::u16string& GetContentLocation() const override;
    const std::string& GetContentType() const override { return m_ContentType; }
    // Always empty.
    const std::string& GetETag() const override { return m_ETag; }
    const Vorsk::DateTime& GetLastModified() const override { return m_LastModified; }
    std::uint32_t GetSize() const override { return m_Size; }
    bool IsConnected() const override { return m_Connected; }

    // 0 at the body's end, and when not connected.
    std::uint32_t Read(void* buffer, std::uint32_t size) override;
    void Read(Vorsk::BinaryStream& stream) override;
    using Connection::Read;

protected:
    void vConnect(const URI& uri, const std::u16string& userName, const std::u16string& password) override;
    void vConnectURI() override;
    void vDisconnect() override;

private:
    // Sends the request for the current address (with the credentials when
    // `authenticate`) and waits for its final header.
    void SendRequest(bool authenticate);
    // The current address's text for curl.
    std::string RequestURL() const;
    // Where the response's Location leads, as unescaped text; false when
    // it has none.
    bool ResolveLocation(std::u16string& target) const;
    void ReadDescription();
    // Whether the current address is on the scheme, server and port that
    // Connect was given: the only place its credentials go.
    bool IsOnConnectedServer() const;

    bool m_Connected = false;
    std::u16string m_ContentLocation;
    std::string m_ContentType;
    std::string m_ETag;
    // A request is open on the session (the platform's connection and
    // request handles).
    bool m_RequestOpen = false;
    Vorsk::DateTime m_LastModified;
    std::uint32_t m_Size = 0;
    // The address of the request being made: the connected one, then each
    // redirect's target.
    URI m_CurrentURI;
    // The end of the connect's time limit.
    std::chrono::steady_clock::time_point m_Deadline;
};

} // namespace VorskNetwork
