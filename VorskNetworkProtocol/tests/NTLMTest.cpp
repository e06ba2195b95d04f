// NTLM: the handler over the system's package, its tokens checked by
// python3-ntlm-auth, and the socket HTTP client's NTLM exchanges with a
// verifying server and with squid.

#include "HTTPTestServers.h"

#include <VorskNetworkProtocol/VorskHTTPProtocol.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <VorskNetworkProtocol/VorskNTLMHandler.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>

#include <VorskSecurity/VorskNTLMMessages.h>
#include <VorskSecurity/VorskSecurityPackage.h>

#include <Platform/SecurityProviders.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>

namespace VorskNetwork::NTLMTesting {

using Testing::ExpectCatalogueError;
namespace Ids = ProtocolMessages;

// Checks NTLM tokens first in isolation, then in whole HTTP exchanges. The small encoders and
// Challenge build a server's message by hand, so the handler tests need no server: FirstToken
// opens each handshake and NextToken answers the built challenge. One test swaps a registered
// entry point for a counting one and must put it back for the tests after it. The verifier test
// hands hex lines to a Python script and compares its verdicts. The exchange tests read the
// server's log, cleared in SetUp, to see which requests shared a connection. Missing outside
// programs skip a test instead of failing it.
std::string Hex(const std::string& bytes)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    // The unsigned type matters: a negative char would shift to a negative index. The byte 0xE2
    // gives 14 and 2, hence "e2".
    for (unsigned char byte : bytes) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 15];
    }
    return text;
}

// Writes each unit low byte first, the order NTLM messages use: "K" becomes 4B 00. The result has
// twice as many bytes as the text has units.
std::string Utf16(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Encodes each unit by itself, without joining surrogate pairs, so the text must stay within the
// basic plane. U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
std::string Utf8(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text) {
        if (unit < 0x80) {
            bytes += static_cast<char>(unit);
        } else if (unit < 0x800) {
            bytes += static_cast<char>(0xC0 | (unit >> 6));
            bytes += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            bytes += static_cast<char>(0xE0 | (unit >> 12));
            bytes += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return bytes;
}

// A challenge message with the given server challenge and target
// information pairs (a timestamp among them when `timestamp` is not 0).
std::string Challenge(const std::string& serverChallenge, const std::u16string& server, std::uint64_t timestamp)
{
    // Two bytes of id, two of length, then the value, low bytes first. The length counts bytes,
    // not characters: id 2 with "KYTO" starts 02 00 08 00. Only the low byte of the id is written,
    // so ids must stay below 256.
    const auto pair = [](std::uint16_t id, const std::string& value) {
        std::string bytes;
        bytes += static_cast<char>(id);
        bytes += '\0';
        bytes += static_cast<char>(value.size() & 0xFF);
        bytes += static_cast<char>(value.size() >> 8);
        return bytes + value;
    };
    std::string info = pair(2, Utf16(u"KYTO")) + pair(1, Utf16(server));
    if (timestamp != 0) {
        std::string time;
        // Eight bytes, lowest first, whatever the byte order of the machine.
        for (int i = 0; i < 8; ++i)
            time += static_cast<char>((timestamp >> (8 * i)) & 0xFF);
        info += pair(7, time);
    }
    // The empty pair with id 0 ends the list, so it has to come last.
    info += pair(0, "");
    // The length is given because the literal holds zero bytes: without it the string would end
    // after "NTLMSSP". The 24 bytes are the signature, the message type 2, an empty target name
    // with its offset, and the flags.
    std::string message("NTLMSSP\0\2\0\0\0\0\0\0\0\x30\0\0\0\x15\x82\x89\xE2", 24);
    message += serverChallenge;
    message += std::string(8, '\0');
    // The size goes in twice, as the used and the allocated length of the information.
    message += static_cast<char>(info.size() & 0xFF);
    message += static_cast<char>(info.size() >> 8);
    message += static_cast<char>(info.size() & 0xFF);
    message += static_cast<char>(info.size() >> 8);
    // The information starts at offset 0x30, 48: 24 bytes of the literal, 8 of challenge, 8 of
    // zeros, 4 of lengths and these 4. A field added before it would have to move this offset too.
    message += std::string("\x30\0\0\0", 4);
    return message + info;
}

// Counts the credentials the package frees, forwarding to it.
std::atomic<int> g_FreedCredentials{0};
// Must be set before CountingFree is registered, which calls through it unchecked.
Platform::FreeCredentialsHandleFunction g_RealFree = nullptr;

std::int32_t CountingFree(Platform::CredentialsHandle* handle)
{
    ++g_FreedCredentials;
    return g_RealFree(handle);
}

TEST(NTLMHandlerTest, TokensAsTheirPackageMakesThem)
{
    NTLMHandler handler(u"KYTO", u"crawler", u"pw");
    EXPECT_EQ(handler.MaxTokenSize(), VorskSecurity::SecurityPackage("NTLM").MaxTokenSize());
    EXPECT_EQ(handler.MaxTokenSize(), VorskSecurity::NTLM::MAX_TOKEN_SIZE);
    // Text already in the string shows that FirstToken appends to it and does not replace it.
    std::string token = "kept";
    handler.FirstToken(token);
    EXPECT_EQ(token, "kept" + VorskSecurity::NTLM::MakeNegotiateMessage());
    std::string answer;
    handler.NextToken(Challenge(std::string(8, '\x11'), u"S", 0), answer);
    // Header, LMv2 (24), NTLMv2 (16 + 28 + information + 4), names.
    EXPECT_GT(answer.size(), 64u + 24u + 48u);
    EXPECT_LE(answer.size(), handler.MaxTokenSize());
    EXPECT_EQ(answer.substr(0, 12), std::string("NTLMSSP\0\3\0\0\0", 12));

    // A challenge the package rejects gives no token and no exception.
    NTLMHandler second(u"", u"crawler", u"pw");
    std::string none;
    second.FirstToken(none);
    // Drops the negotiate message, so that the comparison below sees only what NextToken adds.
    none.clear();
    second.NextToken("not a challenge", none);
    EXPECT_EQ(none, "");
}

TEST(NTLMHandlerTest, AnEmptyUserNameHasNoCredentials)
{
    // The domain and the password are filled in, which leaves the empty user name as the cause of
    // the error.
    ExpectCatalogueError<NetworkSecurityException>([] { NTLMHandler handler(u"KYTO", u"", u"pw"); },
                                                   Ids::SECURITY_UNAVAILABLE);
}

TEST(NTLMHandlerTest, AHandlerDestroyedBeforeItsFirstTokenFreesItsCredentials)
{
    void* provider = VorskSecurity::SecurityLibrary::GetInstance().GetHandle();
    // Looked up before the counting function is registered: afterwards the lookup could return
    // CountingFree, which would then call itself without end.
    g_RealFree = reinterpret_cast<Platform::FreeCredentialsHandleFunction>(
        Platform::SecurityProviderEntryPoint(provider, "FreeCredentialsHandle"));
    ASSERT_NE(g_RealFree, nullptr);
    Platform::RegisterSecurityEntryPoint("FreeCredentialsHandle", reinterpret_cast<void*>(&CountingFree));
    g_FreedCredentials = 0;
    { NTLMHandler handler(u"", u"crawler", u"pw"); }
    { NTLMHandler handler(u"", u"crawler", u"pw"); std::string token; handler.FirstToken(token); }
    // One handler was left unused and the other had made its first token; each is destroyed at the
    // end of its own block, before the count is read. EXPECT lets the test go on to restore the
    // entry point even when the count is wrong.
    EXPECT_EQ(g_FreedCredentials.load(), 2);
    Platform::RegisterSecurityEntryPoint("FreeCredentialsHandle", reinterpret_cast<void*>(g_RealFree));
}

// ---- Checked by python3-ntlm-auth ------------------------------------------------

class NTLMVerifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Testing::NTLMVerifierServer::Available())
            GTEST_SKIP() << "python3-ntlm-auth is not installed";
    }
};

TEST_F(NTLMVerifierTest, TheLibraryRecomputesOurProofs)
{
    Vorsk::Testing::ScratchDirectory folder;
    const std::string configuration = folder.Create("openssl.cnf", Testing::LegacyOpenSSLConfiguration());
    // The fixed seed repeats the same cases on each run, so a failure can be reproduced.
    std::mt19937 random(1234);
    // Lengths run from `minimum` to `minimum + spread - 1`: (1, 12) gives 1 to 12 characters, and
    // (0, 20) gives 0 to 19, so a password can be empty.
    const auto text = [&](std::size_t minimum, std::size_t spread, const char16_t* alphabet) {
        const std::u16string letters(alphabet);
        std::u16string result;
        const std::size_t length = minimum + random() % spread;
        for (std::size_t i = 0; i < length; ++i)
            result += letters[random() % letters.size()];
        return result;
    };
    std::ostringstream input;
    int cases = 0;
    for (int i = 0; i < 40; ++i) {
        const std::u16string user = text(1, 12, u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-");
        // Every third case has no domain; the other cases have 1 to 10 letters.
        const std::u16string domain = i % 3 == 0 ? u"" : text(1, 10, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        const std::u16string password = text(0, 20, u"abcXYZ019 !#%&()*+,-./:;<=>?@[]^_{|}~\u00e9\u00fc\u20ac");
        std::string serverChallenge;
        for (int j = 0; j < 8; ++j)
            serverChallenge += static_cast<char>(random());
        // Even cases have no timestamp. In odd ones the large base keeps the sum from being 0,
        // which Challenge takes as none.
        const std::string challenge = Challenge(serverChallenge, text(1, 15, u"ABCDEFGHIJKLMNOP"),
                                                i % 2 == 0 ? 0 : 130000000000000000ull + random());
        NTLMHandler handler(domain, user, password);
        // The negotiate message is made only because it must precede the answer; the verifier is
        // not given it.
        std::string token;
        handler.FirstToken(token);
        std::string answer;
        handler.NextToken(challenge, answer);
        input << Hex(challenge) << ' ' << Hex(answer) << ' ' << Hex(Utf8(password)) << '\n';
        // The same answer with a password one character longer has to be refused, which shows that
        // the verifier does not simply accept everything.
        input << Hex(challenge) << ' ' << Hex(answer) << ' ' << Hex(Utf8(password + u"x")) << '\n';
        ++cases;
    }
    const std::string inputFile = folder.Create("messages", input.str());
    // Error output is merged in, so a script that fails shows its message in the failed
    // comparison.
    const std::string output = Vorsk::Testing::CommandOutput(
        "OPENSSL_CONF=" + configuration + " " + Testing::NTLMVerifierServer::PYTHON + " " + VORSK_NTLM_VERIFIER +
        " check < " + inputFile + " 2>&1");
    std::string expected;
    for (int i = 0; i < cases; ++i)
        expected += "OK\nBAD\n";
    EXPECT_EQ(output, expected);
}

class NTLMExchangeTest : public NTLMVerifierTest {
protected:
    void SetUp() override
    {
        NTLMVerifierTest::SetUp();
        // GTEST_SKIP returns only from the base SetUp, so without this check the server would be
        // started even where its library is missing.
        if (IsSkipped())
            return;
        ASSERT_TRUE(Testing::NTLMVerifierServer::Instance().Started()) << Testing::NTLMVerifierServer::Instance().Output();
        // Entries left by an earlier test would upset the count of log lines.
        Testing::NTLMVerifierServer::Instance().ClearLog();
    }

    // Asks the running server for its port. Copying char by char widens the text correctly because
    // it is all ASCII.
    static std::u16string Address()
    {
        const std::string text = "http://127.0.0.1:" + std::to_string(Testing::NTLMVerifierServer::Instance().Port()) + "/page";
        return std::u16string(text.begin(), text.end());
    }

    // No proxy host, port or proxy account: requests go straight to the server.
    InternetConfig m_Config{u"Kyto", u"", 0, u"", u"", 10};
};

TEST_F(NTLMExchangeTest, TheRightPasswordOverOneConnection)
{
    using Server = Testing::NTLMVerifierServer;
    std::unique_ptr<Connection> connection(CreateConnection(URI::SCHEME_HTTP, &m_Config, false));
    const std::string account = std::string(Server::DOMAIN) + "\\" + Server::USER;
    connection->Connect(URI(Address()), std::u16string(account.begin(), account.end()),
                        std::u16string(Server::PASSWORD, Server::PASSWORD + std::strlen(Server::PASSWORD)));
    Vorsk::ByteStreamBuf body;
    Vorsk::BinaryStream stream(body);
    connection->Read(stream);
    EXPECT_EQ(body.Bytes(), "hello KYTO\\crawler");
    // HEAD, then its NTLM exchange; GET, then its own. The server offered
    // NTLM and Basic in one field: NTLM was chosen, and each exchange's
    // two steps shared a connection.
    std::istringstream log(Server::Instance().Log());
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        std::string word;
        while (words >> word)
            fields.push_back(word);
        lines.push_back(fields);
    }
    // An assertion, as the indexing below relies on six lines being there.
    ASSERT_EQ(lines.size(), 6u) << Server::Instance().Log();
    const char* kinds[] = {"NONE", "NEGOTIATE", "AUTHENTICATE", "NONE", "NEGOTIATE", "AUTHENTICATE"};
    const char* methods[] = {"HEAD", "HEAD", "HEAD", "GET", "GET", "GET"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[i][1], methods[i]) << i;
        EXPECT_EQ(lines[i][2], kinds[i]) << i;
    }
    EXPECT_EQ(lines[2][3], "200");
    // The first field identifies the connection. NTLM authenticates a connection, so the answer
    // has to travel on the one that brought the challenge.
    EXPECT_EQ(lines[1][0], lines[2][0]);
    EXPECT_EQ(lines[4][0], lines[5][0]);
}

TEST_F(NTLMExchangeTest, AWrongPasswordMeetsASecond401)
{
    std::unique_ptr<Connection> connection(CreateConnection(URI::SCHEME_HTTP, &m_Config, false));
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { connection->Connect(URI(Address()), u"KYTO\\crawler", u"wrong"); }, Ids::FILE_NOT_FOUND);
    // The status stays readable after Connect has thrown, and tells this 401 apart from a file
    // that is really missing.
    EXPECT_EQ(connection->GetLastStatusCode(), 401);
    // No credentials at all: the challenge is not answered, no exchange
    // starts, and the server's 401 is the answer.
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { connection->Connect(URI(Address()), u"", u""); }, Ids::FILE_NOT_FOUND);
    EXPECT_EQ(connection->GetLastStatusCode(), 401);
}

TEST(NTLMSquidTest, TheProxyExchange)
{
    using Testing::Lighttpd;
    using Testing::Squid;
    if (!Lighttpd::Available() || !Squid::Available())
        GTEST_SKIP() << "lighttpd or squid is not installed";
    ASSERT_TRUE(Lighttpd::Instance().Started()) << Lighttpd::Instance().Log();
    const Squid& proxy = Squid::Instance(Squid::Authentication::NTLM);
    ASSERT_TRUE(proxy.Started()) << proxy.Log();
    Lighttpd::Instance().AddFile("viaproxyauth/ntlm.txt", "behind an NTLM proxy");
    // The proxy's account is in the configuration while Connect below gets empty credentials, so
    // the exchange with the proxy can only use this one.
    InternetConfig config(u"Kyto", u"127.0.0.1", proxy.Port(), u"KYTO\\crawler", u"anything", 10);
    std::unique_ptr<Connection> connection(CreateConnection(URI::SCHEME_HTTP, &config, false));
    const std::string address = "http://127.0.0.1:" + std::to_string(Lighttpd::Instance().Port()) + "/viaproxyauth/ntlm.txt";
    connection->Connect(URI(std::u16string(address.begin(), address.end())), u"", u"");
    EXPECT_EQ(connection->GetLastStatusCode(), 200);
    Vorsk::ByteStreamBuf body;
    Vorsk::BinaryStream stream(body);
    connection->Read(stream);
    // The text exists only in the file added to lighttpd, so reading it shows that the request got
    // past the proxy.
    EXPECT_EQ(body.Bytes(), "behind an NTLM proxy");
}

} // namespace VorskNetwork::NTLMTesting
