/*
 * Decompresses one complete zlib stream from memory. The entry function passes the block to an
 * object private to the calling thread, which rewinds its zlib state, then runs inflate in a loop,
 * doubling the output buffer until zlib reports the stream's end. State and buffer survive between
 * calls, so a later block of ordinary size needs no allocation.
 */
#include "StoredBlockInflater.h"

#include <VorskCompression/VorskCompressionExceptions.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

namespace Tolvan::Detail {

namespace StoredBlockInflaterDetail {

// The output room a block starts with, as a multiple of its size, and the
// room a thread keeps between blocks at most: one large document does not
// pin its memory to the thread.
constexpr std::size_t FIRST_RATIO = 4;
constexpr std::size_t MINIMUM_ROOM = 4096;
constexpr std::size_t KEPT_ROOM = std::size_t{4} << 20;

class ThreadInflater {
public:
    ThreadInflater()
    {
        if (inflateInit2(&m_Stream, 15) != Z_OK)
            throw std::bad_alloc();
    }
    ~ThreadInflater() { inflateEnd(&m_Stream); }
    // The zlib state belongs to a single z_stream; a copy would have inflateEnd release it twice.
    ThreadInflater(const ThreadInflater&) = delete;
    ThreadInflater& operator=(const ThreadInflater&) = delete;

    std::string_view Inflate(std::string_view block)
    {
        // Oversized memory is dropped here, not at the end of the call that grew it, because that
        // call's result still points into it.
        if (m_Output.capacity() > KEPT_ROOM)
            std::string().swap(m_Output);
        if (block.empty())
            return {};
        // Also rewinds a stream that an earlier damaged block left halfway when it threw.
        if (inflateReset(&m_Stream) != Z_OK)
            throw VorskCompression::CompressionException();
        m_Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
        m_Stream.avail_in = static_cast<uInt>(block.size());
        // Uses the whole capacity already held. With little capacity, a 3000-byte block starts
        // with 12000 bytes, a 100-byte one with 4096.
        m_Output.resize(std::max({m_Output.capacity(), block.size() * FIRST_RATIO, MINIMUM_ROOM}));
        std::size_t produced = 0;
        for (;;) {
            if (produced == m_Output.size())
                m_Output.resize(m_Output.size() * 2);
            const std::size_t room = std::min<std::size_t>(m_Output.size() - produced, 0x40000000);
            // Set anew in each round, since the resize above may have moved the buffer.
            m_Stream.next_out = reinterpret_cast<Bytef*>(m_Output.data() + produced);
            m_Stream.avail_out = static_cast<uInt>(room);
            const int result = inflate(&m_Stream, Z_NO_FLUSH);
            produced += room - m_Stream.avail_out;
            if (result == Z_STREAM_END)
                break;
            if (result == Z_OK)
                continue;
            // No progress: with room left, the input ended before the
            // stream did.
            if (result == Z_BUF_ERROR && m_Stream.avail_out == 0)
                continue;
            if (result == Z_BUF_ERROR || result == Z_DATA_ERROR || result == Z_NEED_DICT)
                throw VorskCompression::CompressionCorruptedStreamException();
            throw VorskCompression::CompressionException();
        }
        return std::string_view(m_Output.data(), produced);
    }

private:
    z_stream m_Stream{};
    std::string m_Output;
};

} // namespace StoredBlockInflaterDetail

std::string_view InflateStoredBlock(std::string_view block)
{
    thread_local StoredBlockInflaterDetail::ThreadInflater inflater;
    return inflater.Inflate(block);
}

} // namespace Tolvan::Detail
