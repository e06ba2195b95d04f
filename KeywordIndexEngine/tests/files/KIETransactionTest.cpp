// Journal files: the header, compressed and plain bodies, progress, resume
// points, read-mode closing and the refusal of foreign files.

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIETransaction.h>

#include "PlainInflate.h"
#include "VorskTestSupport.h"

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskZLib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Tolvan::KIETransaction;
using Vorsk::Testing::ScratchDirectory;

// Writes `count` values 0, 1, 2... as u32 through a new journal.
void WriteJournalValues(const std::string& path, bool compressed, std::uint32_t count)
{
    // Close is part of the job: it completes the header, and for a compressed journal that
    // includes the body length. The file then holds a 12-byte header and four bytes per value
    // before compression.
    KIETransaction journal(path, compressed);
    journal.Open(false);
    for (std::uint32_t value = 0; value < count; ++value)
        journal.GetStream() << value;
    journal.Close();
}

std::uint32_t ReadJournalValue(KIETransaction& journal)
{
    // The value has no start value because a failed read throws, and the exception passes through
    // to the caller.
    std::uint32_t value;
    journal.GetStream() >> value;
    return value;
}

class JournalFiles : public testing::TestWithParam<bool> {
protected:
    ScratchDirectory m_Folder;
    // Built from m_Folder, which therefore has to be declared first.
    std::string m_Path = m_Folder.File("Store.trn");
};

TEST_P(JournalFiles, AnEmptyJournalIsItsHeader)
{
    KIETransaction journal(m_Path, GetParam());
    // Constructing a journal creates no file; Open(false) does.
    EXPECT_FALSE(journal.Exists());
    EXPECT_EQ(journal.GetDiskSpaceUsed(), 0u);
    journal.Open(false);
    EXPECT_TRUE(journal.IsOpen());
    journal.Close();
    EXPECT_FALSE(journal.IsOpen());
    // Three little-endian 32-bit fields: the version 0x0BF1E8A7, which is 200403111, the body
    // length and the resume point. Closing an empty compressed journal adds no bytes after them.
    EXPECT_EQ(Vorsk::Testing::Hex(Vorsk::Testing::ReadFile(m_Path)), "A7 E8 F1 0B 00 00 00 00 00 00 00 00");
    EXPECT_EQ(journal.GetDiskSpaceUsed(), 12u);

    // The same object is opened again, now for reading, so Close must leave it reusable.
    journal.Open(true);
    EXPECT_EQ(journal.GetBodyLength(), 0u);
    // A compressed body of length 0 has read nothing; a plain journal
    // counts its position in the whole file.
    EXPECT_EQ(journal.GetBytesReadPct(), GetParam() ? 0.0 : 1.0);
    EXPECT_FALSE(journal.NeedResume());
    std::uint8_t byte;
    EXPECT_THROW(journal.GetStream() >> byte, Vorsk::BinaryStreamGetEOFException);
    journal.Close();
    journal.Clear();
    EXPECT_FALSE(journal.Exists());
}

TEST_P(JournalFiles, BodiesReadBackWithProgress)
{
    // Several compression blocks.
    const std::uint32_t count = 70000;
    WriteJournalValues(m_Path, GetParam(), count);
    const std::string bytes = Vorsk::Testing::ReadFile(m_Path);
    // The header's length field is filled for compressed journals, where it holds the length
    // before compression: 70000 * 4 = 280000. A plain journal leaves 0 there.
    const std::uint32_t bodyLength = GetParam() ? count * 4 : 0;
    EXPECT_EQ(bytes.substr(4, 4), std::string(reinterpret_cast<const char*>(&bodyLength), 4));
    if (!GetParam()) {
        EXPECT_EQ(bytes.size(), 12u + count * 4);
    }

    KIETransaction journal(m_Path, GetParam());
    journal.Open(true);
    EXPECT_EQ(journal.GetBodyLength(), bodyLength);
    // Both forms count body bytes here: a plain journal leaves its 12 header bytes out of what is
    // left, although they count in its percentage.
    EXPECT_EQ(journal.GetBytesLeft(), count * 4u);
    for (std::uint32_t value = 0; value < count; ++value) {
        ASSERT_EQ(ReadJournalValue(journal), value);
        // After value 34999, 35000 values or 140000 bytes are read. A plain journal reports 140012
        // of 280012 bytes, slightly over one half, which is why the check has a tolerance.
        if (value == count / 2 - 1) {
            EXPECT_NEAR(journal.GetBytesReadPct(), 0.5, 0.01);
        }
    }
    EXPECT_EQ(journal.GetBytesReadPct(), 1.0);
    EXPECT_EQ(journal.GetBytesLeft(), 0u);
    // With nothing left, asking for even one byte throws the same exception as reading past the
    // end.
    EXPECT_THROW(journal.CheckBytesLeft(1), Vorsk::BinaryStreamGetEOFException);
    journal.Close();
}

TEST_P(JournalFiles, ResumeContinuesAfterTheLastValueRead)
{
    WriteJournalValues(m_Path, GetParam(), 50000);
    {
        KIETransaction journal(m_Path, GetParam());
        journal.Open(true);
        for (std::uint32_t value = 0; value < 30000; ++value)
            ASSERT_EQ(ReadJournalValue(journal), value);
        // The point is saved while the journal is still open for reading; Close comes afterwards.
        EXPECT_TRUE(journal.SaveStateForResume());
        journal.Close();
    }
    const std::string saved = Vorsk::Testing::ReadFile(m_Path);
    std::uint32_t point;
    std::memcpy(&point, saved.data() + 8, 4);
    // 30000 values are 120000 bytes. A compressed journal stores that position in the uncompressed
    // body, a plain one the position in the file, 12 header bytes further on.
    EXPECT_EQ(point, GetParam() ? 120000u : 120012u);

    KIETransaction journal(m_Path, GetParam());
    journal.Open(true);
    EXPECT_TRUE(journal.NeedResume());
    // Open reports the saved point but does not move to it; Resume does that and clears the flag.
    journal.Resume();
    EXPECT_FALSE(journal.NeedResume());
    EXPECT_EQ(ReadJournalValue(journal), 30000u);
    // The point is used once: the header holds 0 again.
    EXPECT_EQ(Vorsk::Testing::ReadFile(m_Path).substr(8, 4), std::string(4, '\0'));
    for (std::uint32_t value = 30001; value < 50000; ++value)
        ASSERT_EQ(ReadJournalValue(journal), value);
    journal.Close();
    // Resume without a point changes nothing.
    journal.Open(true);
    // Reading then starts at the first value, as after an ordinary Open.
    journal.Resume();
    EXPECT_EQ(ReadJournalValue(journal), 0u);
    journal.Close();
}

TEST_P(JournalFiles, ReadModeCloseLeavesTheFileAlone)
{
    WriteJournalValues(m_Path, GetParam(), 1000);
    const std::string before = Vorsk::Testing::ReadFile(m_Path);
    KIETransaction journal(m_Path, GetParam());
    journal.Open(true);
    // Stopping after 10 of 1000 values would show a Close that stored the read position or rewrote
    // the header.
    for (int i = 0; i < 10; ++i)
        ReadJournalValue(journal);
    journal.Close();
    EXPECT_EQ(Vorsk::Testing::ReadFile(m_Path), before);
    // Called on a journal that is already closed, where it must not throw.
    journal.ClearMemory();
}

TEST_P(JournalFiles, ForeignAndCutFilesAreRefused)
{
    // A full-length header whose version field reads as 1, so the refusal comes from the version
    // and not from missing data.
    Vorsk::Testing::WriteFile(m_Path, Vorsk::Testing::Bytes({0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    KIETransaction journal(m_Path, GetParam());
    try {
        journal.Open(true);
        ADD_FAILURE() << "a foreign file opened";
    } catch (const Tolvan::KIEInvalidIndexVersionException& error) {
        EXPECT_EQ(error.What(), u"Invalid index version: 1, this version is required: 200403111.");
    }
    // A refused version leaves the file open. The caller has to close the journal before using it
    // again, as this test does before each new file.
    EXPECT_TRUE(journal.IsOpen());
    journal.Close();

    // The right version followed by one byte of the length field: the header itself ends too
    // early.
    Vorsk::Testing::WriteFile(m_Path, Vorsk::Testing::Bytes({0xA7, 0xE8, 0xF1, 0x0B, 0}));
    EXPECT_THROW(journal.Open(true), Vorsk::BinaryStreamGetEOFException);
    journal.Close();

    // A body cut short ends in the end of data or in a cut stream.
    WriteJournalValues(m_Path, GetParam(), 40000);
    const std::string whole = Vorsk::Testing::ReadFile(m_Path);
    // For the plain journal, half of 160012 bytes is 80006. Without the header that is 19998 whole
    // values and two bytes of the next, so the loop below ends with value at 19998.
    Vorsk::Testing::WriteFile(m_Path, whole.substr(0, whole.size() / 2));
    journal.Open(true);
    std::uint32_t value = 0;
    try {
        // The loop has no bound of its own; it ends by an exception, or by the assertion at the
        // first wrong value.
        for (;; ++value)
            ASSERT_EQ(ReadJournalValue(journal), value);
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
    } catch (const VorskCompression::CompressionException&) {
        EXPECT_TRUE(GetParam());
    }
    // Some values must come out before the cut, so a reader that fails at once does not pass.
    EXPECT_GT(value, 0u);
    journal.Close();
}

INSTANTIATE_TEST_SUITE_P(CompressedAndPlain, JournalFiles, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Compressed" : "Plain"; });

// ---- Large compressed bodies ---------------------------------------------------

// Word-like bytes (deflate to about a third) or noise (does not deflate).
std::string Filler(std::size_t size, bool noise, unsigned seed)
{
    static const char* const words[] = {"journal ", "term ", "position ", "weight ", "slice ", "a ", "index ",
                                        "document ", "0x7f3a ", "crawl "};
    // A fixed seed gives the same bytes in each run, so a failing size can be repeated.
    std::mt19937 random(seed);
    std::string bytes;
    // The longest word has 9 bytes and is added while the text is still short of size, so the
    // overshoot is at most 8 and fits the reserve.
    bytes.reserve(size + 16);
    while (bytes.size() < size) {
        if (noise)
            bytes.push_back(static_cast<char>(random()));
        else
            bytes += words[random() % 10];
    }
    // Cuts the last word so that the length is exact; the size cases depend on single bytes.
    bytes.resize(size);
    return bytes;
}

// The body of a compressed journal inflated by zlib's plain inflater,
// which must find one whole zlib stream ending where the file ends.
std::string InflateJournalBody(const std::string& file)
{
    // Passes everything after the header, so stray bytes behind the stream count as an error too.
    return VorskCompression::Testing::PlainInflate(file.data() + KIETransaction::HEADER_SIZE,
                                                   file.size() - KIETransaction::HEADER_SIZE);
}

// The journal file the writer made before large bodies were deflated in
// pieces: the body through the compressed buffer and zlib back end.
std::string JournalAsEverWritten(const std::string& body)
{
    Vorsk::ByteStreamBuf target;
    VorskCompression::ZLib compressor(1, 8, 15);
    VorskCompression::OCompressedBuffer compressed(&target, &compressor, KIETransaction::COMPRESSION_BLOCK_SIZE);
    compressed.Write(body.data(), static_cast<unsigned int>(body.size()));
    // Ends the compressed stream; the target must not be read before this.
    compressed.EndRun();
    // Same order as in the file: version, uncompressed length, resume point 0. The words are
    // copied as they lie in memory, which matches the file on a little-endian machine.
    const std::uint32_t header[3] = {KIETransaction::VERSION, static_cast<std::uint32_t>(body.size()), 0};
    return std::string(reinterpret_cast<const char*>(header), sizeof header) + target.Bytes();
}

// Sets the deflating threads for one test.
class CompressionThreads {
public:
    // The thread count is a static of KIETransaction shared by all journals. The old value is kept
    // so that the destructor can restore it even when an assertion leaves the test early.
    explicit CompressionThreads(unsigned threads) : m_Saved(KIETransaction::COMPRESSIONTHREADS)
    {
        KIETransaction::COMPRESSIONTHREADS = threads;
    }
    ~CompressionThreads() { KIETransaction::COMPRESSIONTHREADS = m_Saved; }

private:
    unsigned m_Saved;
};

struct LargeBody {
    const char* Name;
    // Bytes in the first large write; the size of the second is derived from it.
    std::size_t WriteSize;
    // Makes the first large write incompressible; the second is made of words in each case.
    bool Noise;
};

class LargeJournalBodies : public testing::TestWithParam<LargeBody> {
protected:
    ScratchDirectory m_Folder;
    std::string m_Path = m_Folder.File("Slice.trn");

    // Small records, one large write, small records, a second large write
    // and a few more records, as a pre-commit writes its term lists.
    std::string WriteBody()
    {
        const std::string large = Filler(GetParam().WriteSize, GetParam().Noise, 1);
        // The 70000 added bytes keep this write above 65536 in each case. For 65535 it is 21845 +
        // 70000 = 91845 bytes.
        const std::string second = Filler(GetParam().WriteSize / 3 + 70000, false, 2);
        std::string body;
        KIETransaction journal(m_Path, true);
        journal.Open(false);
        // 12000 bytes of small records leave a partly filled block in front of the large write, so
        // the change from one way of writing to the other is tested with data pending.
        for (std::uint32_t value = 0; value < 3000; ++value)
            journal.GetStream() << value;
        journal.GetStream().Write(large.data(), static_cast<std::uint32_t>(large.size()));
        for (std::uint32_t value = 0; value < 100; ++value)
            journal.GetStream() << value;
        journal.GetStream().Write(second.data(), static_cast<std::uint32_t>(second.size()));
        journal.GetStream() << std::uint32_t{0xC0FFEE};
        journal.Close();
        // Builds the expected body apart from the journal. Its order and counts must stay in step
        // with the writes above; for a WriteSize of 65535 it comes to 169784 bytes.
        for (std::uint32_t value = 0; value < 3000; ++value)
            body.append(reinterpret_cast<const char*>(&value), 4);
        body += large;
        for (std::uint32_t value = 0; value < 100; ++value)
            body.append(reinterpret_cast<const char*>(&value), 4);
        body += second;
        const std::uint32_t last = 0xC0FFEE;
        body.append(reinterpret_cast<const char*>(&last), 4);
        return body;
    }
};

TEST_P(LargeJournalBodies, InflateWithThePlainInflaterAndReadBack)
{
    const std::string body = WriteBody();
    const std::string file = Vorsk::Testing::ReadFile(m_Path);
    std::uint32_t length;
    std::memcpy(&length, file.data() + 4, 4);
    // The header states the length before compression, not the size of the deflated data.
    EXPECT_EQ(length, body.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of body.
    EXPECT_TRUE(InflateJournalBody(file) == body);

    KIETransaction journal(m_Path, true);
    journal.Open(true);
    std::string read(body.size(), '\0');
    // A single read spans all the small and large writes, so their boundaries must not show to the
    // reader.
    journal.GetStream().Read(read.data(), static_cast<std::uint32_t>(read.size()));
    EXPECT_TRUE(read == body);
    EXPECT_EQ(journal.GetBytesLeft(), 0u);
    std::uint8_t byte;
    EXPECT_THROW(journal.GetStream() >> byte, Vorsk::BinaryStreamGetEOFException);
    journal.Close();
}

TEST_P(LargeJournalBodies, WithoutThreadsTheBytesAreThoseEverWritten)
{
    // Has to live through the whole of WriteBody, which opens, writes and closes the journal.
    const CompressionThreads serial(0);
    const std::string body = WriteBody();
    EXPECT_TRUE(Vorsk::Testing::ReadFile(m_Path) == JournalAsEverWritten(body));
}

// The sizes lie just below and at 65536, and just below, at and just above 262144. The larger ones
// end in a short rest: 3 * 1048576 + 7 is twelve times 262144 and 7 bytes more.
INSTANTIATE_TEST_SUITE_P(
    WriteSizes, LargeJournalBodies,
    testing::Values(LargeBody{"UnderALargeWrite", 65535, false}, LargeBody{"ALargeWrite", 65536, false},
                    LargeBody{"UnderAPiece", 262143, false}, LargeBody{"APiece", 262144, false},
                    LargeBody{"OverAPiece", 262145, false}, LargeBody{"ManyPieces", 3 * 1048576 + 7, false},
                    LargeBody{"Incompressible", 1048576 + 3, true}),
    [](const testing::TestParamInfo<LargeBody>& info) { return std::string(info.param.Name); });

TEST(JournalBodies, SmallBodiesAreTheBytesEverWritten)
{
    // Small records only, a few 64 KiB blocks and a partial one.
    ScratchDirectory folder;
    const std::string path = folder.File("Store.trn");
    // Leaves the thread count as it is: four-byte writes must give the old bytes whatever that
    // setting says. The 280000 bytes fill four blocks and part of a fifth.
    WriteJournalValues(path, true, 70000);
    std::string body;
    for (std::uint32_t value = 0; value < 70000; ++value)
        body.append(reinterpret_cast<const char*>(&value), 4);
    EXPECT_TRUE(Vorsk::Testing::ReadFile(path) == JournalAsEverWritten(body));
}

TEST(JournalBodies, AnAbandonedLargeBodyWritesNothingMore)
{
    ScratchDirectory folder;
    const std::string path = folder.File("Store.trn");
    const std::string large = Filler(2 * 1048576, false, 3);
    {
        // The inner block ends the journal's life before the file is looked at.
        KIETransaction journal(path, true);
        journal.Open(false);
        journal.GetStream().Write(large.data(), static_cast<std::uint32_t>(large.size()));
        // Destroyed without Close: the header still says body length 0.
    }
    EXPECT_EQ(Vorsk::Testing::ReadFile(path).substr(4, 4), std::string(4, '\0'));
    // A later journal over the same file writes a whole body again.
    KIETransaction journal(path, true);
    // Opens over the unfinished file. Any old bytes left behind the new stream would make
    // InflateJournalBody fail, as the stream must end with the file.
    journal.Open(false);
    journal.GetStream().Write(large.data(), static_cast<std::uint32_t>(large.size()));
    journal.Close();
    EXPECT_TRUE(InflateJournalBody(Vorsk::Testing::ReadFile(path)) == large);
}

} // namespace
