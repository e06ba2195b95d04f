#pragma once
// zlib's own inflater over bytes that must hold one whole zlib stream
// ending where they end: what a reader that knows nothing of how the
// stream was written makes of it. Used by the tests of every writer of
// such streams (the pieced deflater, the index's journal).

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <string>
#include <vector>

namespace VorskCompression::Testing {

inline std::string PlainInflate(const char* data, std::size_t size)
{
    z_stream stream{};
    EXPECT_EQ(inflateInit(&stream), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(size);
    std::string out;
    std::vector<char> chunk(1 << 16);
    int result;
    do {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk.data(), chunk.size() - stream.avail_out);
    } while (result == Z_OK);
    EXPECT_EQ(result, Z_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0u);
    inflateEnd(&stream);
    return out;
}

} // namespace VorskCompression::Testing
