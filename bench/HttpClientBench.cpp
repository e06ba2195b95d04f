// The socket HTTP client (HTTPProtocol, as the web crawler uses it) beside
// libcurl's easy interface, fetching from lighttpd on 127.0.0.1, which the
// benchmark starts from a generated configuration:
// - Large: one 256 MiB file, MB/s;
// - Small: 1 KiB files (a hundred different ones in turn), files per
//   second. The client asks HEAD for the description, then GET, each on a
//   connection of its own (its requests say "Connection: Close"), so the
//   peer is shown both fetching with one GET and doing the same HEAD and
//   GET (its handle keeps the connection when the server allows it).
// Reads go into a 64 KiB buffer; the Stream row reads through the binary
// stream interface instead. Rates are over wall-clock time (the server
// works in its own process).

#include <VorskNetworkProtocol/VorskConnection.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskBinaryStreamBuf.h>

#include <benchmark/benchmark.h>

#include "CountingBuffer.h"
#include "LoopbackServer.h"

#ifdef VORSK_BENCH_CURL
#include <curl/curl.h>
#endif

#include <sys/stat.h>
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
constexpr int SMALL_FILES = 100;

std::string g_Folder;
std::uint16_t g_Port = 0;
std::unique_ptr<BenchLoopback::ServerProcess> g_Server;

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string Bytes(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

bool StartServer()
{
    if (::access("/usr/sbin/lighttpd", X_OK) != 0)
        return false;
    char pattern[] = "/tmp/kyto-httpbench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return false;
    g_Folder = pattern;
    std::filesystem::create_directory(g_Folder + "/www");
    WriteFile(g_Folder + "/www/large.bin", Bytes(LARGE_SIZE, 1));
    for (int i = 0; i < SMALL_FILES; ++i)
        WriteFile(g_Folder + "/www/small" + std::to_string(i) + ".bin", Bytes(1024, static_cast<std::uint32_t>(i)));
    g_Port = BenchLoopback::FreePort();
    WriteFile(g_Folder + "/lighttpd.conf", "server.document-root = \"" + g_Folder + "/www\"\n"
                                           "server.port = " + std::to_string(g_Port) + "\n"
                                           "server.bind = \"127.0.0.1\"\n"
                                           "server.errorlog = \"" + g_Folder + "/server.log\"\n"
                                           "mimetype.assign = (\".bin\" => \"application/octet-stream\")\n");
    g_Server = std::make_unique<BenchLoopback::ServerProcess>(
        std::vector<std::string>{"/usr/sbin/lighttpd", "-D", "-f", g_Folder + "/lighttpd.conf"}, g_Port);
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
    return "http://127.0.0.1:" + std::to_string(g_Port) + path;
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

VorskNetwork::InternetConfig& Settings()
{
    static VorskNetwork::InternetConfig settings(u"Kyto", u"", 0, u"", u"", 10);
    return settings;
}

// Fetches one address the way the crawler does; the body's length.
std::size_t FetchOurs(const std::string& address)
{
    std::unique_ptr<VorskNetwork::Connection> connection(
        VorskNetwork::CreateConnection(VorskNetwork::URI::SCHEME_HTTP, &Settings(), false));
    connection->Connect(VorskNetwork::URI(Wide(address)), u"", u"");
    static char buffer[64 * 1024];
    std::size_t total = 0;
    std::uint32_t count;
    while ((count = connection->Read(buffer, sizeof buffer)) != 0)
        total += count;
    return total;
}

void BM_Ours_Large(benchmark::State& state)
{
    for (auto _ : state) {
        if (FetchOurs(Address("/large.bin")) != LARGE_SIZE)
            state.SkipWithError("short body");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * LARGE_SIZE));
}

void BM_Ours_Large_Stream(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<VorskNetwork::Connection> connection(
            VorskNetwork::CreateConnection(VorskNetwork::URI::SCHEME_HTTP, &Settings(), false));
        connection->Connect(VorskNetwork::URI(Wide(Address("/large.bin"))), u"", u"");
        BenchLoopback::CountingBuffer counted;
        Vorsk::BinaryStream stream(counted);
        connection->Read(stream);
        if (counted.Count() != LARGE_SIZE)
            state.SkipWithError("short body");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * LARGE_SIZE));
}

void BM_Ours_Small(benchmark::State& state)
{
    int next = 0;
    for (auto _ : state) {
        FetchOurs(Address("/small" + std::to_string(next) + ".bin"));
        next = (next + 1) % SMALL_FILES;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK(BM_Ours_Large)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Ours_Large_Stream)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Ours_Small)->Unit(benchmark::kMicrosecond)->UseRealTime();

#ifdef VORSK_BENCH_CURL
std::size_t Discard(char*, std::size_t size, std::size_t count, void* total)
{
    *static_cast<std::size_t*>(total) += size * count;
    return size * count;
}

// One easy handle per fetch, as a crawler that fetches one address at a
// time would use it; with `head`, a HEAD first on the same handle.
std::size_t FetchCurl(const std::string& address, bool head)
{
    CURL* curl = curl_easy_init();
    std::size_t total = 0;
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Kyto");
    if (head) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_perform(curl);
        curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &total);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return total;
}

void BM_Curl_Large(benchmark::State& state)
{
    for (auto _ : state) {
        if (FetchCurl(Address("/large.bin"), false) != LARGE_SIZE)
            state.SkipWithError("short body");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * LARGE_SIZE));
}

void BM_Curl_Small(benchmark::State& state)
{
    int next = 0;
    for (auto _ : state) {
        FetchCurl(Address("/small" + std::to_string(next) + ".bin"), false);
        next = (next + 1) % SMALL_FILES;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_Curl_Small_HeadThenGet(benchmark::State& state)
{
    int next = 0;
    for (auto _ : state) {
        FetchCurl(Address("/small" + std::to_string(next) + ".bin"), true);
        next = (next + 1) % SMALL_FILES;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK(BM_Curl_Large)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Curl_Small)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Curl_Small_HeadThenGet)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!StartServer()) {
        std::fprintf(stderr, "lighttpd could not be started (is it installed?)\n");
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
