// The socket HTTP client against lighttpd and squid on the loopback
// interface: files, redirect chains, Basic authentication at the server
// and at the proxy, and the proxy's exclusions.

#include "HTTPTestServers.h"

#include <VorskNetworkProtocol/VorskHTTPProtocol.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <memory>

namespace VorskNetwork::HTTPProtocolServersTesting {

using Testing::ExpectCatalogueError;
using Testing::Lighttpd;
using Testing::Squid;
namespace Ids = ProtocolMessages;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class HTTPProtocolLighttpdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Lighttpd::Available())
            GTEST_SKIP() << "lighttpd is not installed";
        ASSERT_TRUE(Lighttpd::Instance().Started()) << Lighttpd::Instance().Log();
    }

    static std::u16string Address(const std::string& path)
    {
        return Wide("http://127.0.0.1:" + std::to_string(Lighttpd::Instance().Port()) + path);
    }

    std::unique_ptr<Connection> Make()
    {
        return std::unique_ptr<Connection>(CreateConnection(URI::SCHEME_HTTP, &m_Config, false));
    }

    // Connects and reads the whole body.
    std::string Download(const std::string& path, const std::u16string& user = u"", const std::u16string& password = u"")
    {
        std::unique_ptr<Connection> connection = Make();
        connection->Connect(URI(Address(path)), user, password);
        m_Location = connection->GetContentLocation();
        Vorsk::ByteStreamBuf received;
        Vorsk::BinaryStream stream(received);
        connection->Read(stream);
        return received.Bytes();
    }

    InternetConfig m_Config{u"Kyto", u"", 0, u"", u"", 10};
    std::u16string m_Location;
};

TEST_F(HTTPProtocolLighttpdTest, AFileByHeadThenGet)
{
    const std::string content = Testing::PatternBytes(3 << 20, 5);
    Lighttpd::Instance().AddFile("client.bin", content);
    std::unique_ptr<Connection> connection = Make();
    connection->Connect(URI(Address("/client.bin")), u"", u"");
    EXPECT_EQ(connection->GetLastStatusCode(), 200);
    EXPECT_EQ(connection->GetSize(), content.size());
    EXPECT_EQ(connection->GetContentType(), "application/octet-stream");
    EXPECT_FALSE(connection->GetETag().empty());
    EXPECT_NE(connection->GetLastModified().UTCTime(), 0);
    std::string body;
    std::string buffer(100000, '\0');
    std::uint32_t count;
    while ((count = connection->Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()))) != 0)
        body.append(buffer.data(), count);
    EXPECT_TRUE(body == content);

    Lighttpd::Instance().AddFile("page.txt", "text of the page");
    EXPECT_EQ(Download("/page.txt"), "text of the page");
}

TEST_F(HTTPProtocolLighttpdTest, AMissingFileIsAskedOnceMoreThenNotFound)
{
    std::unique_ptr<Connection> connection = Make();
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { connection->Connect(URI(Address("/no-such-file.txt")), u"", u""); }, Ids::FILE_NOT_FOUND);
    EXPECT_EQ(connection->GetLastStatusCode(), 404);
}

TEST_F(HTTPProtocolLighttpdTest, RedirectChainsEndAtTheFile)
{
    Lighttpd::Instance().AddFile("target.txt", "the target");
    // 301, 302, 303 (HEAD turns into GET) and 307, in one chain.
    EXPECT_EQ(Download("/r301/r302/r303/r307/target.txt"), "the target");
    EXPECT_EQ(m_Location, Address("/target.txt"));
    EXPECT_EQ(Download("/r307/target.txt"), "the target");
    // Eleven and more redirects give up.
    std::unique_ptr<Connection> connection = Make();
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { connection->Connect(URI(Address("/loop/x")), u"", u""); }, Ids::FILE_NOT_FOUND);
    EXPECT_EQ(connection->GetLastStatusCode(), 302);
}

TEST_F(HTTPProtocolLighttpdTest, BasicAuthentication)
{
    const Lighttpd& server = Lighttpd::Instance();
    server.AddUser("alice", "correct horse");
    server.AddUser("DOM\\bob", "battery staple");
    server.AddFile("private/report.txt", "private report");
    EXPECT_EQ(Download("/private/report.txt", u"alice", u"correct horse"), "private report");
    // The domain and its backslash go first.
    EXPECT_EQ(Download("/private/report.txt", u"DOM\\bob", u"battery staple"), "private report");
    // A wrong password meets a second 401.
    std::unique_ptr<Connection> connection = Make();
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { connection->Connect(URI(Address("/private/report.txt")), u"alice", u"wrong"); }, Ids::FILE_NOT_FOUND);
    EXPECT_EQ(connection->GetLastStatusCode(), 401);
}

class HTTPProtocolSquidTest : public HTTPProtocolLighttpdTest {
protected:
    void SetUp() override
    {
        HTTPProtocolLighttpdTest::SetUp();
        if (IsSkipped())
            return;
        if (!Squid::Available())
            GTEST_SKIP() << "squid is not installed";
        const Squid& proxy = Squid::Instance(Squid::Authentication::BASIC);
        ASSERT_TRUE(proxy.Started()) << proxy.Log();
        m_Config.ProxyServer(u"127.0.0.1");
        m_Config.ProxyPort(proxy.Port());
    }
};

TEST_F(HTTPProtocolSquidTest, ThroughTheProxy)
{
    Lighttpd::Instance().AddFile("proxied.txt", "through the proxy");
    EXPECT_EQ(Download("/proxied.txt"), "through the proxy");
    EXPECT_EQ(Download("/r302/proxied.txt"), "through the proxy");
}

TEST_F(HTTPProtocolSquidTest, TheProxyAsksForItsOwnCredentials)
{
    Lighttpd::Instance().AddFile("viaproxyauth/gated.txt", "behind the proxy's login");
    m_Config.ProxyUserName(Wide(Squid::USER));
    m_Config.ProxyPassword(Wide(Squid::PASSWORD));
    EXPECT_EQ(Download("/viaproxyauth/gated.txt"), "behind the proxy's login");
    m_Config.ProxyPassword(u"wrong");
    std::unique_ptr<Connection> connection = Make();
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { connection->Connect(URI(Address("/viaproxyauth/gated.txt")), u"", u""); }, Ids::FILE_NOT_FOUND);
    EXPECT_EQ(connection->GetLastStatusCode(), 407);
}

TEST_F(HTTPProtocolLighttpdTest, AnExcludedHostIsReachedDirectly)
{
    // The proxy's port is closed (bound without listening, for the test's
    // life): only a direct request succeeds.
    const Testing::LoopbackListener closed(false);
    m_Config.ProxyServer(u"127.0.0.1");
    m_Config.ProxyPort(closed.Port());
    m_Config.ProxyExclusions({u"127.0.0.*"});
    Lighttpd::Instance().AddFile("direct.txt", "no proxy");
    EXPECT_EQ(Download("/direct.txt"), "no proxy");
    m_Config.ProxyExclusions({u"intranet"});
    std::unique_ptr<Connection> connection = Make();
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { connection->Connect(URI(Address("/direct.txt")), u"", u""); }, Ids::FILE_NOT_FOUND);
}

} // namespace VorskNetwork::HTTPProtocolServersTesting
