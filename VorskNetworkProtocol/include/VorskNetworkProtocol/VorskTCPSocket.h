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
//
// A watched socket (Watch) also bounds every wait of Connect, Send and
// Receive by a deadline on the monotonic clock, whatever the time-outs say,
// and gives a wait up as soon as a wake descriptor turns readable: a
// server that sends a byte now and then cannot hold it past the deadline,
// and another thread can end a wait at once. A deadline that passes raises
// the call's time-out class (32, or 31 for a connect); a wake raises the
// call's failure class (31). Bytes that are there already are still taken:
// a wake ends only a wait.

#include <VorskNetworkProtocol/VorskNetworkProtocolExport.h>

#include <VorskBase/VorskSmartPtr.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace VorskNetwork {

class VORSKNETWORKPROTOCOL_EXPORT TCPSocket : public Vorsk::RefCounted {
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

    using Deadline = std::optional<std::chrono::steady_clock::time_point>;
    // Watches the later waits of this socket: none lasts past `deadline`
    // (none: only the time-outs bound them), and each ends when
    // `wakeHandle` (a descriptor that stays readable once woken, such as an
    // eventfd; -1 for none) is readable. Set before Connect.
    void Watch(int wakeHandle, const Deadline& deadline);

protected:
    // No handle yet.
    TCPSocket(std::int32_t receiveTimeout, std::int32_t sendTimeout);

    // Makes `handle` the socket's, closing the one it replaces.
    void SetHandle(int handle) noexcept;
    void SetLocalPort(std::uint16_t port) { m_LocalPort = port; }
    // Sets the send, then the receive time-out on `handle`; a failure
    // raises TCPSocketConnectException (31).
    void ApplyTimeouts(int handle) const;
    // Whether Watch gave a deadline or a wake descriptor, and what it gave.
    bool IsWatched() const { return m_WakeHandle >= 0 || m_Deadline.has_value(); }
    int WakeHandle() const { return m_WakeHandle; }
    const Deadline& WatchDeadline() const { return m_Deadline; }

private:
    std::uint16_t m_LocalPort = 0;
    int m_Handle = -1;
    std::int32_t m_ReceiveTimeout;
    std::int32_t m_SendTimeout;
    int m_WakeHandle = -1;
    Deadline m_Deadline;
};

} // namespace VorskNetwork
