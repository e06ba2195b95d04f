// HTTP messages: request text, header lines, the header's end, bodies of
// every kind fed in every split, and the bounds on what a server may send.

#include "HTTPTestServers.h"

#include <VorskNetworkProtocol/VorskHTTPHeaders.h>
#include <VorskNetworkProtocol/VorskHTTPRequest.h>
#include <VorskNetworkProtocol/VorskHTTPResponse.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>
#include <VorskNetworkProtocol/VorskTCPActiveSocket.h>

#include <VorskNetworkHelper/VorskIP.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <sstream>

#include <VorskCore/VorskCoreExceptions.h>

namespace VorskNetwork::HTTPMessagesTesting {

using Testing::ExpectCatalogueError;
using Testing::PacketSocket;
using Vorsk::SmartPtr;

// Tests that format local times run in a fixed zone (one hour east of UTC).
class HTTPRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        m_HadZone = zone != nullptr;
        if (m_HadZone)
            m_Zone = zone;
        ::setenv("TZ", "CET-1", 1);
        ::tzset();
    }
    void TearDown() override
    {
        if (m_HadZone)
            ::setenv("TZ", m_Zone.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    // 2024-03-05 14:07:09 UTC, 15:07:09 in the test's zone.
    static constexpr std::int32_t WHEN = 1709647629;
    static constexpr const char* WHEN_TEXT = "2024/03/05 15:07:09";

private:
    bool m_HadZone = false;
    std::string m_Zone;
};

std::string RequestText(const char* uri, HTTPMethod method, InternetConfig& config,
                        const std::function<void(HTTPRequest&)>& change = {})
{
    SmartPtr<HTTPRequest> request(new HTTPRequest(method, URI(std::u16string(uri, uri + std::strlen(uri))), &config));
    request->Header().General().Date(Vorsk::DateTime(1709647629));
    if (change)
        change(*request);
    return request->Compose();
}

TEST_F(HTTPRequestTest, RequestLinesAndHeaderAsSent)
{
    InternetConfig direct(u"Crawler", u"", 0, u"", u"", 10);
    InternetConfig proxied(u"Crawler", u"proxy.lan", 3128, u"", u"", 10);
    const std::string agent = "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 95) Crawler\r\n";
    const std::string date = std::string("Date: ") + WHEN_TEXT + "\r\n";
    struct Case {
        const char* uri;
        HTTPMethod method;
        InternetConfig* config;
        std::string expected;
    } cases[] = {
        // The minimal request.
        {"http://www.example.com/dir/page.html", GET, &direct,
         "GET /dir/page.html HTTP/1.1\r\nAccept: */*\r\nConnection: Close\r\n" + date +
             "Host: www.example.com\r\n" + agent + "\r\n"},
        // An empty path is "/"; the query follows "?".
        {"http://www.example.com", HEAD, &direct,
         "HEAD / HTTP/1.1\r\nAccept: */*\r\nConnection: Close\r\n" + date + "Host: www.example.com\r\n" + agent + "\r\n"},
        {"http://h/a%20b/c?x=1&y=%C3%A9", GET, &direct,
         "GET /a%20b/c?x=1&y=%c3%a9 HTTP/1.1\r\nAccept: */*\r\nConnection: Close\r\n" + date + "Host: h\r\n" + agent +
             "\r\n"},
        // Through a proxy: the absolute address, its query once.
        {"http://www.example.com/a?b=c", GET, &proxied,
         "GET http://www.example.com/a?b=c HTTP/1.1\r\nAccept: */*\r\nConnection: Close\r\n"
         "Proxy-Connection: Keep-Alive\r\n" + date + "Host: www.example.com\r\n" + agent + "\r\n"},
        // The port only when it is not the scheme's.
        {"http://h:8080/", GET, &direct,
         "GET / HTTP/1.1\r\nAccept: */*\r\nConnection: Close\r\n" + date + "Host: h:8080\r\n" + agent + "\r\n"},
        {"http://h:80/", GET, &direct,
         "GET / HTTP/1.1\r\nAccept: */*\r\nConnection: Close\r\n" + date + "Host: h\r\n" + agent + "\r\n"},
        {"https://h:443/", GET, &direct,
         "GET / HTTP/1.1\r\nAccept: */*\r\nConnection: Close\r\n" + date + "Host: h\r\n" + agent + "\r\n"},
        {"https://h:80/", GET, &direct,
         "GET / HTTP/1.1\r\nAccept: */*\r\nConnection: Close\r\n" + date + "Host: h:80\r\n" + agent + "\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RequestText(c.uri, c.method, *c.config), c.expected) << c.uri;
}

TEST_F(HTTPRequestTest, EveryFieldInItsPlaceAndNoValueAddsALine)
{
    InternetConfig config(u"Evil\r\nX-Injected: 1", u"", 0, u"", u"", 10);
    const std::string text = RequestText("http://h/", GET, config, [](HTTPRequest& request) {
        request.Version("HTTP/1.0");
        request.Header().General().Connection("Keep-Alive");
        request.Header().Authorization("BASIC dXNlcjpwYXNz\r\nX-Injected: 2");
        request.Header().ProxyAuthorization("NTLM TlRMTVNTUAABAAAA");
        request.Header().Accept("");
    });
    EXPECT_EQ(text, std::string("GET / HTTP/1.0\r\nConnection: Keep-Alive\r\nDate: ") + WHEN_TEXT +
                        "\r\nAuthorization: BASIC dXNlcjpwYXNz  X-Injected: 2\r\nHost: h\r\n"
                        "Proxy-Authorization: NTLM TlRMTVNTUAABAAAA\r\n"
                        "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 95) Evil  X-Injected: 1\r\n\r\n");

    // The stream form is the same text.
    HTTPRequestHeader header;
    header.General().Date(Vorsk::DateTime(WHEN));
    std::ostringstream stream;
    stream << header;
    EXPECT_EQ(stream.str(), std::string("Accept: */*\r\nConnection: Close\r\nDate: ") + WHEN_TEXT + "\r\n\r\n");
}

TEST_F(HTTPRequestTest, SendWritesTheWholeRequestAtOnce)
{
    InternetConfig config(u"A", u"", 0, u"", u"", 10);
    SmartPtr<PacketSocket> socket(new PacketSocket);
    SmartPtr<HTTPRequest> request(new HTTPRequest(GET, URI(u"http://h/x"), &config));
    request->Send(socket);
    // One packet: one send.
    const std::string sent = socket->Sent();
    EXPECT_EQ(sent.rfind("GET /x HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(sent.substr(sent.size() - 4), "\r\n\r\n");
    EXPECT_NE(sent.find("Host: h\r\n"), std::string::npos);
}

// ---- Header lines ---------------------------------------------------------------

TEST(HTTPHeaderLinesTest, KnownNamesAndTheirValues)
{
    HTTPResponseHeader header;
    std::string("content-length: 1234\r\n"
                "Content-Type : text/html\r\n"            // a blank before the colon: no name
                "WWW-Authenticate: NTLM\r\n"
                "Www-Authenticate: Basic realm=\"x\"\r\n"
                "Proxy-Authenticate: Negotiate\r\n"
                "ETag: \"abc\"\r\n"
                "Location:   http://h/next\r\n"            // blanks after the colon skipped
                "Server:\tlighttpd\r\n"                    // a tab is kept
                "Last-Modified: Tue, 15 Nov 1994 08:12:31 GMT\r\n"
                "Transfer-Encoding: chunked\r\n"
                "Connection: keep-alive\r\n"
                "Proxy-Connection: close\r\n"
                "Content-Location: /real\r\n"
                "Expires: never\r\n"
                " folded continuation\r\n"
                "No colon here\r\n"
                "X-Other: ignored") >> header;
    EXPECT_EQ(header.Entity().ContentLength(), 1234);
    EXPECT_EQ(header.Entity().ContentType(), "");
    EXPECT_EQ(header.WWWAuthenticate(), "NTLM,Basic realm=\"x\"");
    EXPECT_EQ(header.ProxyAuthenticate(), "Negotiate");
    EXPECT_EQ(header.ETag(), "\"abc\"");
    EXPECT_EQ(header.Location(), "http://h/next");
    EXPECT_EQ(header.Server(), "\tlighttpd");
    EXPECT_EQ(header.Entity().LastModified().UTCTime(), 784887151);
    EXPECT_EQ(header.General().TransferEncoding(), "chunked");
    EXPECT_EQ(header.General().Connection(), "keep-alive");
    EXPECT_EQ(header.General().ProxyConnection(), "close");
    EXPECT_EQ(header.Entity().ContentLocation(), "/real");
    EXPECT_EQ(header.Entity().Expires(), "never");
}

TEST(HTTPHeaderLinesTest, ValueForms)
{
    struct Case {
        std::string lines;
        std::int32_t length;
        std::string type;
        std::string parameters;
    } cases[] = {
        {"Content-Type: text/html", -1, "text/html", ""},
        {"Content-Type: text/html; charset=utf-8", -1, "text/html", "charset=utf-8"},
        {"Content-Type: text/html;charset=utf-8; q=1", -1, "text/html", "charset=utf-8; q=1"},
        {"Content-Type: text/html;", -1, "text/html", ""},
        // An empty value before a line end sets the field; blanks alone at
        // the end of the text change nothing.
        {"Content-Type: a\r\nContent-Type:  \r\n", -1, "", ""},
        {"Content-Type: a\r\nContent-Type:  ", -1, "a", ""},
        {"Content-Length:   +42 bytes", 42, "", ""},
        {"Content-Length: none", 0, "", ""},
        {"Content-Length: 0", 0, "", ""},
        {"Content-Length: -5", -1, "", ""},
        {"Content-Length: 3000000000", static_cast<std::int32_t>(3000000000u), "", ""},
        {"Content-Length: 4294967295", -1, "", ""},
        {"Content-Length: 99999999999999999999", -1, "", ""},
        // The last line wins; LF-only and bare CR line ends.
        {"Content-Length: 1\nContent-Length: 2\rContent-Type: x", 2, "x", ""},
    };
    for (const Case& c : cases) {
        HTTPResponseHeader header;
        c.lines >> header;
        EXPECT_EQ(header.Entity().ContentLength(), c.length) << c.lines;
        EXPECT_EQ(header.Entity().ContentType(), c.type) << c.lines;
        EXPECT_EQ(header.Entity().ContentTypeInfo(), c.parameters) << c.lines;
    }
}

TEST(HTTPHeaderLinesTest, AnUnreadableDateKeepsThePreviousValue)
{
    HTTPResponseHeader header;
    const Vorsk::DateTime now = header.General().Date();
    std::string("Date: not a date\r\nLast-Modified: 32 Foo 99") >> header;
    EXPECT_EQ(header.General().Date().UTCTime(), now.UTCTime());
    EXPECT_EQ(header.Entity().LastModified().UTCTime(), 0);
    std::string("Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nLast-Modified: garbage") >> header;
    EXPECT_EQ(header.Entity().LastModified().UTCTime(), 784111777);
}

// ---- The header's end -------------------------------------------------------------

struct ParsedResponse {
    bool complete = false;
    std::int32_t status = 0;
    std::string version;
    std::string rest;
};

ParsedResponse ParseAll(const std::string& bytes)
{
    SmartPtr<HTTPResponse> response(new HTTPResponse);
    response->Append(bytes);
    ParsedResponse parsed;
    parsed.complete = response->ParseHeader();
    parsed.status = response->StatusCode();
    parsed.version = response->Version();
    if (parsed.complete)
        parsed.rest = std::string(bytes.end() - response->BodyBytesReceived(), bytes.end());
    return parsed;
}

TEST(HTTPResponseHeaderTest, WhereTheHeaderEnds)
{
    struct Case {
        std::string bytes;
        bool complete;
        std::int32_t status;
        std::string rest;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\nbody", true, 200, "body"},
        {"HTTP/1.1 200 OK\nServer: x\n\nbody", true, 200, "body"},
        {"HTTP/1.1 404 Not Found\r\r", true, 404, ""},
        // The empty line right after the status line: an empty header.
        {"HTTP/1.1 204 No Content\r\n\r\nrest", true, 204, "rest"},
        // An interim 100 before the final response.
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 301 Moved\r\nLocation: /x\r\n\r\n", true, 301, ""},
        {"HTTP/1.1 100 Continue\r\n\r\n", false, 0, ""},
        {"HTTP/1.1 200 OK\r\nServer: x\r\n\r", false, 200, ""},
        {"HTTP/1.1 200 OK", false, 0, ""},
        {"", false, 0, ""},
        // No readable status: 0.
        {"garbage\r\n\r\n", true, 0, ""},
        {"HTTP/1.1 99999999999 Big\r\n\r\n", true, 0, ""},
    };
    for (const Case& c : cases) {
        const ParsedResponse parsed = ParseAll(c.bytes);
        EXPECT_EQ(parsed.complete, c.complete) << Vorsk::Testing::Hex(c.bytes);
        EXPECT_EQ(parsed.status, c.status) << c.bytes;
        EXPECT_EQ(parsed.rest, c.rest) << c.bytes;
    }
    EXPECT_EQ(ParseAll("HTTP/1.0 200 OK\r\n\r\n").version, "HTTP/1.0");
}

TEST(HTTPResponseHeaderTest, AHeaderSplitOverReceivesIsFoundOnceItsEmptyLineArrives)
{
    const std::string bytes = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 3\r\nETag: \"e\"\r\n\r\nabc";
    const std::size_t headerEnd = bytes.find("\r\n\r\nabc") + 4;
    SmartPtr<HTTPResponse> response(new HTTPResponse);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        response->Append(bytes.substr(i, 1));
        EXPECT_EQ(response->ParseHeader(), i + 1 >= headerEnd) << i;
    }
    EXPECT_EQ(response->StatusCode(), 200);
    EXPECT_EQ(response->Header().ETag(), "\"e\"");
    EXPECT_EQ(response->BodyBytesReceived(), 3u);
}

// ---- Chunked bodies ------------------------------------------------------------------

TEST(HTTPChunkedTest, DecodesInPlaceAcrossAnyPieces)
{
    const std::string body = "5\r\nhello\r\n1A;name=value\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nTrailer: x\r\n\r\n";
    const std::string expected = "helloabcdefghijklmnopqrstuvwxyz";
    // Whole.
    {
        SmartPtr<HTTPResponse> response(new HTTPResponse);
        std::string data = body;
        EXPECT_EQ(response->Dechunk(data), expected.size());
        EXPECT_EQ(data, expected);
        EXPECT_TRUE(response->IsBodyComplete());
    }
    // A byte at a time, and every cut in two.
    {
        SmartPtr<HTTPResponse> response(new HTTPResponse);
        std::string pending;
        std::string decoded;
        for (char c : body) {
            pending.push_back(c);
            const std::uint32_t count = response->Dechunk(pending);
            decoded += pending.substr(0, count);
            pending.erase(0, count);
        }
        EXPECT_EQ(decoded, expected);
        EXPECT_TRUE(response->IsBodyComplete());
    }
    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
        SmartPtr<HTTPResponse> response(new HTTPResponse);
        std::string pending = body.substr(0, cut);
        std::uint32_t count = response->Dechunk(pending);
        std::string decoded = pending.substr(0, count);
        pending.erase(0, count);
        pending += body.substr(cut);
        count = response->Dechunk(pending);
        decoded += pending.substr(0, count);
        EXPECT_EQ(decoded, expected) << cut;
        EXPECT_TRUE(response->IsBodyComplete()) << cut;
    }
}

TEST(HTTPChunkedTest, LineEndsOfEitherKind)
{
    SmartPtr<HTTPResponse> response(new HTTPResponse);
    std::string data = "3\nabc\n2\r\nde\r0\n\n";
    EXPECT_EQ(response->Dechunk(data), 5u);
    EXPECT_EQ(data, "abcde");
    EXPECT_TRUE(response->IsBodyComplete());
}

TEST(HTTPChunkedTest, JunkSizesRaiseUnexpectedDataAndNeverLoop)
{
    const std::string cases[] = {
        "zz\r\nabc\r\n",                       // no hexadecimal digit
        " 5\r\nhello\r\n",                     // not starting with one
        "123456789\r\n",                       // nine digits
        "5\r\nhelloXX\r\n0\r\n\r\n",           // data not followed by a line end
        std::string(5000, '1'),                // no line end within 4 KiB
        "5;" + std::string(5000, 'x') + "\r\n", // an extension past 4 KiB
    };
    for (const std::string& bytes : cases) {
        SmartPtr<HTTPResponse> response(new HTTPResponse);
        std::string data = bytes;
        ExpectCatalogueError<NetworkException>([&] { response->Dechunk(data); }, ProtocolMessages::UNEXPECTED_DATA);
    }
    // Eight digits are the most, and a waiting line is no error.
    SmartPtr<HTTPResponse> response(new HTTPResponse);
    std::string data = "0000000A\r\n0123456789\r\n" + std::string(4000, 'F');
    EXPECT_EQ(response->Dechunk(data), 10u);
    EXPECT_FALSE(response->IsBodyComplete());
}

// ---- Bodies from a socket, in every split --------------------------------------------

struct ReadResult {
    std::int32_t status = 0;
    std::string contentType;
    std::int32_t length = 0;
    std::string body;
    bool complete = false;
};

// Feeds the pieces (each one receive), closes, and reads the whole response
// with reads of `readSize`.
ReadResult ReadPieces(const std::vector<std::string>& pieces, HTTPMethod method = GET, std::uint32_t readSize = 1000)
{
    SmartPtr<PacketSocket> socket(new PacketSocket);
    for (const std::string& piece : pieces)
        socket->Feed(piece);
    socket->Close();
    InternetConfig config(u"A", u"", 0, u"", u"", 10);
    SmartPtr<HTTPRequest> request(new HTTPRequest(method, URI(u"http://h/"), &config));
    SmartPtr<HTTPResponse> response(new HTTPResponse);
    response->ReceiveHeader(socket, *request);
    ReadResult result;
    result.status = response->StatusCode();
    result.contentType = response->Header().Entity().ContentType();
    result.length = response->Header().Entity().ContentLength();
    std::string buffer(readSize, '\0');
    for (int guard = 0; guard < 100000; ++guard) {
        const std::uint32_t count = response->Read(socket, buffer.data(), readSize);
        if (count == 0)
            break;
        result.body.append(buffer.data(), count);
    }
    result.complete = response->IsBodyComplete();
    return result;
}

TEST(HTTPResponseBodyTest, EveryResponseReadsTheSameCutAtEverySplitPoint)
{
    const std::string responses[] = {
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\n0123456789",
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: Chunked\r\n\r\n"
        "4\r\n0123\r\n6;x=y\r\n456789\r\n0\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n0123456789",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\nContent-Type: text/plain\n\n0123456789",
    };
    for (const std::string& bytes : responses) {
        const ReadResult whole = ReadPieces({bytes});
        EXPECT_EQ(whole.status, 200) << bytes;
        EXPECT_EQ(whole.contentType, "text/plain");
        EXPECT_EQ(whole.body, "0123456789") << bytes;
        for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
            for (std::uint32_t readSize : {1u, 4u, 1000u}) {
                // A packet longer than a receive would be cut short: reads
                // of a length-delimited body receive no more than asked.
                if (readSize < bytes.size() - cut && bytes.find("chunked") == std::string::npos &&
                    bytes.find("Chunked") == std::string::npos)
                    continue;
                const ReadResult split = ReadPieces({bytes.substr(0, cut), bytes.substr(cut)}, GET, readSize);
                EXPECT_EQ(split.status, 200) << cut;
                EXPECT_EQ(split.body, whole.body) << bytes << " cut at " << cut << " read " << readSize;
                EXPECT_TRUE(split.complete);
            }
        }
    }
}

TEST(HTTPResponseBodyTest, ALengthOfTenReadAsFourFourTwo)
{
    SmartPtr<PacketSocket> socket(new PacketSocket);
    socket->Feed("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789junk after the body");
    InternetConfig config(u"A", u"", 0, u"", u"", 10);
    SmartPtr<HTTPRequest> request(new HTTPRequest(GET, URI(u"http://h/"), &config));
    SmartPtr<HTTPResponse> response(new HTTPResponse);
    response->ReceiveHeader(socket, *request);
    char buffer[4];
    std::vector<std::uint32_t> counts;
    std::string body;
    for (int i = 0; i < 4; ++i) {
        counts.push_back(response->Read(socket, buffer, 4));
        body.append(buffer, counts.back());
    }
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{4, 4, 2, 0}));
    EXPECT_EQ(body, "0123456789");
    EXPECT_TRUE(response->IsBodyComplete());
}

TEST(HTTPResponseBodyTest, BodilessResponses)
{
    // A HEAD's response, and a length of 0, have no body; one without a
    // length ends at the close.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
    EXPECT_EQ(ReadPieces({head}, HEAD).body, "");
    EXPECT_TRUE(ReadPieces({head}, HEAD).complete);
    EXPECT_EQ(ReadPieces({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "ignored"}).body, "");
    const ReadResult closed = ReadPieces({"HTTP/1.1 200 OK\r\n\r\nab", "cd", "ef"});
    EXPECT_EQ(closed.body, "abcdef");
    EXPECT_EQ(closed.length, -1);
    // A HEAD answered as chunked, with and without the zero-size chunk.
    const ReadResult headChunked = ReadPieces({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"}, HEAD);
    EXPECT_TRUE(headChunked.complete);
    EXPECT_EQ(headChunked.body, "");
    EXPECT_EQ(ReadPieces({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"}, HEAD).body, "");
}

TEST(HTTPResponseBodyTest, AServerThatClosesBeforeTheHeaderEnds)
{
    const ReadResult partial = ReadPieces({"HTTP/1.1 200 OK\r\nContent-Type: text/pl"});
    EXPECT_EQ(partial.status, 200);
    EXPECT_EQ(partial.contentType, "text/pl");
    EXPECT_TRUE(partial.complete);
    EXPECT_EQ(partial.body, "");
    const ReadResult nothing = ReadPieces({});
    EXPECT_EQ(nothing.status, 0);
    EXPECT_TRUE(nothing.complete);
}

// ---- Against a scripted loopback server ----------------------------------------------

class HTTPScriptedTest : public ::testing::Test {
protected:
    // Sends a GET to the server and reads the header.
    SmartPtr<HTTPResponse> Exchange(Testing::ScriptedHTTPServer& server)
    {
        m_Socket = new TCPActiveSocket(IP(0x7F000001u), server.Port(), 5000, 5000);
        m_Socket->Connect();
        SmartPtr<HTTPRequest> request(new HTTPRequest(GET, URI(u"http://127.0.0.1/"), &m_Config));
        request->Send(m_Socket);
        SmartPtr<HTTPResponse> response(new HTTPResponse);
        response->ReceiveHeader(m_Socket, *request);
        return response;
    }

    InternetConfig m_Config{u"A", u"", 0, u"", u"", 5};
    SmartPtr<TCPSocket> m_Socket;
};

TEST_F(HTTPScriptedTest, AnEndlessHeaderStopsAtItsBound)
{
    std::string flood = "HTTP/1.1 200 OK\r\n";
    while (flood.size() < 2 * HTTPResponse::MAX_HEADER_SIZE)
        flood += "X-Filler: " + std::string(100, 'a') + "\r\n";
    Testing::ScriptedHTTPServer server([&](const std::string&, int) { return Testing::ScriptedHTTPServer::Reply{flood}; });
    SmartPtr<HTTPResponse> response;
    ExpectCatalogueError<NetworkException>([&] { response = Exchange(server); }, ProtocolMessages::UNEXPECTED_DATA);
}

TEST_F(HTTPScriptedTest, JunkChunkSizesFromTheNetwork)
{
    Testing::ScriptedHTTPServer server([](const std::string&, int) {
        return Testing::ScriptedHTTPServer::Reply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nXYZ\r\n"};
    });
    SmartPtr<HTTPResponse> response = Exchange(server);
    char buffer[100];
    ExpectCatalogueError<NetworkException>([&] { response->Read(m_Socket, buffer, sizeof buffer); },
                                           ProtocolMessages::UNEXPECTED_DATA);
}

TEST_F(HTTPScriptedTest, ABodyWithoutLengthEndsAtTheClose)
{
    const std::string body = Testing::PatternBytes(100000, 7);
    Testing::ScriptedHTTPServer server(
        [&](const std::string&, int) { return Testing::ScriptedHTTPServer::Reply{"HTTP/1.1 200 OK\r\n\r\n" + body}; });
    SmartPtr<HTTPResponse> response = Exchange(server);
    std::string received;
    char buffer[4096];
    std::uint32_t count;
    while ((count = response->Read(m_Socket, buffer, sizeof buffer)) != 0)
        received.append(buffer, count);
    EXPECT_EQ(received, body);
    EXPECT_EQ(response->BodyBytesReceived(), body.size());
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text.rfind("GET / HTTP/1.1\r\nAccept: */*\r\nConnection: Close\r\n", 0), 0u);
}

} // namespace VorskNetwork::HTTPMessagesTesting

namespace VorskNetwork::HTTPMessagesTesting {

// Dates in the form servers send are read without the general grammar:
// the same instants as the grammar gives, and the grammar for the rest.
TEST(HTTPHeaderLinesTest, ServerDatesReadAsTheDateGrammarReadsThem)
{
    std::vector<std::int64_t> instants = {0, 951782400 /* 2000-02-29 */, 1709647629, 2147483647 - 86400,
                                          68169600 /* 1972-02-29 */, 4107542399 - 2147483648LL};
    std::mt19937 random(11);
    for (int i = 0; i < 300; ++i)
        instants.push_back(random() % 2147483647u);
    for (const std::int64_t instant : instants) {
        const std::time_t time = static_cast<std::time_t>(instant);
        std::tm fields{};
        ::gmtime_r(&time, &fields);
        char text[64];
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &fields);
        HTTPResponseHeader header;
        (std::string("Last-Modified: ") + text) >> header;
        EXPECT_EQ(header.Entity().LastModified().UTCTime(), Vorsk::DateTime(std::string(text), "").UTCTime()) << text;
    }
    for (const char* text : {"Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994", "Mon, 06 Nov 1994 08:49:37 GMT",
                             "Sun, 31 Feb 2001 08:49:37 GMT", "Sun, 06 Nov 2040 08:49:37 GMT", "Sun, 06 Nov 1994 24:00:00 GMT"}) {
        HTTPResponseHeader header;
        (std::string("Last-Modified: ") + text) >> header;
        std::int32_t expected = 0;
        try {
            expected = Vorsk::DateTime(std::string(text), "").UTCTime();
        } catch (const Vorsk::DateTimeException&) {
        }
        EXPECT_EQ(header.Entity().LastModified().UTCTime(), expected) << text;
    }
}

} // namespace VorskNetwork::HTTPMessagesTesting
