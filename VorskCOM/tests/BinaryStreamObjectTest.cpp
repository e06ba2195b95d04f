/*
 * Tests the COM stream object and the Buffer that reads and writes through it in blocks of 4096
 * bytes. A fixture puts the object over a memory stream and records the size of each transfer,
 * which shows when Buffer really calls across the interface and when it works from its local
 * blocks. Further tests cover error codes, whole records sent through the pair, and use from two
 * threads.
 */
#include <VorskCOM/VorskBinaryStreamObject.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskNotificationContext.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Platform;

// The object over a memory stream, counting the byte counts of Put and Get.
class CountingStream : public VorskCOM::CVorskBinaryStream {
public:
    std::vector<std::uint32_t> puts;
    std::vector<std::uint32_t> gets;
    // Records the requested count before the call, so a failing Put is listed too.
    HRESULT Put(std::uint32_t count, const void* bytes, std::uint32_t* written) override
    {
        puts.push_back(count);
        return CVorskBinaryStream::Put(count, bytes, written);
    }
    HRESULT Get(std::uint32_t count, std::uint32_t* read, void* bytes) override
    {
        const HRESULT result = CVorskBinaryStream::Get(count, read, bytes);
        // Records what was really read, and only on success; a successful read of 0 bytes at the
        // end counts as an entry.
        if (result == S_OK)
            gets.push_back(*read);
        return result;
    }
};

// The members depend on each other in this order: the stream is built over the memory, and the
// object is given the stream's address. The fixture must therefore outlive the use of its object.
struct StreamFixture {
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> memory{new VorskFile::MemoryBuffer(4096)};
    Vorsk::BinaryStream stream{*memory};
    Vorsk::SmartPtr<CountingStream> object;

    explicit StreamFixture(std::size_t bytes = 0)
    {
        std::string data(bytes, '\0');
        // Byte i holds i * 7 cut to 8 bits, so a test can tell from a value which position was
        // read: byte 10 is 70 and byte 15 is 105.
        for (std::size_t i = 0; i < bytes; ++i)
            data[i] = static_cast<char>(i * 7);
        memory->Put(data.data(), static_cast<std::uint32_t>(bytes));
        object = new VorskCOM::ComObject<CountingStream>();
        object->SetBinaryStream(&stream);
    }
    Vorsk::SmartPtr<VorskCOM::IVorskBinaryStream> Interface() const { return object.Get(); }
};

TEST(COMBuffer, ReadsInBlocks)
{
    StreamFixture fixture(10000);
    Vorsk::SmartPtr<VorskCOM::Buffer> buffer(new VorskCOM::Buffer(fixture.Interface()));
    std::string data(10000, '\0');
    EXPECT_EQ(buffer->Read(data.data(), 10000), 10000u);
    // 10000 bytes arrive as two full blocks and the remaining 1808.
    EXPECT_EQ(fixture.object->gets, (std::vector<std::uint32_t>{4096, 4096, 1808}));
    EXPECT_EQ(data[9999], static_cast<char>(9999 * 7));
    char more;
    EXPECT_EQ(buffer->Get(&more, 1), 0u);
    // The fourth call is the one that answered 0 bytes.
    EXPECT_EQ(fixture.object->gets.size(), 4u);
    EXPECT_TRUE(buffer->EndOfFile());
}

TEST(COMBuffer, PositionsCountTheLocalBlocks)
{
    StreamFixture fixture(10000);
    Vorsk::SmartPtr<VorskCOM::Buffer> buffer(new VorskCOM::Buffer(fixture.Interface()));
    char bytes[10];
    buffer->Read(bytes, 10);
    // The first fill took 4096 bytes from the stream, but the position counts only the 10 handed
    // out.
    EXPECT_EQ(buffer->TellG(), 10u);
    EXPECT_FALSE(buffer->EndOfFile());
    // From the current position: counted from the buffer's own position.
    EXPECT_EQ(buffer->SeekG(5, Vorsk::BinaryStreamBuf::CURRENT), 15u);
    buffer->Read(bytes, 1);
    EXPECT_EQ(bytes[0], static_cast<char>(15 * 7));
    // The one-byte read moved the position from 15 to 16, and 6 back from there is 10.
    EXPECT_EQ(buffer->SeekG(6, Vorsk::BinaryStreamBuf::CURRENT, Vorsk::BinaryStreamBuf::BACKWARD), 10u);
    buffer->Read(bytes, 1);
    EXPECT_EQ(bytes[0], static_cast<char>(10 * 7));
    buffer->SeekG(0);
    const std::size_t before = fixture.object->gets.size();
    buffer->Read(bytes, 1);
    EXPECT_EQ(bytes[0], 0);
    // Seeking to 0 discards the local block, so even one byte needs a new Get.
    EXPECT_EQ(fixture.object->gets.size(), before + 1); // refilled
    // Unread bytes remain although the stream is at its end.
    buffer->SeekG(9990);
    // This read fetches the last 10 bytes and hands out one. The stream is now at its end, but 9
    // bytes wait in the block, so the buffer is not.
    buffer->Read(bytes, 1);
    EXPECT_FALSE(buffer->EndOfFile());
    buffer->Read(bytes, 9);
    EXPECT_TRUE(buffer->EndOfFile());
}

TEST(COMBuffer, WritesInBlocks)
{
    StreamFixture fixture;
    Vorsk::SmartPtr<VorskCOM::Buffer> buffer(new VorskCOM::Buffer(fixture.Interface()));
    const std::string block(4096, 'x');
    buffer->Write(block.data(), 4096);
    // A block that is exactly full stays local; the next byte, which finds no room, sends it.
    EXPECT_TRUE(fixture.object->puts.empty());
    buffer->Write("y", 1);
    EXPECT_EQ(fixture.object->puts, (std::vector<std::uint32_t>{4096}));
    buffer->Flush();
    EXPECT_EQ(fixture.object->puts, (std::vector<std::uint32_t>{4096, 1}));
    // The 4096 given to MemoryBuffer in the fixture is no upper limit, as it now holds 4097 bytes.
    EXPECT_EQ(fixture.memory->Size(), 4097u);
}

TEST(COMBuffer, TellSizeSetStreamAndClears)
{
    StreamFixture fixture;
    Vorsk::SmartPtr<VorskCOM::Buffer> buffer(new VorskCOM::Buffer(fixture.Interface()));
    const std::string hundred(100, 'a');
    buffer->Write(hundred.data(), 100);
    // Position and size include the 100 bytes that are still pending, although no Put has been
    // made.
    EXPECT_EQ(buffer->TellP(), 100u);
    EXPECT_EQ(buffer->Size(), 100u);
    EXPECT_TRUE(fixture.object->puts.empty());
    buffer->SetStream(fixture.Interface()); // drops the pending writes
    buffer->Flush();
    // Had SetStream kept the pending bytes, this Flush would have sent 100.
    EXPECT_EQ(fixture.memory->Size(), 0u);

    buffer->Write(hundred.data(), 100);
    buffer->ClearEnd(); // sends pending writes first
    EXPECT_EQ(fixture.memory->Size(), 100u);
    // These 10 bytes must vanish in Clear, together with the 100 already in memory.
    buffer->Write(hundred.data(), 10);
    buffer->Clear(); // drops both blocks
    buffer->Flush();
    EXPECT_EQ(fixture.memory->Size(), 0u);
    EXPECT_EQ(buffer->Size(), 0u);
}

TEST(COMBuffer, FailingCallsThrowTheirCode)
{
    // No stream is ever set on this object, so its calls answer S_FALSE, which Buffer must treat
    // as a failure.
    Vorsk::SmartPtr<VorskCOM::ComObject<VorskCOM::CVorskBinaryStream>> empty(
        new VorskCOM::ComObject<VorskCOM::CVorskBinaryStream>());
    Vorsk::SmartPtr<VorskCOM::Buffer> buffer(
        new VorskCOM::Buffer(Vorsk::SmartPtr<VorskCOM::IVorskBinaryStream>(empty.Get())));
    char byte;
    try {
        buffer->Get(&byte, 1);
        FAIL();
    } catch (const VorskCOM::Exception& e) {
        EXPECT_EQ(e.Error(), S_FALSE);
    }
    // Writing only fills the local block; the error shows when Flush calls Put.
    buffer->Write("z", 1);
    EXPECT_THROW(buffer->Flush(), VorskCOM::Exception);
}

TEST(COMBinaryStreamObject, ArgumentsAndMissingStream)
{
    StreamFixture fixture(3);
    std::uint32_t count = 0;
    char bytes[4];
    EXPECT_EQ(fixture.object->Put(1, nullptr, &count), E_POINTER);
    EXPECT_EQ(fixture.object->Put(1, "a", nullptr), E_POINTER);
    EXPECT_EQ(fixture.object->Get(1, nullptr, bytes), E_POINTER);
    EXPECT_EQ(fixture.object->TellP(nullptr), E_POINTER);
    // Starts at 7, a value EndOfFile is not expected to give, so the check for 1 proves that the
    // call wrote it.
    std::int32_t end = 7;
    // Asking for 4 of 3 bytes is a success with a short count, not an error.
    EXPECT_EQ(fixture.object->Get(4, &count, bytes), S_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(fixture.object->EndOfFile(&end), S_OK);
    EXPECT_EQ(end, 1);
    // A seek outside the buffer answers the buffer's error, never throws.
    std::uint32_t position = 0;
    EXPECT_EQ(fixture.object->SeekG(99, 0, -2, &position), E_UNEXPECTED);

    fixture.object->SetBinaryStream(nullptr);
    // The object must answer S_FALSE without a stream, whichever method is called. All five calls
    // are made before the loop body runs for the first time.
    for (HRESULT result : {fixture.object->Put(1, "a", &count), fixture.object->TellG(&position),
                           fixture.object->Clear(), fixture.object->Size(&position), fixture.object->EndOfFile(&end)})
        EXPECT_EQ(result, S_FALSE);
}

TEST(COMBinaryStreamObject, RecordsCrossUnchanged)
{
    StreamFixture fixture;
    Vorsk::NotificationContext context;
    context.ThreadName("worker");
    context.Path(u"/srv/docs/file.txt");
    const Vorsk::DateTime date(1234567890);
    // 70000 characters cannot fit into one 4096-byte block, so the text crosses many block borders
    // in both directions.
    const std::u16string longText(70000, u'\u00E9');
    {
        // The inner scope ends the writing buffer before reading starts; otherwise its last,
        // partly filled block would be missing from the stream.
        Vorsk::SmartPtr<VorskCOM::Buffer> buffer(new VorskCOM::Buffer(fixture.Interface()));
        Vorsk::BinaryStream out(*buffer);
        out << context << date << longText;
    } // the destructor sends the rest
    Vorsk::SmartPtr<VorskCOM::Buffer> buffer(new VorskCOM::Buffer(fixture.Interface()));
    Vorsk::BinaryStream in(*buffer);
    Vorsk::NotificationContext readContext;
    Vorsk::DateTime readDate;
    std::u16string readText;
    in >> readContext >> readDate >> readText;
    EXPECT_EQ(readContext.MachineName(), context.MachineName());
    EXPECT_EQ(readContext.ProcessId(), context.ProcessId());
    EXPECT_EQ(readContext.ThreadId(), context.ThreadId());
    EXPECT_EQ(readContext.ThreadName(), "worker");
    EXPECT_EQ(readContext.Path(), u"/srv/docs/file.txt");
    EXPECT_TRUE(readDate == date);
    EXPECT_EQ(readText, longText);
}

// One thread writes while another reads the same object, with no lock in the test itself.
TEST(COMBinaryStreamObject, ConcurrentPutAndGet)
{
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> memory(new VorskFile::MemoryBuffer(4096));
    Vorsk::BinaryStream stream(*memory);
    Vorsk::SmartPtr<VorskCOM::IVorskBinaryStream> object = VorskCOM::CreateBinaryStream(&stream);
    std::atomic<std::uint32_t> got{0};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            std::uint32_t written = 0;
            object->Put(4, "abcd", &written);
        }
    });
    std::thread reader([&] {
        char bytes[16];
        for (int i = 0; i < 2000; ++i) {
            std::uint32_t read = 0;
            object->Get(16, &read, bytes);
            // A read may come before the data and give 0 bytes, so the total differs from run to
            // run.
            got += read;
        }
    });
    writer.join();
    reader.join();
    std::uint32_t size = 0;
    object->Size(&size);
    // 2000 writes of 4 bytes make 8000; a lost or overlapping write would give less.
    EXPECT_EQ(size, 8000u);
    // Only an upper limit can be checked, because the reader may finish before the writer.
    EXPECT_LE(got.load(), 8000u);
}

} // namespace
