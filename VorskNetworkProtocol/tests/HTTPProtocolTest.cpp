// The socket HTTP client against scripted servers: the request loop's
// answers to each status, attempts, time-outs, the authentication bound,
// credentials kept to their host, and aborts.

#include "HTTPTestServers.h"

#include <VorskNetworkProtocol/VorskHTTPProtocol.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace VorskNetwork::HTTPProtocolTesting {

using Testing::ExpectCatalogueError;
using Testing::ScriptedHTTPServer;
using Reply = ScriptedHTTPServer::Reply;
namespace Ids = ProtocolMessages;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string Address(std::uint16_t port, const std::string& path, const std::string& host = "127.0.0.1")
{
    return Wide("http://" + host + ":" + std::to_string(port) + path);
}

std::string Response(const std::string& status, const std::string& fields = "", const std::string& body = "")
{
    return "HTTP/1.1 " + status + "\r\n" + fields + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class HTTPProtocolTest : public ::testing::Test {
protected:
    std::unique_ptr<Connection> Make()
    {
        return std::unique_ptr<Connection>(CreateConnection(URI::SCHEME_HTTP, &m_Config, false));
    }

    InternetConfig m_Config{u"Kyto", u"", 0, u"", u"", 5};
};

TEST_F(HTTPProtocolTest, TheFactoryMakesItForHttpAndItsGettersStartEmpty)
{
    std::unique_ptr<Connection> connection = Make();
    ASSERT_NE(dynamic_cast<HTTPProtocol*>(connection.get()), nullptr);
    EXPECT_EQ(connection->GetLastStatusCode(), 0);
    EXPECT_EQ(connection->GetContentType(), "");
    EXPECT_EQ(connection->GetETag(), "");
    EXPECT_EQ(connection->GetLastModified().UTCTime(), 0);
    EXPECT_EQ(connection->GetSize(), 0u);
    EXPECT_EQ(connection->GetContentLocation(), u"");
    EXPECT_TRUE(connection->IsConnected());
    EXPECT_EQ(static_cast<HTTPProtocol&>(*connection).GetContentTypeInfo(), "");
}

TEST_F(HTTPProtocolTest, AddressesItCannotServe)
{
    std::unique_ptr<Connection> connection = Make();
    ExpectCatalogueError<NetworkInvalidURIException>(
        [&] { connection->Connect(URI(u"ftp://h/x"), u"", u""); }, Ids::INVALID_HTTP_URI);
    ExpectCatalogueError<NetworkInvalidURIException>(
        [&] { connection->Connect(URI(u"http://user:pw@h/x"), u"", u""); }, Ids::LOGON_IN_ADDRESS);
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { connection->Connect(URI(u"https://127.0.0.1/x"), u"", u""); }, Ids::FILE_NOT_FOUND);
}

TEST_F(HTTPProtocolTest, DescriptionByHeadThenTheBodyByGet)
{
    const std::string body = Testing::PatternBytes(300000, 3);
    ScriptedHTTPServer server([&](const std::string& request, int) {
        const std::string fields = "Content-Type: text/html; charset=utf-8\r\nETag: \"e1\"\r\n"
                                   "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nContent-Location: real.html\r\n";
        if (StartsWith(request, "HEAD "))
            return Reply{"HTTP/1.1 200 OK\r\n" + fields + "Content-Length: 300000\r\n\r\n"};
        return Reply{Response("200 OK", fields, body)};
    });
    std::unique_ptr<Connection> connection = Make();
    connection->Connect(URI(Address(server.Port(), "/dir/page.html")), u"", u"");
    EXPECT_EQ(connection->GetLastStatusCode(), 200);
    EXPECT_EQ(connection->GetSize(), 300000u);
    EXPECT_EQ(connection->GetContentType(), "text/html");
    EXPECT_EQ(static_cast<HTTPProtocol&>(*connection).GetContentTypeInfo(), "charset=utf-8");
    EXPECT_EQ(connection->GetETag(), "\"e1\"");
    EXPECT_EQ(connection->GetLastModified().UTCTime(), 784111777);
    // The entity is named by the address asked for; the server's
    // Content-Location is only what it declares.
    EXPECT_EQ(connection->GetContentLocation(), Address(server.Port(), "/dir/page.html"));
    EXPECT_EQ(connection->GetDeclaredLocation(), Address(server.Port(), "/dir/real.html"));
    EXPECT_EQ(server.Requests().size(), 1u);

    Vorsk::ByteStreamBuf received;
    Vorsk::BinaryStream stream(received);
    connection->Read(stream);
    EXPECT_TRUE(received.Bytes() == body);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(StartsWith(requests[0].text, "HEAD /dir/page.html HTTP/1.1\r\n"));
    EXPECT_TRUE(StartsWith(requests[1].text, "GET /dir/page.html HTTP/1.1\r\n"));
    EXPECT_NE(requests[1].text.find("Connection: Close\r\n"), std::string::npos);
}

// A caller that wants the body gets it in one request: a GET at Connect.
TEST_F(HTTPProtocolTest, TheBodyWantedIsAskedForAtOnce)
{
    ScriptedHTTPServer server([](const std::string&, int) {
        return Reply{Response("200 OK", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n", "the body")};
    });
    std::unique_ptr<Connection> connection = Make();
    RequestChoices choices;
    choices.BodyWanted = true;
    connection->Choose(choices);
    connection->Connect(URI(Address(server.Port(), "/x")), u"", u"");
    EXPECT_EQ(connection->GetLastStatusCode(), 200);
    EXPECT_EQ(connection->GetLastModified().UTCTime(), 784111777);
    char buffer[100];
    const std::uint32_t count = connection->Read(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, count), "the body");
    EXPECT_EQ(connection->Read(buffer, sizeof buffer), 0u);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(StartsWith(requests[0].text, "GET /x HTTP/1.1\r\n"));
    EXPECT_EQ(requests[0].text.find("If-"), std::string::npos);
}

// The validators of a stored copy make the GET conditional; the server's
// 304 ends Connect with that status and no body, also when its header
// announces one, and the connection stays usable for the next request.
TEST_F(HTTPProtocolTest, AConditionalRequestEndsAtNotModified)
{
    ScriptedHTTPServer server([](const std::string& request, int) {
        if (request.find("If-None-Match: \"e1\"\r\n") != std::string::npos)
            return Reply{"HTTP/1.1 304 Not Modified\r\nETag: \"e1\"\r\nContent-Length: 120\r\n\r\n", false};
        return Reply{Response("200 OK", "ETag: \"e2\"\r\n", "changed")};
    });
    const struct {
        const char* name;
        std::string etag;
        std::int32_t status;
        std::string body;
    } cases[] = {{"unchanged", "\"e1\"", 304, ""}, {"changed", "\"e0\"", 200, "changed"}};
    for (const auto& one : cases) {
        std::unique_ptr<Connection> connection = Make();
        RequestChoices choices;
        choices.BodyWanted = true;
        choices.IfModifiedSince = Vorsk::DateTime(784111777);
        choices.IfNoneMatch = one.etag;
        connection->Choose(choices);
        connection->Connect(URI(Address(server.Port(), "/x")), u"", u"");
        EXPECT_EQ(connection->GetLastStatusCode(), one.status) << one.name;
        char buffer[100];
        const std::uint32_t count = connection->Read(buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, count), one.body) << one.name;
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_TRUE(StartsWith(request.text, "GET /x HTTP/1.1\r\n"));
        EXPECT_NE(request.text.find("If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"), std::string::npos);
    }
    // Without a wish for the body, the description by HEAD as before.
    std::unique_ptr<Connection> described = Make();
    described->Connect(URI(Address(server.Port(), "/x")), u"", u"");
    EXPECT_TRUE(StartsWith(server.Requests().back().text, "HEAD /x HTTP/1.1\r\n"));
}

TEST_F(HTTPProtocolTest, StatusesWithoutAWayForward)
{
    struct Case {
        const char* name;
        std::function<Reply(const std::string&, int)> handler;
        std::size_t requests;
    } cases[] = {
        // A 302 without Location ends at once.
        {"302 without Location", [](const std::string&, int) { return Reply{Response("302 Found")}; }, 1},
        // A 404 to HEAD is asked once more as GET.
        {"404", [](const std::string&, int) { return Reply{Response("404 Not Found")}; }, 2},
        {"300", [](const std::string&, int) { return Reply{Response("300 Multiple Choices")}; }, 1},
        // Any other status: GET again until four attempts.
        {"418", [](const std::string&, int) { return Reply{Response("418 Teapot")}; }, 4},
        // A server that closes without a word.
        {"nothing", [](const std::string&, int) { return Reply{""}; }, 4},
    };
    for (const Case& c : cases) {
        ScriptedHTTPServer server(c.handler);
        std::unique_ptr<Connection> connection = Make();
        ExpectCatalogueError<NetworkFileNotFoundException>(
            [&] { connection->Connect(URI(Address(server.Port(), "/x")), u"", u""); }, Ids::FILE_NOT_FOUND);
        EXPECT_EQ(server.Requests().size(), c.requests) << c.name;
    }
}

TEST_F(HTTPProtocolTest, A405ToHeadIsAskedAgainAsGet)
{
    ScriptedHTTPServer server([](const std::string& request, int) {
        if (StartsWith(request, "HEAD "))
            return Reply{Response("405 Method Not Allowed")};
        return Reply{Response("200 OK", "", "the body")};
    });
    std::unique_ptr<Connection> connection = Make();
    connection->Connect(URI(Address(server.Port(), "/x")), u"", u"");
    char buffer[100];
    const std::uint32_t count = connection->Read(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, count), "the body");
    EXPECT_EQ(connection->Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(HTTPProtocolTest, ASilentServerTimesOutAfterFourAttempts)
{
    m_Config.ConnectionTimeout(1);
    ScriptedHTTPServer server([](const std::string&, int) { return Reply{"", true, true}; });
    std::unique_ptr<Connection> connection = Make();
    ExpectCatalogueError<NetworkTimeOutException>(
        [&] { connection->Connect(URI(Address(server.Port(), "/x")), u"", u""); }, Ids::DOWNLOAD_TIMEOUT);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(server.Connections(), 4);
    // The attempts after the first ask with GET.
    EXPECT_TRUE(StartsWith(requests[0].text, "HEAD "));
    EXPECT_TRUE(StartsWith(requests[3].text, "GET "));
}

TEST_F(HTTPProtocolTest, AClosedPortFailsAfterFourAttempts)
{
    // Bound without listening, for the test's life.
    const Testing::LoopbackListener closed(false);
    std::unique_ptr<Connection> connection = Make();
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { connection->Connect(URI(Address(closed.Port(), "/x")), u"", u""); }, Ids::FILE_NOT_FOUND);
}

// A body whose end is announced (a length, chunks) and that stops short,
// by a silence or a close, is part of a body and fails the read; one that
// only the close ends ends where the connection failed.
TEST_F(HTTPProtocolTest, ABodyThatStopsShortOfItsAnnouncedEndFailsTheRead)
{
    m_Config.ConnectionTimeout(1);
    const struct {
        const char* name;
        std::string reply;
        bool close;
        bool fails;
    } cases[] = {
        {"length, then silence", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", false, true},
        {"length, then close", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", true, true},
        {"chunks, then close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n", true,
         true},
        {"chunks, then silence", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n",
         false, true},
        {"close-delimited, then silence", "HTTP/1.1 200 OK\r\n\r\n0123456789", false, false},
        {"close-delimited, then close", "HTTP/1.1 200 OK\r\n\r\n0123456789", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHTTPServer server([&](const std::string& request, int) {
            if (StartsWith(request, "HEAD "))
                return Reply{Response("200 OK")};
            return Reply{c.reply, c.close};
        });
        std::unique_ptr<Connection> connection = Make();
        connection->Connect(URI(Address(server.Port(), "/x")), u"", u"");
        char buffer[1000];
        std::string body;
        bool failed = false;
        try {
            for (std::uint32_t count; (count = connection->Read(buffer, sizeof buffer)) != 0;)
                body.append(buffer, count);
        } catch (const NetworkException&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        if (!c.fails) {
            EXPECT_EQ(body, "0123456789");
        }
    }
}

// A stream buffer that aborts its connection when the first piece arrives
// and then lets the server send the rest.
class AbortingBuffer : public Vorsk::ByteStreamBuf {
public:
    explicit AbortingBuffer(std::function<void()> onFirstPut) : m_OnFirstPut(std::move(onFirstPut)) {}
protected:
    std::uint32_t vPut(const void* bytes, std::uint32_t count) override
    {
        if (m_OnFirstPut) {
            m_OnFirstPut();
            m_OnFirstPut = nullptr;
        }
        return Vorsk::ByteStreamBuf::vPut(bytes, count);
    }

private:
    std::function<void()> m_OnFirstPut;
};

TEST_F(HTTPProtocolTest, AbortDuringAStreamReadDropsTheNextPiece)
{
    std::mutex lock;
    std::condition_variable changed;
    bool sendRest = false;
    bool restSent = false;
    const std::string first(1000, 'a');
    const std::string rest(1000, 'b');
    ScriptedHTTPServer server([&](const std::string& request, int) {
        if (StartsWith(request, "HEAD "))
            return Reply{Response("200 OK")};
        // The rest once the client has taken the first piece.
        Reply reply{"HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + first, true, false, [&] {
                        std::unique_lock<std::mutex> hold(lock);
                        changed.wait_for(hold, std::chrono::seconds(10), [&] { return sendRest; });
                        return rest;
                    }};
        reply.sent = [&] {
            std::lock_guard<std::mutex> hold(lock);
            restSent = true;
            changed.notify_all();
        };
        return reply;
    });
    std::unique_ptr<Connection> connection = Make();
    connection->Connect(URI(Address(server.Port(), "/x")), u"", u"");
    // The client goes on only once the server has sent the rest, so the
    // piece it drops is one it could have read.
    AbortingBuffer received([&] {
        connection->Abort();
        std::unique_lock<std::mutex> hold(lock);
        sendRest = true;
        changed.notify_all();
        EXPECT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return restSent; }));
    });
    Vorsk::BinaryStream stream(received);
    ExpectCatalogueError<NetworkAbortedException>([&] { connection->Read(stream); }, Ids::DOWNLOAD_ABORTED);
    EXPECT_EQ(received.Bytes(), first);
}

TEST_F(HTTPProtocolTest, AnAbortBeforeConnectSendsNothing)
{
    ScriptedHTTPServer server([](const std::string&, int) { return Reply{Response("200 OK")}; });
    std::unique_ptr<Connection> connection = Make();
    connection->Abort();
    ExpectCatalogueError<NetworkAbortedException>(
        [&] { connection->Connect(URI(Address(server.Port(), "/x")), u"", u""); }, Ids::DOWNLOAD_ABORTED);
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(HTTPProtocolTest, BasicCredentialsAnswerAChallengeOnce)
{
    ScriptedHTTPServer server([](const std::string& request, int) {
        if (request.find("Authorization: BASIC ") == std::string::npos)
            return Reply{Response("401 Unauthorized", "WWW-Authenticate: Basic realm=\"r\"\r\n")};
        return Reply{Response("200 OK")};
    });
    std::unique_ptr<Connection> connection = Make();
    connection->Connect(URI(Address(server.Port(), "/x")), u"DOM\\user", u"pass word");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // "DOM\user:pass word"
    EXPECT_NE(requests[1].text.find("Authorization: BASIC RE9NXHVzZXI6cGFzcyB3b3Jk\r\n"), std::string::npos)
        << requests[1].text;
    EXPECT_NE(requests[1].text.find("Connection: Keep-Alive\r\n"), std::string::npos);
}

TEST_F(HTTPProtocolTest, AlternatingServerAndProxyChallengesEndAtTheBound)
{
    // A proxy keeps its client connections alive.
    ScriptedHTTPServer proxy([](const std::string&, int index) {
        if (index % 2 == 0)
            return Reply{Response("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"p\"\r\n"), false};
        return Reply{Response("401 Unauthorized", "WWW-Authenticate: Basic realm=\"s\"\r\n"), false};
    });
    m_Config.ProxyServer(u"127.0.0.1");
    m_Config.ProxyPort(proxy.Port());
    m_Config.ProxyUserName(u"proxyuser");
    m_Config.ProxyPassword(u"proxypass");
    std::unique_ptr<Connection> connection = Make();
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { connection->Connect(URI(u"http://origin.example/x"), u"user", u"pass"); }, Ids::FILE_NOT_FOUND);
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u + HTTPProtocol::MAX_AUTHENTICATION_STEPS);
    EXPECT_TRUE(StartsWith(requests[0].text, "HEAD http://origin.example/x HTTP/1.1\r\n"));
    EXPECT_NE(requests[1].text.find("Proxy-Authorization: BASIC cHJveHl1c2VyOnByb3h5cGFzcw==\r\n"), std::string::npos);
    EXPECT_NE(requests[2].text.find("\r\nAuthorization: BASIC dXNlcjpwYXNz\r\n"), std::string::npos) << requests[2].text;
}

TEST_F(HTTPProtocolTest, CredentialsNeverGoToAnotherHost)
{
    ScriptedHTTPServer other([](const std::string&, int) {
        return Reply{Response("401 Unauthorized", "WWW-Authenticate: Basic realm=\"elsewhere\"\r\n")};
    });
    ScriptedHTTPServer first([&](const std::string&, int) {
        return Reply{Response("302 Found", "Location: http://localhost:" + std::to_string(other.Port()) + "/y\r\n")};
    });
    std::unique_ptr<Connection> connection = Make();
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { connection->Connect(URI(Address(first.Port(), "/x")), u"user", u"secret"); }, Ids::FILE_NOT_FOUND);
    ASSERT_EQ(other.Requests().size(), 1u);
    for (const auto& request : other.Requests())
        EXPECT_EQ(request.text.find("Authorization"), std::string::npos);

    // A 407 from a server reached directly gets no proxy credentials.
    m_Config.ProxyUserName(u"proxyuser");
    m_Config.ProxyPassword(u"proxypass");
    ScriptedHTTPServer direct([](const std::string&, int) {
        return Reply{Response("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"p\"\r\n")};
    });
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { Make()->Connect(URI(Address(direct.Port(), "/x")), u"", u""); }, Ids::FILE_NOT_FOUND);
    ASSERT_EQ(direct.Requests().size(), 1u);
}

} // namespace VorskNetwork::HTTPProtocolTesting
