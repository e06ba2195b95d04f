#pragma once
// TLSSocket: the library's TLS client, a TCP connection whose Connect also
// runs a TLS handshake (OpenSSL's libssl), for the library's own socket
// clients that need an encrypted channel.
//
// Connect makes the TCP connection, then a TLS client session on it:
// OpenSSL's default protocol range and ciphers, the authorities of
// VorskTrustedCertificates.h (the system's trust store by default), and
// the server's identity checked against the address's host name (sent as
// SNI too), or against the address itself when it was given as a number.
// Afterwards Send and Receive carry application data through the session,
// with the socket's time-outs and error classes: a receive that outlasts
// the time-out raises TCPSocketReceiveTimeoutException, a peer that closes
// without ending the session (inside a record included) the receive
// exception, and an orderly end of the session gives 0. The socket sends
// the end of the session (close_notify) when it goes.
//
// Handshake failures keep plain texts (NetworkException): a peer that does
// not answer with a TLS handshake message, "Invalid response from
// server"; a certificate that does not verify and any later handshake
// failure, "BAD server response"; a failing connection, the socket's own
// exceptions. A failed Connect may be tried again.
//
// The TLS 1.0 key arithmetic (the pseudo-random function and the
// master-secret, key-block and verify-data derivations over HMAC-MD5 and
// HMAC-SHA-1) is kept as static functions; the handshake does not use
// them. No key, secret or plain text is ever written anywhere.

#include <VorskNetworkProtocol/VorskTCPActiveSocket.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VorskNetwork {

class TLSRandom;

namespace Detail {
class TLSSession;
}

class TLSSocket : public TCPActiveSocket {
public:
    // The hash of a P_hash.
    enum MACAlgorithm : std::int32_t { MAC_NONE = 0, MAC_MD5 = 1, MAC_SHA1 = 2 };
    static constexpr std::uint32_t PRF_SIZE = 48;
    static constexpr std::uint32_t VERIFY_DATA_SIZE = 12;

    // As TCPActiveSocket's; nothing is sent until Connect.
    TLSSocket(const IP& remoteAddress, std::uint16_t remotePort, std::int32_t receiveTimeout,
              std::int32_t sendTimeout);
    ~TLSSocket() override;

    void Connect() override;

    std::uint32_t Receive(void* buffer, std::uint32_t size) override;
    std::uint32_t Send(const void* buffer, std::uint32_t size) override;
    // Decrypted bytes wait, or raw bytes that may complete a record.
    bool IsReceivable() const override;

    // ---- TLS 1.0 key arithmetic (byte strings) ----
    // Appends the 48 bytes of PRF(secret, label, seed): P_MD5 over the
    // first half of the secret XOR P_SHA-1 over the last half (an odd
    // length shares the middle byte).
    static void PRF(const std::string& secret, const std::string& label, const std::string& seed,
                    std::string& output);
    // Appends whole HMAC outputs of P_hash(secret, seed) until `output`
    // has grown by at least `size` bytes. `hash` is MAC_MD5 or MAC_SHA1.
    static void ComputePHash(MACAlgorithm hash, const std::string& secret, const std::string& seed,
                             std::uint32_t size, std::string& output);
    // Appends the bytewise exclusive or of `a` and `b` over the shorter one.
    static void XOR(const std::string& a, const std::string& b, std::string& output);

    // The 48-byte master secret of a pre-master secret.
    static std::string MasterSecret(const std::string& preMasterSecret, const TLSRandom& clientRandom,
                                    const TLSRandom& serverRandom);
    // The key block of cipher suite 0x0004 (64 bytes) or 0x0005 (72); empty
    // for any other suite.
    static std::string KeyBlock(const std::string& masterSecret, const TLSRandom& clientRandom,
                                const TLSRandom& serverRandom, std::uint16_t cipherSuite);
    // The 12 bytes of a Finished message: `label` is "client finished" or
    // "server finished", `transcript` the handshake messages so far.
    static std::string VerifyData(const std::string& masterSecret, const std::string& label,
                                  const std::string& transcript);

private:
    std::unique_ptr<Detail::TLSSession> m_Session;
};

} // namespace VorskNetwork
