// The main road of every search: a query request in, a page of 100 results
// out, over the pipe transport.
//
// InstanceQueryPage: the client writes code 1005 and the request, the
// server thread reads them through the reading window and writes the page
// from engine entries, and the client reads it into its QueryResult copies.
// PipeRawPage: the same request, answered by the page's bytes written and
// read as one raw block: the transport's share of the exchange. PageWrite
// and PageRead: the record's own encoding and decoding in memory. Counters:
// pages per second and bytes of the page.

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <QueryPageSample.h>

#include "BenchRuntimeDirectory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using VorskWindows::ClientNamedPipe;
using VorskWindows::ServerNamedPipe;

constexpr std::uint32_t PAGE_RESULTS = 100;

const Tolvan::ResultPerformQueryWriter& Page()
{
    static const Tolvan::ResultPerformQueryWriter page = [] {
        Tolvan::ResultPerformQueryWriter writer;
        Tolvan::Testing::FillSamplePage(writer, PAGE_RESULTS);
        return writer;
    }();
    return page;
}

const std::string& PageBytes()
{
    static const std::string bytes = [] {
        Vorsk::ByteStreamBuf out;
        Vorsk::BinaryStream stream(out);
        stream << Page();
        return out.Bytes();
    }();
    return bytes;
}

Tolvan::RequestPerformQuery Request()
{
    Tolvan::RequestPerformQuery request;
    request.Expression(u"search AND server");
    request.Collections({u"Reports"});
    request.NumberOfResult(PAGE_RESULTS);
    return request;
}

// A connected pipe whose server thread answers each request with `answer`
// until the client goes.
struct Conversation {
    explicit Conversation(const std::function<void(ServerNamedPipe&, Vorsk::BinaryStream&)>& answer)
    {
        static const BenchPipes::RuntimeDirectory directory("kyto-recordsbench");
        static int serial = 0;
        const std::string name = "RecordsBench" + std::to_string(++serial);
        server = new ServerNamedPipe;
        auto accepted = std::async(std::launch::async, [&] { server->Initialize(name); });
        while (!client) {
            try {
                client = new ClientNamedPipe(name);
            } catch (const VorskWindows::NamedPipe::CannotOpenPipeException&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        client->Initialize(false, u"bench");
        accepted.get();
        instance = std::thread([this, answer] {
            try {
                Tolvan::MessageReadingWindow window(*server);
                Vorsk::BinaryStream stream(window);
                for (;;) {
                    std::uint32_t code = 0;
                    Tolvan::RequestPerformQuery request;
                    stream >> code >> request;
                    window.EndMessage();
                    answer(*server, stream);
                    server->EndMessage();
                }
            } catch (const Vorsk::BaseException&) {
            }
        });
    }
    ~Conversation()
    {
        client.Reset();
        instance.join();
    }

    void Send(const Tolvan::RequestPerformQuery& request)
    {
        Vorsk::BinaryStream stream(*client);
        stream << static_cast<std::uint32_t>(Tolvan::InstanceMessages::PerformQuery) << request;
        client->EndMessage();
    }

    Vorsk::SmartPtr<ServerNamedPipe> server;
    Vorsk::SmartPtr<ClientNamedPipe> client;
    std::thread instance;
};

void Count(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(PageBytes().size()));
    state.counters["page_bytes"] = static_cast<double>(PageBytes().size());
}

void InstanceQueryPage(benchmark::State& state)
{
    Conversation conversation([](ServerNamedPipe&, Vorsk::BinaryStream& stream) { stream << Page(); });
    const Tolvan::RequestPerformQuery request = Request();
    for (auto _ : state) {
        conversation.Send(request);
        Vorsk::BinaryStream stream(*conversation.client);
        Tolvan::ResultPerformQueryReader reader;
        stream >> reader;
        conversation.client->EndMessage();
        if (reader.GetResultsV().size() != PAGE_RESULTS)
            std::abort();
    }
    Count(state);
}

void PipeRawPage(benchmark::State& state)
{
    const std::string& bytes = PageBytes();
    Conversation conversation([&](ServerNamedPipe& server, Vorsk::BinaryStream&) {
        server.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    });
    const Tolvan::RequestPerformQuery request = Request();
    std::vector<char> received(bytes.size());
    for (auto _ : state) {
        conversation.Send(request);
        conversation.client->Read(received.data(), static_cast<std::uint32_t>(received.size()));
        conversation.client->EndMessage();
    }
    Count(state);
}

void PageWrite(benchmark::State& state)
{
    for (auto _ : state) {
        Vorsk::ByteStreamBuf out;
        Vorsk::BinaryStream stream(out);
        stream << Page();
        benchmark::DoNotOptimize(out.Bytes().size());
    }
    Count(state);
}

void PageRead(benchmark::State& state)
{
    for (auto _ : state) {
        Vorsk::ByteStreamBuf source(PageBytes());
        Vorsk::BinaryStream stream(source);
        Tolvan::ResultPerformQueryReader reader;
        stream >> reader;
        benchmark::DoNotOptimize(reader.GetResultsV().size());
    }
    Count(state);
}

} // namespace

BENCHMARK(InstanceQueryPage)->UseRealTime();
BENCHMARK(PipeRawPage)->UseRealTime();
BENCHMARK(PageWrite);
BENCHMARK(PageRead);

BENCHMARK_MAIN();
