// Journal files: the header, compressed and plain bodies, progress, resume
// points, read-mode closing and the refusal of foreign files.

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIETransaction.h>

#include "VorskTestSupport.h"

#include <VorskCompression/VorskCompressionExceptions.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using Tolvan::KIETransaction;
using Vorsk::Testing::ScratchDirectory;

// Writes `count` values 0, 1, 2... as u32 through a new journal.
void WriteJournalValues(const std::string& path, bool compressed, std::uint32_t count)
{
    KIETransaction journal(path, compressed);
    journal.Open(false);
    for (std::uint32_t value = 0; value < count; ++value)
        journal.GetStream() << value;
    journal.Close();
}

std::uint32_t ReadJournalValue(KIETransaction& journal)
{
    std::uint32_t value;
    journal.GetStream() >> value;
    return value;
}

class JournalFiles : public testing::TestWithParam<bool> {
protected:
    ScratchDirectory m_Folder;
    std::string m_Path = m_Folder.File("Store.trn");
};

TEST_P(JournalFiles, AnEmptyJournalIsItsHeader)
{
    KIETransaction journal(m_Path, GetParam());
    EXPECT_FALSE(journal.Exists());
    EXPECT_EQ(journal.GetDiskSpaceUsed(), 0u);
    journal.Open(false);
    EXPECT_TRUE(journal.IsOpen());
    journal.Close();
    EXPECT_FALSE(journal.IsOpen());
    EXPECT_EQ(Vorsk::Testing::Hex(Vorsk::Testing::ReadFile(m_Path)), "A7 E8 F1 0B 00 00 00 00 00 00 00 00");
    EXPECT_EQ(journal.GetDiskSpaceUsed(), 12u);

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
    const std::uint32_t bodyLength = GetParam() ? count * 4 : 0;
    EXPECT_EQ(bytes.substr(4, 4), std::string(reinterpret_cast<const char*>(&bodyLength), 4));
    if (!GetParam()) {
        EXPECT_EQ(bytes.size(), 12u + count * 4);
    }

    KIETransaction journal(m_Path, GetParam());
    journal.Open(true);
    EXPECT_EQ(journal.GetBodyLength(), bodyLength);
    EXPECT_EQ(journal.GetBytesLeft(), count * 4u);
    for (std::uint32_t value = 0; value < count; ++value) {
        ASSERT_EQ(ReadJournalValue(journal), value);
        if (value == count / 2 - 1) {
            EXPECT_NEAR(journal.GetBytesReadPct(), 0.5, 0.01);
        }
    }
    EXPECT_EQ(journal.GetBytesReadPct(), 1.0);
    EXPECT_EQ(journal.GetBytesLeft(), 0u);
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
        EXPECT_TRUE(journal.SaveStateForResume());
        journal.Close();
    }
    const std::string saved = Vorsk::Testing::ReadFile(m_Path);
    std::uint32_t point;
    std::memcpy(&point, saved.data() + 8, 4);
    EXPECT_EQ(point, GetParam() ? 120000u : 120012u);

    KIETransaction journal(m_Path, GetParam());
    journal.Open(true);
    EXPECT_TRUE(journal.NeedResume());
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
    for (int i = 0; i < 10; ++i)
        ReadJournalValue(journal);
    journal.Close();
    EXPECT_EQ(Vorsk::Testing::ReadFile(m_Path), before);
    journal.ClearMemory();
}

TEST_P(JournalFiles, ForeignAndCutFilesAreRefused)
{
    Vorsk::Testing::WriteFile(m_Path, Vorsk::Testing::Bytes({0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    KIETransaction journal(m_Path, GetParam());
    try {
        journal.Open(true);
        ADD_FAILURE() << "a foreign file opened";
    } catch (const Tolvan::KIEInvalidIndexVersionException& error) {
        EXPECT_EQ(error.What(), u"Invalid index version: 1, this version is required: 200403111.");
    }
    EXPECT_TRUE(journal.IsOpen());
    journal.Close();

    Vorsk::Testing::WriteFile(m_Path, Vorsk::Testing::Bytes({0xA7, 0xE8, 0xF1, 0x0B, 0}));
    EXPECT_THROW(journal.Open(true), Vorsk::BinaryStreamGetEOFException);
    journal.Close();

    // A body cut short ends in the end of data or in a cut stream.
    WriteJournalValues(m_Path, GetParam(), 40000);
    const std::string whole = Vorsk::Testing::ReadFile(m_Path);
    Vorsk::Testing::WriteFile(m_Path, whole.substr(0, whole.size() / 2));
    journal.Open(true);
    std::uint32_t value = 0;
    try {
        for (;; ++value)
            ASSERT_EQ(ReadJournalValue(journal), value);
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
    } catch (const VorskCompression::CompressionException&) {
        EXPECT_TRUE(GetParam());
    }
    EXPECT_GT(value, 0u);
    journal.Close();
}

INSTANTIATE_TEST_SUITE_P(CompressedAndPlain, JournalFiles, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Compressed" : "Plain"; });

} // namespace
