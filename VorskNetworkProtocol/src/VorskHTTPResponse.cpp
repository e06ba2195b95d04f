/*
 * Turns the bytes of a socket into a status, header fields and a body. ReceiveHeader must run
 * first: it fills m_Buffer until ParseHeader finds the empty line, then settles whether a body can
 * follow. Read then hands the body out, starting with what came along with the header, and goes
 * through DecodeChunks when the transfer is chunked. m_Buffer holds bytes received but not yet
 * consumed, and m_BodyComplete, once set, makes further reads return 0. Dechunk runs the same
 * decoder in place on a caller's string.
 */
#include <VorskNetworkProtocol/VorskHTTPResponse.h>

#include <VorskNetworkProtocol/VorskHTTPRequest.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>
#include <VorskNetworkProtocol/VorskTCPSocket.h>

#include "VorskHTTPText.h"

#include <VorskBase/VorskString.h>

#include <Platform/Utf8.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace VorskNetwork {

namespace HTTPResponseDetail {

// Header bytes are received in pieces of this size; body bytes that come
// with the header wait in the buffer.
constexpr std::uint32_t HEADER_RECEIVE_SIZE = 16 * 1024;
// Hexadecimal digits a chunk size may have: its 32 bits.
constexpr std::uint32_t MAX_CHUNK_SIZE_DIGITS = 8;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

[[noreturn]] void ThrowUnexpectedData(const char* file, std::int32_t line)
{
    throw NetworkException(Vorsk::MakeMessage(ProtocolMessages::MODULE, ProtocolMessages::UNEXPECTED_DATA, file, line));
}

// A macro, so that __FILE__ and __LINE__ name the place that found the bad data and not the helper
// that throws.
#define VORSK_HTTP_UNEXPECTED_DATA() ::VorskNetwork::HTTPResponseDetail::ThrowUnexpectedData(__FILE__, __LINE__)

// The server closed the connection before the body's announced end (its
// length, or the last chunk): what came is part of a body, never the whole.
[[noreturn]] void ThrowBodyCutShort(std::uint64_t received, std::uint64_t announced)
{
    std::string text = "The connection ended after " + std::to_string(received) + " bytes of the body";
    if (announced != 0)
        text += ", of " + std::to_string(announced) + " announced";
    throw NetworkException(Platform::WidenUtf8(text));
}

// The size of a chunk-size line [begin, end): its leading hexadecimal
// digits; an extension after them is ignored.
std::uint32_t ParseChunkSize(const char* begin, const char* end)
{
    // "1A;x=y" gives 1, then (1 << 4) | 10 = 26, and stops at the semicolon.
    std::uint32_t size = 0;
    std::uint32_t digits = 0;
    for (const char* c = begin; c < end; ++c) {
        const int value = Vorsk::HexDigitValue(static_cast<unsigned char>(*c));
        if (value < 0)
            break;
        // A ninth digit would shift the top bits out of size. Leading zeros count as digits too,
        // so "000000010" is refused.
        if (++digits > MAX_CHUNK_SIZE_DIGITS)
            VORSK_HTTP_UNEXPECTED_DATA();
        size = (size << 4) | static_cast<std::uint32_t>(value);
    }
    // A line without digits must not pass as size 0, which would end the body.
    if (digits == 0)
        VORSK_HTTP_UNEXPECTED_DATA();
    return size;
}

// The first CR or LF of [begin, end), or null.
const char* FindLineEnd(const char* begin, const char* end)
{
    for (const char* c = begin; c < end; ++c) {
        if (Detail::IsHTTPLineEnd(*c))
            return c;
    }
    return nullptr;
}

} // namespace HTTPResponseDetail

HTTPResponse::HTTPResponse() = default;
HTTPResponse::~HTTPResponse() = default;

bool HTTPResponse::IsChunked() const { return Detail::IsEqualNoCase(m_Header.General().TransferEncoding(), "chunked"); }

void HTTPResponse::Append(std::string_view bytes)
{
    // The count grows with the buffer, header bytes included; ParseHeader takes those off again
    // once it knows where the header ends.
    m_Buffer.append(bytes);
    m_BodyBytesReceived += static_cast<std::uint32_t>(bytes.size());
}

// Splits "HTTP/1.1 404 Not Found" into the version "HTTP/1.1" and the status 404; the reason text
// is ignored. A missing number, or one above INT32_MAX, gives status 0. ParseHeader may call this
// again on the same line after each receive, so both results are assigned afresh.
void HTTPResponse::ParseStatusLine(std::size_t begin, std::size_t end)
{
    const char* c = m_Buffer.data() + begin;
    const char* const stop = m_Buffer.data() + end;
    while (c < stop && HTTPResponseDetail::IsSpace(*c))
        ++c;
    const char* word = c;
    while (c < stop && !HTTPResponseDetail::IsSpace(*c))
        ++c;
    m_Version.assign(word, c);
    while (c < stop && HTTPResponseDetail::IsSpace(*c))
        ++c;
    bool negative = false;
    if (c < stop && (*c == '+' || *c == '-'))
        negative = *c++ == '-';
    std::int64_t status = 0;
    bool any = false;
    for (; c < stop && *c >= '0' && *c <= '9'; ++c) {
        any = true;
        status = status * 10 + (*c - '0');
        if (status > INT32_MAX) {
            any = false;
            break;
        }
    }
    m_StatusCode = any ? static_cast<std::int32_t>(negative ? -status : status) : 0;
}

// Looks for the empty line from the status line's end on, hopping from one run of line ends to the
// next. CR LF CR LF ends the header, and so do two equal line ends. m_HeaderScan keeps the start
// of the last run, so a later call resumes there: if "\r\n\r" ends the buffer at offset 21, the
// scan restarts at 21 and matches once the final LF arrives.
bool HTTPResponse::FindHeaderEnd(std::size_t from, std::size_t& end, std::size_t& length)
{
    const std::size_t size = m_Buffer.size();
    const char* const b = m_Buffer.data();
    std::size_t i = std::max(from, m_HeaderScan);
    while (i < size) {
        // i is the first CR or LF of a run.
        m_HeaderScan = i;
        if (i + 4 <= size && std::memcmp(b + i, "\r\n\r\n", 4) == 0) {
            end = i;
            length = 4;
            return true;
        }
        if (i + 2 <= size && b[i] == b[i + 1]) {
            end = i;
            length = 2;
            return true;
        }
        std::size_t next = i;
        while (next < size && Detail::IsHTTPLineEnd(b[next]))
            ++next;
        while (next < size && !Detail::IsHTTPLineEnd(b[next]))
            ++next;
        i = next;
    }
    return false;
}

bool HTTPResponse::ParseHeader()
{
    if (m_HeaderComplete)
        return true;
    for (;;) {
        // After an interim response, the line ends that follow it may come
        // in a later receive than its empty line.
        if (m_StatusStart > 0) {
            // A line end left here would be taken for the end of an empty status line.
            while (m_StatusStart < m_Buffer.size() && Detail::IsHTTPLineEnd(m_Buffer[m_StatusStart]))
                ++m_StatusStart;
        }
        const char* const b = m_Buffer.data();
        const char* const lineEnd = HTTPResponseDetail::FindLineEnd(b + m_StatusStart, b + m_Buffer.size());
        if (lineEnd == nullptr)
            return false;
        const std::size_t statusEnd = static_cast<std::size_t>(lineEnd - b);
        ParseStatusLine(m_StatusStart, statusEnd);
        std::size_t end = 0;
        std::size_t length = 0;
        if (!FindHeaderEnd(statusEnd, end, length))
            return false;
        if (m_StatusCode == 100) {
            // An interim response: the final one follows its empty line.
            std::size_t next = end + length;
            while (next < m_Buffer.size() && Detail::IsHTTPLineEnd(m_Buffer[next]))
                ++next;
            m_StatusStart = next;
            m_HeaderScan = next;
            m_StatusCode = 0;
            m_Version.clear();
            continue;
        }
        // With no fields at all, "HTTP/1.1 200 OK\r\n\r\n" has statusEnd and end both at 15, while
        // headerStart moves on to 19; the comparison with end then skips the parsing.
        std::size_t headerStart = statusEnd;
        while (headerStart < m_Buffer.size() && Detail::IsHTTPLineEnd(m_Buffer[headerStart]))
            ++headerStart;
        if (headerStart < end)
            ParseHeaderLines(std::string_view(b + headerStart, end - headerStart), m_Header);
        // Counted from the start of the buffer, so interim responses go as well. What stays in the
        // buffer is body: of 300 bytes received with a 200-byte header, 100 remain and are
        // counted.
        const std::size_t consumed = end + length;
        m_BodyBytesReceived -= static_cast<std::uint32_t>(consumed);
        m_Buffer.erase(0, consumed);
        m_HeaderComplete = true;
        return true;
    }
}

bool HTTPResponse::ReceiveMore(TCPSocket& socket)
{
    char piece[HTTPResponseDetail::HEADER_RECEIVE_SIZE];
    // Keeps the buffer within MAX_HEADER_SIZE. ReceiveHeader has already refused a full buffer, so
    // room is at least 1 and a result of 0 is not caused by asking for nothing.
    const std::uint32_t room = MAX_HEADER_SIZE - static_cast<std::uint32_t>(std::min<std::size_t>(m_Buffer.size(), MAX_HEADER_SIZE));
    const std::uint32_t received = socket.Receive(piece, std::min<std::uint32_t>(room, sizeof piece));
    if (received == 0) {
        // The server closed: the header is what arrived.
        if (m_Buffer.empty()) {
            m_HeaderComplete = true;
        } else if (!m_HeaderComplete) {
            // An artificial empty line lets ParseHeader store the fields that did arrive.
            m_Buffer.append("\r\n\r\n");
            ParseHeader();
            // ParseHeader can still return false here, when an interim response was all that came:
            // it skips the added line ends along with the others. The flag is therefore set
            // regardless of its result.
            m_HeaderComplete = true;
            m_HeaderCutShort = true;
        }
        m_Buffer.clear();
        m_BodyComplete = true;
        return false;
    }
    Append(std::string_view(piece, received));
    return true;
}

void HTTPResponse::ReceiveHeader(Vorsk::SmartPtr<TCPSocket> socket, const HTTPRequest& request)
{
    while (!ParseHeader()) {
        if (m_Buffer.size() >= MAX_HEADER_SIZE)
            VORSK_HTTP_UNEXPECTED_DATA();
        if (!ReceiveMore(*socket))
            return;
    }
    // 204 (No Content) and 304 (Not Modified) never carry a body (RFC 9110,
    // 15.3.5 and 15.4.5), whatever their header says.
    if (request.Method() != HEAD && (m_StatusCode == 204 || m_StatusCode == 304)) {
        m_BodyComplete = true;
        m_Buffer.clear();
        return;
    }
    if (request.Method() == HEAD && IsChunked()) {
        ReceiveHeadChunk(*socket);
        return;
    }
    // Chunks mark their own end, so a Content-Length of 0 must not finish the body here.
    if (IsChunked())
        return;
    if (request.Method() == HEAD || m_Header.Entity().ContentLength() == 0) {
        m_BodyComplete = true;
        m_Buffer.clear();
    }
}

void HTTPResponse::ReceiveHeadChunk(TCPSocket& socket)
{
    const char* lineEnd = nullptr;
    // The search is repeated after each Append because the buffer may have moved, which would
    // leave an older lineEnd dangling. The size check in the loop also keeps the next receive
    // within piece.
    while ((lineEnd = HTTPResponseDetail::FindLineEnd(m_Buffer.data(), m_Buffer.data() + m_Buffer.size())) == nullptr) {
        if (m_Buffer.size() >= MAX_CHUNK_LINE_SIZE)
            VORSK_HTTP_UNEXPECTED_DATA();
        char piece[MAX_CHUNK_LINE_SIZE];
        const std::uint32_t received =
            socket.Receive(piece, MAX_CHUNK_LINE_SIZE - static_cast<std::uint32_t>(m_Buffer.size()));
        if (received == 0) {
            m_Buffer.clear();
            m_BodyComplete = true;
            return;
        }
        Append(std::string_view(piece, received));
    }
    m_ChunkSize = HTTPResponseDetail::ParseChunkSize(m_Buffer.data(), lineEnd);
    if (m_ChunkSize == 0) {
        std::size_t next = static_cast<std::size_t>(lineEnd - m_Buffer.data());
        while (next < m_Buffer.size() && Detail::IsHTTPLineEnd(m_Buffer[next]))
            ++next;
        m_Buffer.erase(0, next);
        m_BodyComplete = true;
    }
}

// Decodes as far as input and room allow, returning the bytes written and setting consumed to the
// bytes used up. The chunk state lives in members, so a body may be fed in pieces, provided the
// caller presents the unconsumed rest again in front of the new bytes. For
// "4\r\nWiki\r\n0\r\n\r\n" it writes 4 bytes and consumes all 14. Output never overtakes input, so
// out may equal in.
std::size_t HTTPResponse::DecodeChunks(const char* in, std::size_t length, std::size_t& consumed, char* out,
                                       std::size_t capacity)
{
    std::size_t r = 0;
    std::size_t w = 0;
    while (r < length && !m_BodyComplete) {
        if (m_ChunkState == ChunkState::SIZE_LINE) {
            m_ChunkConsumed = 0;
            const std::size_t window = std::min<std::size_t>(length - r, MAX_CHUNK_LINE_SIZE);
            const char* lineEnd = HTTPResponseDetail::FindLineEnd(in + r, in + r + window);
            if (lineEnd == nullptr) {
                if (length - r >= MAX_CHUNK_LINE_SIZE)
                    VORSK_HTTP_UNEXPECTED_DATA();
                break;
            }
            const std::size_t end = static_cast<std::size_t>(lineEnd - in);
            // A CR at the very end may be the first half of CR LF.
            if (in[end] == '\r' && end + 1 == length)
                break;
            m_ChunkSize = HTTPResponseDetail::ParseChunkSize(in + r, lineEnd);
            // Steps over CR LF as one line end, or over a lone CR or LF. Reading in[end + 1] stays
            // in range because a CR on the last byte has left the loop above.
            r = end + (in[end] == '\r' && in[end + 1] == '\n' ? 2 : 1);
            m_ChunkState = ChunkState::DATA;
            if (m_ChunkSize == 0) {
                // The last chunk: the trailer and the final empty line are
                // dropped.
                m_BodyComplete = true;
                r = length;
            }
        } else if (m_ChunkState == ChunkState::DATA) {
            const std::size_t count =
                std::min({length - r, static_cast<std::size_t>(m_ChunkSize - m_ChunkConsumed), capacity - w});
            // Only chunk data waits for room. Line ends and size lines are still taken with a full
            // output, so the last chunk can be recognised in the same call.
            if (count == 0 && w == capacity)
                break;
            if (out + w != in + r)
                std::memmove(out + w, in + r, count);
            r += count;
            w += count;
            m_ChunkConsumed += static_cast<std::uint32_t>(count);
            if (m_ChunkConsumed == m_ChunkSize)
                m_ChunkState = ChunkState::DATA_END;
        } else {
            if (in[r] == '\r') {
                // Wait for the next byte: if this CR were taken alone, a following LF would be
                // read as a size line without digits and throw.
                if (r + 1 == length)
                    break;
                r += in[r + 1] == '\n' ? 2 : 1;
            } else if (in[r] == '\n') {
                r += 1;
            } else {
                VORSK_HTTP_UNEXPECTED_DATA();
            }
            m_ChunkState = ChunkState::SIZE_LINE;
        }
    }
    consumed = r;
    return w;
}

// Leaves the decoded bytes in front and any undecoded rest right behind them; the return value
// marks the border. "4\r\nWiki\r\n5" becomes "Wiki5" and returns 4. Once the body is complete,
// everything after the decoded bytes is dropped.
std::uint32_t HTTPResponse::Dechunk(std::string& data)
{
    std::size_t consumed = 0;
    const std::size_t decoded = DecodeChunks(data.data(), data.size(), consumed, data.data(), data.size());
    if (m_BodyComplete)
        data.resize(decoded);
    else
        data.erase(decoded, consumed - decoded);
    return static_cast<std::uint32_t>(decoded);
}

std::size_t HTTPResponse::DecodeBuffered(char* out, std::size_t capacity)
{
    std::size_t consumed = 0;
    const std::size_t decoded = DecodeChunks(m_Buffer.data(), m_Buffer.size(), consumed, out, capacity);
    if (m_BodyComplete)
        m_Buffer.clear();
    else
        m_Buffer.erase(0, consumed);
    return decoded;
}

std::uint32_t HTTPResponse::ReadChunked(Vorsk::SmartPtr<TCPSocket> socket, void* buffer, std::uint32_t size)
{
    if (m_BodyComplete)
        return 0;
    char* const out = static_cast<char*>(buffer);
    std::uint32_t count = 0;
    if (!m_Buffer.empty()) {
        count = static_cast<std::uint32_t>(DecodeBuffered(out, size));
        if (m_BodyComplete)
            return count;
    }
    // Receiving stops once 95% of the buffer is filled: for 1000 bytes, at 950. Below 20 bytes the
    // division gives 0 and the buffer must be full.
    const std::uint32_t limit = size - size / 20;
    while (count < limit) {
        // What cannot be decoded yet is at most a partial line, kept in
        // the buffer; new bytes join it there.
        const std::size_t kept = m_Buffer.size();
        // Asks for at least a line's worth even if little room is left. Surplus bytes stay in
        // m_Buffer for the next call.
        const std::uint32_t want = std::max<std::uint32_t>(size - count, MAX_CHUNK_LINE_SIZE);
        m_Buffer.resize(kept + want);
        std::uint32_t received = 0;
        try {
            received = socket->Receive(m_Buffer.data() + kept, want);
        } catch (...) {
            // Without this, the unfilled space would later be decoded as received bytes.
            m_Buffer.resize(kept);
            throw;
        }
        m_Buffer.resize(kept + received);
        if (received == 0) {
            m_Buffer.clear();
            // Set before the throw, so a later read returns 0 and does not touch the closed
            // connection.
            m_BodyComplete = true;
            HTTPResponseDetail::ThrowBodyCutShort(m_BodyBytesReceived, 0);
        }
        m_BodyBytesReceived += received;
        count += static_cast<std::uint32_t>(DecodeBuffered(out + count, size - count));
        if (m_BodyComplete)
            return count;
    }
    return count;
}

// If false, only the closing of the connection ends the body, and Read cannot tell a complete body
// from a shortened one.
bool HTTPResponse::HasDeclaredEnd() const
{
    return IsChunked() || m_Header.Entity().ContentLength() != HTTPEntityHeader::NO_CONTENT_LENGTH;
}

std::uint32_t HTTPResponse::Read(Vorsk::SmartPtr<TCPSocket> socket, void* buffer, std::uint32_t size)
{
    // A zero size must stop here; further down, receiving 0 bytes counts as the end of the body.
    if (m_BodyComplete || size == 0)
        return 0;
    if (IsChunked())
        return ReadChunked(socket, buffer, size);
    const std::uint32_t length = static_cast<std::uint32_t>(m_Header.Entity().ContentLength());
    const bool hasLength = m_Header.Entity().ContentLength() != HTTPEntityHeader::NO_CONTENT_LENGTH;
    if (!m_Buffer.empty()) {
        // Bytes given to the caller by earlier calls. With 100 announced and 150 buffered, a first
        // read of 4096 gets 100; the other 50 are dropped and taken off the count. The inner min
        // keeps the unsigned subtraction from wrapping.
        const std::uint32_t handedOut = m_BodyBytesReceived - static_cast<std::uint32_t>(m_Buffer.size());
        std::uint32_t count = std::min<std::uint32_t>(size, static_cast<std::uint32_t>(m_Buffer.size()));
        if (hasLength)
            count = std::min(count, length - std::min(length, handedOut));
        std::memcpy(buffer, m_Buffer.data(), count);
        m_Buffer.erase(0, count);
        if (hasLength && handedOut + count >= length) {
            // Bytes past the announced length are not the body's.
            m_BodyBytesReceived -= static_cast<std::uint32_t>(m_Buffer.size());
            m_Buffer.clear();
            m_BodyComplete = true;
        }
        return count;
    }
    std::uint32_t want = size;
    // Never asks for more than the body still lacks, so bytes after it stay in the socket.
    if (hasLength)
        want = std::min(want, length - std::min(length, m_BodyBytesReceived));
    const std::uint32_t received = want == 0 ? 0 : socket->Receive(buffer, want);
    m_BodyBytesReceived += received;
    // Without a length, a close is the normal end. With one, it is an error unless the length was
    // reached, and the flag is set before that throw.
    if (received == 0 || (hasLength && m_BodyBytesReceived >= length))
        m_BodyComplete = true;
    if (received == 0 && hasLength && m_BodyBytesReceived < length)
        HTTPResponseDetail::ThrowBodyCutShort(m_BodyBytesReceived, length);
    return received;
}

} // namespace VorskNetwork

#undef VORSK_HTTP_UNEXPECTED_DATA
