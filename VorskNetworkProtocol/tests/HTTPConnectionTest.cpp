// The platform HTTP connection (libcurl) against lighttpd over TLS,
// "openssl s_server -WWW", squid and a scripted server: the description of
// the entity, redirect chains, one authenticated resend, certificates that
// do not verify, silent servers and a connection used again after a
// failure.

#include "HTTPTestServers.h"
#include "TLSTestPeers.h"

#include <VorskNetworkProtocol/VorskHTTPConnection.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>
#include <VorskNetworkProtocol/VorskTrustedCertificates.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace VorskNetwork::HTTPConnectionTesting {

using Testing::ExpectCatalogueError;
using Testing::Lighttpd;
using Testing::OpenSSLServer;
using Testing::ScriptedHTTPServer;
using Testing::Squid;
using Testing::TestCertificates;
using Vorsk::Testing::Utf8;
namespace Ids = ProtocolMessages;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string ReadAll(Connection& connection)
{
    Vorsk::ByteStreamBuf received;
    Vorsk::BinaryStream stream(received);
    connection.Read(stream);
    return received.Bytes();
}

// The proxy variables curl reads, set for one test and put back after it.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::string& proxy)
    {
        for (const char* name : NAMES) {
            const char* value = std::getenv(name);
            m_Saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        if (!proxy.empty()) {
            ::setenv("http_proxy", proxy.c_str(), 1);
            ::setenv("https_proxy", proxy.c_str(), 1);
        }
    }
    ~ProxyEnvironment()
    {
        for (const auto& [name, value] : m_Saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    static constexpr const char* NAMES[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                            "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    std::vector<std::pair<std::string, std::optional<std::string>>> m_Saved;
};

// The CGI script of the redirect chains: "chain.cgi?N" redirects (302) to
// "chain.cgi?N-1", and "chain.cgi?0" is the end.
constexpr const char* CHAIN_SCRIPT = "#!/bin/sh\n"
                                     "n=${QUERY_STRING:-0}\n"
                                     "if [ \"$n\" -gt 0 ]; then\n"
                                     "  printf 'Status: 302\\r\\nLocation: /cgi/chain.cgi?%d\\r\\n\\r\\n' $((n - 1))\n"
                                     "else\n"
                                     "  printf 'Content-Type: text/plain\\r\\n\\r\\nend of chain'\n"
                                     "fi\n";

class HTTPConnectionTest : public Testing::TrustedAuthorityTest {
protected:
    void SetUp() override
    {
        TrustedAuthorityTest::SetUp();
        m_Connection = std::make_unique<HTTPConnection>(&m_Config);
        m_Connection->SetTimeLimit(10000);
    }

    // lighttpd over TLS with the leaf for localhost and 127.0.0.1.
    static const Lighttpd* TLSLighttpd()
    {
        if (!Lighttpd::TLSAvailable())
            return nullptr;
        const TestCertificates& certificates = TestCertificates::Instance();
        const Lighttpd& server = Lighttpd::TLSInstance(certificates.CertificateFile(TestCertificates::Leaf::LOCAL),
                                                       certificates.KeyFile(TestCertificates::Leaf::LOCAL));
        static const bool filled = [&server] {
            server.AddFile("page.html", "<html>page</html>");
            server.AddFile("private/secret.txt", "secret");
            server.AddFile("cgi/chain.cgi", CHAIN_SCRIPT);
            ::chmod((server.Root() + "/cgi/chain.cgi").c_str(), 0755);
            server.AddUser("reader", "open sesame");
            return true;
        }();
        (void)filled;
        return &server;
    }

    // "openssl s_server -WWW" serving the files of its folder with `leaf`.
    static const OpenSSLServer& WebServer(TestCertificates::Leaf leaf)
    {
        static Vorsk::Testing::ScratchDirectory folder;
        static const bool filled = [] {
            Vorsk::Testing::WriteFile(folder.File("hello.txt"), "hello over TLS");
            return true;
        }();
        (void)filled;
        if (leaf == TestCertificates::Leaf::OTHER_NAME) {
            static OpenSSLServer other(leaf, {"-WWW"}, folder.Path());
            return other;
        }
        static OpenSSLServer local(TestCertificates::Leaf::LOCAL, {"-WWW"}, folder.Path());
        return local;
    }

    static std::u16string Address(const std::string& scheme, std::uint16_t port, const std::string& path)
    {
        return Wide(scheme + "://127.0.0.1:" + std::to_string(port) + path);
    }

    void Connect(const std::u16string& address, const std::u16string& user = {}, const std::u16string& password = {})
    {
        m_Connection->Connect(URI(address), user, password);
    }

    InternetConfig m_Config{u"Kyto Crawler", u"", 0, u"", u"", 10};
    std::unique_ptr<HTTPConnection> m_Connection;
};

TEST_F(HTTPConnectionTest, TheFactoryGivesItForHttps)
{
    std::unique_ptr<Connection> connection(CreateConnection(URI::SCHEME_HTTPS, &m_Config, false));
    EXPECT_NE(dynamic_cast<HTTPConnection*>(connection.get()), nullptr);
    EXPECT_FALSE(connection->IsConnected());
    ExpectCatalogueError<NetworkInvalidURIException>(
        [&] { Connect(u"file:///etc/hostname"); }, Ids::INVALID_HTTP_URI);
}

TEST_F(HTTPConnectionTest, AFileOverTLSWithItsDescription)
{
    const Lighttpd* server = TLSLighttpd();
    if (server == nullptr)
        GTEST_SKIP() << "lighttpd-mod-openssl is not installed";
    ASSERT_TRUE(server->Started()) << server->Log();
    const std::u16string address = Address("https", server->Port(), "/page.html");
    Connect(address);
    EXPECT_TRUE(m_Connection->IsConnected());
    EXPECT_EQ(m_Connection->GetContentType(), "text/html");
    EXPECT_EQ(m_Connection->GetSize(), 17u);
    EXPECT_GT(m_Connection->GetLastModified().UTCTime(), 0);
    EXPECT_EQ(m_Connection->GetETag(), "");
    EXPECT_EQ(m_Connection->GetContentLocation(), address);
    EXPECT_EQ(ReadAll(*m_Connection), "<html>page</html>");
    EXPECT_EQ(m_Connection->Read(nullptr, 0), 0u);

    // A CGI answer has no date (whether lighttpd gives its length depends
    // on how fast the script ends; s_server never gives one, below).
    Connect(Address("https", server->Port(), "/cgi/chain.cgi?0"));
    EXPECT_EQ(m_Connection->GetLastModified().UTCTime(), 0);
    EXPECT_EQ(m_Connection->GetContentType(), "text/plain");
    EXPECT_EQ(ReadAll(*m_Connection), "end of chain");
    m_Connection->Disconnect();
    EXPECT_FALSE(m_Connection->IsConnected());
    EXPECT_EQ(m_Connection->Read(nullptr, 0), 0u);
}

TEST_F(HTTPConnectionTest, NineRedirectsAreFollowedAndATenthIsRefused)
{
    const Lighttpd* server = TLSLighttpd();
    if (server == nullptr)
        GTEST_SKIP() << "lighttpd-mod-openssl is not installed";
    ASSERT_TRUE(server->Started()) << server->Log();
    Connect(Address("https", server->Port(), "/cgi/chain.cgi?9"));
    EXPECT_EQ(Utf8(m_Connection->GetContentLocation()),
              "https://127.0.0.1:" + std::to_string(server->Port()) + "/cgi/chain.cgi?0");
    EXPECT_EQ(ReadAll(*m_Connection), "end of chain");

    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { Connect(Address("https", server->Port(), "/cgi/chain.cgi?10")); }, Ids::FILE_NOT_FOUND);
    EXPECT_FALSE(m_Connection->IsConnected());
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { Connect(Address("https", server->Port(), "/loop/a")); }, Ids::FILE_NOT_FOUND);
}

TEST_F(HTTPConnectionTest, AServerLoginIsSentOnceAfterA401)
{
    const Lighttpd* server = TLSLighttpd();
    if (server == nullptr)
        GTEST_SKIP() << "lighttpd-mod-openssl is not installed";
    ASSERT_TRUE(server->Started()) << server->Log();
    const std::u16string address = Address("https", server->Port(), "/private/secret.txt");
    Connect(address, u"reader", u"open sesame");
    EXPECT_EQ(ReadAll(*m_Connection), "secret");
    ExpectCatalogueError<NetworkFileNotFoundException>([&] { Connect(address, u"reader", u"wrong"); },
                                                       Ids::FILE_NOT_FOUND);
    ExpectCatalogueError<NetworkFileNotFoundException>([&] { Connect(address); }, Ids::FILE_NOT_FOUND);
}

TEST_F(HTTPConnectionTest, A401GetsExactlyOneResendWithTheCredentials)
{
    ScriptedHTTPServer server([](const std::string&, int) {
        return ScriptedHTTPServer::Reply("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"k\"\r\n"
                                         "Content-Length: 0\r\n\r\n");
    });
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { Connect(Address("http", server.Port(), "/a"), u"user", u"pass"); }, Ids::FILE_NOT_FOUND);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].text.find("Authorization:"), std::string::npos) << requests[0].text;
    // "user:pass" in Base64.
    EXPECT_NE(requests[1].text.find("Authorization: Basic dXNlcjpwYXNz\r\n"), std::string::npos) << requests[1].text;
    EXPECT_EQ(requests[0].text.substr(0, 19), "GET /a HTTP/1.0\r\nHo");
    // The settings' generic agent name.
    EXPECT_NE(requests[0].text.find("User-Agent: " + Utf8(m_Config.GenericAgentName()) + "\r\n"), std::string::npos)
        << requests[0].text;
}

TEST_F(HTTPConnectionTest, RelativeLocationsFollowTheContentBase)
{
    std::string root;
    ScriptedHTTPServer server([&root](const std::string& request, int) {
        if (request.starts_with("GET /start "))
            return ScriptedHTTPServer::Reply("HTTP/1.1 302 Found\r\nLocation: next.txt\r\nContent-Length: 0\r\n\r\n");
        if (request.starts_with("GET /based "))
            return ScriptedHTTPServer::Reply("HTTP/1.1 302 Found\r\nLocation: next.txt\r\n"
                                             "Content-Base: " + root + "/base/\r\nContent-Length: 0\r\n\r\n");
        if (request.starts_with("GET /self "))
            return ScriptedHTTPServer::Reply("HTTP/1.1 301 Moved\r\nLocation: /self\r\nContent-Length: 0\r\n\r\n");
        if (request.starts_with("GET /base/next.txt "))
            return ScriptedHTTPServer::Reply("HTTP/1.1 200 OK\r\n\r\nthe based one");
        return ScriptedHTTPServer::Reply("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                         "Last-Modified: Tue, 15 Nov 1994 08:12:31 GMT\r\n\r\nthe next one");
    });
    root = "http://127.0.0.1:" + std::to_string(server.Port());
    Connect(Wide(root + "/start"));
    EXPECT_EQ(Utf8(m_Connection->GetContentLocation()), root + "/next.txt");
    EXPECT_EQ(m_Connection->GetContentType(), "text/plain");
    EXPECT_EQ(m_Connection->GetSize(), 0u);
    EXPECT_EQ(m_Connection->GetLastModified(), Vorsk::DateTime(1994, 10, 15, 8, 12, 31, true));
    EXPECT_EQ(ReadAll(*m_Connection), "the next one");

    // Against the Content-Base.
    Connect(Wide(root + "/based"));
    EXPECT_EQ(Utf8(m_Connection->GetContentLocation()), root + "/base/next.txt");
    EXPECT_EQ(m_Connection->GetContentType(), "");
    EXPECT_EQ(ReadAll(*m_Connection), "the based one");
    ExpectCatalogueError<NetworkFileNotFoundException>([&] { Connect(Wide(root + "/self")); }, Ids::FILE_NOT_FOUND);
}

TEST_F(HTTPConnectionTest, TheProxysLoginRequestIsNotAnswered)
{
    if (!Squid::Available() || !Lighttpd::Available())
        GTEST_SKIP() << "squid or lighttpd is not installed";
    const Squid& proxy = Squid::Instance(Squid::Authentication::BASIC);
    ASSERT_TRUE(proxy.Started()) << proxy.Log();
    const Lighttpd& server = Lighttpd::Instance();
    ASSERT_TRUE(server.Started()) << server.Log();
    server.AddFile("viaproxyauth/file.txt", "behind the proxy");
    server.AddFile("open.txt", "through the proxy");

    const ProxyEnvironment environment("http://127.0.0.1:" + std::to_string(proxy.Port()));
    Connect(Address("http", server.Port(), "/open.txt"), Wide(Squid::USER), Wide(Squid::PASSWORD));
    EXPECT_EQ(ReadAll(*m_Connection), "through the proxy");
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { Connect(Address("http", server.Port(), "/viaproxyauth/file.txt"), Wide(Squid::USER), Wide(Squid::PASSWORD)); },
        Ids::FILE_NOT_FOUND);
}

TEST_F(HTTPConnectionTest, CertificatesThatDoNotVerifyAreInternetErrors)
{
    const OpenSSLServer& server = WebServer(TestCertificates::Leaf::LOCAL);
    ASSERT_TRUE(server.Started()) << server.Log();
    const std::u16string address = Address("https", server.Port(), "/hello.txt");
    Connect(address);
    EXPECT_EQ(m_Connection->GetContentType(), "text/plain");
    EXPECT_EQ(m_Connection->GetSize(), 0u);
    EXPECT_EQ(m_Connection->GetLastModified().UTCTime(), 0);
    EXPECT_EQ(ReadAll(*m_Connection), "hello over TLS");

    const auto expectRefused = [this](const std::u16string& target) {
        try {
            Connect(target);
            ADD_FAILURE() << "connected to " << Utf8(target);
        } catch (const NetworkInternetErrorException& error) {
            EXPECT_EQ(static_cast<std::uint32_t>(error.ErrorNo()), 60u) << Utf8(error.What());
            EXPECT_NE(Utf8(error.What()).find("The Internet error #60 occurred when retrieving \"" + Utf8(target)),
                      std::string::npos)
                << Utf8(error.What());
        }
        EXPECT_FALSE(m_Connection->IsConnected());
    };
    // An authority that signed nothing of the server's.
    TrustedCertificates::SetAuthorityFile(TestCertificates::Instance().OtherAuthorityFile());
    expectRefused(address);
    // A leaf for another name.
    TrustedCertificates::SetAuthorityFile(TestCertificates::Instance().AuthorityFile());
    const OpenSSLServer& other = WebServer(TestCertificates::Leaf::OTHER_NAME);
    ASSERT_TRUE(other.Started()) << other.Log();
    expectRefused(Address("https", other.Port(), "/hello.txt"));
}

TEST_F(HTTPConnectionTest, ASilentServerTimesOut)
{
    ScriptedHTTPServer server([](const std::string&, int) { return ScriptedHTTPServer::Reply({}, true, true); });
    m_Connection->SetTimeLimit(1000);
    ExpectCatalogueError<NetworkTimeOutException>([&] { Connect(Address("http", server.Port(), "/slow")); },
                                                  Ids::DOWNLOAD_TIMEOUT);
    EXPECT_FALSE(m_Connection->IsConnected());
}

TEST_F(HTTPConnectionTest, AStalledBodyTimesOut)
{
    ScriptedHTTPServer server([](const std::string&, int) {
        return ScriptedHTTPServer::Reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst", true, false, [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            return std::string();
        });
    });
    m_Connection->SetTimeLimit(1000);
    Connect(Address("http", server.Port(), "/stall"));
    char piece[100];
    EXPECT_EQ(m_Connection->Read(piece, sizeof piece), 5u);
    ExpectCatalogueError<NetworkTimeOutException>([&] { m_Connection->Read(piece, sizeof piece); },
                                                  Ids::DOWNLOAD_TIMEOUT);
}

TEST_F(HTTPConnectionTest, AFailedConnectDoesNotSpoilTheNext)
{
    // Bound without listening, for the test's life: refused, and no other
    // program's listener can take it.
    const Testing::LoopbackListener closed(false);
    try {
        Connect(Address("http", closed.Port(), "/"));
        ADD_FAILURE() << "a closed port answered";
    } catch (const NetworkInternetErrorException& error) {
        // CURLE_COULDNT_CONNECT.
        EXPECT_EQ(static_cast<std::uint32_t>(error.ErrorNo()), 7u) << Utf8(error.What());
    }
    const OpenSSLServer& server = WebServer(TestCertificates::Leaf::LOCAL);
    ASSERT_TRUE(server.Started()) << server.Log();
    Connect(Address("https", server.Port(), "/hello.txt"));
    EXPECT_TRUE(m_Connection->IsConnected());
    EXPECT_EQ(ReadAll(*m_Connection), "hello over TLS");
}

TEST_F(HTTPConnectionTest, ALargeBodyArrivesWhole)
{
    const std::string body = Testing::PatternBytes(3 * 1024 * 1024 + 5, 11);
    ScriptedHTTPServer server([&body](const std::string&, int) {
        return ScriptedHTTPServer::Reply("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                         "\r\n\r\n" + body);
    });
    Connect(Address("http", server.Port(), "/large"));
    EXPECT_EQ(m_Connection->GetSize(), body.size());
    // Small reads leave the transfer paused between them.
    std::string received;
    char piece[1000];
    while (const std::uint32_t count = m_Connection->Read(piece, sizeof piece))
        received.append(piece, count);
    EXPECT_TRUE(received == body) << received.size();
}

} // namespace VorskNetwork::HTTPConnectionTesting
