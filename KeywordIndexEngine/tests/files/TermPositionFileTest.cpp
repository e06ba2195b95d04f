// Term position files: position codes inline and in blocks, staged offsets,
// the journal record of a flush and its replay, and the 4 GiB bound; loads
// through the file's read mapping across commits, the commit's cut and a
// new replay at the same offsets, and the mapping's own bounds.

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/TermPositionFile.h>

#include "../../src/files/FileReadMapping.h"
#include "VorskTestSupport.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskFile/VorskFileExceptions.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Tolvan::TermPositionFile;
using PositionList = TermPositionFile::Positions;

PositionList PositionListOf(std::initializer_list<std::uint32_t> values)
{
    PositionList list;
    for (std::uint32_t value : values)
        list.push_back(value);
    return list;
}

std::vector<std::uint32_t> PositionVector(const PositionList& list)
{
    return {list.begin(), list.end()};
}

// Positions 0, step, 2 x step ... until their code is `length` bytes (the
// step grows until some list has exactly that length).
PositionList PositionsWithCodeLength(std::uint32_t length, std::uint32_t step)
{
    // Neither loop has a bound of its own: a step whose code jumps over the wanted length is given
    // up and the next one tried, so a caller must ask for a length that some step can hit. The
    // returned list starts with position 0.
    for (;; ++step) {
        PositionList positions;
        for (std::uint32_t next = 0;; next += step) {
            positions.push_back(next);
            std::string code;
            TermPositionFile::EncodePositions(positions, code);
            if (code.size() == length)
                return positions;
            if (code.size() > length)
                break;
        }
    }
}

// A position block: u16 length, then the code.
std::string PositionBlock(const PositionList& positions)
{
    // The length field counts the code alone, not itself: a code of 5 bytes gives the field 5 and
    // a block of 7 bytes. The cast keeps 16 bits, so codes must stay below 65536 bytes.
    std::string code;
    TermPositionFile::EncodePositions(positions, code);
    const auto length = static_cast<std::uint16_t>(code.size());
    return std::string(reinterpret_cast<const char*>(&length), 2) + code;
}

// Replays the block records of a journal into the file.
void ReplayPositionJournal(const std::string& journal, TermPositionFile& file, std::uint32_t startSize)
{
    Vorsk::ByteStreamBuf buffer(journal);
    Vorsk::BinaryStream stream(buffer);
    // Takes the size the file had when the transaction began, and must come before the first
    // record is replayed.
    file.CommitBegin(startSize);
    while (!buffer.EndOfFile()) {
        std::uint32_t code = 0;
        std::uint32_t number = 0;
        stream >> code >> number;
        // A failed ASSERT returns from this helper alone and skips CommitEnd; the calling test
        // runs on. ReplayBlocks takes the rest of the record (base, count, bytes), which leaves
        // the stream at the next record's code.
        ASSERT_EQ(code, 0u);
        ASSERT_EQ(number, file.GetNumber());
        file.ReplayBlocks(stream);
    }
    file.CommitEnd();
}

// The members depend on their order: m_File takes its path from m_Folder and m_Stream writes into
// m_Journal, so each must come after the one it uses. Number 2 is the file number that the journal
// records carry and ReplayPositionJournal checks.
class TermPositions : public testing::Test {
protected:
    Vorsk::Testing::ScratchDirectory m_Folder;
    TermPositionFile m_File{m_Folder.File("Terms.2.tps"), 2, 262144, false};
    Vorsk::ByteStreamBuf m_Journal;
    Vorsk::BinaryStream m_Stream{m_Journal};
};

TEST_F(TermPositions, FiveByteCodeIsASevenByteBlockAtItsLengthField)
{
    const PositionList positions = PositionsWithCodeLength(5, 3);
    const std::string block = PositionBlock(positions);
    ASSERT_EQ(block.size(), 7u);
    // BeginTransaction writes its four bytes to a stream of their own. In m_Journal they would
    // stand before the flush's record, and the replay would take them for a record's code.
    Vorsk::ByteStreamBuf start;
    Vorsk::BinaryStream startStream(start);
    m_File.BeginTransaction(startStream);
    EXPECT_EQ(Vorsk::Testing::Hex(start.Bytes()), "00 00 00 00");
    const std::uint32_t reference = m_File.AppendBlocks(block.data(), 7, &m_Stream, false);
    EXPECT_EQ(reference, 0u);
    m_File.Flush(&m_Stream, false);
    // u32 0, u32 file number, u32 base, u32 count, the bytes.
    EXPECT_EQ(Vorsk::Testing::Hex(m_Journal.Bytes().substr(0, 16)),
              "00 00 00 00 02 00 00 00 00 00 00 00 07 00 00 00");
    EXPECT_EQ(m_Journal.Bytes().substr(16), block);
    ReplayPositionJournal(m_Journal.Bytes(), m_File, 0);
    EXPECT_EQ(m_File.GetSize(), 7u);
    PositionList loaded;
    // The first argument lacks the POSITIONS_INLINE bit, so the reference is taken as a block's
    // offset in the file.
    m_File.LoadPositions(0x00000005, reference, loaded);
    EXPECT_EQ(PositionVector(loaded), PositionVector(positions));
}

TEST_F(TermPositions, BlocksOfOneCallLieBackToBack)
{
    const PositionList first = PositionsWithCodeLength(6, 5);
    const PositionList second = PositionsWithCodeLength(9, 100);
    const std::string blocks = PositionBlock(first) + PositionBlock(second);
    // With the base at 1000, the blocks of 8 and 11 bytes end at 1019, the base after the flush.
    // The append returns the first block's offset; the caller finds the next one by adding
    // lengths.
    m_File.SetBase(1000);
    const std::uint32_t offset = m_File.AppendBlocks(blocks.data(), static_cast<std::uint32_t>(blocks.size()),
                                                     &m_Stream, false);
    EXPECT_EQ(offset, 1000u);
    m_File.Flush(&m_Stream, false);
    EXPECT_EQ(m_File.GetBase(), 1000u + blocks.size());
    ReplayPositionJournal(m_Journal.Bytes(), m_File, 0);
    PositionList loaded;
    m_File.LoadPositions(0, offset, loaded);
    EXPECT_EQ(PositionVector(loaded), PositionVector(first));
    // The first block takes 2 bytes of length and 6 of code, so the second starts 8 bytes on.
    m_File.LoadPositions(0, offset + 8, loaded);
    EXPECT_EQ(PositionVector(loaded), PositionVector(second));
}

// An append that would take the staged bytes past MAX_STAGED first journals what is staged as one
// record, then stages its own block at the advanced base. The offset it returns is the same as
// without that flush, so offsets handed out earlier stay right. The filler is no real position
// block, which does not matter as nothing is loaded.
TEST_F(TermPositions, FlushBeforePassingTheStagingLimitKeepsOffsets)
{
    const std::string big(60000, '\x55');
    std::uint32_t staged = 0;
    std::vector<std::uint32_t> offsets;
    while (staged + big.size() <= TermPositionFile::MAX_STAGED) {
        offsets.push_back(m_File.AppendBlocks(big.data(), 60000, &m_Stream, false));
        staged += 60000;
    }
    EXPECT_TRUE(m_Journal.Bytes().empty());
    EXPECT_EQ(m_File.GetStagedSize(), staged);
    const std::uint32_t next = m_File.AppendBlocks(big.data(), 60000, &m_Stream, false);
    EXPECT_EQ(next, staged) << "old base + old staged count";
    EXPECT_EQ(m_Journal.Bytes().size(), 16u + staged);
    EXPECT_EQ(m_File.GetBase(), staged);
    EXPECT_EQ(m_File.GetStagedSize(), 60000u);
    for (std::size_t i = 0; i < offsets.size(); ++i)
        EXPECT_EQ(offsets[i], i * 60000u);
}

TEST_F(TermPositions, InlineAndBlockCodesDecodeAlike)
{
    for (const std::uint32_t length : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(length);
        const PositionList positions = PositionsWithCodeLength(length, 2);
        std::string code;
        TermPositionFile::EncodePositions(positions, code);
        std::uint32_t reference = 0xA5A5A5A5; // bytes after the code are not significant
        // The code fills the reference from its lowest address. No length goes with it, so the
        // decoder has to find the end from the code itself.
        std::memcpy(&reference, code.data(), code.size());
        PositionList inlined;
        m_File.LoadPositions(TermPositionFile::POSITIONS_INLINE | 17, reference, inlined);
        EXPECT_EQ(PositionVector(inlined), PositionVector(positions));

        const std::string block = PositionBlock(positions);
        // An earlier round's record would be replayed again if it stayed in the journal. Each
        // round then appends at the file's end: the blocks of 3, 4, 5 and 6 bytes lie at 0, 3, 7
        // and 12.
        m_Journal.Clear();
        const std::uint32_t base = m_File.GetSize();
        m_File.SetBase(base);
        const std::uint32_t offset = m_File.AppendBlocks(block.data(), static_cast<std::uint32_t>(block.size()),
                                                         &m_Stream, false);
        m_File.Flush(&m_Stream, false);
        ReplayPositionJournal(m_Journal.Bytes(), m_File, base);
        PositionList fromBlock;
        m_File.LoadPositions(17, offset, fromBlock);
        EXPECT_EQ(PositionVector(fromBlock), PositionVector(positions));
    }
    // The list starts out filled, so that an empty result shows that the load cleared it.
    PositionList none = PositionListOf({1, 2});
    m_File.LoadPositions(0, TermPositionFile::NO_POSITIONS, none);
    EXPECT_TRUE(none.empty());
}

// The bound counts the staged bytes as well as the base: 0xFFFFFFF0 + 15 ends at 0xFFFFFFFF and is
// accepted, while one byte more would end at 0x100000000, which 32 bits cannot hold.
TEST_F(TermPositions, BlocksPastFourGiBAreRefused)
{
    m_File.SetBase(0xFFFFFFF0u);
    const std::string block(15, 'x');
    EXPECT_EQ(m_File.AppendBlocks(block.data(), 15, &m_Stream, false), 0xFFFFFFF0u);
    EXPECT_THROW(m_File.AppendBlocks(block.data(), 1, &m_Stream, false), Tolvan::KIENoSpaceLeft);
}

TEST_F(TermPositions, DamagedBlocksRaiseErrors)
{
    // A length field that claims more than the file holds.
    const std::string claim = std::string("\xFF\x00", 2) + "abc";
    // The field reads 255 while 3 bytes follow. The explicit length 2 keeps the literal's zero
    // byte, which would otherwise end the string.
    m_File.AppendBlocks(claim.data(), static_cast<std::uint32_t>(claim.size()), &m_Stream, false);
    m_File.Flush(&m_Stream, false);
    ReplayPositionJournal(m_Journal.Bytes(), m_File, 0);
    PositionList loaded;
    // Three ways to run off a file of 5 bytes: a body cut short at offset 0, an offset past the
    // end, and at offset 4 a length field with just one of its two bytes.
    EXPECT_THROW(m_File.LoadPositions(0, 0, loaded), VorskFile::FileException);
    EXPECT_THROW(m_File.LoadPositions(0, 100, loaded), VorskFile::FileException);
    EXPECT_THROW(m_File.LoadPositions(0, 4, loaded), VorskFile::FileException);
    EXPECT_EQ(m_File.GetSize(), claim.size()) << "a read past the end does not lengthen the file";
    // A code whose count needs more bytes than the block has.
    const std::uint8_t bad[4] = {0x00, 0x00, 0x00, 0x00};
    // An inline code needs no file read, so the error is the decoder's and of another type than
    // those above.
    std::uint32_t reference = 0;
    std::memcpy(&reference, bad, 4);
    EXPECT_THROW(m_File.LoadPositions(TermPositionFile::POSITIONS_INLINE, reference, loaded),
                 VorskCompression::CompressionException);
}

TEST_F(TermPositions, DirectWriteStoreWritesTheFile)
{
    const std::string path = m_Folder.File("Terms.1.tps");
    // The last argument makes a store that writes its file directly: the journal pointer is null,
    // and the two blocks of 2 + 7 bytes can be loaded after the flush with no replay.
    TermPositionFile direct(path, 1, 262144, false, true);
    const std::string block = PositionBlock(PositionsWithCodeLength(7, 9));
    EXPECT_EQ(direct.AppendBlocks(block.data(), 9, nullptr, true), 0u);
    EXPECT_EQ(direct.AppendBlocks(block.data(), 9, nullptr, true), 9u);
    direct.Flush(nullptr, true);
    EXPECT_EQ(direct.GetSize(), 18u);
    PositionList loaded;
    direct.LoadPositions(0, 9, loaded);
    EXPECT_EQ(PositionVector(loaded), PositionVector(PositionsWithCodeLength(7, 9)));
}

// Fixture for loads that follow one another on one open file while it grows and is cut. Commit
// runs a transaction up to and including its replay, and Load reads a block back by a reference
// that Commit returned.
class TermPositionMapping : public testing::Test {
protected:
    // Positions first, first + step, ... (count of them).
    static TermPositionFile::Positions Run(std::uint32_t first, std::uint32_t step, std::uint32_t count)
    {
        TermPositionFile::Positions positions;
        for (std::uint32_t i = 0; i < count; ++i)
            positions.push_back(first + i * step);
        return positions;
    }

    static std::vector<std::uint32_t> Vector(const TermPositionFile::Positions& positions)
    {
        return {positions.begin(), positions.end()};
    }

    // One committed transaction adding blocks of these position lists;
    // returns their references.
    std::vector<std::uint32_t> Commit(const std::vector<TermPositionFile::Positions>& lists)
    {
        Vorsk::ByteStreamBuf start;
        Vorsk::BinaryStream startStream(start);
        m_File.BeginTransaction(startStream);
        // Read before the appends, as a flush moves the base on. The replay starts from this size,
        // so the blocks of earlier commits are kept.
        const std::uint32_t startSize = m_File.GetBase();
        Vorsk::ByteStreamBuf journal;
        Vorsk::BinaryStream stream(journal);
        std::vector<std::uint32_t> references;
        for (const auto& positions : lists) {
            const std::string block = PositionBlock(positions);
            references.push_back(
                m_File.AppendBlocks(block.data(), static_cast<std::uint32_t>(block.size()), &stream, false));
        }
        m_File.Flush(&stream, false);
        Replay(journal.Bytes(), startSize);
        return references;
    }

    void Replay(const std::string& journal, std::uint32_t startSize)
    {
        ReplayPositionJournal(journal, m_File, startSize);
    }

    std::vector<std::uint32_t> Load(std::uint32_t reference)
    {
        TermPositionFile::Positions positions;
        m_File.LoadPositions(0, reference, positions);
        return Vector(positions);
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    TermPositionFile m_File{m_Folder.File("Terms.1.tps"), 1, 4096, false};
};

TEST_F(TermPositionMapping, LoadsSeeEveryCommitAndNoBlockTheCutTookAway)
{
    const auto first = Commit({Run(3, 7, 40), Run(1, 2, 300)});
    EXPECT_EQ(Load(first[0]), Vector(Run(3, 7, 40)));
    EXPECT_EQ(Load(first[1]), Vector(Run(1, 2, 300)));
    const std::uint32_t sizeAfterFirst = m_File.GetSize();

    // Blocks replayed after the mapping was made, one of them long enough
    // to pass the mapping's first page.
    const auto second = Commit({Run(9, 1, 5000), Run(0, 11, 20)});
    EXPECT_EQ(Load(second[0]), Vector(Run(9, 1, 5000)));
    EXPECT_EQ(Load(second[1]), Vector(Run(0, 11, 20)));
    EXPECT_EQ(Load(first[1]), Vector(Run(1, 2, 300)));

    // A redo of the second commit cuts the file back to its logged size:
    // its blocks are gone for the loads (a read error, not stale bytes and
    // not a fault past the file's end).
    m_File.CommitBegin(sizeAfterFirst);
    m_File.CommitEnd();
    EXPECT_EQ(m_File.GetSize(), sizeAfterFirst);
    TermPositionFile::Positions positions;
    EXPECT_THROW(m_File.LoadPositions(0, second[1], positions), VorskFile::FileException);
    EXPECT_THROW(m_File.LoadPositions(0, second[0], positions), VorskFile::FileException);
    EXPECT_EQ(Load(first[0]), Vector(Run(3, 7, 40)));

    // Another transaction's blocks at the same offsets read as themselves.
    const auto third = Commit({Run(100, 3, 60), Run(5, 5, 5)});
    // BeginTransaction took the base from the cut file, so the new blocks land on the old offsets.
    // At other offsets the loads below could not show stale bytes.
    EXPECT_EQ(third[0], second[0]);
    EXPECT_EQ(Load(third[0]), Vector(Run(100, 3, 60)));
    EXPECT_EQ(Load(third[1]), Vector(Run(5, 5, 5)));
    std::vector<std::uint8_t> block;
    m_File.ReadBlock(third[1], block);
    // ReadBlock gives the block with its length field, low byte first, so the size is that length
    // plus 2.
    EXPECT_EQ(block.size(), 2u + block[0] + 256u * block[1]);
}

TEST_F(TermPositionMapping, BlocksPastTheEndStayReadErrors)
{
    const auto references = Commit({Run(1, 1, 10)});
    const std::uint32_t size = m_File.GetSize();
    TermPositionFile::Positions positions;
    // At the end itself there is no length field, and at size - 1 just one of its two bytes is
    // left.
    EXPECT_THROW(m_File.LoadPositions(0, size, positions), VorskFile::FileException);
    EXPECT_THROW(m_File.LoadPositions(0, size - 1, positions), VorskFile::FileException);
    // A length field claiming more than the file holds.
    const std::uint16_t claim = 60000;
    Vorsk::ByteStreamBuf start;
    Vorsk::BinaryStream startStream(start);
    m_File.BeginTransaction(startStream);
    Vorsk::ByteStreamBuf journal;
    Vorsk::BinaryStream stream(journal);
    // The block is the bare length field with no body behind it. The good block of the first
    // commit must still load afterwards.
    const std::uint32_t bad = m_File.AppendBlocks(&claim, 2, &stream, false);
    m_File.Flush(&stream, false);
    Replay(journal.Bytes(), size);
    EXPECT_THROW(m_File.LoadPositions(0, bad, positions), VorskFile::FileException);
    EXPECT_EQ(Load(references[0]), Vector(Run(1, 1, 10)));
}

// Cover returns the smaller of the bytes asked for and the bytes the file holds, and Bytes may be
// read that far. The test writes through a descriptor of its own, so a longer file comes into
// reach with the next Cover.
TEST(FileReadMappingBounds, CoversOnlyWhatTheFileHolds)
{
    Vorsk::Testing::ScratchDirectory folder;
    const std::string path = folder.File("mapped");
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(descriptor, 0);
    Tolvan::Detail::FileReadMapping mapping(path);
    // An empty file maps nothing.
    EXPECT_EQ(mapping.Cover(100), 0u);
    ASSERT_EQ(::pwrite(descriptor, "abcdef", 6, 0), 6);
    EXPECT_EQ(mapping.Cover(4), 4u);
    EXPECT_EQ(std::memcmp(mapping.Bytes(), "abcd", 4), 0);
    // Asked past the file's end: as far as the file reaches.
    EXPECT_EQ(mapping.Cover(100), 6u);
    // Writes show through at once.
    ASSERT_EQ(::pwrite(descriptor, "XY", 2, 1), 2);
    EXPECT_EQ(std::memcmp(mapping.Bytes(), "aXYdef", 6), 0);
    // A cut pulls the reach back; growth past the reserved step moves it.
    mapping.Truncate(2);
    // Truncate changes the mapping's reach and not the file, which still holds its 6 bytes; so
    // byte 1 is still 'X' at the end.
    EXPECT_EQ(mapping.Covered(), 2u);
    const std::uint64_t far = Tolvan::Detail::FileReadMapping::MAPPING_STEP + 10;
    ASSERT_EQ(::ftruncate(descriptor, static_cast<off_t>(far)), 0);
    ASSERT_EQ(::pwrite(descriptor, "Z", 1, static_cast<off_t>(far - 1)), 1);
    EXPECT_EQ(mapping.Cover(far), far);
    EXPECT_EQ(mapping.Bytes()[far - 1], 'Z');
    EXPECT_EQ(mapping.Bytes()[1], 'X');
    ::close(descriptor);
}

} // namespace
