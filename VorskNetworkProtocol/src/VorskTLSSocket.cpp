#include <VorskNetworkProtocol/VorskTLSSocket.h>

#include "VorskTCPSocketErrors.h"

#include <VorskNetworkProtocol/VorskTrustedCertificates.h>

#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include <Platform/Utf8.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <mutex>

namespace VorskNetwork {

namespace Detail {

// The OpenSSL objects of one connected session, and what the session's
// transport saw: OpenSSL reads and writes the socket through a BIO of our
// own, so that a gone peer never raises SIGPIPE and a failing system call
// keeps its errno for the socket's exception.
class TLSSession {
public:
    TLSSession() = default;
    TLSSession(const TLSSession&) = delete;
    TLSSession& operator=(const TLSSession&) = delete;
    ~TLSSession()
    {
        if (m_Session != nullptr) {
            // The end of the session for the peer; nothing waits for its answer.
            if (m_Established)
                ::SSL_shutdown(m_Session);
            ::SSL_free(m_Session);
        }
        if (m_Context != nullptr)
            ::SSL_CTX_free(m_Context);
        ::ERR_clear_error();
    }

    SSL_CTX* m_Context = nullptr;
    SSL* m_Session = nullptr;
    int m_Handle = -1;
    bool m_Established = false;
    // A handshake message came from the peer.
    bool m_HandshakeReceived = false;
    // The errno of the last failed system call, and which call it was.
    int m_Error = 0;
    SocketCall m_FailedCall = SocketCall::Receive;
};

} // namespace Detail

namespace TLSSocketDetail {

constexpr const char16_t* INVALID_RESPONSE = u"Invalid response from server";
constexpr const char16_t* BAD_RESPONSE = u"BAD server response";

Detail::TLSSession& SessionOf(BIO* bio) { return *static_cast<Detail::TLSSession*>(::BIO_get_data(bio)); }

int WriteToSocket(BIO* bio, const char* data, int size)
{
    Detail::TLSSession& session = SessionOf(bio);
    for (;;) {
        const ssize_t sent = ::send(session.m_Handle, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
        if (sent >= 0)
            return static_cast<int>(sent);
        if (errno != EINTR) {
            session.m_Error = errno;
            session.m_FailedCall = Detail::SocketCall::Send;
            return -1;
        }
    }
}

int ReadFromSocket(BIO* bio, char* data, int size)
{
    Detail::TLSSession& session = SessionOf(bio);
    for (;;) {
        const ssize_t received = ::recv(session.m_Handle, data, static_cast<std::size_t>(size), 0);
        if (received >= 0)
            return static_cast<int>(received);
        if (errno != EINTR) {
            session.m_Error = errno;
            session.m_FailedCall = Detail::SocketCall::Receive;
            return -1;
        }
    }
}

long ControlSocket(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int CreateSocketBIO(BIO* bio)
{
    ::BIO_set_init(bio, 1);
    return 1;
}

// The BIO method over a socket descriptor, made once for the process.
BIO_METHOD* SocketMethod()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = ::BIO_meth_new(::BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "Vorsk TLS socket");
        if (made != nullptr) {
            ::BIO_meth_set_write(made, &WriteToSocket);
            ::BIO_meth_set_read(made, &ReadFromSocket);
            ::BIO_meth_set_ctrl(made, &ControlSocket);
            ::BIO_meth_set_create(made, &CreateSocketBIO);
        }
        return made;
    }();
    return method;
}

void NoteMessage(int written, int, int contentType, const void*, std::size_t, SSL*, void* argument)
{
    if (written == 0 && contentType == SSL3_RT_HANDSHAKE)
        static_cast<Detail::TLSSession*>(argument)->m_HandshakeReceived = true;
}

// OpenSSL's text for the oldest error queued, for local failures.
std::u16string OpenSSLText(const char* what)
{
    std::string text = what;
    if (const unsigned long code = ::ERR_get_error(); code != 0) {
        char reason[256];
        ::ERR_error_string_n(code, reason, sizeof reason);
        text += std::string(": ") + reason;
    }
    ::ERR_clear_error();
    return Platform::WidenUtf8(text);
}

// The failure of an SSL_read or SSL_write that gave `result`: a failing
// system call as the socket's exception for it, anything else (a peer
// that closed inside a record or broke the protocol) as `call`'s error.
[[noreturn]] void ThrowTransferFailure(const Detail::TLSSession& session, int result, Detail::SocketCall call)
{
    const int kind = ::SSL_get_error(session.m_Session, result);
    ::ERR_clear_error();
    if (kind == SSL_ERROR_SYSCALL && session.m_Error != 0)
        VORSK_THROW_SOCKET_ERROR(session.m_FailedCall, session.m_Error);
    VORSK_THROW_SOCKET_ERROR(call, call == Detail::SocketCall::Receive ? ECONNRESET : EPIPE);
}

} // namespace TLSSocketDetail

TLSSocket::TLSSocket(const IP& remoteAddress, std::uint16_t remotePort, std::int32_t receiveTimeout,
                     std::int32_t sendTimeout)
    : TCPActiveSocket(remoteAddress, remotePort, receiveTimeout, sendTimeout)
{
}

TLSSocket::~TLSSocket()
{
    // Before TCPSocket closes the descriptor the session writes to.
    m_Session.reset();
}

void TLSSocket::Connect()
{
    m_Session.reset();
    TCPActiveSocket::Connect();

    auto session = std::make_unique<Detail::TLSSession>();
    session->m_Handle = GetHandle();
    ::ERR_clear_error();
    session->m_Context = ::SSL_CTX_new(::TLS_client_method());
    if (session->m_Context == nullptr)
        throw NetworkException(TLSSocketDetail::OpenSSLText("TLS: no client context"));
    ::SSL_CTX_set_verify(session->m_Context, SSL_VERIFY_PEER, nullptr);
    const std::string authorities = TrustedCertificates::GetAuthorityFile();
    const int loaded = authorities.empty()
                           ? ::SSL_CTX_set_default_verify_paths(session->m_Context)
                           : ::SSL_CTX_load_verify_locations(session->m_Context, authorities.c_str(), nullptr);
    if (loaded != 1)
        throw NetworkException(TLSSocketDetail::OpenSSLText("TLS: the trusted authorities cannot be read"));

    session->m_Session = ::SSL_new(session->m_Context);
    BIO* bio = ::BIO_new(TLSSocketDetail::SocketMethod());
    if (session->m_Session == nullptr || bio == nullptr) {
        ::BIO_free(bio);
        throw NetworkException(TLSSocketDetail::OpenSSLText("TLS: no client session"));
    }
    ::BIO_set_data(bio, session.get());
    ::SSL_set_bio(session->m_Session, bio, bio);
    ::SSL_set_msg_callback(session->m_Session, &TLSSocketDetail::NoteMessage);
    ::SSL_set_msg_callback_arg(session->m_Session, session.get());

    // The identity the certificate must name: the host name the address
    // was made from (also sent as SNI), else the address itself.
    const std::string name = Platform::NarrowToUtf8(GetRemoteAddress().GetName());
    in_addr numeric{};
    X509_VERIFY_PARAM* check = ::SSL_get0_param(session->m_Session);
    bool identitySet = false;
    if (!name.empty() && ::inet_pton(AF_INET, name.c_str(), &numeric) != 1) {
        identitySet = ::SSL_set_tlsext_host_name(session->m_Session, name.c_str()) == 1 &&
                      ::X509_VERIFY_PARAM_set1_host(check, name.c_str(), name.size()) == 1;
    } else {
        identitySet = ::X509_VERIFY_PARAM_set1_ip_asc(check, GetRemoteAddress().ToString().c_str()) == 1;
    }
    if (!identitySet)
        throw NetworkException(TLSSocketDetail::OpenSSLText("TLS: the server's identity cannot be set"));

    const int result = ::SSL_connect(session->m_Session);
    if (result != 1) {
        const int kind = ::SSL_get_error(session->m_Session, result);
        ::ERR_clear_error();
        if (kind == SSL_ERROR_SYSCALL && session->m_Error != 0)
            VORSK_THROW_SOCKET_ERROR(session->m_FailedCall, session->m_Error);
        throw NetworkException(session->m_HandshakeReceived ? TLSSocketDetail::BAD_RESPONSE
                                                            : TLSSocketDetail::INVALID_RESPONSE);
    }
    session->m_Established = true;
    m_Session = std::move(session);
}

std::uint32_t TLSSocket::Receive(void* buffer, std::uint32_t size)
{
    if (!m_Session)
        return TCPActiveSocket::Receive(buffer, size);
    if (size == 0)
        return 0;
    Detail::TLSSession& session = *m_Session;
    session.m_Error = 0;
    ::ERR_clear_error();
    const int result = ::SSL_read(session.m_Session, buffer, static_cast<int>(std::min<std::uint32_t>(size, INT_MAX)));
    if (result > 0)
        return static_cast<std::uint32_t>(result);
    if (::SSL_get_error(session.m_Session, result) == SSL_ERROR_ZERO_RETURN)
        return 0;
    TLSSocketDetail::ThrowTransferFailure(session, result, Detail::SocketCall::Receive);
}

std::uint32_t TLSSocket::Send(const void* buffer, std::uint32_t size)
{
    if (!m_Session)
        return TCPActiveSocket::Send(buffer, size);
    Detail::TLSSession& session = *m_Session;
    const char* next = static_cast<const char*>(buffer);
    std::uint32_t left = size;
    while (left > 0) {
        session.m_Error = 0;
        ::ERR_clear_error();
        const int result = ::SSL_write(session.m_Session, next, static_cast<int>(std::min<std::uint32_t>(left, INT_MAX)));
        if (result <= 0)
            TLSSocketDetail::ThrowTransferFailure(session, result, Detail::SocketCall::Send);
        next += result;
        left -= static_cast<std::uint32_t>(result);
    }
    return size;
}

bool TLSSocket::IsReceivable() const
{
    if (m_Session && ::SSL_pending(m_Session->m_Session) > 0)
        return true;
    return TCPActiveSocket::IsReceivable();
}

} // namespace VorskNetwork
