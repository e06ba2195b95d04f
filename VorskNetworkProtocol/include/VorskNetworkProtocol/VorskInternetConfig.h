#pragma once
// InternetConfig: how the library's connections reach the network.
//
// The settings name the client (agent name), bound the socket waits
// (connection time-out, in seconds), and say which proxy to use and which
// servers to reach without it. The cookies path, the form-authentication
// pair and the FTP connection mode are kept, copied and streamed; no
// connection of the library reads them.
//
// Every connection keeps a pointer to one InternetConfig and never changes
// it. The library holds one process-wide instance (GetInstance), used by
// connections made without settings of their own; it exists while the
// library is loaded, at an address that never changes, with the agent
// name "VorskAgent", a time-out of 10 seconds and everything else empty.
//
// A plain value without locks. SetInstance writes the process-wide instance
// field by field: call it before connections that use it are made, or
// while none of them works.

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VorskNetwork {

class URI;

// How an FTP data connection is opened: the server connects to us
// (active, the PORT command) or we connect to the server (passive, PASV).
enum FTP_CONNECTION_MODE : std::int32_t {
    FTP_CONNECTION_ACTIVE = 0,
    FTP_CONNECTION_PASSIVE = 1
};

class InternetConfig {
public:
    // The client name that web servers see in front of the agent name, its
    // final blank included.
    static const std::u16string GENERIC_AGENT_PREFIX;

    InternetConfig(const std::u16string& agentName, const std::u16string& proxyServer, std::int32_t proxyPort,
                   const std::u16string& proxyUserName, const std::u16string& proxyPassword,
                   std::int32_t connectionTimeout);
    InternetConfig(const InternetConfig&) = default;
    InternetConfig(InternetConfig&&) = default;
    InternetConfig& operator=(const InternetConfig&) = default;
    InternetConfig& operator=(InternetConfig&&) = default;
    virtual ~InternetConfig();

    // The process-wide settings.
    static InternetConfig* GetInstance();
    // Copies every field of `config` into the process-wide settings.
    static void SetInstance(const InternetConfig& config);

    const std::u16string& AgentName() const { return m_AgentName; }
    void AgentName(const std::u16string& name) { m_AgentName = name; }
    // GENERIC_AGENT_PREFIX followed by the agent name.
    std::u16string GenericAgentName() const;

    // Seconds; the socket HTTP client waits this long for each send and
    // receive.
    std::int32_t ConnectionTimeout() const { return m_ConnectionTimeout; }
    void ConnectionTimeout(std::int32_t seconds) { m_ConnectionTimeout = seconds; }

    const std::string& CookiesPath() const { return m_CookiesPath; }
    void CookiesPath(const std::string& path) { m_CookiesPath = path; }

    // Form authentication is configured when the URI is not empty.
    void FormAuthentication(const std::u16string& uri, const std::u16string& data);
    const std::u16string& FormAuthenticationURI() const { return m_FormAuthenticationURI; }
    const std::u16string& FormAuthenticationData() const { return m_FormAuthenticationData; }
    bool HasFormAuthentication() const { return !m_FormAuthenticationURI.empty(); }

    // An empty proxy server means that no proxy is used.
    const std::u16string& ProxyServer() const { return m_ProxyServer; }
    void ProxyServer(const std::u16string& server) { m_ProxyServer = server; }
    const std::int32_t& ProxyPort() const { return m_ProxyPort; }
    void ProxyPort(std::int32_t port) { m_ProxyPort = port; }
    const std::u16string& ProxyUserName() const { return m_ProxyUserName; }
    void ProxyUserName(const std::u16string& name) { m_ProxyUserName = name; }
    const std::u16string& ProxyPassword() const { return m_ProxyPassword; }
    void ProxyPassword(const std::u16string& password) { m_ProxyPassword = password; }

    // Patterns of the servers reached without the proxy; see
    // IsURIExcludedFromProxy.
    const std::vector<std::u16string>& ProxyExclusions() const { return m_ProxyExclusions; }
    void ProxyExclusions(const std::vector<std::u16string>& exclusions) { m_ProxyExclusions = exclusions; }

    FTP_CONNECTION_MODE FTPConnectionMode() const { return m_FTPConnectionMode; }
    void FTPConnectionMode(FTP_CONNECTION_MODE mode) { m_FTPConnectionMode = mode; }

    // Whether `uri` is reached without the proxy: always without a proxy
    // server, otherwise when one exclusion matches, in list order.
    //
    // An exclusion is trimmed of white space and of one final "/"; one made
    // only of blanks matches nothing. A scheme written before "//" must be
    // the URI's, case ignored ("http://intra*", also "http//intra*"), and
    // a scheme with "//" alone ("ftp://") takes every server of it. The
    // rest is matched against the URI's server name, case ignored, where
    // "*" stands for any run of characters (none included), each part
    // after the one before: "*.lan", "build*", "a*c*e", "*" (every server).
    // Port and path take no part.
    bool IsURIExcludedFromProxy(const URI& uri) const;

    friend Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const InternetConfig& config);
    friend Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, InternetConfig& config);

private:
    std::u16string m_AgentName;
    std::int32_t m_ConnectionTimeout;
    std::string m_CookiesPath;
    std::u16string m_FormAuthenticationURI;
    std::u16string m_FormAuthenticationData;
    std::u16string m_ProxyServer;
    std::int32_t m_ProxyPort;
    std::u16string m_ProxyUserName;
    std::u16string m_ProxyPassword;
    std::vector<std::u16string> m_ProxyExclusions;
    FTP_CONNECTION_MODE m_FTPConnectionMode = FTP_CONNECTION_ACTIVE;
};

// The stream form, in field order: agent name, time-out, cookies path,
// form-authentication URI and data, proxy server, port, user name and
// password, the exclusions (a count, then each), the FTP connection mode.
// No version and no framing. The reader replaces the target only once
// every field has been read: a stream that ends early leaves it unchanged.
Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const InternetConfig& config);
Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, InternetConfig& config);

} // namespace VorskNetwork
