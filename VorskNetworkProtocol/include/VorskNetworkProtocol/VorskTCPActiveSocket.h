#pragma once
// TCPActiveSocket: a connection this side opens to a server's address and
// port. Nothing touches the network until Connect.

#include <VorskNetworkProtocol/VorskNetworkProtocolExport.h>
#include <VorskNetworkProtocol/VorskTCPSocket.h>

#include <VorskNetworkHelper/VorskIP.h>

#include <cstdint>

struct sockaddr_in;

namespace VorskNetwork {

class VORSKNETWORKPROTOCOL_EXPORT TCPActiveSocket : public TCPSocket {
public:
    // `remotePort` in host byte order; time-outs in milliseconds.
    TCPActiveSocket(const IP& remoteAddress, std::uint16_t remotePort, std::int32_t receiveTimeout,
                    std::int32_t sendTimeout);
    ~TCPActiveSocket() override;

    // Makes a new handle (closing any earlier one), sets the time-outs and
    // an abortive close (linger on, 0 seconds: closing discards what is
    // unsent and resets the connection), and connects, waiting at most the
    // send time-out (and, watched, within the watch's bounds). Afterwards
    // the local port is known. A failed Connect keeps its handle until the
    // object ends or connects again.
    void Connect() override;

    const IP& GetRemoteAddress() const { return m_RemoteAddress; }
    std::uint16_t GetRemotePort() const { return m_RemotePort; }

private:
    void ConnectBlocking(int handle, const sockaddr_in& server);
    // Connect of a watched socket (TCPSocket::Watch).
    void ConnectWatched(int handle, const sockaddr_in& server);

    IP m_RemoteAddress;
    std::uint16_t m_RemotePort;
};

} // namespace VorskNetwork
