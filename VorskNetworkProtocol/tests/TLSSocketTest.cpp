// The TLS client socket against "openssl s_server" with certificates made
// at test time, plain TCP peers, and the TLS 1.0 key arithmetic against
// OpenSSL's own TLS1-PRF.

#include "TLSTestPeers.h"

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskTLSRandom.h>
#include <VorskNetworkProtocol/VorskTLSSocket.h>
#include <VorskNetworkProtocol/VorskTrustedCertificates.h>

#include <VorskNetworkHelper/VorskIP.h>

#include <VorskBase/VorskSmartPtr.h>

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <poll.h>

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>

namespace VorskNetwork::TLSSocketTesting {

using Testing::OpenSSLServer;
using Testing::TestCertificates;
using Vorsk::Testing::Utf8;
using Leaf = TestCertificates::Leaf;

// MakeSocket hands this value over for both time-out arguments of the socket. The silent peer test
// passes 300 instead, because there the wait always runs out.
constexpr std::int32_t TIME_OUT = 5000;

// ---- The socket ---------------------------------------------------------------

class TLSSocketTest : public Testing::TrustedAuthorityTest {
protected:

    // "openssl s_server -rev" with `leaf`, started once per program.
    static const OpenSSLServer& ReversingServer(Leaf leaf)
    {
        // Statics are destroyed in reverse order, so the servers in the map go before the folder
        // they run in.
        static Vorsk::Testing::ScratchDirectory folder;
        static std::map<Leaf, std::unique_ptr<OpenSSLServer>> servers;
        // operator[] adds an empty pointer for a leaf seen for the first time, and the reference
        // lets the assignment below fill the map entry itself. A server that failed to start stays
        // in the map, so callers check Started() before using it.
        std::unique_ptr<OpenSSLServer>& server = servers[leaf];
        if (!server)
            server = std::make_unique<OpenSSLServer>(leaf, std::vector<std::string>{"-rev"}, folder.Path());
        return *server;
    }

    static Vorsk::SmartPtr<TLSSocket> MakeSocket(const std::string& host, std::uint16_t port,
                                                 std::int32_t timeOut = TIME_OUT)
    {
        return Vorsk::SmartPtr<TLSSocket>(new TLSSocket(IP(host), port, timeOut, timeOut));
    }

    // Connect must fail with a NetworkException of exactly `text`.
    static void ExpectRefused(TLSSocket& socket, const std::string& text, int line = __builtin_LINE())
    {
        // The default argument __builtin_LINE() is evaluated at the call, so a failure in here is
        // reported with the line of the test that called.
        SCOPED_TRACE(line);
        try {
            socket.Connect();
            ADD_FAILURE() << "the handshake succeeded";
        } catch (const NetworkException& error) {
            EXPECT_EQ(Utf8(error.What()), text);
            EXPECT_EQ(error.GetMessageInfo().Get(), nullptr);
        }
    }

    // Sends a line and reads the answer up to its line feed.
    static std::string Exchange(TLSSocket& socket, const std::string& line)
    {
        // A fatal ASSERT needs a function returning void, so a short send is only recorded here
        // and the read still follows.
        EXPECT_EQ(socket.Send(line.data(), static_cast<std::uint32_t>(line.size())), line.size());
        std::string answer;
        char piece[256];
        // One Receive may bring only part of the answer, so pieces are joined until a line feed
        // shows up. A count of 0 ends the loop too, and the caller then compares an incomplete
        // line instead of looping forever.
        while (answer.find('\n') == std::string::npos) {
            const std::uint32_t count = socket.Receive(piece, sizeof piece);
            if (count == 0)
                break;
            answer.append(piece, count);
        }
        return answer;
    }
};

TEST_F(TLSSocketTest, DataRoundTripsOverAVerifiedSession)
{
    const OpenSSLServer& server = ReversingServer(Leaf::LOCAL);
    ASSERT_TRUE(server.Started()) << server.Log();
    // The LOCAL leaf carries both names, so the address and the host name must both verify. Each
    // socket goes out of scope before the next connects, which frees the server for it.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        auto socket = MakeSocket(host, server.Port());
        socket->Connect();
        EXPECT_NE(socket->GetLocalPortNumber(), 0);
        // The server reverses the text but leaves the line feed at the end, which is what stops
        // the loop in Exchange.
        EXPECT_EQ(Exchange(*socket, "hello over TLS\n"), "SLT revo olleh\n") << host;
        // Lines of several records each way.
        std::string line;
        for (int i = 0; i < 2000; ++i)
            line += std::to_string(i % 10);
        const std::string reversed(line.rbegin(), line.rend());
        // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 2001
        // characters. Repeating on one session also shows that no bytes of an earlier answer are
        // left over.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Exchange(*socket, line + "\n") == reversed + "\n") << host;
    }
}

TEST_F(TLSSocketTest, CertificatesThatDoNotVerifyAreBadResponses)
{
    // An authority the client does not trust.
    const OpenSSLServer& local = ReversingServer(Leaf::LOCAL);
    ASSERT_TRUE(local.Started()) << local.Log();
    // Only the client's trust changes; the server and its leaf are the ones that pass in the round
    // trip test.
    TrustedCertificates::SetAuthorityFile(TestCertificates::Instance().OtherAuthorityFile());
    ExpectRefused(*MakeSocket("127.0.0.1", local.Port()), "BAD server response");
    // The setting is process-wide and TearDown comes too late for the cases below: without this
    // line they would be refused for their authority and prove nothing about dates or names.
    TrustedCertificates::SetAuthorityFile(TestCertificates::Instance().AuthorityFile());

    for (const Leaf leaf : {Leaf::EXPIRED, Leaf::OTHER_NAME}) {
        const OpenSSLServer& server = ReversingServer(leaf);
        ASSERT_TRUE(server.Started()) << server.Log();
        ExpectRefused(*MakeSocket("127.0.0.1", server.Port()), "BAD server response");
    }

    // A leaf that names localhost only: the name passes, the bare address
    // does not.
    const OpenSSLServer& named = ReversingServer(Leaf::NAME_ONLY);
    ASSERT_TRUE(named.Started()) << named.Log();
    {
        // s_server serves one connection at a time: this one ends first.
        auto byName = MakeSocket("localhost", named.Port());
        byName->Connect();
        EXPECT_EQ(Exchange(*byName, "ab\n"), "ba\n");
    }
    ExpectRefused(*MakeSocket("127.0.0.1", named.Port()), "BAD server response");
}

TEST_F(TLSSocketTest, APeerThatSpeaksNoTLSIsAnInvalidResponse)
{
    Testing::LoopbackListener listener;
    std::thread peer([&listener] {
        char piece[4096];
        {
            // A greeting of another protocol, then reading until the
            // client gives up.
            Testing::Descriptor connection = listener.Accept();
            // The greeting arrives where the client expects the header of a TLS record.
            Testing::SendAll(connection.Get(), "220 ready for something else\r\n");
            // Closing with the client's bytes still unread could reset the connection, and the
            // client might then see a receive error before it had looked at the greeting.
            while (::recv(connection.Get(), piece, sizeof piece, 0) > 0) {
            }
        }
        // A peer that reads the hello and closes.
        Testing::Descriptor connection = listener.Accept();
        // The hello is read first so that the close is an orderly end of stream and not a reset.
        EXPECT_GT(::recv(connection.Get(), piece, sizeof piece, 0), 0);
    });
    // The two calls meet the two peers in the order in which the thread accepts them: first the
    // greeting, then the close.
    ExpectRefused(*MakeSocket("127.0.0.1", listener.Port()), "Invalid response from server");
    ExpectRefused(*MakeSocket("127.0.0.1", listener.Port()), "Invalid response from server");
    peer.join();
}

TEST_F(TLSSocketTest, ASilentPeerTimesOutInTheHandshake)
{
    Testing::LoopbackListener listener;
    // Declared outside the thread so that the accepted connection stays open after the thread
    // function returns. If it closed there, Connect would meet an end of stream and not a
    // time-out.
    Testing::Descriptor held;
    std::thread peer([&listener, &held] { held = listener.Accept(); });
    auto socket = MakeSocket("127.0.0.1", listener.Port(), 300);
    EXPECT_THROW(socket->Connect(), TCPSocketReceiveTimeoutException);
    peer.join();
}

TEST_F(TLSSocketTest, AServerOfferingOnlyTLS10IsRefused)
{
    static Vorsk::Testing::ScratchDirectory folder;
    // The options are pasted unquoted into a shell command, so the cipher string brings its own
    // single quotes. Security level 0 is needed because OpenSSL 3 does not negotiate TLS 1.0 at
    // higher levels.
    static OpenSSLServer server(Leaf::LOCAL, {"-rev", "-tls1", "-cipher", "'DEFAULT:@SECLEVEL=0'"}, folder.Path());
    ASSERT_TRUE(server.Started()) << server.Log();
    // The client's protocol range starts above TLS 1.0: the server's alert
    // (or its hello for an older version) ends the handshake.
    try {
        MakeSocket("127.0.0.1", server.Port())->Connect();
        ADD_FAILURE() << "a TLS 1.0 session was made";
    } catch (const NetworkException& error) {
        const std::string text = Utf8(error.What());
        EXPECT_TRUE(text == "Invalid response from server" || text == "BAD server response") << text;
    }
}

TEST_F(TLSSocketTest, AFailedConnectMayBeTriedAgain)
{
    const OpenSSLServer& server = ReversingServer(Leaf::LOCAL);
    ASSERT_TRUE(server.Started()) << server.Log();
    // Both attempts use this one object, so a refused handshake must leave nothing behind that
    // spoils the second Connect, and the restored authority file must take effect on it.
    auto socket = MakeSocket("127.0.0.1", server.Port());
    TrustedCertificates::SetAuthorityFile(TestCertificates::Instance().OtherAuthorityFile());
    ExpectRefused(*socket, "BAD server response");
    TrustedCertificates::SetAuthorityFile(TestCertificates::Instance().AuthorityFile());
    socket->Connect();
    EXPECT_EQ(Exchange(*socket, "again\n"), "niaga\n");
}

// Passes one connection on to a server on `port`; once Cut() was called,
// the next piece from the server is passed on only up to the middle of
// its first record, and both connections end.
class CuttingRelay {
public:
    explicit CuttingRelay(std::uint16_t port)
        : m_Thread([this, port] {
              Testing::Descriptor client = m_Listener.Accept();
              Testing::Descriptor server = Testing::Connect(port);
              Relay(client.Get(), server.Get());
          })
    {
    }
    // Waits for the relay to finish. In the test the socket is declared after the relay and so
    // destroyed first, which lets the thread see the client's end even when the test stops early.
    ~CuttingRelay() { m_Thread.join(); }

    std::uint16_t Port() const { return m_Listener.Port(); }
    // Called from the test's thread while the relay thread reads the flag, hence the atomic.
    void Cut() { m_Cut = true; }

private:
    void Relay(int client, int server)
    {
        // Index 0 is the client and 1 the server, so 1 - side is always the opposite end.
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char piece[65536];
        for (;;) {
            // Ten seconds without traffic, or an error from poll, ends the relay, which bounds the
            // join in the destructor.
            if (::poll(ends, 2, 10000) <= 0)
                return;
            for (int side = 0; side < 2; ++side) {
                // poll reports hang-ups and errors unasked. They must reach the recv below, which
                // then returns 0 or less and ends the relay; skipping them would make the loop
                // spin.
                if ((ends[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                const ssize_t count = ::recv(ends[side].fd, piece, sizeof piece, 0);
                if (count <= 0)
                    return;
                std::size_t passed = static_cast<std::size_t>(count);
                // A TLS record starts with a 5-byte header whose last two bytes are the payload
                // length, high byte first. More than 5 bytes are required so that the length can
                // be read; the piece is taken to start at a record.
                const bool cut = side == 1 && m_Cut && count > 5;
                if (cut)
                    passed = 5 + ((static_cast<unsigned char>(piece[3]) << 8 | static_cast<unsigned char>(piece[4])) / 2);
                // The length comes from the header and may exceed what was received. A payload
                // length of 24 passes 5 + 12 = 17 bytes; one of 16000 with only 1000 bytes read
                // would give 8005, which is limited to 1000.
                Testing::SendAll(ends[1 - side].fd, std::string(piece, std::min(passed, static_cast<std::size_t>(count))));
                if (cut)
                    return;
            }
        }
    }

    Testing::LoopbackListener m_Listener;
    std::atomic<bool> m_Cut{false};
    std::thread m_Thread;
};

TEST_F(TLSSocketTest, APeerClosingInsideARecordIsAReceiveError)
{
    const OpenSSLServer& server = ReversingServer(Leaf::LOCAL);
    ASSERT_TRUE(server.Started()) << server.Log();
    CuttingRelay relay(server.Port());
    auto socket = MakeSocket("127.0.0.1", relay.Port());
    socket->Connect();
    // A full exchange first proves that the session works through the relay, so the later failure
    // can only come from the cut.
    EXPECT_EQ(Exchange(*socket, "first\n"), "tsrif\n");
    relay.Cut();
    const std::string line = "second\n";
    socket->Send(line.data(), static_cast<std::uint32_t>(line.size()));
    char piece[256];
    // A Receive that returned 0 would report an orderly end, leave the loop without throwing and
    // fail the test. Bytes delivered before the error are allowed.
    EXPECT_THROW(
        {
            while (socket->Receive(piece, sizeof piece) > 0) {
            }
        },
        TCPSocketReceiveException);
}

// ---- The key arithmetic --------------------------------------------------------

// OpenSSL's TLS 1.0 PRF (MD5 and SHA-1 halves) to `size` bytes.
std::string ReferencePRF(const std::string& secret, const std::string& labelSeed, std::size_t size)
{
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "TLS1-PRF", nullptr);
    EVP_KDF_CTX* context = EVP_KDF_CTX_new(kdf);
    // The context holds its own reference to the algorithm, so this one can be released already.
    EVP_KDF_free(kdf);
    // A writable array, since the parameter constructor takes a non-const pointer; the length 0
    // passed with it makes OpenSSL measure the string.
    char digest[] = "MD5-SHA1";
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SECRET, const_cast<char*>(secret.data()), secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SEED, const_cast<char*>(labelSeed.data()), labelSeed.size()),
        OSSL_PARAM_construct_end()};
    std::string output(size, '\0');
    const int derived = EVP_KDF_derive(context, reinterpret_cast<unsigned char*>(output.data()), size, parameters);
    EVP_KDF_CTX_free(context);
    EXPECT_EQ(derived, 1);
    return output;
}

std::string ReferenceDigest(const char* name, const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // The result is raw bytes, not hex: 16 for MD5 and 20 for SHA1.
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &size, EVP_get_digestbyname(name), nullptr), 1);
    return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string RandomBytes(std::mt19937& random, std::size_t size)
{
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

TLSRandom RandomHello(std::mt19937& random)
{
    std::array<std::uint8_t, TLSRandom::RANDOM_BYTES> bytes{};
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return TLSRandom(static_cast<std::uint32_t>(random()), bytes);
}

TEST(TLSKeyArithmetic, PRFAgreesWithOpenSSL)
{
    // A fixed seed gives the same inputs on every run, so a failure can be repeated.
    std::mt19937 random(2246);
    // The sizes cover odd and even splits. With 1 byte both halves are that same byte; 200 gives
    // halves of 100, longer than the 64-byte block of HMAC, which then hashes the key first.
    for (const std::size_t secretSize : {1, 2, 13, 47, 48, 64, 200}) {
        const std::string secret = RandomBytes(random, secretSize);
        const std::string seed = RandomBytes(random, 64);
        // Text already in the output shows that PRF appends and does not overwrite.
        std::string output = "kept";
        TLSSocket::PRF(secret, "master_secret", seed, output);
        ASSERT_EQ(output.size(), 4 + TLSSocket::PRF_SIZE);
        EXPECT_EQ(output.substr(0, 4), "kept");
        EXPECT_EQ(output.substr(4), ReferencePRF(secret, "master_secret" + seed, 48)) << secretSize;
    }
}

TEST(TLSKeyArithmetic, AnOddSecretSharesItsMiddleByte)
{
    std::mt19937 random(47);
    const std::string secret = RandomBytes(random, 47);
    const std::string seed = "label" + RandomBytes(random, 20);
    std::string md5;
    std::string sha1;
    // 47 bytes split into halves of 24, rounded up: bytes 0 to 23 and bytes 23 to 46, so byte 23
    // is in both.
    TLSSocket::ComputePHash(TLSSocket::MAC_MD5, secret.substr(0, 24), seed, 48, md5);
    TLSSocket::ComputePHash(TLSSocket::MAC_SHA1, secret.substr(23, 24), seed, 48, sha1);
    // ComputePHash appends whole digests until the size is reached: 3 x 16 = 48 fits exactly,
    // while SHA-1 goes past it with 3 x 20 = 60. XOR then drops the last 12 bytes.
    EXPECT_EQ(md5.size(), 48u);  // three MD5 outputs
    EXPECT_EQ(sha1.size(), 60u); // three SHA-1 outputs
    std::string expected;
    TLSSocket::XOR(md5, sha1, expected);
    ASSERT_EQ(expected.size(), 48u);
    std::string output;
    // The seed above already starts with the five letters of the label, which PRF takes separately
    // and puts in front itself.
    TLSSocket::PRF(secret, "label", seed.substr(5), output);
    EXPECT_EQ(output, expected);
}

TEST(TLSKeyArithmetic, AnEmptySecretStillGives48Bytes)
{
    std::string output;
    TLSSocket::PRF("", "key expansion", "seed", output);
    EXPECT_EQ(output.size(), 48u);
    EXPECT_NE(output, std::string(48, '\0'));
    std::string again;
    TLSSocket::PRF("", "key expansion", "seed", again);
    EXPECT_EQ(output, again);
}

TEST(TLSKeyArithmetic, XORCoversTheShorterInput)
{
    std::mt19937 random(6);
    struct Case {
        std::size_t left, right;
    };
    // 48 and 60 are the lengths PRF really combines, tried in both orders; 0 and 5 must give an
    // empty output.
    for (const Case& sizes : {Case{48, 60}, Case{6, 6}, Case{0, 5}, Case{3, 1}, Case{60, 48}}) {
        const std::string a = RandomBytes(random, sizes.left);
        const std::string b = RandomBytes(random, sizes.right);
        std::string output;
        TLSSocket::XOR(a, b, output);
        ASSERT_EQ(output.size(), std::min(sizes.left, sizes.right));
        for (std::size_t i = 0; i < output.size(); ++i)
            EXPECT_EQ(output[i], static_cast<char>(a[i] ^ b[i])) << i;
    }
}

TEST(TLSKeyArithmetic, DerivationsAgreeWithOpenSSL)
{
    std::mt19937 random(8);
    for (int round = 0; round < 8; ++round) {
        const TLSRandom client = RandomHello(random);
        const TLSRandom server = RandomHello(random);
        const std::string preMaster = "\x03\x01" + RandomBytes(random, 46);
        const std::string master = TLSSocket::MasterSecret(preMaster, client, server);
        // The client's random comes first here, while the key expansion below puts the server's
        // first. Swapping either order would give different keys.
        EXPECT_EQ(master, ReferencePRF(preMaster, "master_secret" + client.WireForm() + server.WireForm(), 48));

        const std::string expansion = "key expansion" + server.WireForm() + client.WireForm();
        // Both suites draw on the same expansion and differ only in how much they take, 64 or 72
        // bytes. The third suite number gets an empty block.
        EXPECT_EQ(TLSSocket::KeyBlock(master, client, server, 0x0004), ReferencePRF(master, expansion, 64));
        EXPECT_EQ(TLSSocket::KeyBlock(master, client, server, 0x0005), ReferencePRF(master, expansion, 72));
        EXPECT_EQ(TLSSocket::KeyBlock(master, client, server, 0x000A), "");

        // The transcript grows from 100 to 779 bytes over the eight rounds.
        const std::string transcript = RandomBytes(random, 100 + round * 97);
        // The seed is the two digests joined, MD5 first, 16 + 20 = 36 bytes.
        const std::string hashes = ReferenceDigest("MD5", transcript) + ReferenceDigest("SHA1", transcript);
        for (const char* label : {"client finished", "server finished"}) {
            const std::string data = TLSSocket::VerifyData(master, label, transcript);
            EXPECT_EQ(data, ReferencePRF(master, label + hashes, 12)) << label;
        }
    }
}

TEST(TLSRandomValues, TimeThenTwentyEightFreshBytes)
{
    const TLSRandom fixed(0x01020304u, {0xAA, 0xBB});
    const std::string wire = fixed.WireForm();
    ASSERT_EQ(wire.size(), 32u);
    // The time is written high byte first. The remaining 26 bytes of the array are zero and are
    // left out, as a string built from a literal stops at the first zero.
    EXPECT_EQ(wire.substr(0, 6), std::string("\x01\x02\x03\x04\xAA\xBB"));

    // Two values of one second share the time and nothing else.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const TLSRandom first;
        const TLSRandom second;
        // The clock may tick between the two constructions, so such a pair is dropped and another
        // is made.
        if (first.GetTime() != second.GetTime())
            continue;
        EXPECT_NE(first.GetRandomBytes(), second.GetRandomBytes());
        EXPECT_EQ(first.WireForm().substr(0, 4), second.WireForm().substr(0, 4));
        const auto now = static_cast<std::uint32_t>(::time(nullptr));
        EXPECT_LE(first.GetTime(), now);
        // The current time is read after the values were made, so it may be later by up to two
        // seconds: a value of 1000 passes until the clock shows 1002.
        EXPECT_GE(first.GetTime() + 2, now);
        return;
    }
    ADD_FAILURE() << "no two randoms made within one second";
}

TEST(TLSRandomValues, TheSourceFillsAnySize)
{
    NonblockingRng source;
    std::string bytes(1000, '\0');
    source.Fill(bytes.data(), bytes.size());
    EXPECT_NE(bytes, std::string(1000, '\0'));
    // A size of zero must be accepted even with a null pointer; an exception here would fail the
    // test.
    source.Fill(nullptr, 0);
}

} // namespace VorskNetwork::TLSSocketTesting
