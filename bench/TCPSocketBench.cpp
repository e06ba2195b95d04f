// The protocol library's TCP sockets against the plainest peer: raw POSIX
// sockets over the same loopback connection.
//
// Stream: each iteration sends one block of the given size to a reader
// thread that drains the connection (the FTP data and HTTP body path).
// RoundTrip: each iteration sends a request of the given size and reads a
// reply of the same size from an echo thread (the command-reply path of
// the line protocols and FTP's control connection). The far side is a raw
// socket in every case; only the near side changes. "Raw" rows use the
// near side's descriptor directly with send and recv.

#include <VorskNetworkProtocol/VorskTCPActiveSocket.h>

#include <VorskNetworkHelper/VorskIP.h>

#include "SocketIO.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using VorskNetwork::TCPActiveSocket;

using BenchSocket::ReceiveAll;
using BenchSocket::SendAll;

// A loopback listener whose one accepted connection a thread serves:
// draining it, or echoing requests of a fixed size.
class Peer {
public:
    Peer(bool echo, std::size_t size) : m_Listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_Listener, 1) != 0 ||
            ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this, echo, size] {
            const int connection = ::accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int one = 1;
            ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::vector<char> buffer(echo ? size : 1 << 20);
            if (echo) {
                while (ReceiveAll(connection, buffer.data(), size))
                    SendAll(connection, buffer.data(), size);
            } else {
                while (::recv(connection, buffer.data(), buffer.size(), 0) > 0) {
                }
            }
            ::close(connection);
        });
    }
    ~Peer()
    {
        m_Thread.join();
        ::close(m_Listener);
    }
    std::uint16_t Port() const { return m_Port; }

private:
    int m_Listener;
    std::uint16_t m_Port = 0;
    std::thread m_Thread;
};

// The near side: always a connected TCPActiveSocket, so both rows run over
// the same kind of connection (abortive close, time-outs set).
struct Connection {
    Connection(bool echo, std::size_t size) : peer(echo, size)
    {
        socket = new TCPActiveSocket(VorskNetwork::IP(0x7F000001u), peer.Port(), 60000, 60000);
        socket->Connect();
        socket->SetNoDelay(true);
    }
    ~Connection() { ::shutdown(socket->GetHandle(), SHUT_RDWR); }

    Peer peer;
    Vorsk::SmartPtr<TCPActiveSocket> socket;
};

void Stream(benchmark::State& state, bool raw)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    Connection connection(false, size);
    const std::vector<char> block(size, 'b');
    const int handle = connection.socket->GetHandle();
    for (auto _ : state) {
        if (raw)
            SendAll(handle, block.data(), size);
        else
            connection.socket->Send(block.data(), static_cast<std::uint32_t>(size));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void RoundTrip(benchmark::State& state, bool raw)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    Connection connection(true, size);
    std::vector<char> message(size, 'm');
    const int handle = connection.socket->GetHandle();
    for (auto _ : state) {
        if (raw) {
            SendAll(handle, message.data(), size);
            ReceiveAll(handle, message.data(), size);
        } else {
            connection.socket->Send(message.data(), static_cast<std::uint32_t>(size));
            for (std::size_t got = 0; got < size;)
                got += connection.socket->Receive(message.data() + got, static_cast<std::uint32_t>(size - got));
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<std::int64_t>(size));
}

void SocketStream(benchmark::State& state) { Stream(state, false); }
void RawStream(benchmark::State& state) { Stream(state, true); }
void SocketRoundTrip(benchmark::State& state) { RoundTrip(state, false); }
void RawRoundTrip(benchmark::State& state) { RoundTrip(state, true); }

} // namespace

BENCHMARK(SocketStream)->Arg(1024)->Arg(64 << 10)->Arg(1 << 20)->UseRealTime();
BENCHMARK(RawStream)->Arg(1024)->Arg(64 << 10)->Arg(1 << 20)->UseRealTime();
BENCHMARK(SocketRoundTrip)->Arg(64)->Arg(4096)->UseRealTime();
BENCHMARK(RawRoundTrip)->Arg(64)->Arg(4096)->UseRealTime();

BENCHMARK_MAIN();
