#pragma once
// HTTPResponse: one response of the socket HTTP client, read from a TCP
// socket: the status line and header first (ReceiveHeader), then the body
// (Read), which ends at the announced length, at the last chunk of a
// chunked body, or where the server closes the connection.
//
// Header. Bytes are received until an empty line ends the header (CR LF CR
// LF, or two CR or two LF in a row); an interim "100" response before the
// final one is skipped. A header that has not ended within
// MAX_HEADER_SIZE bytes raises NetworkException (message 25, "The server
// returned unexpected data.") and nothing more is read. A server that
// closes first gives a header made of what arrived (status 0 when nothing
// did) and an empty, complete body. The status line is read as words: the
// version, the decimal status (0 when unreadable) and a word not kept.
//
// Body. Bytes that arrived with the header are handed out first. A body
// with a length never hands out more than that length. A chunked body is
// decoded as it arrives; a chunk-size line that does not start with a
// hexadecimal digit, holds more than 8 digits or runs past
// MAX_CHUNK_LINE_SIZE bytes without a line end, or chunk data not followed
// by a line end, raises NetworkException (message 25). The response to a
// HEAD request, or one with a length of 0, has no body.
//
// The socket's exceptions pass through unchanged. One thread uses a
// response at a time; counted, held by Vorsk::SmartPtr.

#include <VorskNetworkProtocol/VorskNetworkProtocolExport.h>
#include <VorskNetworkProtocol/VorskHTTPHeaders.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace VorskNetwork {

class HTTPRequest;
class TCPSocket;

class VORSKNETWORKPROTOCOL_EXPORT HTTPResponse : public Vorsk::RefCounted {
public:
    static constexpr std::uint32_t MAX_HEADER_SIZE = 256 * 1024;
    static constexpr std::uint32_t MAX_CHUNK_LINE_SIZE = 4096;

    HTTPResponse();
    ~HTTPResponse() override;

    // Receives until the header is complete (nothing when it already is),
    // then decides whether a body follows the response to `request`.
    void ReceiveHeader(Vorsk::SmartPtr<TCPSocket> socket, const HTTPRequest& request);
    // True when the header is complete; parses it out of the received
    // bytes the first time they hold all of it.
    bool ParseHeader();
    // Takes bytes received by other means, as ReceiveHeader does with what
    // the socket gives (for callers that read the socket themselves).
    void Append(std::string_view bytes);

    // Transfer-Encoding is "chunked", in any case.
    bool IsChunked() const;
    // The body's end is told (a length or chunks), not only the close of
    // the connection.
    bool HasDeclaredEnd() const;
    // Up to `size` body bytes into `buffer`: what is buffered, else one
    // receive; 0 when the body is complete or the server closed a body
    // that its close ends. A close before the announced length is a
    // NetworkException: what came is part of a body.
    std::uint32_t Read(Vorsk::SmartPtr<TCPSocket> socket, void* buffer, std::uint32_t size);
    // Read for a chunked body: returns once 95% of `size` is filled or the
    // last chunk has come; a close before the last chunk is a
    // NetworkException.
    std::uint32_t ReadChunked(Vorsk::SmartPtr<TCPSocket> socket, void* buffer, std::uint32_t size);
    // Decodes chunked bytes in place: the decoded body bytes end up at the
    // front of `data`, followed by what cannot be decoded yet (a partial
    // line); returns their number. The decoding state carries over from one
    // call to the next, so a body may be fed in any pieces. Once the last
    // chunk is seen the body is complete and the trailer is dropped.
    std::uint32_t Dechunk(std::string& data);

    const HTTPResponseHeader& Header() const { return m_Header; }
    const std::string& Version() const { return m_Version; }
    std::int32_t StatusCode() const { return m_StatusCode; }
    bool IsHeaderComplete() const { return m_HeaderComplete; }
    // The peer closed part-way through the header: the header is made of
    // what arrived, and is not the server's whole answer.
    bool IsHeaderCutShort() const { return m_HeaderCutShort; }
    bool IsBodyComplete() const { return m_BodyComplete; }
    // Before the header is complete, every byte received; afterwards, the
    // body bytes received so far, buffered or handed out.
    std::uint32_t BodyBytesReceived() const { return m_BodyBytesReceived; }

private:
    enum class ChunkState { SIZE_LINE, DATA, DATA_END };

    // Where the empty line that ends the header starts, and its length,
    // looking at each line end from `from` (one of them). False when the
    // received bytes do not hold it yet.
    bool FindHeaderEnd(std::size_t from, std::size_t& end, std::size_t& length);
    // Reads the status line [begin, end): the version and the status code.
    void ParseStatusLine(std::size_t begin, std::size_t end);
    // One receive into the header buffer; false when the server closed,
    // which completes the response with what arrived.
    bool ReceiveMore(TCPSocket& socket);
    // The first chunk-size line of the bytes that follow the header of a
    // response to HEAD that says it is chunked: a zero-size chunk (the
    // only one some servers send) completes the body.
    void ReceiveHeadChunk(TCPSocket& socket);
    // Decodes chunked bytes from `in` into at most `capacity` bytes at
    // `out` (which may be `in`: decoding never writes ahead of reading);
    // `consumed` is how much of `in` was used. Returns the bytes written.
    std::size_t DecodeChunks(const char* in, std::size_t length, std::size_t& consumed, char* out,
                             std::size_t capacity);
    // Decodes the buffered bytes into `out` and drops what was used.
    std::size_t DecodeBuffered(char* out, std::size_t capacity);

    // Received bytes not handed out: the status line and header first,
    // only body bytes once the header is parsed.
    std::string m_Buffer;
    HTTPResponseHeader m_Header;
    std::string m_Version;
    std::int32_t m_StatusCode = 0;
    bool m_HeaderComplete = false;
    bool m_HeaderCutShort = false;
    bool m_BodyComplete = false;
    std::uint32_t m_BodyBytesReceived = 0;
    std::uint32_t m_ChunkSize = 0;
    std::uint32_t m_ChunkConsumed = 0;
    ChunkState m_ChunkState = ChunkState::SIZE_LINE;
    // Where the status line of the final response starts (past interim
    // responses), and the line end from which the search for the header's
    // end goes on when more bytes arrive.
    std::size_t m_StatusStart = 0;
    std::size_t m_HeaderScan = 0;
};

} // namespace VorskNetwork
