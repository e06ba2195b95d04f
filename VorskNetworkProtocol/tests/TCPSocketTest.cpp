// TCP sockets against loopback peers the tests drive themselves.

#include "LoopbackPeers.h"
#include "VorskTestSupport.h"

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>
#include <VorskNetworkProtocol/VorskTCPActiveSocket.h>
#include <VorskNetworkProtocol/VorskTCPPassiveSocket.h>

#include <VorskBase/VorskMessages.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

using namespace VorskNetwork;
using namespace VorskNetwork::Testing;
using Vorsk::SmartPtr;
using Vorsk::Testing::Utf8;
namespace Ids = ProtocolMessages;

const IP LOOPBACK(0x7F000001u);

// `call` raises exactly `Error`, with the catalogue message `id` and no
// parameters.
template <class Error, class Call>
void ExpectSocketError(Call call, std::int32_t id)
{
    try {
        call();
        ADD_FAILURE() << "no " << typeid(Error).name();
    } catch (const Error& error) {
        EXPECT_EQ(typeid(error), typeid(Error));
        const Vorsk::MessageInfo* info = error.GetMessageInfo().Get();
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->GetModule(), "VorskNetwork");
        EXPECT_EQ(info->GetMessageId(), id);
        EXPECT_TRUE(info->GetParameters().empty());
        EXPECT_EQ(error.What(), Vorsk::VorskMessages::ReadMessage("VorskNetwork", id));
    }
}

bool WaitReadable(int handle, int milliseconds = 5000)
{
    pollfd entry{handle, POLLIN, 0};
    return ::poll(&entry, 1, milliseconds) == 1;
}

int NoDelayOf(int handle)
{
    int value = -1;
    socklen_t length = sizeof value;
    ::getsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &value, &length);
    return value;
}

bool IsOpen(int handle) { return ::fcntl(handle, F_GETFD) != -1; }

bool IsCloseOnExec(int handle) { return (::fcntl(handle, F_GETFD) & FD_CLOEXEC) != 0; }

SmartPtr<TCPActiveSocket> ConnectedTo(const LoopbackListener& listener, std::int32_t timeout = 5000)
{
    SmartPtr<TCPActiveSocket> socket(new TCPActiveSocket(LOOPBACK, listener.Port(), timeout, timeout));
    socket->Connect();
    return socket;
}

// ---- Active sockets ------------------------------------------------------------

TEST(TCPActiveSocket, ConnectsAndExchanges)
{
    const LoopbackListener listener;
    SmartPtr<TCPActiveSocket> socket(new TCPActiveSocket(LOOPBACK, listener.Port(), 5000, 5000));
    EXPECT_EQ(socket->GetLocalPortNumber(), 0);
    EXPECT_EQ(socket->GetHandle(), -1);
    EXPECT_EQ(socket->GetRemotePort(), listener.Port());
    socket->Connect();
    const Descriptor peer = listener.Accept();
    ASSERT_TRUE(peer.Valid());
    EXPECT_NE(socket->GetLocalPortNumber(), 0);
    EXPECT_EQ(socket->GetLocalPortNumber(), LocalPortOf(socket->GetHandle()));
    EXPECT_TRUE(IsCloseOnExec(socket->GetHandle()));

    EXPECT_EQ(socket->Send("hello", 5), 5u);
    char received[16] = {};
    ASSERT_TRUE(WaitReadable(peer.Get()));
    EXPECT_EQ(::recv(peer.Get(), received, 5, MSG_WAITALL), 5);
    EXPECT_EQ(std::string(received, 5), "hello");

    EXPECT_FALSE(socket->IsReceivable());
    SendAll(peer.Get(), "world!");
    ASSERT_TRUE(WaitReadable(socket->GetHandle()));
    EXPECT_TRUE(socket->IsReceivable());
    char reply[4];
    EXPECT_EQ(socket->Receive(reply, sizeof reply), 4u);
    EXPECT_EQ(std::string(reply, 4), "worl");
    EXPECT_EQ(socket->Receive(reply, sizeof reply), 2u);
    EXPECT_EQ(std::string(reply, 2), "d!");
}

TEST(TCPActiveSocket, ARefusedConnection)
{
    // Bound but not listening: the connection is refused, and no other
    // program can take the port meanwhile.
    const LoopbackListener closed(false);
    SmartPtr<TCPActiveSocket> socket(new TCPActiveSocket(LOOPBACK, closed.Port(), 5000, 5000));
    ExpectSocketError<TCPSocketConnectException>([&] { socket->Connect(); }, Ids::SOCKET_REFUSED);
    // The failed handle stays with the object until it ends.
    EXPECT_GE(socket->GetHandle(), 0);
}

TEST(TCPActiveSocket, AServerThatNeverAnswersTimesTheConnectOut)
{
    // A listener whose accept queue is full drops new connection requests:
    // the connect waits, bounded by the send time-out.
    const LoopbackListener listener(false);
    ASSERT_EQ(::listen(listener.Handle(), 0), 0);
    Descriptor fillers[2];
    for (Descriptor& filler : fillers) {
        filler.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        const sockaddr_in server = LoopbackAddress("127.0.0.1", listener.Port());
        ::connect(filler.Get(), reinterpret_cast<const sockaddr*>(&server), sizeof server);
    }
    pollfd first{fillers[0].Get(), POLLOUT, 0};
    ASSERT_EQ(::poll(&first, 1, 5000), 1);

    SmartPtr<TCPActiveSocket> socket(new TCPActiveSocket(LOOPBACK, listener.Port(), 5000, 200));
    const auto start = std::chrono::steady_clock::now();
    ExpectSocketError<TCPSocketConnectException>([&] { socket->Connect(); }, Ids::SOCKET_FAILED);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_LT(waited, std::chrono::milliseconds(4000));
}

TEST(TCPActiveSocket, APeersCloseReadsAsZeroBytes)
{
    const LoopbackListener listener;
    SmartPtr<TCPActiveSocket> socket = ConnectedTo(listener);
    {
        const Descriptor peer = listener.Accept();
        SendAll(peer.Get(), "last");
    }
    char buffer[16];
    EXPECT_EQ(socket->Receive(buffer, sizeof buffer), 4u);
    EXPECT_EQ(socket->Receive(buffer, sizeof buffer), 0u);
    EXPECT_EQ(socket->Receive(buffer, sizeof buffer), 0u);
}

TEST(TCPActiveSocket, ASilentPeerTimesTheReceiveOut)
{
    const LoopbackListener listener;
    SmartPtr<TCPActiveSocket> socket = ConnectedTo(listener, 100);
    const Descriptor peer = listener.Accept();
    char buffer[16];
    const auto start = std::chrono::steady_clock::now();
    ExpectSocketError<TCPSocketReceiveTimeoutException>([&] { socket->Receive(buffer, sizeof buffer); },
                                                        Ids::SOCKET_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
}

TEST(TCPActiveSocket, ASilentPeerTimesTheSendOutOnceItsWindowIsFull)
{
    const LoopbackListener listener(true, 4096);
    SmartPtr<TCPActiveSocket> socket = ConnectedTo(listener, 100);
    const Descriptor peer = listener.Accept();
    const int sendBuffer = 4096;
    ::setsockopt(socket->GetHandle(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    const std::vector<char> block(8 << 20, 'x');
    ExpectSocketError<TCPSocketSendTimeoutException>(
        [&] { socket->Send(block.data(), static_cast<std::uint32_t>(block.size())); }, Ids::SOCKET_TIMEOUT);
}

TEST(TCPActiveSocket, SendingToAResetConnectionFailsWithoutASignal)
{
    const LoopbackListener listener;
    SmartPtr<TCPActiveSocket> socket = ConnectedTo(listener);
    {
        const Descriptor peer = listener.Accept();
        const linger abortive{1, 0};
        ::setsockopt(peer.Get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    ASSERT_TRUE(WaitReadable(socket->GetHandle()));
    // SIGPIPE would end the test program here.
    ExpectSocketError<TCPSocketSendException>([&] { socket->Send("x", 1); }, Ids::SOCKET_FAILED);
    ExpectSocketError<TCPSocketSendException>([&] { socket->Send("x", 1); }, Ids::SOCKET_FAILED);
}

TEST(TCPActiveSocket, NoDelayTakesBothValues)
{
    const LoopbackListener listener;
    SmartPtr<TCPActiveSocket> socket = ConnectedTo(listener);
    socket->SetNoDelay(true);
    EXPECT_EQ(NoDelayOf(socket->GetHandle()), 1);
    socket->SetNoDelay(false);
    EXPECT_EQ(NoDelayOf(socket->GetHandle()), 0);

    SmartPtr<TCPActiveSocket> unconnected(new TCPActiveSocket(LOOPBACK, listener.Port(), 5000, 5000));
    ExpectSocketError<TCPSocketNoDelayException>([&] { unconnected->SetNoDelay(true); }, Ids::SOCKET_FAILED);
    char buffer[1];
    ExpectSocketError<TCPSocketReceiveException>([&] { unconnected->Receive(buffer, 1); }, Ids::SOCKET_FAILED);
    ExpectSocketError<TCPSocketSendException>([&] { unconnected->Send("x", 1); }, Ids::SOCKET_FAILED);
}

TEST(TCPActiveSocket, A64MiBSendArrivesWhole)
{
    const LoopbackListener listener;
    SmartPtr<TCPActiveSocket> socket = ConnectedTo(listener);
    std::vector<char> block(64 << 20);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 2654435761u >> 24);

    std::size_t receivedCount = 0;
    bool same = true;
    std::thread reader([&] {
        const Descriptor peer = listener.Accept();
        std::vector<char> buffer(1 << 20);
        while (receivedCount < block.size()) {
            const ssize_t count = ::recv(peer.Get(), buffer.data(), buffer.size(), 0);
            if (count <= 0)
                break;
            same = same && std::memcmp(buffer.data(), block.data() + receivedCount, count) == 0;
            receivedCount += static_cast<std::size_t>(count);
        }
        SendAll(peer.Get(), "k");
    });
    EXPECT_EQ(socket->Send(block.data(), static_cast<std::uint32_t>(block.size())), block.size());
    // The close is abortive: wait for the peer's word before letting go.
    char done = 0;
    EXPECT_EQ(socket->Receive(&done, 1), 1u);
    reader.join();
    EXPECT_EQ(receivedCount, block.size());
    EXPECT_TRUE(same);
}

// ---- Passive sockets -----------------------------------------------------------

TEST(TCPPassiveSocket, KeepsItsPortThroughTheAccept)
{
    SmartPtr<TCPPassiveSocket> socket(new TCPPassiveSocket(5000, 5000));
    const std::uint16_t port = socket->GetLocalPortNumber();
    EXPECT_NE(port, 0);
    EXPECT_EQ(port, LocalPortOf(socket->GetHandle()));
    EXPECT_TRUE(IsCloseOnExec(socket->GetHandle()));

    const Descriptor client = Connect(port);
    socket->Connect();
    EXPECT_EQ(socket->GetLocalPortNumber(), port);
    EXPECT_TRUE(IsCloseOnExec(socket->GetHandle()));
    SendAll(client.Get(), "data");
    char buffer[8];
    EXPECT_EQ(socket->Receive(buffer, sizeof buffer), 4u);
    EXPECT_EQ(socket->Send("back", 4), 4u);
    ASSERT_TRUE(WaitReadable(client.Get()));
    EXPECT_EQ(::recv(client.Get(), buffer, sizeof buffer, 0), 4);

    ExpectSocketError<TCPSocketConnectException>([&] { socket->Connect(); }, Ids::SOCKET_FAILED);
}

TEST(TCPPassiveSocket, TheDefaultWaitsTenSeconds)
{
    SmartPtr<TCPPassiveSocket> socket(new TCPPassiveSocket);
    EXPECT_EQ(socket->GetReceiveTimeout(), 10000);
    EXPECT_EQ(socket->GetSendTimeout(), 10000);
}

TEST(TCPPassiveSocket, NoPeerTimesTheAcceptOut)
{
    SmartPtr<TCPPassiveSocket> socket(new TCPPassiveSocket(100, 100));
    const auto start = std::chrono::steady_clock::now();
    ExpectSocketError<TCPSocketReceiveTimeoutException>([&] { socket->Connect(); }, Ids::SOCKET_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
}

TEST(TCPPassiveSocket, BeforeItsPeerComesNothingIsConnected)
{
    SmartPtr<TCPPassiveSocket> socket(new TCPPassiveSocket(100, 100));
    char buffer[1];
    ExpectSocketError<TCPSocketReceiveException>([&] { socket->Receive(buffer, 1); }, Ids::SOCKET_NOT_CONNECTED);
}

TEST(TCPPassiveSocket, TurnsAForeignPeerAway)
{
    SmartPtr<TCPPassiveSocket> socket(new TCPPassiveSocket(IP(), IP(std::string("127.0.0.2")), 5000, 5000));
    const Descriptor stranger = ConnectFrom("127.0.0.3", "127.0.0.1", socket->GetLocalPortNumber());
    const Descriptor expected = ConnectFrom("127.0.0.2", "127.0.0.1", socket->GetLocalPortNumber());
    socket->Connect();
    // The stranger was closed, the expected peer is the socket's.
    char buffer[8];
    ASSERT_TRUE(WaitReadable(stranger.Get()));
    EXPECT_EQ(::recv(stranger.Get(), buffer, sizeof buffer, 0), 0);
    SendAll(expected.Get(), "mine");
    EXPECT_EQ(socket->Receive(buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "mine");
}

TEST(TCPPassiveSocket, AForeignPeerAloneEndsInTheTimeOut)
{
    SmartPtr<TCPPassiveSocket> socket(new TCPPassiveSocket(IP(), IP(std::string("127.0.0.2")), 150, 150));
    const Descriptor stranger = ConnectFrom("127.0.0.3", "127.0.0.1", socket->GetLocalPortNumber());
    ExpectSocketError<TCPSocketReceiveTimeoutException>([&] { socket->Connect(); }, Ids::SOCKET_TIMEOUT);
}

TEST(TCPPassiveSocket, ListensOnTheLocalAddressGiven)
{
    SmartPtr<TCPPassiveSocket> socket(new TCPPassiveSocket(LOOPBACK, IP(), 5000, 5000));
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(socket->GetHandle(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(address.sin_addr.s_addr, LOOPBACK.ToLong());
    const Descriptor client = Connect(socket->GetLocalPortNumber());
    socket->Connect();
}

// ---- Handles and counts --------------------------------------------------------

TEST(TCPSocket, EachHandleClosesOnce)
{
    // Never accepted: the last release closes the listening handle.
    int listening = -1;
    {
        SmartPtr<TCPPassiveSocket> socket(new TCPPassiveSocket(5000, 5000));
        listening = socket->GetHandle();
        ASSERT_TRUE(IsOpen(listening));
    }
    EXPECT_FALSE(IsOpen(listening));

    // Accepted: the listening handle closes at the accept, the connection
    // at the last release, and nothing is closed twice (a handle opened in
    // between, which takes the freed number, survives).
    SmartPtr<TCPPassiveSocket> socket(new TCPPassiveSocket(5000, 5000));
    listening = socket->GetHandle();
    const Descriptor client = Connect(socket->GetLocalPortNumber());
    socket->Connect();
    const int accepted = socket->GetHandle();
    EXPECT_NE(accepted, listening);
    EXPECT_FALSE(IsOpen(listening));
    const Descriptor bystander(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    socket.Reset();
    EXPECT_FALSE(IsOpen(accepted));
    EXPECT_TRUE(IsOpen(bystander.Get()));

    // An active socket that connects again closes its earlier handle.
    const LoopbackListener listener;
    SmartPtr<TCPActiveSocket> active = ConnectedTo(listener);
    const int first = active->GetHandle();
    const Descriptor firstPeer = listener.Accept();
    active->Connect();
    EXPECT_NE(active->GetHandle(), first);
    EXPECT_FALSE(IsOpen(first));
    const Descriptor secondPeer = listener.Accept();
}

TEST(TCPSocket, CountsItsReferences)
{
    TCPSocket* socket = new TCPPassiveSocket(5000, 5000);
    EXPECT_EQ(socket->NbRef(), 0);
    SmartPtr<TCPSocket> first(socket);
    EXPECT_EQ(socket->NbRef(), 1);
    {
        SmartPtr<TCPSocket> second(first);
        EXPECT_EQ(socket->NbRef(), 2);
        EXPECT_EQ(socket->AddRef(), 3);
        EXPECT_EQ(socket->Release(), 2);
    }
    EXPECT_EQ(socket->NbRef(), 1);
    const int handle = socket->GetHandle();
    first.Reset();
    EXPECT_FALSE(IsOpen(handle));
}

} // namespace
