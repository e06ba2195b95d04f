#pragma once
// WinInetConnection: the base of the connections that go through the
// platform's HTTP client library (libcurl here): it owns the Internet
// session, keeps the credentials given to Connect, and bounds the connect.
//
// Connect opens a new session named by the settings' generic agent name
// (GenericAgentName in Windows-1252; the settings' proxy fields are not
// used: proxies come from the system's configuration, the http_proxy,
// https_proxy and no_proxy variables), sets its time-outs
// (SetConnectionOptions) and runs the subclass's vConnectURI. The whole
// connect, up to the final response's header, must end within the time
// limit (60 seconds unless SetTimeLimit says otherwise): past it the
// connect fails with NetworkTimeOutException (message 24). A session that
// cannot be made raises NetworkInternetNotFoundException (message 4).
//
// Disconnect closes the request (vDisconnect) and the session. Passwords
// are wiped from memory when they are replaced and when the connection
// ends, and never logged.

#include <VorskNetworkProtocol/VorskConnection.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VorskNetwork {

namespace Detail {
class CurlTransfer;
}

class WinInetConnection : public Connection {
public:
    // The connect limit, the connect time-out and the stall limit of the
    // body (no byte for that long), in milliseconds.
    static constexpr std::int32_t TIME_LIMIT = 60000;

    ~WinInetConnection() override;

    void Disconnect() override;

    // Changes the time limit of the next connects (milliseconds, at least
    // 1000); a test waits less than a minute for a silent server.
    void SetTimeLimit(std::int32_t milliseconds);
    std::int32_t GetTimeLimit() const { return m_TimeLimit; }

protected:
    explicit WinInetConnection(InternetConfig* config);

    void vConnect(const URI& uri, const std::u16string& userName, const std::u16string& password) override;
    // Opens GetURI() on the session: the requests, the redirects and the
    // entity's description. Every failure closes the connection
    // (Disconnect) before it throws.
    virtual void vConnectURI() = 0;
    // Closes what vConnectURI opened; the session stays.
    virtual void vDisconnect() = 0;

    // The time-outs of a session: the connect time-out and the stall limit
    // of the transfer, each the time limit.
    void SetConnectionOptions(Detail::CurlTransfer& session) const;

    // Null when no session is open.
    Detail::CurlTransfer* GetSession() const { return m_Session.get(); }
    const std::u16string& GetUserName() const { return m_UserName; }
    const std::u16string& GetPassword() const { return m_Password; }

private:
    std::unique_ptr<Detail::CurlTransfer> m_Session;
    std::u16string m_UserName;
    std::u16string m_Password;
    std::int32_t m_TimeLimit = TIME_LIMIT;
};

} // namespace VorskNetwork
