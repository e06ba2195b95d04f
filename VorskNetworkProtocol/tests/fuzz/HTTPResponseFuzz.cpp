// Feeds arbitrary bytes to the response reader: the status line and header
// lines, then, when the header says so, chunked decoding of what follows.
// The first byte seeds the cuts: the bytes are fed a second time in pieces
// of random sizes, and both readings must agree on every header field, on
// the decoded body and on whether the body was refused (the server's
// unexpected data). Neither may read outside its data or loop.

#include <VorskNetworkProtocol/VorskHTTPResponse.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

namespace {

using VorskNetwork::HTTPResponse;

struct Reading {
    bool headerComplete = false;
    std::int32_t status = 0;
    std::string fields;
    std::string body;
    bool refused = false;
    bool bodyComplete = false;
};

std::string Fields(const HTTPResponse& response)
{
    const auto& header = response.Header();
    return response.Version() + '\n' + std::to_string(header.Entity().ContentLength()) + '\n' +
           header.Entity().ContentType() + '\n' + header.Entity().ContentTypeInfo() + '\n' +
           std::to_string(header.Entity().LastModified().UTCTime()) + '\n' + header.ETag() + '\n' +
           header.Location() + '\n' + header.WWWAuthenticate() + '\n' + header.ProxyAuthenticate() + '\n' +
           header.General().Connection() + '\n' + header.General().TransferEncoding();
}

// Feeds `data` in pieces whose sizes `nextSize` gives.
template <class NextSize>
Reading Read(std::string_view data, NextSize nextSize)
{
    Vorsk::SmartPtr<HTTPResponse> response(new HTTPResponse);
    Reading reading;
    std::string pending;
    std::size_t position = 0;
    try {
        while (position < data.size()) {
            const std::size_t size = std::min(nextSize(), data.size() - position);
            const std::string_view piece = data.substr(position, size);
            position += size;
            if (!reading.headerComplete) {
                response->Append(piece);
                if (!response->ParseHeader())
                    continue;
                reading.headerComplete = true;
                reading.status = response->StatusCode();
                reading.fields = Fields(*response);
                // What followed the header.
                pending.assign(data.substr(position - response->BodyBytesReceived(), response->BodyBytesReceived()));
            } else {
                pending.append(piece);
            }
            if (!response->IsChunked())
                continue;
            const std::uint32_t count = response->Dechunk(pending);
            reading.body.append(pending, 0, count);
            pending.erase(0, count);
            if (response->IsBodyComplete())
                break;
        }
    } catch (const VorskNetwork::NetworkException&) {
        reading.refused = true;
    }
    reading.bodyComplete = response->IsBodyComplete();
    return reading;
}

bool operator==(const Reading& a, const Reading& b)
{
    // A refused body ends with an exception that drops what its last
    // decoding call had decoded: only the refusal itself compares.
    if (a.refused || b.refused)
        return a.refused == b.refused && a.headerComplete == b.headerComplete && a.status == b.status &&
               a.fields == b.fields;
    return a.headerComplete == b.headerComplete && a.status == b.status && a.fields == b.fields &&
           a.body == b.body && a.bodyComplete == b.bodyComplete;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Reading whole = Read(bytes, [&] { return bytes.size(); });
    std::mt19937 random(data[0]);
    const Reading split = Read(bytes, [&] { return static_cast<std::size_t>(1 + random() % 64); });
    if (!(whole == split))
        std::abort();
    return 0;
}
