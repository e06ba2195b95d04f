// HTTP messages against lighttpd on the loopback interface: static files
// of every size, HEAD, and a CGI script's streamed reply (chunked).

#include "HTTPTestServers.h"

#include <VorskNetworkProtocol/VorskHTTPRequest.h>
#include <VorskNetworkProtocol/VorskHTTPResponse.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <VorskNetworkProtocol/VorskTCPActiveSocket.h>

#include <VorskNetworkHelper/VorskIP.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace VorskNetwork::HTTPLighttpdTesting {

using Testing::Lighttpd;
using Vorsk::SmartPtr;

class HTTPMessagesLighttpdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Lighttpd::Available())
            GTEST_SKIP() << "lighttpd is not installed";
        ASSERT_TRUE(Lighttpd::Instance().Started()) << Lighttpd::Instance().Log();
    }

    struct Fetched {
        std::int32_t status = 0;
        std::int32_t length = 0;
        std::string etag;
        std::int32_t lastModified = 0;
        bool chunked = false;
        std::string body;
    };

    // One request on a new connection, the body read in reads of `readSize`.
    Fetched Fetch(const std::string& path, HTTPMethod method, std::uint32_t readSize = 65536)
    {
        SmartPtr<TCPSocket> socket(new TCPActiveSocket(IP(0x7F000001u), Lighttpd::Instance().Port(), 10000, 10000));
        socket->Connect();
        const std::u16string uri = u"http://127.0.0.1:" +
                                   std::u16string(u"") + Widen(std::to_string(Lighttpd::Instance().Port())) +
                                   Widen(path);
        SmartPtr<HTTPRequest> request(new HTTPRequest(method, URI(uri), &m_Config));
        request->Send(socket);
        SmartPtr<HTTPResponse> response(new HTTPResponse);
        response->ReceiveHeader(socket, *request);
        Fetched fetched;
        fetched.status = response->StatusCode();
        fetched.length = response->Header().Entity().ContentLength();
        fetched.etag = response->Header().ETag();
        fetched.lastModified = response->Header().Entity().LastModified().UTCTime();
        fetched.chunked = response->IsChunked();
        std::string buffer(readSize, '\0');
        std::uint32_t count;
        while ((count = response->Read(socket, buffer.data(), readSize)) != 0)
            fetched.body.append(buffer.data(), count);
        EXPECT_TRUE(response->IsBodyComplete());
        return fetched;
    }

    static std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

    InternetConfig m_Config{u"Kyto", u"", 0, u"", u"", 10};
};

TEST_F(HTTPMessagesLighttpdTest, FilesOfEverySizeByteForByte)
{
    const Lighttpd& server = Lighttpd::Instance();
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1023}, std::size_t{16 * 1024 + 1},
                                   std::size_t{1} << 20, std::size_t{64} << 20}) {
        const std::string name = "file-" + std::to_string(size) + ".bin";
        const std::string content = Testing::PatternBytes(size, static_cast<std::uint32_t>(size));
        server.AddFile(name, content);
        struct stat status {};
        ASSERT_EQ(::stat((server.Root() + "/" + name).c_str(), &status), 0);

        const Fetched head = Fetch("/" + name, HEAD);
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(static_cast<std::uint32_t>(head.length), size);
        EXPECT_EQ(head.lastModified, static_cast<std::int32_t>(status.st_mtime));
        EXPECT_FALSE(head.etag.empty());
        EXPECT_EQ(head.body, "");

        const Fetched get = Fetch("/" + name, GET);
        EXPECT_EQ(get.status, 200);
        EXPECT_EQ(static_cast<std::uint32_t>(get.length), size);
        EXPECT_EQ(get.etag, head.etag);
        EXPECT_EQ(get.lastModified, head.lastModified);
        ASSERT_EQ(get.body.size(), size);
        EXPECT_TRUE(get.body == content) << name;
    }
    EXPECT_EQ(Fetch("/missing.bin", GET).status, 404);
}

TEST_F(HTTPMessagesLighttpdTest, AStreamedCGIReplyIsChunkedAndDecodedByteForByte)
{
    const Lighttpd& server = Lighttpd::Instance();
    server.AddFile("cgi/numbers.cgi", "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\n'\nseq 1 200000\n");
    ASSERT_EQ(::chmod((server.Root() + "/cgi/numbers.cgi").c_str(), 0755), 0);
    std::string expected;
    for (int i = 1; i <= 200000; ++i)
        expected += std::to_string(i) + "\n";
    for (const std::uint32_t readSize : {1000u, 1024u, 65536u, 1u << 20}) {
        const Fetched get = Fetch("/cgi/numbers.cgi", GET, readSize);
        EXPECT_EQ(get.status, 200);
        EXPECT_TRUE(get.chunked);
        EXPECT_EQ(get.length, -1);
        EXPECT_EQ(get.body.size(), expected.size()) << readSize;
        EXPECT_TRUE(get.body == expected) << readSize;
    }
}

} // namespace VorskNetwork::HTTPLighttpdTesting
