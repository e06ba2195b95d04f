/*
 * Exercises COM stream helpers in both directions: some present a memory buffer or string as a COM
 * stream or byte array, others present a COM stream as a library buffer. The tests call the
 * methods directly and compare results, counts and bytes, which pins down short reads, end of data
 * and refusals. Each test builds its own objects, but its steps share a stream position and out
 * variables, so reordering them changes the expected values. The last two tests wrap a
 * hand-written stream with switchable failures and stack one direction on the other.
 */
#include <VorskCOMHelper/VorskCOMExceptions.h>
#include <VorskCOMHelper/VorskStreamBuffers.h>
#include <VorskCOMHelper/VorskStreamHelpers.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <Platform/ComMemory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace Platform;
using VorskCOM::ILockBytesHelper;
using VorskCOM::ISSHelper;
using VorskCOM::ISSStringHelper;

// Each digit equals its own offset, so an expected "6789" shows that the read began at offset 6.
Vorsk::SmartPtr<VorskFile::MemoryBuffer> TenBytes()
{
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> buffer(new VorskFile::MemoryBuffer);
    buffer->Put("0123456789", 10);
    return buffer;
}

// The value is signed because seeks may go backwards, as with -3 from the end.
LARGE_INTEGER Move(std::int64_t value)
{
    LARGE_INTEGER move;
    move.QuadPart = value;
    return move;
}

ULARGE_INTEGER Size64(std::uint64_t value)
{
    ULARGE_INTEGER size;
    size.QuadPart = value;
    return size;
}

TEST(ISSHelperStream, ReadsUntilTheEnd)
{
    // Declared before the stream and therefore destroyed after it, so the buffer outlives the
    // helper that receives its raw pointer.
    auto buffer = TenBytes();
    Vorsk::SmartPtr<ISSHelper> stream(new ISSHelper(buffer.Get(), ISSHelper::READABLE, false));
    char bytes[8] = {};
    // A starting value of 99 shows that a zero-byte read leaves the count untouched; starting from
    // 0 would hide a write of 0.
    std::uint32_t read = 99;
    EXPECT_EQ(stream->Read(bytes, 0, &read), S_OK);
    EXPECT_EQ(read, 99u);
    EXPECT_EQ(stream->Read(bytes, 4, &read), S_OK);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::string(bytes, 4), "0123");
    // Only 6 of the 10 bytes remain after offset 4. A short read is still S_OK; S_FALSE comes only
    // once nothing is left.
    EXPECT_EQ(stream->Read(bytes, 8, &read), S_OK);
    EXPECT_EQ(read, 6u);
    EXPECT_EQ(std::string(bytes, 6), "456789");
    EXPECT_EQ(stream->Read(bytes, 8, &read), S_FALSE);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(stream->Write("x", 1, nullptr), E_NOINTERFACE);
    // The stream is already at its end, where a valid read gives S_FALSE, so the pointer checks
    // must come before the end-of-data result.
    EXPECT_EQ(stream->Read(nullptr, 1, &read), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream->Read(bytes, 1, nullptr), STG_E_INVALIDPOINTER);

    IUnknown* unknown = nullptr;
    EXPECT_EQ(stream->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&unknown)), S_OK);
    // The successful query added a reference, taking the count from 1 to 2. This call gives it
    // back, leaving the smart pointer's own.
    EXPECT_EQ(stream->Release(), 1u);
    EXPECT_EQ(stream->QueryInterface(IID_ILockBytes, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
    // The variable still held the earlier interface pointer, so null here proves that a failed
    // query clears its output.
    EXPECT_EQ(unknown, nullptr);
    EXPECT_EQ(stream->QueryInterface(IID_IStream, nullptr), STG_E_INVALIDPOINTER);
}

TEST(ISSHelperStream, WritesIntoAnOwnedBufferAndGrows)
{
    Vorsk::SmartPtr<ISSHelper> stream(new ISSHelper);
    std::uint32_t written = 0;
    EXPECT_EQ(stream->Write("abcde", 5, &written), S_OK);
    EXPECT_EQ(written, 5u);
    STATSTG status;
    EXPECT_EQ(stream->Stat(&status, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(status.cbSize.QuadPart, 5u);
    EXPECT_EQ(status.type, STGTY_STREAM);
    EXPECT_EQ(status.pwcsName, nullptr);
    // Growing from 5 to 8 pads with zeros, repeating the current size succeeds, and shrinking to 2
    // is refused with the 8 bytes kept.
    EXPECT_EQ(stream->SetSize(Size64(8)), S_OK);
    EXPECT_EQ(stream->Size(), 8u);
    EXPECT_EQ(stream->SetSize(Size64(8)), S_OK);
    EXPECT_EQ(stream->SetSize(Size64(2)), STG_E_UNIMPLEMENTEDFUNCTION);

    ULARGE_INTEGER position;
    EXPECT_EQ(stream->Seek(Move(0), STREAM_SEEK_SET, &position), S_OK);
    char bytes[8];
    std::uint32_t read = 0;
    EXPECT_EQ(stream->Read(bytes, 8, &read), S_OK);
    // Stops the test on a short read, since the comparison below would otherwise look at
    // uninitialised bytes of the array.
    ASSERT_EQ(read, 8u);
    // The explicit length 8 is needed because a string built from the bare literal would end at
    // the first zero.
    EXPECT_EQ(std::string(bytes, 8), std::string("abcde\0\0\0", 8));

    EXPECT_EQ(stream->Stat(&status, STATFLAG_DEFAULT), S_OK);
    ASSERT_NE(status.pwcsName, nullptr);
    EXPECT_EQ(std::u16string(status.pwcsName), u"Vorsk::IStream");
    // Stat allocates the name with the COM task allocator and the caller owns it. With
    // STATFLAG_NONAME the pointer is null and there is nothing to free.
    CoTaskMemFree(status.pwcsName);
    EXPECT_EQ(stream->Stat(nullptr, STATFLAG_NONAME), STG_E_INVALIDPOINTER);
}

TEST(ISSHelperStream, SeeksAndRefusals)
{
    auto buffer = TenBytes();
    Vorsk::SmartPtr<ISSHelper> stream(new ISSHelper(buffer.Get(), ISSHelper::READABLE | ISSHelper::WRITABLE, false));
    ULARGE_INTEGER position;
    // The end is 10, so moving by -3 gives position 7, where the digit is '7'.
    EXPECT_EQ(stream->Seek(Move(-3), STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 7u);
    char byte = 0;
    std::uint32_t read = 0;
    EXPECT_EQ(stream->Read(&byte, 1, &read), S_OK);
    EXPECT_EQ(byte, '7');
    // 7 is not a seek origin; the valid ones are 0, 1 and 2.
    EXPECT_EQ(stream->Seek(Move(2), 7, &position), STG_E_INVALIDFUNCTION);
    // Outside the buffer: refused, never thrown.
    EXPECT_EQ(stream->Seek(Move(50), STREAM_SEEK_SET, &position), STG_E_INVALIDFUNCTION);
    // Clone and CopyTo get null pointers and still answer "unimplemented", not "invalid pointer".
    for (HRESULT result : {stream->Commit(0), stream->Revert(), stream->Clone(nullptr),
                           stream->CopyTo(nullptr, Size64(1), nullptr, nullptr),
                           stream->LockRegion(Size64(0), Size64(1), 0), stream->UnlockRegion(Size64(0), Size64(1), 0)})
        EXPECT_EQ(result, STG_E_UNIMPLEMENTEDFUNCTION);

    // A helper without a buffer can be built: seeking fails, while reading behaves like the end of
    // the data.
    Vorsk::SmartPtr<ISSHelper> empty(new ISSHelper(nullptr, ISSHelper::READABLE, false));
    EXPECT_EQ(empty->Seek(Move(0), STREAM_SEEK_SET, &position), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(empty->Read(&byte, 1, &read), S_FALSE);

    // The helper works on the caller's buffer rather than a copy, so clearing the stream empties
    // both views.
    stream->Clear();
    EXPECT_EQ(buffer->Size(), 0u);
    EXPECT_EQ(stream->Size(), 0u);
}

TEST(ISSStringHelperStream, ReadsOnAndAppends)
{
    // Must outlive the stream, which reads and changes this very string and empties it on
    // destruction.
    std::string text = "hello";
    Vorsk::SmartPtr<ISSStringHelper> stream(new ISSStringHelper(&text));
    char bytes[4];
    std::uint32_t read = 0;
    EXPECT_EQ(stream->Read(bytes, 3, &read), S_OK);
    EXPECT_EQ(std::string(bytes, read), "hel");
    EXPECT_EQ(stream->Read(bytes, 4, &read), S_OK);
    EXPECT_EQ(std::string(bytes, read), "lo");
    // End of data is E_FAIL here, while ISSHelper reports S_FALSE, so callers cannot treat the two
    // alike.
    EXPECT_EQ(stream->Read(bytes, 4, &read), E_FAIL);
    EXPECT_EQ(read, 0u);
    // Writing appends at the end without moving the read position. That stays at 5, so the next
    // read yields " wor".
    EXPECT_EQ(stream->Write(" world", 6, nullptr), S_OK);
    EXPECT_EQ(text, "hello world");
    EXPECT_EQ(stream->Read(bytes, 4, &read), S_OK);
    EXPECT_EQ(std::string(bytes, read), " wor");
    stream.Reset();
    EXPECT_TRUE(text.empty()); // emptied, not deleted

    Vorsk::SmartPtr<ISSStringHelper> own(new ISSStringHelper);
    std::uint32_t written = 0;
    EXPECT_EQ(own->Write("abc", 3, &written), S_OK);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(own->Size(), 3u);
    EXPECT_EQ(own->Write(nullptr, 3, &written), STG_E_INVALIDPOINTER);
}

TEST(ILockBytesHelperBytes, ReadsAtOffsets)
{
    auto buffer = TenBytes();
    Vorsk::SmartPtr<ILockBytesHelper> bytes(new ILockBytesHelper(buffer.Get()));
    char area[8];
    std::uint32_t read = 0;
    // Offset 6 leaves 4 of the 8 bytes asked for. The call reports a fault yet still delivers
    // those bytes and their count.
    EXPECT_EQ(bytes->ReadAt(Size64(6), area, 8, &read), STG_E_READFAULT);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::string(area, 4), "6789");
    EXPECT_EQ(bytes->ReadAt(Size64(0), area, 2, &read), S_OK);
    EXPECT_EQ(std::string(area, 2), "01");
    EXPECT_EQ(bytes->ReadAt(Size64(0), nullptr, 2, &read), STG_E_INVALIDPOINTER);
    EXPECT_EQ(bytes->ReadAt(Size64(40), area, 2, &read), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(bytes->WriteAt(Size64(0), area, 1, nullptr), STG_E_UNIMPLEMENTEDFUNCTION);
    EXPECT_EQ(bytes->LockRegion(Size64(0), Size64(1), 0), STG_E_INVALIDFUNCTION);
    STATSTG status;
    // The flag is refused, but the size is filled in all the same, as the next check shows.
    EXPECT_EQ(bytes->Stat(&status, STATFLAG_DEFAULT), STG_E_INVALIDFLAG);
    EXPECT_EQ(status.cbSize.QuadPart, 10u);
    EXPECT_EQ(bytes->Stat(&status, STATFLAG_NONAME), S_OK);
}

// A sequential stream that delivers its bytes once, then nothing.
struct ShortStream : ISequentialStream {
    // Starts at 0 and never triggers deletion, so the object can live on the stack and tests can
    // check who holds it.
    std::uint32_t references = 0;
    std::string data = "abc";
    // While this holds a failing code, Read and Write return it before touching the data or the
    // count.
    HRESULT failure = S_OK;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    std::uint32_t AddRef() override { return ++references; }
    std::uint32_t Release() override { return --references; }
    HRESULT Read(void* bytes, std::uint32_t count, std::uint32_t* read) override
    {
        if (FAILED(failure))
            return failure;
        // Asking for 8 with "abc" stored gives 3, and asking again gives 0.
        const std::uint32_t n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(data.size()));
        std::memcpy(bytes, data.data(), n);
        data.erase(0, n);
        *read = n;
        // S_FALSE also accompanies a partly filled read, so a caller must look at the count before
        // assuming the end.
        return n < count ? S_FALSE : S_OK;
    }
    HRESULT Write(const void* bytes, std::uint32_t count, std::uint32_t* written) override
    {
        if (FAILED(failure))
            return failure;
        data.append(static_cast<const char*>(bytes), count);
        *written = count;
        return S_OK;
    }
};

TEST(COMStreamBuffers, SequentialStreams)
{
    // Lives outside the inner block so that its count can be checked after both buffers have let
    // go.
    ShortStream stream;
    {
        Vorsk::SmartPtr<VorskCOM::ISequentialStreamBuffer> input(
            new VorskCOM::ISequentialStreamBuffer(Vorsk::SmartPtr<ISequentialStream>(&stream)));
        EXPECT_EQ(stream.references, 1u);
        char bytes[8];
        EXPECT_EQ(input->Get(bytes, 8), 3u);
        // Three bytes arrived along with S_FALSE, which does not yet mark the end; the following
        // read of 0 bytes does.
        EXPECT_FALSE(input->EndOfFile());
        EXPECT_EQ(input->Get(bytes, 8), 0u);
        EXPECT_TRUE(input->EndOfFile());
        EXPECT_EQ(input->Put("x", 1), 0u);
        EXPECT_EQ(input->Size(), 0u);
        stream.failure = STG_E_ACCESSDENIED;
        // A failing result from the stream must surface as an exception carrying the same code;
        // FAIL is reached only if nothing was thrown.
        try {
            input->Get(bytes, 1);
            FAIL();
        } catch (const VorskCOM::Exception& e) {
            EXPECT_EQ(e.Error(), STG_E_ACCESSDENIED);
        }
        stream.failure = S_OK;

        Vorsk::SmartPtr<VorskCOM::OSequentialStreamBuffer> output(
            new VorskCOM::OSequentialStreamBuffer(Vorsk::SmartPtr<ISequentialStream>(&stream)));
        EXPECT_EQ(output->Put("xyz", 3), 3u);
        EXPECT_EQ(stream.data, "xyz");
        // The position stays 0 even after 3 bytes were written, because a sequential stream has
        // none to report.
        EXPECT_EQ(output->TellP(), 0u);
        EXPECT_FALSE(output->EndOfFile());
    }
    EXPECT_EQ(stream.references, 0u);
}

TEST(COMStreamBuffers, StreamsWithPositions)
{
    auto memory = TenBytes();
    Vorsk::SmartPtr<ISSHelper> helper(new ISSHelper(memory.Get(), ISSHelper::READABLE, false));
    Vorsk::SmartPtr<VorskCOM::IStreamBuffer> input(new VorskCOM::IStreamBuffer(Vorsk::SmartPtr<IStream>(helper.Get())));
    EXPECT_EQ(input->Size(), 10u);
    EXPECT_EQ(input->GetMode(), 3u);
    // Seeking to the end does not set the end flag; the empty read does, and the next seek clears
    // it.
    input->SeekG(0, Vorsk::BinaryStreamBuf::END);
    char bytes[4];
    EXPECT_EQ(input->Get(bytes, 4), 0u);
    EXPECT_TRUE(input->EndOfFile());
    input->SeekG(2);
    EXPECT_FALSE(input->EndOfFile());
    EXPECT_EQ(input->TellG(), 2u);
    EXPECT_EQ(input->Get(bytes, 2), 2u);
    EXPECT_EQ(std::string(bytes, 2), "23");
    // Reading 2 bytes from offset 2 left the position at 4, so one step back returns 3.
    EXPECT_EQ(input->SeekG(1, Vorsk::BinaryStreamBuf::CURRENT, Vorsk::BinaryStreamBuf::BACKWARD), 3u);
    EXPECT_THROW(input->SeekG(50), VorskCOM::Exception);

    Vorsk::SmartPtr<ISSHelper> sink(new ISSHelper);
    Vorsk::SmartPtr<VorskCOM::OStreamBuffer> output(new VorskCOM::OStreamBuffer(Vorsk::SmartPtr<IStream>(sink.Get())));
    output->Put("hello", 5);
    EXPECT_EQ(output->TellP(), 5u);
    EXPECT_EQ(output->Size(), 5u);
    // Writing at offset 1 replaces the 'e' and inserts nothing, so the size stays 5.
    output->SeekP(1);
    output->Put("E", 1);
    output->Flush(); // Commit is refused by the helper and not checked
    EXPECT_EQ(sink->Size(), 5u);
    ULARGE_INTEGER position;
    sink->Seek(Move(0), STREAM_SEEK_SET, &position);
    std::uint32_t read = 0;
    char text[5];
    sink->Read(text, 5, &read);
    EXPECT_EQ(std::string(text, read), "hEllo");

    // A stream that is no IStream is refused at construction.
    struct NoStream : ISSHelper {
        // By its C++ type the object is still an IStream, so only this answer can cause the
        // refusal.
        HRESULT QueryInterface(REFIID, void** object) override
        {
            *object = nullptr;
            return E_NOINTERFACE;
        }
    };
    Vorsk::SmartPtr<NoStream> refusing(new NoStream);
    try {
        VorskCOM::IStreamBuffer refused{Vorsk::SmartPtr<IStream>(refusing.Get())};
        FAIL();
    } catch (const VorskCOM::Exception& e) {
        EXPECT_EQ(e.Error(), E_NOINTERFACE);
    }
}

} // namespace
