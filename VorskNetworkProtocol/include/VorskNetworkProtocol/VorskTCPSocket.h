#pragma once
// TCPSocket: one IPv4 TCP connection under every socket protocol of the
// library (FTP, HTTP, SMTP, POP3, NNTP, TLS).
//
// Sockets are counted objects: made with new, held by Vorsk::SmartPtr,
// destroyed by the last Release, which closes the handle, once. Two kinds
// make the handle usable with Connect: TCPActiveSocket connects to a
// server, TCPPassiveSocket accepts the one peer that connects to it. After
// Connect, Send and Receive move the bytes, one thread at a time; only the
// count is shared between threads.
//
// Both time-outs are milliseconds, given at construction and set on the
// handle as socket options (0 or less: wait without limit). The receive
// time-out bounds each Receive and a passive socket's wait for its peer;
// the send time-out bounds each step of Send, and an active socket's
// connect.
//
// Every failure raises a class of the socket tree with a catalogue message
// (module "VorskNetwork"): TCPSocketConnectException (27 refused, 29 network
// down or unreachable, 31 anything else, a connect time-out included),
// TCPSocketSendException and TCPSocketReceiveException (28 host unreachable,
// 29, 30 not connected, 31; a refusal on receive is 27),
// TCPSocketSendTimeoutException and TCPSocketReceiveTimeoutException (32),
// TCPSocketNoDelayException (29, 30, 31). Handles are close-on-exec, and a
// peer that has gone never raises SIGPIPE.

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>

namespace VorskNetwork {

class TCPSocket : public Vorsk::RefCounted {
public:
    TCPSocket(const TCPSocket&) = delete;
    TCPSocket& operator=(const TCPSocket&) = delete;
    ~TCPSocket() override;

    // Makes the handle usable for sending and receiving.
    virtual void Connect() = 0;

    // Host byte order; 0 until the socket is connected (active) or bound
    // (passive).
    std::uint16_t GetLocalPortNumber() const { return m_LocalPort; }
    // The system's descriptor, -1 before one is made.
    int GetHandle() const { return m_Handle; }
    std::int32_t GetReceiveTimeout() const { return m_ReceiveTimeout; }
    std::int32_t GetSendTimeout() const { return m_SendTimeout; }

    // Receives at most `size` bytes into `buffer`, with one call to the
    // system: what has arrived, at least one byte, or 0 when the peer has
    // closed the connection in order. (A socket that wraps the connection,
    // such as TLSSocket, carries its own data through these three.)
    virtual std::uint32_t Receive(void* buffer, std::uint32_t size);
    // Sends the whole buffer and returns `size`. The time-out applies to
    // each step: a peer that takes no byte for that long raises
    // TCPSocketSendTimeoutException, and how much of the buffer left
    // before is unknown.
    virtual std::uint32_t Send(const void* buffer, std::uint32_t size);
    // Sends small writes at once (true) or lets the system gather them.
    void SetNoDelay(bool noDelay);
    // Whether bytes wait to be received.
    virtual bool IsReceivable() const;

protected:
    // No handle yet.
    TCPSocket(std::int32_t receiveTimeout, std::int32_t sendTimeout);

    // Makes `handle` the socket's, closing the one it replaces.
    void SetHandle(int handle) noexcept;
    void SetLocalPort(std::uint16_t port) { m_LocalPort = port; }
    // Sets the send, then the receive time-out on `handle`; a failure
    // raises TCPSocketConnectException (31).
    void ApplyTimeouts(int handle) const;

private:
    std::uint16_t m_LocalPort = 0;
    int m_Handle = -1;
    std::int32_t m_ReceiveTimeout;
    std::int32_t m_SendTimeout;
};

} // namespace VorskNetwork
