// Loads through the position file's read mapping: blocks replayed after
// the mapping was made, the commit's cut and a different replay at the same
// offsets, and the mapping's own bounds.

#include <KeywordIndexEngine/TermPositionFile.h>

#include "../src/FileReadMapping.h"
#include "VorskTestSupport.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskFileExceptions.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Tolvan::TermPositionFile;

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
        const std::uint32_t startSize = m_File.GetBase();
        Vorsk::ByteStreamBuf journal;
        Vorsk::BinaryStream stream(journal);
        std::vector<std::uint32_t> references;
        for (const auto& positions : lists) {
            std::string code;
            TermPositionFile::EncodePositions(positions, code);
            const auto length = static_cast<std::uint16_t>(code.size());
            const std::string block = std::string(reinterpret_cast<const char*>(&length), 2) + code;
            references.push_back(
                m_File.AppendBlocks(block.data(), static_cast<std::uint32_t>(block.size()), &stream, false));
        }
        m_File.Flush(&stream, false);
        Replay(journal.Bytes(), startSize);
        return references;
    }

    void Replay(const std::string& journal, std::uint32_t startSize)
    {
        Vorsk::ByteStreamBuf buffer(journal);
        Vorsk::BinaryStream stream(buffer);
        m_File.CommitBegin(startSize);
        while (!buffer.EndOfFile()) {
            std::uint32_t code = 0;
            std::uint32_t number = 0;
            stream >> code >> number;
            m_File.ReplayBlocks(stream);
        }
        m_File.CommitEnd();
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
    EXPECT_EQ(third[0], second[0]);
    EXPECT_EQ(Load(third[0]), Vector(Run(100, 3, 60)));
    EXPECT_EQ(Load(third[1]), Vector(Run(5, 5, 5)));
    std::vector<std::uint8_t> block;
    m_File.ReadBlock(third[1], block);
    EXPECT_EQ(block.size(), 2u + block[0] + 256u * block[1]);
}

TEST_F(TermPositionMapping, BlocksPastTheEndStayReadErrors)
{
    const auto references = Commit({Run(1, 1, 10)});
    const std::uint32_t size = m_File.GetSize();
    TermPositionFile::Positions positions;
    EXPECT_THROW(m_File.LoadPositions(0, size, positions), VorskFile::FileException);
    EXPECT_THROW(m_File.LoadPositions(0, size - 1, positions), VorskFile::FileException);
    // A length field claiming more than the file holds.
    const std::uint16_t claim = 60000;
    Vorsk::ByteStreamBuf start;
    Vorsk::BinaryStream startStream(start);
    m_File.BeginTransaction(startStream);
    Vorsk::ByteStreamBuf journal;
    Vorsk::BinaryStream stream(journal);
    const std::uint32_t bad = m_File.AppendBlocks(&claim, 2, &stream, false);
    m_File.Flush(&stream, false);
    Replay(journal.Bytes(), size);
    EXPECT_THROW(m_File.LoadPositions(0, bad, positions), VorskFile::FileException);
    EXPECT_EQ(Load(references[0]), Vector(Run(1, 1, 10)));
}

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
