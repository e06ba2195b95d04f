// What a hostile or broken server cannot make the two web connections do,
// the socket client (HTTPProtocol) and the platform one (HTTPConnection)
// alike, against scripted servers: hold a transfer past the caller's
// deadline by sending a byte now and then, keep it waiting after an Abort,
// be sent to a redirect target the caller refused, get an Authorization the
// caller has no credentials for, or name the entity by its Content-Location.

#include "HTTPTestServers.h"

#include <VorskNetworkProtocol/VorskHTTPConnection.h>
#include <VorskNetworkProtocol/VorskHTTPProtocol.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace VorskNetwork::WebConnectionBoundsTesting {

using Testing::ExpectCatalogueError;
using Testing::ScriptedHTTPServer;
using Reply = ScriptedHTTPServer::Reply;
using Clock = std::chrono::steady_clock;
namespace Ids = ProtocolMessages;

std::u16string Address(std::uint16_t port, const std::string& path)
{
    const std::string text = "http://127.0.0.1:" + std::to_string(port) + path;
    return std::u16string(text.begin(), text.end());
}

std::string Response(const std::string& status, const std::string& fields = "", const std::string& body = "")
{
    return "HTTP/1.1 " + status + "\r\n" + fields + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Waits for `condition` (20 s at most), looking every 10 ms.
bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct Kind {
    const char* name;
    std::function<std::unique_ptr<Connection>(InternetConfig&)> make;
};

// Both ask for the body at Connect; the per-receive time-outs (30 s) are
// far longer than any bound a case expects to hold.
const Kind KINDS[] = {
    {"HTTPProtocol",
     [](InternetConfig& config) {
         std::unique_ptr<Connection> connection(new HTTPProtocol(&config));
         RequestChoices choices;
         choices.BodyWanted = true;
         connection->Choose(choices);
         return connection;
     }},
    {"HTTPConnection",
     [](InternetConfig& config) {
         auto connection = std::make_unique<HTTPConnection>(&config);
         connection->SetTimeLimit(30000);
         return std::unique_ptr<Connection>(std::move(connection));
     }},
};

class WebConnectionBoundsTest : public ::testing::TestWithParam<Kind> {
protected:
    std::unique_ptr<Connection> Make() { return GetParam().make(m_Config); }

    InternetConfig m_Config{u"Kyto", u"", 0, u"", u"", 30};
};

// A byte every 100 ms, in the status line, in the header or in the body:
// the transfer fails with a time-out at the caller's deadline (1 s), not
// at the end of the bytes (minutes) nor at a receive time-out (30 s), and
// no new attempt is made.
TEST_P(WebConnectionBoundsTest, TheDeadlineCutsATrickleWhereverItIs)
{
    struct Case {
        const char* where;
        std::string atOnce;
        std::string trickled;
    };
    const std::string filler(3000, 'a');
    const Case cases[] = {
        {"status line", "", "HTTP/1.1 200 OK\r\nX-Slow: " + filler},
        {"header", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Slow: ", filler},
        {"body", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 10000\r\n\r\nfirst", filler},
    };
    for (const Case& slow : cases) {
        SCOPED_TRACE(slow.where);
        ScriptedHTTPServer server([&](const std::string&, int) {
            Reply reply(slow.atOnce, true);
            reply.trickle = slow.trickled;
            reply.pace = std::chrono::milliseconds(100);
            return reply;
        });
        std::unique_ptr<Connection> connection = Make();
        const Clock::time_point start = Clock::now();
        connection->SetDeadline(start + std::chrono::seconds(1));
        ExpectCatalogueError<NetworkTimeOutException>(
            [&] {
                connection->Connect(URI(Address(server.Port(), "/slow")), u"", u"");
                char piece[2048];
                while (connection->Read(piece, sizeof piece) != 0) {
                }
            },
            Ids::DOWNLOAD_TIMEOUT);
        const double seconds = SecondsSince(start);
        EXPECT_GE(seconds, 0.9);
        EXPECT_LT(seconds, 10.0);
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

// An Abort from another thread ends a wait for a silent server at once,
// in the header and in the body, with no new attempt; the body so cut
// raises rather than ending early.
TEST_P(WebConnectionBoundsTest, AnAbortEndsAWaitForTheServerAtOnce)
{
    for (const bool inBody : {false, true}) {
        SCOPED_TRACE(inBody ? "body" : "header");
        ScriptedHTTPServer server([&](const std::string&, int) {
            if (!inBody)
                return Reply{"", true, true};
            Reply reply("HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\nfirst", true);
            // Then nothing for minutes.
            reply.trickle = "x";
            reply.pace = std::chrono::minutes(5);
            return reply;
        });
        std::unique_ptr<Connection> connection = Make();
        std::atomic<bool> reading{false};
        std::thread aborter([&] {
            if (WaitUntil([&] { return server.Requests().size() == 1 && (!inBody || reading.load()); })) {
                // The reader is in its wait, or about to enter it.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            connection->Abort();
        });
        const Clock::time_point start = Clock::now();
        ExpectCatalogueError<NetworkAbortedException>(
            [&] {
                connection->Connect(URI(Address(server.Port(), "/silent")), u"", u"");
                char piece[2048];
                for (;;) {
                    reading = true;
                    if (connection->Read(piece, sizeof piece) == 0)
                        break;
                }
            },
            Ids::DOWNLOAD_ABORTED);
        aborter.join();
        EXPECT_LT(SecondsSince(start), 15.0);
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

// A redirect whose target the caller's check refuses ends the transfer
// before anything goes there; a target it lets through is followed.
TEST_P(WebConnectionBoundsTest, ARedirectTheCheckRefusesIsNeverRequested)
{
    ScriptedHTTPServer target([](const std::string&, int) { return Reply{Response("200 OK", "", "arrived")}; });
    ScriptedHTTPServer first([&](const std::string& request, int) {
        const std::string path = request.substr(4, request.find(' ', 4) - 4);
        return Reply{Response("302 Found", "Location: http://127.0.0.1:" + std::to_string(target.Port()) + path + "\r\n")};
    });
    std::vector<std::u16string> shown;
    const auto check = [&](const URI& next) {
        shown.push_back(next.GetUnescapedURI());
        return next.Path() != u"/refused";
    };
    std::unique_ptr<Connection> connection = Make();
    connection->SetRedirectCheck(check);
    ExpectCatalogueError<NetworkRedirectRefusedException>(
        [&] { connection->Connect(URI(Address(first.Port(), "/refused")), u"", u""); }, Ids::REDIRECT_REFUSED);
    EXPECT_EQ(target.Connections(), 0);
    EXPECT_EQ(shown, std::vector<std::u16string>{Address(target.Port(), "/refused")});

    connection = Make();
    connection->SetRedirectCheck(check);
    connection->Connect(URI(Address(first.Port(), "/allowed")), u"", u"");
    EXPECT_EQ(connection->GetContentLocation(), Address(target.Port(), "/allowed"));
    EXPECT_EQ(target.Requests().size(), 1u);
}

// A server's challenge without credentials to answer it gets no second
// request: no empty user and password go out.
TEST_P(WebConnectionBoundsTest, WithoutCredentialsNoAuthorizationGoesOut)
{
    ScriptedHTTPServer server([](const std::string&, int) {
        return Reply{Response("401 Unauthorized", "WWW-Authenticate: Basic realm=\"r\"\r\n")};
    });
    std::unique_ptr<Connection> connection = Make();
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { connection->Connect(URI(Address(server.Port(), "/x")), u"", u""); }, Ids::FILE_NOT_FOUND);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text.find("Authorization"), std::string::npos) << requests[0].text;
}

// Content-Location, of another scheme, host or page, never becomes the
// address of the entity.
TEST_P(WebConnectionBoundsTest, TheEntityIsNamedByItsRequestNotByContentLocation)
{
    for (const std::string declared : {"file:///etc/shadow", "http://127.0.0.2:9/other.html", "other.html"}) {
        SCOPED_TRACE(declared);
        ScriptedHTTPServer server([&](const std::string&, int) {
            return Reply{Response("200 OK", "Content-Location: " + declared + "\r\n", "page")};
        });
        std::unique_ptr<Connection> connection = Make();
        connection->Connect(URI(Address(server.Port(), "/dir/page.html")), u"", u"");
        EXPECT_EQ(connection->GetContentLocation(), Address(server.Port(), "/dir/page.html"));
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(BothWebConnections, WebConnectionBoundsTest, ::testing::ValuesIn(KINDS),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

} // namespace VorskNetwork::WebConnectionBoundsTesting
