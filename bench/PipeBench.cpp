// The pipe transport against the plainest peer: a raw echo over a Unix
// stream socket pair.
//
// Each iteration sends one message of the given size and reads the same
// size back from an echo thread: over the pipe transport (packets of
// 32 KiB, handshake done once, a message closed with EndMessage both
// ways), and over a socket pair where the echo thread reads exactly the
// size and writes it back. The counters give round trips per second and
// the bytes moved (both directions).

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskBinaryStream.h>

#include "BenchRuntimeDirectory.h"
#include "SocketIO.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using VorskWindows::ClientNamedPipe;
using VorskWindows::ServerNamedPipe;

void PipeRoundTrip(benchmark::State& state)
{
    static const BenchPipes::RuntimeDirectory directory("kyto-pipebench");
    const std::uint32_t size = static_cast<std::uint32_t>(state.range(0));
    Vorsk::SmartPtr<ServerNamedPipe> server(new ServerNamedPipe);
    auto accepted = std::async(std::launch::async, [&] { server->Initialize("PipeBench"); });
    Vorsk::SmartPtr<ClientNamedPipe> client;
    while (!client) {
        try {
            client = new ClientNamedPipe("PipeBench");
        } catch (const VorskWindows::NamedPipe::CannotOpenPipeException&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    client->Initialize(false, u"bench");
    accepted.get();
    // The echo: every message back as it came.
    std::thread echo([&] {
        std::vector<char> buffer(size);
        try {
            for (;;) {
                server->ReadMessage();
                server->Read(buffer.data(), size);
                server->EndMessage();
                server->Write(buffer.data(), size);
                server->EndMessage();
            }
        } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
        }
    });
    std::vector<char> message(size, 'm');
    for (auto _ : state) {
        client->Write(message.data(), size);
        client->EndMessage();
        client->ReadMessage();
        client->Read(message.data(), size);
        client->EndMessage();
    }
    client.Reset();
    echo.join();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<std::int64_t>(size));
}

using BenchSocket::ReceiveAll;
using BenchSocket::SendAll;

void RawSocketEcho(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        std::abort();
    std::thread echo([&] {
        std::vector<char> buffer(size);
        while (ReceiveAll(ends[1], buffer.data(), size))
            SendAll(ends[1], buffer.data(), size);
    });
    std::vector<char> message(size, 'm');
    for (auto _ : state) {
        SendAll(ends[0], message.data(), size);
        ReceiveAll(ends[0], message.data(), size);
    }
    ::shutdown(ends[0], SHUT_RDWR);
    echo.join();
    ::close(ends[0]);
    ::close(ends[1]);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<std::int64_t>(size));
}

} // namespace

BENCHMARK(PipeRoundTrip)->Arg(1024)->Arg(1 << 20)->UseRealTime();
BENCHMARK(RawSocketEcho)->Arg(1024)->Arg(1 << 20)->UseRealTime();

BENCHMARK_MAIN();
