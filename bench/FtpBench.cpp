// The FTP client beside libcurl's FTP, both downloading one 256 MiB file
// from pyftpdlib (the FTP tests' server script) on 127.0.0.1 in active mode
// (the client opens the data port, the server connects to it):
// - Connection: FTPConnection as the crawlers use it: the whole file comes
//   into a disk buffer at the first read, then is read back in 64 KiB reads;
// - Session: FTPSession::Download into a buffer that only counts, the
//   protocol's own cost;
// - Curl: an easy handle with CURLOPT_FTPPORT, writing into a counter.
// MB/s over wall-clock time (the server works in its own process).
//
//   build/bin/FtpBench (needs python3-pyftpdlib; the peer's rows need
//   libcurl4-openssl-dev)

#include <VorskNetworkProtocol/VorskConnection.h>
#include <VorskNetworkProtocol/VorskFTPSession.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <benchmark/benchmark.h>

#include "CountingBuffer.h"
#include "LoopbackServer.h"

#ifdef VORSK_BENCH_CURL
#include <curl/curl.h>
#endif

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t LARGE_SIZE = 256u << 20;
constexpr const char* PYTHON = "/usr/bin/python3";

std::string g_Folder;
std::uint16_t g_Port = 0;
std::unique_ptr<BenchLoopback::ServerProcess> g_Server;

bool StartServer()
{
    if (std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0)
        return false;
    char pattern[] = "/tmp/kyto-ftpbench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return false;
    g_Folder = pattern;
    {
        std::string bytes(LARGE_SIZE, '\0');
        std::mt19937 random(1);
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        std::ofstream(g_Folder + "/large.bin", std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    g_Port = BenchLoopback::FreePort();
    g_Server = std::make_unique<BenchLoopback::ServerProcess>(
        std::vector<std::string>{PYTHON, VORSK_FTP_TEST_SERVER, std::to_string(g_Port), g_Folder, "bench", "bench"},
        g_Port);
    return g_Server->Started();
}

void StopServer()
{
    g_Server.reset();
    if (!g_Folder.empty())
        std::filesystem::remove_all(g_Folder);
}

std::string Address(const std::string& path)
{
    return "ftp://127.0.0.1:" + std::to_string(g_Port) + path;
}

VorskNetwork::URI Uri(const std::string& path)
{
    const std::string text = Address(path);
    return VorskNetwork::URI(std::u16string(text.begin(), text.end()));
}

void BM_Ours_Connection(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<VorskNetwork::Connection> connection(
            VorskNetwork::CreateConnection(VorskNetwork::URI::SCHEME_FTP, nullptr, false));
        connection->Connect(Uri("/large.bin"), u"", u"");
        static char buffer[64 * 1024];
        std::size_t total = 0;
        std::uint32_t count;
        while ((count = connection->Read(buffer, sizeof buffer)) != 0)
            total += count;
        if (total != LARGE_SIZE)
            state.SkipWithError("short download");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * LARGE_SIZE));
}

void BM_Ours_Session(benchmark::State& state)
{
    for (auto _ : state) {
        VorskNetwork::FTPSession session;
        session.Connect(Uri("/"), u"", u"");
        BenchLoopback::CountingBuffer counted;
        session.Download("/large.bin", counted);
        if (counted.Count() != LARGE_SIZE)
            state.SkipWithError("short download");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * LARGE_SIZE));
}

BENCHMARK(BM_Ours_Connection)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Ours_Session)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

#ifdef VORSK_BENCH_CURL
std::size_t Discard(char*, std::size_t size, std::size_t count, void* total)
{
    *static_cast<std::size_t*>(total) += size * count;
    return size * count;
}

void BM_Curl_Active(benchmark::State& state)
{
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        std::size_t total = 0;
        const std::string address = Address("/large.bin");
        curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "127.0.0.1");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &total);
        const CURLcode code = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        if (code != CURLE_OK || total != LARGE_SIZE)
            state.SkipWithError("curl download failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * LARGE_SIZE));
}

BENCHMARK(BM_Curl_Active)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
#endif

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!StartServer()) {
        std::fprintf(stderr, "pyftpdlib could not be started (is python3-pyftpdlib installed?)\n");
        StopServer();
        return 1;
    }
#ifdef VORSK_BENCH_CURL
    curl_global_init(CURL_GLOBAL_DEFAULT);
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#ifdef VORSK_BENCH_CURL
    curl_global_cleanup();
#endif
    StopServer();
    return 0;
}
