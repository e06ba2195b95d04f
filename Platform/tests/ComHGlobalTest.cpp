// Global memory blocks and the in-memory stream over them.

#include <Platform/ComHGlobal.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ComHGlobalTests {

using namespace Platform;

TEST(ComHGlobalTest, StreamWritesSeeksAndLendsItsBytes)
{
    IStream* stream = nullptr;
    // A null handle makes the call allocate its own block, and true gives that block to the
    // stream, so the last Release frees both.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, true, &stream), S_OK);
    std::uint32_t written = 0;
    ASSERT_EQ(stream->Write("hello world", 11, &written), S_OK);
    EXPECT_EQ(written, 11u);
    STATSTG status{};
    ASSERT_EQ(stream->Stat(&status, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(status.cbSize.QuadPart, 11u);
    EXPECT_EQ(status.type, STGTY_STREAM);

    LARGE_INTEGER move{};
    move.QuadPart = 6;
    ULARGE_INTEGER position{};
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_SET, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 6u);
    char read[16] = {};
    std::uint32_t got = 0;
    // Sixteen bytes are asked for but only 11 - 6 = 5 remain, so the read ends short with S_FALSE.
    // That is still a success code, and only got tells how much of the buffer is filled.
    EXPECT_EQ(stream->Read(read, sizeof(read), &got), S_FALSE);
    EXPECT_EQ(std::string(read, got), "world");
    move.QuadPart = -1;
    EXPECT_EQ(stream->Seek(move, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);

    HGLOBAL block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(stream, &block), S_OK);
    // The block's size follows the bytes written, so a caller can take it as the content length.
    EXPECT_EQ(GlobalSize(block), 11u);
    const void* bytes = GlobalLock(block);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, "hello world", 11), 0);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block)); // not locked any more
    EXPECT_EQ(stream->Release(), 0u);  // frees the block with the stream
}

TEST(ComHGlobalTest, ABlockOutlivesAStreamThatDoesNotOwnIt)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 3);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 3u);
    IStream* stream = nullptr;
    // Passing false leaves the block with the caller, who must free it after the stream is gone.
    ASSERT_EQ(CreateStreamOnHGlobal(block, false, &stream), S_OK);
    ULARGE_INTEGER size{};
    size.QuadPart = 5;
    // Growing the stream from 3 to 5 bytes resizes the caller's block behind the same handle.
    EXPECT_EQ(stream->SetSize(size), S_OK);
    stream->Release();
    EXPECT_EQ(GlobalSize(block), 5u);
    // GlobalFree returns null on success and the handle on failure.
    EXPECT_EQ(GlobalFree(block), nullptr);

    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    EXPECT_EQ(GlobalLock(empty), nullptr); // nothing to lend
    GlobalFree(empty);
}

TEST(ComHGlobalTest, OnlyItsOwnStreamsGiveABlock)
{
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, true, nullptr), E_INVALIDARG);
    HGLOBAL block = nullptr;
    EXPECT_EQ(GetHGlobalFromStream(nullptr, &block), E_INVALIDARG);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, true, &stream), S_OK);
    EXPECT_EQ(GetHGlobalFromStream(stream, nullptr), E_INVALIDARG);
    void* sequential = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_ISequentialStream, &sequential), S_OK);
    // QueryInterface raised the count from 1 to 2, so this Release leaves 1 and the next one
    // destroys the stream and its block.
    EXPECT_EQ(static_cast<IStream*>(sequential)->Release(), 1u);
    stream->Release();
}

} // namespace ComHGlobalTests
