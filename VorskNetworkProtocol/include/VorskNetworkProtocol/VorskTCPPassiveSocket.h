#pragma once
// TCPPassiveSocket: listens on a port the system chooses and accepts one
// peer, as for the data connection an FTP server opens to us.
//
// Construction binds and listens at once, so the port can be told to the
// peer before Connect accepts it. The socket can listen on one local
// address only and accept only a peer from an expected address: the FTP
// session listens where its control connection runs and expects the
// control connection's server, so nobody else can slip data into the
// transfer. A peer from another address is turned away (closed) and the
// wait goes on.

#include <VorskNetworkProtocol/VorskTCPSocket.h>

#include <VorskNetworkHelper/VorskIP.h>

#include <cstdint>

namespace VorskNetwork {

class TCPPassiveSocket : public TCPSocket {
public:
    // Listens on every local address and accepts any peer; time-outs of
    // 10000 ms.
    TCPPassiveSocket();
    // Listens on every local address and accepts any peer.
    TCPPassiveSocket(std::int32_t receiveTimeout, std::int32_t sendTimeout);
    // Listens on `localAddress` and accepts only a peer from `expectedPeer`;
    // address 0.0.0.0 (IP()) means every local address, or any peer.
    TCPPassiveSocket(const IP& localAddress, const IP& expectedPeer, std::int32_t receiveTimeout,
                     std::int32_t sendTimeout);
    ~TCPPassiveSocket() override;

    // Accepts the peer, waiting at most the receive time-out
    // (TCPSocketReceiveTimeoutException, 32), and makes its connection the
    // socket's handle in place of the listening one, which closes; the
    // local port stays the listening port. One peer only: a second Connect
    // raises TCPSocketConnectException (31).
    void Connect() override;

    const IP& GetExpectedPeer() const { return m_ExpectedPeer; }

private:
    IP m_ExpectedPeer;
    bool m_Accepted = false;
};

} // namespace VorskNetwork
