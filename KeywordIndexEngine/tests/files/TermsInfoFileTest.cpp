// The term document lists file: chunks, region reserves, appends and
// relocation, the journal records and their replay, rollback, damage, and
// the free-space list surviving a kill while it is saved.

#include <KeywordIndexEngine/TermsInfoFile.h>

#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCompression/VorskCompressionExceptions.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Tolvan::DocIDWeightStruct;
using Tolvan::TermIndexRecord;
using Tolvan::TermsInfoFile;

// Entry i and reference i belong to the same document, so the two lists must keep one length and
// order. SaveDocuments empties them once they are stored, which is why tests build a list again to
// compare with.
struct InfoList {
    TermsInfoFile::Entries entries;
    TermsInfoFile::References references;
};

// Entries for documents first, first + step ... with weights and
// references derived from the id.
InfoList InfoEntries(std::uint32_t first, std::uint32_t count, std::uint32_t step = 1)
{
    InfoList list;
    for (std::uint32_t i = 0; i < count; ++i) {
        DocIDWeightStruct entry;
        entry.DocID = first + i * step;
        // The casts wrap: document 40 gets the flags 280 - 256 = 24 and the weight 520. Ids
        // divisible by 5 get the reference 0xFFFFFFFF, others three times the id, so document 11
        // has 33.
        entry.Flags = static_cast<std::uint8_t>(entry.DocID * 7);
        entry.Weight = static_cast<std::uint16_t>(entry.DocID * 13);
        list.entries.push_back(entry);
        list.references.push_back(entry.DocID % 5 == 0 ? 0xFFFFFFFFu : entry.DocID * 3);
    }
    return list;
}

std::vector<std::uint32_t> InfoIds(const TermsInfoFile::Entries& entries)
{
    std::vector<std::uint32_t> ids;
    for (const auto& entry : entries)
        ids.push_back(entry.DocID);
    return ids;
}

std::string InfoFileBytes(const std::string& path)
{
    // Reads by path and not through the store, so it shows what has reached the file. A file that
    // cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replays a journal of chunk and block records (as the postings store
// frames them: the start value, records, end record 4, the free-space list).
void ReplayInfoJournal(const std::string& journal, TermsInfoFile& file)
{
    Vorsk::ByteStreamBuf buffer(journal);
    Vorsk::BinaryStream stream(buffer);
    // CommitBegin takes the 8-byte start value off the stream, and CommitEnd the free-space list
    // behind the end record. Each replay call must consume exactly its own record, or the next
    // code would be read from the middle of one.
    file.CommitBegin(stream);
    for (;;) {
        std::uint32_t code = 0;
        stream >> code;
        if (code == 4)
            break;
        if (code == 2)
            file.ReplayChunk(stream);
        else if (code == 3)
            file.ReplayWrite(stream);
        else
            FAIL() << "operation " << code;
    }
    file.CommitEnd(stream);
}

class TermsInfo : public testing::Test {
protected:
    std::string Path() const { return m_Folder.File("Terms.tin"); }

    // A whole transaction: begin, the step, flush, end record, pre-commit.
    template <class Step>
    std::string Transaction(TermsInfoFile& file, Step step)
    {
        // The order makes the journal that ReplayInfoJournal reads: the start value from
        // BeginTransaction, the records of the step and the flush, the end code 4, then the
        // free-space list from PreCommit. A record written after the end code would be read as
        // part of that list. The caller still has to replay the journal to bring the lists into
        // the file.
        Vorsk::ByteStreamBuf journal;
        Vorsk::BinaryStream stream(journal);
        file.BeginTransaction(stream);
        step(stream);
        file.Flush(&stream);
        stream << std::uint32_t{4};
        file.PreCommit(stream);
        return journal.Bytes();
    }

    InfoList Load(TermsInfoFile& file, const TermIndexRecord& record)
    {
        // LoadDocuments fills lists sized beforehand and fails when they are too small, so both
        // get the record's count first.
        InfoList loaded;
        loaded.entries.resize(record.GetCount());
        loaded.references.resize(record.GetCount());
        EXPECT_EQ(file.LoadDocuments(record, loaded.entries, &loaded.references), record.GetCount());
        return loaded;
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
};

TEST_F(TermsInfo, ReserveFormula)
{
    struct Case {
        bool direct;
        std::uint64_t chunk;
        std::uint32_t count, added, total;
        std::uint64_t reserve;
    };
    // In the notes g is the chunk size. The rate is chunk x added / count, rounded up: 1000 x 150
    // / 200 = 750 and 2000 x 30 / 90 = 667. The estimate starts from 10 x added + 8, so 308 for 30
    // entries and 1508 for 150. Where both are compared, the smaller one is added to g.
    const Case cases[] = {
        {false, 44, 4, 4, 0, 68},            // T = 0: factor 1.05, then g + 24
        {false, 44, 4, 4, 10, 68},           // 1.3 x 44 = 57 < 68
        {false, 100, 4, 4, 100, 166},        // 1.66 x 100
        {false, 400, 24, 1, 25, 424},        // factor at its floor 1.05 (420) < g + 24
        {false, 200, 30, 30, 100, 400},      // g + 200 (the chunk's own rate) < g + floor(308 x 0.9)
        {false, 1000, 200, 150, 1000, 1750}, // g + 750 (rate) < g + floor(1508 x 0.7) = g + 1055
        {false, 2000, 90, 30, 100, 2277},    // g + floor(308 x 0.9): the estimate below the rate (667)
        {false, 10000, 900, 1, 1000, 10500}, // 1.05 x g beats g + 128 and g + 12
        {true, 44, 4, 4, 1000, 44},          // a compaction target: the chunk itself
        {true, 10000, 25, 25, 0, 10200},
        {true, 1000, 30, 30, 0, 1128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direct << " " << c.chunk << " " << c.count << " " << c.total);
        EXPECT_EQ(TermsInfoFile::RegionReserve(c.direct, c.chunk, c.count, c.added, c.total), c.reserve);
    }
    // 24 entries are stored raw, 4 + 10 x 24 = 244 bytes. From 25 on the estimate is for a
    // compressed chunk: 233 = 8 + 9 x 25 and 715 = 8 + 7 x 101. So one entry more can give a
    // smaller estimate.
    EXPECT_EQ(TermsInfoFile::EstimateChunkSize(24), 244u);
    EXPECT_EQ(TermsInfoFile::EstimateChunkSize(25), 233u);
    EXPECT_EQ(TermsInfoFile::EstimateChunkSize(101), 715u);
}

TEST_F(TermsInfo, FourthDocumentGetsARegionWithSlack)
{
    TermsInfoFile file(Path(), 262144, false, false);
    TermIndexRecord record;
    InfoList list = InfoEntries(10, 4);
    const std::string journal = Transaction(file, [&](Vorsk::BinaryStream& stream) {
        // The chunk is 4 + 4 x 6 + 4 x 4 = 44 bytes, and with a total of 10 the reserve is 68, as
        // in the formula's second case. The region end marks the bytes used, the capacity the
        // bytes owned.
        file.SaveDocuments(10, 4, record, list.entries, list.references, &stream);
    });
    // Empty lists are the sign that the entries were stored; after a relocation's first call they
    // come back filled.
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(record.GetCount(), 4u);
    EXPECT_EQ(record.GetRegionStart(), 0u);
    EXPECT_EQ(record.GetRegionEnd(), 44u);
    EXPECT_GE(record.GetCapacity(), 44u + 24);
    // Start value, then the block record (u32 3, u64 0, u32 68, the chunk:
    // u32 4, 4 entries, 4 references; then the region's 24 reserved
    // bytes), the end, the list.
    ASSERT_EQ(record.GetCapacity(), 68u);
    std::string expected = std::string(8, '\0');
    expected += Vorsk::Testing::Bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 68, 0, 0, 0, 4, 0, 0, 0});
    const InfoList plain = InfoEntries(10, 4);
    expected.append(reinterpret_cast<const char*>(plain.entries.data()), 24);
    expected.append(reinterpret_cast<const char*>(plain.references.data()), 16);
    expected += std::string(24, '\0');
    expected += Vorsk::Testing::Bytes({4, 0, 0, 0, 1, 0, 0, 0});
    // The free space starts as one range of 2^64 - 1 bytes at offset 0. Taking 68 from its front
    // leaves a single range at 68, journaled as size first, then offset.
    const std::uint64_t freeSize = ~std::uint64_t{0} - 68;
    const std::uint64_t freeOffset = 68;
    expected.append(reinterpret_cast<const char*>(&freeSize), 8);
    expected.append(reinterpret_cast<const char*>(&freeOffset), 8);
    EXPECT_EQ(Vorsk::Testing::Hex(journal), Vorsk::Testing::Hex(expected));
    ReplayInfoJournal(journal, file);
    const InfoList loaded = Load(file, record);
    EXPECT_EQ(InfoIds(loaded.entries), (std::vector<std::uint32_t>{10, 11, 12, 13}));
    EXPECT_EQ(std::memcmp(loaded.references.data(), plain.references.data(), 16), 0);
}

TEST_F(TermsInfo, CompactionTargetReservesExactlyTheChunk)
{
    TermsInfoFile file(Path(), 262144, false, true);
    TermIndexRecord first;
    TermIndexRecord second;
    InfoList a = InfoEntries(1, 10);
    InfoList b = InfoEntries(100, 5);
    // A direct store gets no journal, and the total of 1000 adds no slack: 10 entries take 4 + 100
    // = 104 bytes and the next 5 take 54 right behind them, 158 together.
    file.SaveDocuments(1000, 10, first, a.entries, a.references, nullptr);
    file.SaveDocuments(1000, 5, second, b.entries, b.references, nullptr);
    EXPECT_EQ(first.GetCapacity(), 104u);
    EXPECT_EQ(second.GetRegionStart(), 104u);
    EXPECT_EQ(second.GetCapacity(), 54u);
    file.Flush(nullptr);
    EXPECT_EQ(file.GetSize(), 158u);
    EXPECT_EQ(InfoIds(Load(file, second).entries), (std::vector<std::uint32_t>{100, 101, 102, 103, 104}));
    // The saved list starts behind the data.
    TermsInfoFile reopened(m_Folder.File("other.tin"), 262144, false, false);
    // Read from the list's own file while the store is still open, so the list must have been
    // saved by now.
    VorskFile::PersistentEmptyListT<std::uint64_t> saved(Path() + ".pty", ~std::uint64_t{0}, ~std::uint64_t{0});
    ASSERT_EQ(saved.Count(), 1u);
    EXPECT_EQ(saved.ByOffset().begin()->first, 158u);
}

TEST_F(TermsInfo, AppendThatFitsMovesOnlyTheRegionEnd)
{
    TermsInfoFile file(Path(), 262144, false, false);
    TermIndexRecord record;
    InfoList list = InfoEntries(0, 4);
    ReplayInfoJournal(Transaction(file,
                                  [&](Vorsk::BinaryStream& stream) {
                                      file.SaveDocuments(100, 4, record, list.entries, list.references, &stream);
                                  }),
                      file);
    const std::uint64_t start = record.GetRegionStart();
    const std::uint32_t capacity = record.GetCapacity();
    ASSERT_GE(capacity, 68u);
    // Two entries make a chunk of 4 + 2 x 10 = 24 bytes with a count of its own. Behind the 44
    // bytes in use it ends at 68, which the capacity checked above is sure to hold.
    InfoList more = InfoEntries(4, 2);
    const std::string journal = Transaction(file, [&](Vorsk::BinaryStream& stream) {
        file.SaveDocuments(100, 2, record, more.entries, more.references, &stream);
    });
    EXPECT_EQ(record.GetRegionStart(), start);
    EXPECT_EQ(record.GetCapacity(), capacity);
    EXPECT_EQ(record.GetRegionEnd(), start + 44 + 24);
    EXPECT_EQ(record.GetCount(), 6u);
    // Operation 2: region start, end before, capacity, length, chunk.
    Vorsk::ByteStreamBuf buffer(journal);
    Vorsk::BinaryStream stream(buffer);
    std::uint64_t size = 0, regionStart = 0, regionEnd = 0;
    std::uint32_t code = 0, regionCapacity = 0, length = 0;
    stream >> size >> code >> regionStart >> regionEnd >> regionCapacity >> length;
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(regionStart, start);
    EXPECT_EQ(regionEnd, start + 44);
    EXPECT_EQ(regionCapacity, capacity);
    EXPECT_EQ(length, 24u);
    ReplayInfoJournal(journal, file);
    EXPECT_EQ(InfoIds(Load(file, record).entries), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(TermsInfo, AppendThatDoesNotFitRelocatesTheWholeList)
{
    TermsInfoFile file(Path(), 262144, false, false);
    TermIndexRecord record;
    InfoList list = InfoEntries(0, 4);
    ReplayInfoJournal(Transaction(file,
                                  [&](Vorsk::BinaryStream& stream) {
                                      file.SaveDocuments(4, 4, record, list.entries, list.references, &stream);
                                  }),
                      file);
    const std::uint64_t oldStart = record.GetRegionStart();
    const std::uint32_t oldCapacity = record.GetCapacity();
    // The 20 new entries need 204 bytes, which do not fit behind the 44 in a region reserved for
    // 4. The first call then stores nothing: it puts the old entries in front of the new ones and
    // clears the record. The caller must save again, and the second call writes one chunk of 4 +
    // 24 x 10 = 244 bytes into a new region.
    InfoList more = InfoEntries(4, 20);
    const std::string journal = Transaction(file, [&](Vorsk::BinaryStream& stream) {
        file.SaveDocuments(24, 20, record, more.entries, more.references, &stream);
        // The stored list came back in front; the record is empty.
        EXPECT_EQ(record.GetCount(), 0u);
        EXPECT_EQ(record.GetRegionStart(), TermIndexRecord::NO_REGION);
        EXPECT_EQ(more.entries.size(), 24u);
        file.SaveDocuments(24, 20, record, more.entries, more.references, &stream);
        // The old region is not free before the flush.
        EXPECT_EQ(file.GetFreeList().ByOffset().count(oldStart), 0u);
    });
    EXPECT_NE(record.GetRegionStart(), oldStart);
    EXPECT_EQ(record.GetRegionEnd() - record.GetRegionStart(), 4u + 240);
    // The whole capacity is freed, slack included, not just the 44 bytes in use.
    EXPECT_EQ(file.GetFreeList().ByOffset().at(oldStart), oldCapacity);
    ReplayInfoJournal(journal, file);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < 24; ++i)
        expected.push_back(i);
    EXPECT_EQ(InfoIds(Load(file, record).entries), expected);
}

TEST_F(TermsInfo, TwentyFiveEntriesAreCompressedTwentyFourRaw)
{
    TermsInfoFile file(Path(), 262144, false, true);
    for (const std::uint32_t n : {24u, 25u, 300u}) {
        SCOPED_TRACE(n);
        TermIndexRecord record;
        InfoList list = InfoEntries(n * 1000, n, 3);
        file.SaveDocuments(100000, n, record, list.entries, list.references, nullptr);
        file.Flush(nullptr);
        const std::string bytes = InfoFileBytes(Path()).substr(record.GetRegionStart(), record.GetRegionEnd() - record.GetRegionStart());
        std::uint32_t count = 0;
        std::memcpy(&count, bytes.data(), 4);
        EXPECT_EQ(count, n);
        if (n < 25) {
            EXPECT_EQ(bytes.size(), 4 + 10 * n);
        } else {
            // A compressed chunk has two u32 in front, the count and the length of the zlib body,
            // so the body starts at byte 8. A raw chunk has the count alone.
            std::uint32_t length = 0;
            std::memcpy(&length, bytes.data() + 4, 4);
            EXPECT_EQ(bytes.size(), 8u + length);
            EXPECT_EQ(static_cast<unsigned char>(bytes[8]), 0x78u) << "a zlib header";
        }
        const InfoList loaded = Load(file, record);
        const InfoList expected = InfoEntries(n * 1000, n, 3);
        // An entry is 6 bytes with no padding, so the arrays can be compared as bytes.
        EXPECT_EQ(std::memcmp(loaded.entries.data(), expected.entries.data(), 6 * n), 0);
        EXPECT_EQ(std::memcmp(loaded.references.data(), expected.references.data(), 4 * n), 0);
    }
}

TEST_F(TermsInfo, RollbackFreesTheTransactionsSpace)
{
    TermsInfoFile file(Path(), 262144, false, false);
    const auto before = std::vector<std::pair<std::uint64_t, std::uint64_t>>(file.GetFreeList().BySize().begin(),
                                                                               file.GetFreeList().BySize().end());
    TermIndexRecord record;
    InfoList list = InfoEntries(0, 50);
    Transaction(file, [&](Vorsk::BinaryStream& stream) {
        file.SaveDocuments(50, 50, record, list.entries, list.references, &stream);
    });
    // The first range no longer starts at 0, so the transaction did take space. Without this the
    // comparison below could pass with nothing done.
    EXPECT_NE(file.GetFreeList().BySize().begin()->second, 0u);
    file.Rollback();
    const auto after = std::vector<std::pair<std::uint64_t, std::uint64_t>>(file.GetFreeList().BySize().begin(),
                                                                              file.GetFreeList().BySize().end());
    EXPECT_EQ(after, before);
    EXPECT_EQ(file.GetSize(), 0u);
}

TEST_F(TermsInfo, ReplayingTheSameJournalTwiceGivesTheSameFiles)
{
    TermsInfoFile file(Path(), 262144, false, false);
    std::vector<TermIndexRecord> records(40);
    std::mt19937 random(7);
    // The id each list continues with. As ids run on without gaps from round to round, list t must
    // end up as 0 to next[t] - 1, whatever appends and relocations it went through.
    std::vector<std::uint32_t> next(40, 0);
    for (int round = 0; round < 5; ++round) {
        const std::string journal = Transaction(file, [&](Vorsk::BinaryStream& stream) {
            for (std::size_t t = 0; t < records.size(); ++t) {
                const std::uint32_t n = 4 + random() % 40;
                InfoList list = InfoEntries(next[t], n);
                next[t] += n;
                // A save that relocates hands back the stored entries joined with the new ones, so
                // the loop saves until the list is empty. Here n stays the count of the new
                // entries.
                while (!list.entries.empty())
                    file.SaveDocuments(1000, n, records[t], list.entries, list.references, &stream);
            }
        });
        ReplayInfoJournal(journal, file);
        const std::string once = InfoFileBytes(Path());
        const std::string listOnce = InfoFileBytes(Path() + ".pty");
        // The second replay begins at the same start value and must leave both files byte for byte
        // as they were, as a commit that is redone needs.
        ReplayInfoJournal(journal, file);
        EXPECT_EQ(InfoFileBytes(Path()), once);
        EXPECT_EQ(InfoFileBytes(Path() + ".pty"), listOnce);
    }
    for (std::size_t t = 0; t < records.size(); ++t) {
        const InfoList loaded = Load(file, records[t]);
        const std::vector<std::uint32_t> ids = InfoIds(loaded.entries);
        ASSERT_EQ(ids.size(), next[t]);
        for (std::uint32_t i = 0; i < ids.size(); ++i)
            ASSERT_EQ(ids[i], i);
    }
}

TEST_F(TermsInfo, DamagedRegionsRaiseErrorsAndWriteNothingPastTheLists)
{
    TermsInfoFile file(Path(), 262144, false, true);
    TermIndexRecord record;
    InfoList list = InfoEntries(0, 30);
    file.SaveDocuments(100, 30, record, list.entries, list.references, nullptr);
    file.Flush(nullptr);
    // Fewer entries sized than stored.
    InfoList small;
    // The stored chunk counts 30 entries, so lists with room for 29 must raise an error and not be
    // written past their end.
    small.entries.resize(29);
    small.references.resize(29);
    EXPECT_THROW(file.LoadDocuments(record, small.entries, &small.references),
                 VorskCompression::CompressionCorruptedStreamException);
    // A region cut inside the compressed body.
    TermIndexRecord cut = record;
    // The record is a copy, so the file itself stays whole. The null references below ask for the
    // entries alone.
    cut.SetRegionEnd(record.GetRegionEnd() - 3);
    InfoList room;
    room.entries.resize(30);
    EXPECT_THROW(file.LoadDocuments(cut, room.entries, nullptr), VorskCompression::CompressionCorruptedStreamException);
    // A capacity smaller than the chunk bounds the read as well.
    TermIndexRecord narrow = record;
    // The region end still lies further than 20 bytes on, so here it is the capacity that stops
    // the read.
    narrow.SetCapacity(20);
    EXPECT_THROW(file.LoadDocuments(narrow, room.entries, nullptr), VorskCompression::CompressionCorruptedStreamException);
}

TEST_F(TermsInfo, DamagedCompressedBytesRaiseAnError)
{
    TermIndexRecord record;
    {
        TermsInfoFile file(Path(), 262144, false, true);
        InfoList list = InfoEntries(0, 30);
        file.SaveDocuments(100, 30, record, list.entries, list.references, nullptr);
        file.Flush(nullptr);
    }
    {
        std::fstream raw(Path(), std::ios::in | std::ios::out | std::ios::binary);
        // Offset 12 lies behind the count, the length and the zlib header (4 + 4 + 2), in the
        // deflated data. Count and length stay right, so the error has to come from decoding.
        raw.seekp(static_cast<std::streamoff>(record.GetRegionStart() + 12));
        raw.write("\x13\x37\x13\x37", 4);
    }
    TermsInfoFile reread(Path(), 262144, true, false);
    InfoList room;
    room.entries.resize(30);
    EXPECT_THROW(reread.LoadDocuments(record, room.entries, nullptr), VorskCompression::CompressionCorruptedStreamException);
}

TEST_F(TermsInfo, ChunksOutsideTheirRegionAreRefusedOnReplay)
{
    TermsInfoFile file(Path(), 262144, false, false);
    Vorsk::ByteStreamBuf journal;
    Vorsk::BinaryStream stream(journal);
    // A journal made by hand: start value 0, then an operation 2 with region start 100, end 150,
    // capacity 60 and a chunk of 20 bytes. The region reaches to 160 and the chunk would end at
    // 170, over bytes that belong to others.
    stream << std::uint64_t{0} << std::uint32_t{2} << std::uint64_t{100} << std::uint64_t{150}
           << std::uint32_t{60} << std::uint32_t{20} << std::string(20, 'x');
    Vorsk::BinaryStream reader(journal);
    file.CommitBegin(reader);
    std::uint32_t code = 0;
    reader >> code;
    EXPECT_THROW(file.ReplayChunk(reader), Vorsk::BinaryStreamException);
}

// A child stores lists 1, 2, 3 ... (list i: blocks (i, 0) and (i + 1,
// 1000)) one after another and is killed at a random moment; the list file
// then loads as the last list stored or the one being stored.
TEST_F(TermsInfo, FreeListKilledWhileSavedLoadsOldOrNew)
{
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 11)));
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 8, 80);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const Vorsk::Testing::ScratchDirectory folder;
        const std::string path = folder.File("Terms.tin");
        // Delays run from 500 to 20499, so that kills fall on different saves and different
        // moments within them. The seed repeats the delays, not the exact moment of a kill.
        const std::uint32_t delay = 500 + random() % 20000;
        const auto child = Vorsk::Testing::RunChild([] {}, delay, [&](int descriptor) {
            TermsInfoFile file(path, 4096, false, false);
            for (std::uint32_t i = 1; i < 100000; ++i) {
                Vorsk::ByteStreamBuf journal;
                Vorsk::BinaryStream stream(journal);
                // There are no records and no end code: CommitBegin takes the first u64, and
                // CommitEnd reads the list from its count 2 on, each range as size, then offset.
                // The range at 0 has size i, so a loaded list tells which save it came from.
                stream << std::uint64_t{0} << std::uint32_t{2} << std::uint64_t{i} << std::uint64_t{0}
                       << std::uint64_t{i + 1} << std::uint64_t{1000};
                Vorsk::BinaryStream reader(journal);
                file.CommitBegin(reader);
                // Told before the save and again after it, so a kill leaves the parent with begun
                // equal to done or one higher.
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, i);
                file.CommitEnd(reader);
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, i);
            }
        });
        ASSERT_FALSE(child.failed);
        std::uint32_t done = 0;
        std::uint32_t begun = 0;
        for (const auto& message : child.messages) {
            if (message.kind == Vorsk::Testing::CHILD_END)
                done = message.index;
            else
                begun = message.index;
        }
        VorskFile::PersistentEmptyListT<std::uint64_t> loaded(path + ".pty", ~std::uint64_t{0}, 0);
        // An empty list is right only if the child never reported a save as finished.
        if (loaded.Empty()) {
            EXPECT_EQ(done, 0u);
            continue;
        }
        ASSERT_EQ(loaded.Count(), 2u);
        const std::uint64_t first = loaded.ByOffset().at(0);
        // The child may be killed after a save is complete and before it reports so; the begun
        // list counts as well as the finished one.
        EXPECT_TRUE(first == done || first == begun) << first << " " << done << " " << begun;
        // Both ranges must come from the same save; a mix of old and new would not differ by one.
        EXPECT_EQ(loaded.ByOffset().at(1000), first + 1);
    }
}

} // namespace
