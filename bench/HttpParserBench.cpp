// The socket HTTP client's response reader beside the http-parser library
// (the parser of a widely used server runtime), over real pages: every
// HTML file of python3.11-doc (or of the folder given) made into the
// response lighttpd sends for it, with a length or, as for a streamed CGI
// reply, chunked in 8 KiB chunks. Both readers get the bytes in the 16 KiB
// pieces a receive gives, each where its read loop receives them (the peer
// into its parse buffer; the client into the response while the header or
// chunk lines are read, else straight into the caller's buffer), keep the
// header fields the client keeps (the peer keeps the dates as text, the
// client reads them) and hand the body out into one buffer. The client's
// chunked rows decode in place (Dechunk); a read of a chunked body decodes
// from the response's buffer into the caller's, one copy fewer. Rows give
// MB/s of response bytes.

#include <VorskNetworkProtocol/VorskHTTPResponse.h>

#include <VorskBase/VorskSmartPtr.h>

#include <benchmark/benchmark.h>

#ifdef VORSK_BENCH_HTTP_PARSER
#include <http_parser.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t PIECE = 16 * 1024;

std::vector<std::string> g_Plain;
std::vector<std::string> g_Chunked;
std::size_t g_PlainBytes = 0;
std::size_t g_ChunkedBytes = 0;

std::string Header(const std::string& extra)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nETag: \"3047783729\"\r\n"
           "Last-Modified: Fri, 18 Dec 2026 03:51:36 GMT\r\n" + extra +
           "Accept-Ranges: bytes\r\nConnection: close\r\nDate: Fri, 18 Dec 2026 03:51:40 GMT\r\n"
           "Server: lighttpd/1.4.69\r\n\r\n";
}

void Load(const std::string& root)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".html")
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        const std::string page = content.str();
        g_Plain.push_back(Header("Content-Length: " + std::to_string(page.size()) + "\r\n") + page);
        std::string chunked = Header("Transfer-Encoding: chunked\r\n");
        for (std::size_t i = 0; i < page.size(); i += 8192) {
            const std::size_t size = std::min<std::size_t>(8192, page.size() - i);
            char line[16];
            std::snprintf(line, sizeof line, "%zx\r\n", size);
            chunked += line;
            chunked.append(page, i, size);
            chunked += "\r\n";
        }
        chunked += "0\r\n\r\n";
        g_Chunked.push_back(chunked);
        g_PlainBytes += g_Plain.back().size();
        g_ChunkedBytes += chunked.size();
    }
}

// Where both readers hand the body out, as a read loop does: the next
// bytes go after the last ones, wrapping at the end.
class Output {
public:
    void Write(const char* bytes, std::size_t count)
    {
        while (count > 0) {
            const std::size_t size = std::min(count, sizeof m_Bytes - m_Used);
            std::memcpy(m_Bytes + m_Used, bytes, size);
            m_Used = (m_Used + size) % sizeof m_Bytes;
            m_Total += size;
            bytes += size;
            count -= size;
        }
    }
    std::size_t Total() const { return m_Total; }

private:
    char m_Bytes[64 * 1024];
    std::size_t m_Used = 0;
    std::size_t m_Total = 0;
};

// The client's path: header pieces into the response until it is parsed;
// then each piece goes to the output, through the chunk decoder when the
// body is chunked (received into the pending bytes, decoded in place).
std::size_t ReadOurs(const std::string& response)
{
    Vorsk::SmartPtr<VorskNetwork::HTTPResponse> reader(new VorskNetwork::HTTPResponse);
    std::size_t position = 0;
    while (position < response.size()) {
        const std::size_t size = std::min(PIECE, response.size() - position);
        reader->Append(std::string_view(response).substr(position, size));
        position += size;
        if (reader->ParseHeader())
            break;
    }
    static Output output;
    const std::size_t before = output.Total();
    const bool chunked = reader->IsChunked();
    std::string pending(response, position - reader->BodyBytesReceived(), reader->BodyBytesReceived());
    for (;;) {
        if (chunked) {
            const std::uint32_t count = reader->Dechunk(pending);
            output.Write(pending.data(), count);
            pending.erase(0, count);
        } else {
            output.Write(pending.data(), pending.size());
            pending.clear();
        }
        if (position >= response.size())
            break;
        const std::size_t size = std::min(PIECE, response.size() - position);
        if (chunked) {
            // Received after what waits to be decoded.
            pending.append(response, position, size);
        } else {
            // Received straight into the caller's buffer.
            output.Write(response.data() + position, size);
        }
        position += size;
    }
    benchmark::DoNotOptimize(reader->Header().ETag().data());
    return output.Total() - before;
}

void Run(benchmark::State& state, const std::vector<std::string>& responses, std::size_t bytes,
         std::size_t (*read)(const std::string&))
{
    if (responses.empty()) {
        state.SkipWithError("no pages (python3.11-doc)");
        return;
    }
    for (auto _ : state) {
        std::size_t total = 0;
        for (const std::string& response : responses)
            total += read(response);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Ours_Length(benchmark::State& state) { Run(state, g_Plain, g_PlainBytes, ReadOurs); }
void BM_Ours_Chunked(benchmark::State& state) { Run(state, g_Chunked, g_ChunkedBytes, ReadOurs); }
BENCHMARK(BM_Ours_Length)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Chunked)->Unit(benchmark::kMillisecond);

#ifdef VORSK_BENCH_HTTP_PARSER
// The same work through http-parser: the header fields the client keeps
// are copied out, the body handed out as it comes.
struct PeerState {
    std::string field;
    std::string value;
    std::string etag;
    std::string contentType;
    std::string lastModified;
    std::string date;
    Output* output = nullptr;
    bool inValue = false;
};

void Keep(PeerState& peer)
{
    if (peer.field == "ETag")
        peer.etag = peer.value;
    else if (peer.field == "Content-Type")
        peer.contentType = peer.value;
    else if (peer.field == "Last-Modified")
        peer.lastModified = peer.value;
    else if (peer.field == "Date")
        peer.date = peer.value;
}

std::size_t ReadPeer(const std::string& response)
{
    http_parser_settings settings{};
    settings.on_header_field = [](http_parser* parser, const char* at, size_t length) {
        auto& peer = *static_cast<PeerState*>(parser->data);
        if (peer.inValue) {
            Keep(peer);
            peer.field.clear();
            peer.value.clear();
            peer.inValue = false;
        }
        peer.field.append(at, length);
        return 0;
    };
    settings.on_header_value = [](http_parser* parser, const char* at, size_t length) {
        auto& peer = *static_cast<PeerState*>(parser->data);
        peer.inValue = true;
        peer.value.append(at, length);
        return 0;
    };
    settings.on_headers_complete = [](http_parser* parser) {
        auto& peer = *static_cast<PeerState*>(parser->data);
        Keep(peer);
        return 0;
    };
    settings.on_body = [](http_parser* parser, const char* at, size_t length) {
        static_cast<PeerState*>(parser->data)->output->Write(at, length);
        return 0;
    };
    static Output output;
    const std::size_t before = output.Total();
    PeerState peer;
    peer.output = &output;
    http_parser parser;
    http_parser_init(&parser, HTTP_RESPONSE);
    parser.data = &peer;
    // Each piece is received into the parser's buffer, then parsed there.
    static char received[PIECE];
    for (std::size_t position = 0; position < response.size(); position += PIECE) {
        const std::size_t size = std::min(PIECE, response.size() - position);
        std::memcpy(received, response.data() + position, size);
        http_parser_execute(&parser, &settings, received, size);
    }
    benchmark::DoNotOptimize(peer.etag.data());
    return output.Total() - before;
}

void BM_HttpParser_Length(benchmark::State& state) { Run(state, g_Plain, g_PlainBytes, ReadPeer); }
void BM_HttpParser_Chunked(benchmark::State& state) { Run(state, g_Chunked, g_ChunkedBytes, ReadPeer); }
BENCHMARK(BM_HttpParser_Length)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HttpParser_Chunked)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string root = argc > 1 ? argv[1] : "/usr/share/doc/python3.11/html";
    if (std::filesystem::is_directory(root))
        Load(root);
    std::printf("%zu pages, %zu bytes as responses with a length, %zu chunked\n", g_Plain.size(), g_PlainBytes,
                g_ChunkedBytes);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
