// Term postings: inline entries, chunks, the pending entry, the 50-document
// crossing, positions inline and in blocks, the journal's records, a
// cancelled commit run again, and compaction.

#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/TermPositionFile.h>

#include "../../src/files/KIECrashPoints.h"

#include "VorskTestSupport.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskCore/VorskLogEntry.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Tolvan::FileIndexedTerms;
using Tolvan::TermPositionFile;
using Tolvan::TransactionTermOperation;

// Widens character by character without decoding, so it suits plain ASCII paths; a multi-byte
// character would not come out as itself.
std::u16string PostingsWide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

Tolvan::KeywordIndexEngineConfig PostingsConfig(const std::string& folder)
{
    Tolvan::KeywordIndexEngineConfig config;
    config.SetIndexFilesPath(PostingsWide(folder));
    return config;
}

// A file that cannot be opened reads as an empty string, with no error raised. Binary mode matters
// because callers index into the result by record offset and compare whole files.
std::string PostingsFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The position code of document d: positions d % 7, then `extra` more.
std::string PostingsCode(std::uint32_t d, std::uint32_t extra)
{
    TermPositionFile::Positions positions;
    std::uint32_t at = d % 7;
    // The comma operator raises i before the gap is added, so the gaps are 4, 5, 6 and so on: d =
    // 5 with extra = 2 gives positions 5, 9 and 14. An extra of ~0u would make the condition true
    // for all i and the loop endless, which is why MakePostingsOps handles that value itself.
    for (std::uint32_t i = 0; i <= extra; ++i, at += 3 + i)
        positions.push_back(at);
    std::string code;
    TermPositionFile::EncodePositions(positions, code);
    return code;
}

// Operations for documents `ids` with codes of `extra` further positions
// (none when `extra` is ~0u).
struct PostingsOps {
    // The operations hold bare pointers into `codes`, so both must live together. Returning or
    // moving the struct keeps the pointers good, since a moved vector hands over its buffer; a
    // copy would still point into the original's strings.
    FileIndexedTerms::Operations operations;
    std::vector<std::string> codes;
};

PostingsOps MakePostingsOps(const std::vector<std::uint32_t>& ids, std::uint32_t extra = 0)
{
    PostingsOps ops;
    ops.codes.reserve(ids.size());
    for (std::uint32_t id : ids)
        ops.codes.push_back(extra == ~0u ? std::string() : PostingsCode(id, extra));
    // All codes are in place before the first pointer is taken. A short string may keep its
    // characters inside the string object, so growing `codes` after this point could move them and
    // leave the pointers dangling.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        TransactionTermOperation operation;
        // The id sits in the low bits and a value of 1 to 3 from bit 25 up; bit 24 stays clear. Id
        // 5 gives 5 % 3 + 1 = 3, so the word is 0x06000005.
        operation.DocumentWord = ids[i] | (std::uint32_t{(ids[i] % 3) + 1} << 25);
        operation.Weight = static_cast<std::uint16_t>(ids[i] * 5);
        operation.PositionsLength = static_cast<std::uint16_t>(ops.codes[i].size());
        operation.Positions = reinterpret_cast<const std::uint8_t*>(ops.codes[i].data());
        ops.operations.push_back(operation);
    }
    return ops;
}

std::vector<std::uint32_t> PostingsRange(std::uint32_t first, std::uint32_t count)
{
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < count; ++i)
        ids.push_back(first + i);
    return ids;
}

// Returns the ids in the order the term lists them, neither sorted nor made unique, so a
// comparison with the result also catches wrong order and duplicates.
std::vector<std::uint32_t> PostingsIds(FileIndexedTerms& store, std::uint32_t termID)
{
    std::vector<std::uint32_t> ids;
    const auto term = store.LoadTerm(termID, true);
    for (const auto& entry : term->GetDocumentWeights())
        ids.push_back(entry.DocID);
    return ids;
}

// The cancel flag for commits that must run to their end. Being const it cannot be raised; the
// cancelling test passes g_PostingsCancel in its place.
const std::atomic<bool> g_PostingsGo{false};

class Postings : public testing::Test {
protected:
    // Opened on first use, so a test can first fill the folder through another instance, as the
    // purge test does. Later calls return the same instance until m_Store is reset.
    FileIndexedTerms& Store()
    {
        if (!m_Store)
            m_Store = std::make_unique<FileIndexedTerms>(PostingsConfig(m_Folder.Path()), false, false);
        return *m_Store;
    }

    // One transaction: per term (ascending) the documents to add.
    std::map<std::uint32_t, bool> Apply(const std::map<std::uint32_t, std::vector<std::uint32_t>>& terms,
                                        const Vorsk::BitVector* deleted = nullptr, std::uint32_t total = 1000,
                                        std::uint32_t extra = 0)
    {
        FileIndexedTerms& store = Store();
        // The total and the deleted documents are set inside the transaction and before the first
        // term, because adding documents may rewrite a list and drop the deleted ones while doing
        // so.
        store.BeginTransaction();
        store.SetTotalNumberOfDocuments(total);
        if (deleted != nullptr)
            store.SetDeletedDocumentsVector(*deleted);
        std::map<std::uint32_t, bool> crossed;
        for (const auto& [term, ids] : terms) {
            // The codes end with each pass, before PreCommit runs, so the store must be done with
            // the position bytes when AddDocumentsForTerm returns.
            const PostingsOps ops = MakePostingsOps(ids, extra);
            crossed[term] = store.AddDocumentsForTerm(term, ops.operations);
        }
        store.PreCommit();
        store.Commit(g_PostingsGo, nullptr);
        return crossed;
    }

    // Declared before the store, so the store is destroyed first and closes its files while the
    // folder still exists.
    Vorsk::Testing::ScratchDirectory m_Folder;
    std::unique_ptr<FileIndexedTerms> m_Store;
};

TEST_F(Postings, FirstThreeDocumentsStayInline)
{
    Apply({{0, {5}}, {1, {1, 2, 3}}});
    // Term 0 goes from one document to three over two commits, which is still within the three
    // entries a record has room for.
    Apply({{0, {6, 7}}});
    EXPECT_EQ(PostingsIds(Store(), 0), (std::vector<std::uint32_t>{5, 6, 7}));
    EXPECT_EQ(PostingsIds(Store(), 1), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(std::filesystem::file_size(m_Folder.File("Terms.tin")), 0u);
    // Two records of 35 bytes each: 4 bytes of count, 1 flag byte and three entries of 10 bytes.
    EXPECT_EQ(std::filesystem::file_size(m_Folder.File("Terms.tix")), 70u);
    // The journal exists between PreCommit and the end of Commit; a finished commit leaves none
    // behind.
    EXPECT_FALSE(std::filesystem::exists(m_Folder.File("Terms.ttr")));
    EXPECT_EQ(Store().GetNumberOfDocuments(0), 3u);
}

TEST_F(Postings, FourthDocumentMovesTheListIntoAChunkWithoutDeletedDocuments)
{
    Apply({{0, {1, 2, 3}}});
    Vorsk::BitVector deleted(10, false);
    // The bit index is the document id. The three inline entries and two new ones no longer fit
    // the record, so the list is rewritten into a chunk, and that rewrite leaves out document 2.
    deleted.set(2, true);
    Apply({{0, {4, 5}}}, &deleted);
    EXPECT_EQ(PostingsIds(Store(), 0), (std::vector<std::uint32_t>{1, 3, 4, 5}));
    EXPECT_GT(std::filesystem::file_size(m_Folder.File("Terms.tin")), 0u);
    // Without deleted documents nothing is dropped.
    Apply({{1, {1, 2, 3, 4}}});
    EXPECT_EQ(PostingsIds(Store(), 1), (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

TEST_F(Postings, OneNewDocumentIsThePendingEntry)
{
    Apply({{0, PostingsRange(0, 10)}});
    const auto sizeBefore = std::filesystem::file_size(m_Folder.File("Terms.tin"));
    // A single addition to a list already in chunks is kept in the term's record, so the chunk
    // file does not grow.
    Apply({{0, {20}}});
    EXPECT_EQ(std::filesystem::file_size(m_Folder.File("Terms.tin")), sizeBefore);
    const std::string record = PostingsFileBytes(m_Folder.File("Terms.tix"));
    ASSERT_EQ(record.size(), 35u);
    EXPECT_EQ(record[0], 11);
    EXPECT_EQ(record[4], 1) << "pending flag";
    // The pending entry takes the third entry place of the record: 5 bytes of count and flag plus
    // two entries of 10 bytes make offset 25. The low byte of its document word is the id, 20.
    EXPECT_EQ(static_cast<unsigned char>(record[25]), 20u);
    std::vector<std::uint32_t> expected = PostingsRange(0, 10);
    expected.push_back(20);
    EXPECT_EQ(PostingsIds(Store(), 0), expected);
    // Two more documents push the pending entry out into the chunks ahead of them, so the order
    // stays 20, 21, 22 and the flag at byte 4 goes back to 0.
    Apply({{0, {21, 22}}});
    expected.push_back(21);
    expected.push_back(22);
    EXPECT_EQ(PostingsIds(Store(), 0), expected);
    EXPECT_EQ(PostingsFileBytes(m_Folder.File("Terms.tix"))[4], 0);
}

TEST_F(Postings, CrossingFiftyDocuments)
{
    EXPECT_FALSE(Apply({{0, PostingsRange(0, 50)}})[0]);
    // True is reported for the one addition that takes the count from at most 50 to more than 50,
    // whether by one document or by a jump over the limit as in 20 to 60.
    EXPECT_TRUE(Apply({{0, {50}}})[0]) << "50 -> 51";
    EXPECT_FALSE(Apply({{0, {51}}})[0]) << "51 -> 52";
    EXPECT_FALSE(Apply({{1, PostingsRange(0, 20)}})[1]);
    EXPECT_TRUE(Apply({{1, PostingsRange(20, 40)}})[1]) << "20 -> 60";
}

TEST_F(Postings, PurgeBackToFiftyCrossesAgain)
{
    // A compaction target reserves little slack, so the next addition
    // relocates the list, which drops the deleted documents.
    {
        // The inner scope closes this instance before Store() opens the same folder.
        FileIndexedTerms target(PostingsConfig(m_Folder.Path()), false, true);
        const PostingsOps ops = MakePostingsOps(PostingsRange(0, 51));
        target.SetTotalNumberOfDocuments(51);
        target.AddDocumentsForTerm(0, ops.operations);
        // Without a journal, pre-commit only flushes the window.
        target.PreCommit();
    }
    EXPECT_EQ(PostingsIds(Store(), 0).size(), 51u);
    Vorsk::BitVector deleted(100, false);
    for (std::uint32_t d = 0; d < 45; ++d)
        deleted.set(d, true);
    // Documents 0 to 44 go and 45 to 50 stay, so the list ends with 6 + 30 = 36 entries. It began
    // with 51, so the count moved to the other side of 50, and a move downwards is reported as
    // well.
    EXPECT_TRUE(Apply({{0, PostingsRange(60, 30)}}, &deleted)[0]);
    std::vector<std::uint32_t> expected = PostingsRange(45, 6);
    for (std::uint32_t id : PostingsRange(60, 30))
        expected.push_back(id);
    EXPECT_EQ(PostingsIds(Store(), 0), expected);
}

TEST_F(Postings, TermsPastTheRecordsHaveNoDocuments)
{
    Apply({{0, {1}}});
    EXPECT_EQ(Store().LoadTerm(5, true)->GetNumberOfDocuments(), 0u);
    // An id far past the records gives an empty term, not a null pointer or an exception.
    EXPECT_EQ(Store().LoadTerm(1000000, false)->GetNumberOfDocuments(), 0u);
    EXPECT_EQ(Store().GetNumberOfDocuments(7), 0u);
    // A new id past the records fills the ids before it with empty records.
    Apply({{4, {1, 2}}});
    // Ids 0 to 4 now have records, although documents were added just for 0 and 4.
    EXPECT_EQ(Store().GetRecordCount(), 5u);
    EXPECT_EQ(Store().LoadTerm(2, true)->GetNumberOfDocuments(), 0u);
    EXPECT_EQ(PostingsIds(Store(), 4), (std::vector<std::uint32_t>{1, 2}));
}

// New ids that run past a window of records in one transaction: the next
// window starts after the records already written, not at the end of the
// file as it was when the transaction began.
TEST_F(Postings, NewTermsAcrossWindowsOfOneTransactionKeepTheirDocuments)
{
    std::map<std::uint32_t, std::vector<std::uint32_t>> first, second;
    for (std::uint32_t term = 0; term < 1500; ++term)
        first[term] = {term % 7};
    Apply(first);
    // Term 1000 opens the window [1000, 2000), which ends past the file.
    second[1000] = {20};
    // Terms 1500 to 1999 share the window with term 1000 but lie past the 1500 records on disk. If
    // the next window started at the old end, it would write over them. Their ids are 7 to 11,
    // apart from the 0 to 6 of the first round, so a mix-up shows.
    for (std::uint32_t term = 1500; term < 3200; ++term)
        second[term] = {7 + term % 5};
    Apply(second);
    EXPECT_EQ(Store().GetRecordCount(), 3200u);
    EXPECT_EQ(PostingsIds(Store(), 1000), (std::vector<std::uint32_t>{1000 % 7, 20}));
    // Starts 100 terms before the old end of the file, so records inside the rewritten window that
    // received no new document are checked too.
    for (std::uint32_t term = 1400; term < 3200; ++term) {
        ASSERT_EQ(PostingsIds(Store(), term), std::vector<std::uint32_t>{term < 1500 ? term % 7 : 7 + term % 5})
            << term;
    }
}

TEST_F(Postings, PositionsInlineAndInBlocks)
{
    // Document 3 gets a code of 1 to 4 bytes, document 9 one of 5 bytes.
    std::string shortCode = PostingsCode(3, 0);
    ASSERT_LE(shortCode.size(), 4u);
    std::string fiveBytes;
    TermPositionFile::Positions positions;
    // Looks for a code of exactly 5 bytes, the shortest that does not fit inline. Each step width
    // adds positions until the code has at least 5 bytes; if it jumps past 5, the next wider step
    // is tried. `positions` ends as the list behind the accepted code and is compared with the
    // decoded one below.
    for (std::uint32_t step = 1; fiveBytes.size() != 5; ++step) {
        positions.clear();
        fiveBytes.clear();
        for (std::uint32_t at = 0; fiveBytes.size() < 5; at += step) {
            positions.push_back(at);
            fiveBytes.clear();
            TermPositionFile::EncodePositions(positions, fiveBytes);
        }
    }
    FileIndexedTerms::Operations operations;
    TransactionTermOperation first{3, 1, static_cast<std::uint16_t>(shortCode.size()),
                                   reinterpret_cast<const std::uint8_t*>(shortCode.data())};
    TransactionTermOperation second{9, 2, 5, reinterpret_cast<const std::uint8_t*>(fiveBytes.data())};
    // No positions at all: length 0 and no pointer, which is stored as NO_POSITIONS.
    TransactionTermOperation third{11, 3, 0, nullptr};
    operations.push_back(first);
    operations.push_back(second);
    operations.push_back(third);
    FileIndexedTerms& store = Store();
    store.BeginTransaction();
    store.AddDocumentsForTerm(6, operations);
    store.PreCommit();
    store.Commit(g_PostingsGo, nullptr);
    // Term 6 uses position file 2 (6 % 4). The 7 bytes are the 2-byte length and the 5-byte code
    // of document 9; the short code of document 3 takes no room here.
    EXPECT_EQ(std::filesystem::file_size(m_Folder.File("Terms.2.tps")), 7u);
    const auto term = store.LoadTerm(6, true);
    ASSERT_EQ(term->GetNumberOfDocuments(), 3u);
    const auto& entries = term->GetDocumentWeights();
    // Bit 0 of the flags says how to read the position word: when set, the word holds the code's
    // own bytes, and when clear, it is the offset of a block, here 0 for the first block of the
    // file.
    EXPECT_EQ(entries[0].Flags & 1, 1);
    EXPECT_EQ(std::memcmp(&term->GetDocumentPositions()[0], shortCode.data(), shortCode.size()), 0);
    EXPECT_EQ(entries[1].Flags & 1, 0);
    EXPECT_EQ(term->GetDocumentPositions()[1], 0u);
    EXPECT_EQ(term->GetDocumentPositions()[2], TermPositionFile::NO_POSITIONS);

    Vorsk::SmartPtrToConst<Tolvan::Term> shared(term);
    Vorsk::SmartPtr<FileIndexedTerms::Occurence> occurence;
    // A null cursor starts the search at the first entry, and each hit leaves it one past the
    // entry found. With a shared cursor the documents are therefore asked for in ascending order.
    const Tolvan::DocIDWeightStruct* cursor = nullptr;
    ASSERT_TRUE(store.GetOccurencesForDocument(shared, 3, occurence, cursor));
    EXPECT_EQ(cursor, entries.data() + 1);
    EXPECT_EQ(occurence->GetWordPosition().size(), 1u);
    ASSERT_TRUE(store.GetOccurencesForDocument(shared, 9, occurence, cursor));
    EXPECT_EQ(std::vector<std::uint32_t>(occurence->GetWordPosition().begin(), occurence->GetWordPosition().end()),
              std::vector<std::uint32_t>(positions.begin(), positions.end()));
    EXPECT_EQ(cursor, entries.data() + 2);
    // A document without positions is still a hit: the call returns true with an empty list,
    // unlike the missing document 4 below.
    ASSERT_TRUE(store.GetOccurencesForDocument(shared, 11, occurence, cursor));
    EXPECT_TRUE(occurence->GetWordPosition().empty());
    EXPECT_EQ(cursor, entries.data() + 3);
    const Tolvan::DocIDWeightStruct* fresh = nullptr;
    EXPECT_FALSE(store.GetOccurencesForDocument(shared, 4, occurence, fresh));
    EXPECT_EQ(fresh, entries.data() + 3) << "a missing document leaves the cursor at the end";
}

TEST_F(Postings, JournalRecordsAndTheTermRecordByteForByte)
{
    // Thirteen positions make a code too long for the inline form, so the journal must carry a
    // position block as well as the records.
    const std::string code = PostingsCode(1, 12);
    ASSERT_GE(code.size(), 5u);
    FileIndexedTerms::Operations operations;
    operations.push_back(TransactionTermOperation{0x46000001, 0x0102, static_cast<std::uint16_t>(code.size()),
                                                 reinterpret_cast<const std::uint8_t*>(code.data())});
    FileIndexedTerms& store = Store();
    store.BeginTransaction();
    store.AddDocumentsForTerm(1, operations);
    store.PreCommit();
    // Read between the two phases: PreCommit has written the journal, and Commit would remove it.
    // It is closed again before Commit replays it.
    Tolvan::KIETransaction journal(m_Folder.File("Terms.ttr"), true);
    journal.Open(true);
    Vorsk::BinaryStream& stream = journal.GetStream();
    std::string body(journal.GetBodyLength(), '\0');
    stream.Read(body.data(), static_cast<std::uint32_t>(body.size()));
    journal.Close();
    // Copies the value's bytes as they lie in memory, so the expected text assumes a little-endian
    // machine, as the weight 0x0102 written as 02 01 does.
    const auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    const auto u64 = [](std::uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
    const auto length = static_cast<std::uint16_t>(code.size());
    const std::string block = std::string(reinterpret_cast<const char*>(&length), 2) + code;
    // Records 0 and 1 of a new term id past an empty ".tix": record 0 (id 0)
    // is a new record, record 1 holds the entry inline.
    std::string newRecord = std::string(5, '\0') + u64(~0ull) + u64(~0ull) + std::string(14, '\0');
    std::string termRecord = u32(1) + std::string(1, '\0') + u32(0x46000001) + std::string("\x02\x01", 2) + u32(0) +
                             std::string(20, '\0');
    // The entry fills bytes 5 to 14. The two unused entry places keep what the new record had
    // there: bytes 15 to 20 are 0xFF, the rest of the two 64-bit fields, and bytes 21 to 34 are
    // zero.
    termRecord.replace(5 + 10, 20, newRecord.substr(15, 20));
    // The position block comes before the window whose record refers to it. Its header names file
    // 1 and offset 0, where the block is found after the commit.
    const std::string expected = u32(0) + u64(0) + u32(0) + u32(0) + u32(0) + u32(0) + // start record
                                 u32(0) + u32(1) + u32(0) + u32(static_cast<std::uint32_t>(block.size())) + block +
                                 u32(1) + u32(0) + u32(2) + newRecord + termRecord + // the window
                                 u32(4) + u32(1) + u64(~0ull) + u64(0);              // end, list
    EXPECT_EQ(Vorsk::Testing::Hex(body), Vorsk::Testing::Hex(expected));
    store.Commit(g_PostingsGo, nullptr);
    EXPECT_EQ(Vorsk::Testing::Hex(PostingsFileBytes(m_Folder.File("Terms.tix"))),
              Vorsk::Testing::Hex(newRecord + termRecord));
    EXPECT_EQ(PostingsFileBytes(m_Folder.File("Terms.1.tps")), block);
}

// The replay hook is a free function, so its counter, its limit and the flag it raises are kept
// here.
std::atomic<int> g_PostingsReplayed{0};
std::atomic<int> g_PostingsStopAfter{0};
std::atomic<bool> g_PostingsCancel{false};

void StopPostingsReplay(Tolvan::Testing::KIECrashPoint point)
{
    // Other crash points do not count, because the increment runs only when the first test holds.
    // Equality raises the flag once, at the chosen record.
    if (point == Tolvan::Testing::KIECrashPoint::TERMS_RECORD_REPLAYED && ++g_PostingsReplayed == g_PostingsStopAfter)
        g_PostingsCancel = true;
}

TEST_F(Postings, CancelledCommitRunAgainEqualsAnUninterruptedOne)
{
    const Vorsk::Testing::ScratchDirectory other;
    const auto run = [](FileIndexedTerms& store, int round, bool cancel) {
        store.BeginTransaction();
        store.SetTotalNumberOfDocuments(5000);
        for (std::uint32_t term = 0; term < 300; ++term) {
            // The mix covers inline lists, chunks and lists on both sides of 50. Term 9 in round 1
            // gets 1 + 117 % 60 = 58 documents from 102 on. A round's ids end at most at round *
            // 100 + 65, so each round adds above the one before.
            const PostingsOps ops = MakePostingsOps(PostingsRange(round * 100 + term % 7, 1 + (term * 13) % 60), 2 + term % 5);
            store.AddDocumentsForTerm(term, ops.operations);
        }
        store.PreCommit();
        if (cancel) {
            // Reset in each round; otherwise the count would already be past 3 and the second
            // round would not be cancelled.
            g_PostingsReplayed = 0;
            g_PostingsStopAfter = 3;
            g_PostingsCancel = false;
            Tolvan::Testing::SetKIECrashPointHook(&StopPostingsReplay);
            store.Commit(g_PostingsCancel, Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry()));
            Tolvan::Testing::SetKIECrashPointHook(nullptr);
            store.ForceQuit();
        }
        // For the stopped store this is the second run over the same journal, from its start or
        // from where it stopped. The hook is gone and the flag stays down, so it runs to the end;
        // records applied twice must leave the same bytes.
        store.Commit(g_PostingsGo, nullptr);
    };
    {
        FileIndexedTerms stopped(PostingsConfig(m_Folder.Path()), false, false);
        FileIndexedTerms straight(PostingsConfig(other.Path()), false, false);
        for (int round = 0; round < 3; ++round) {
            run(stopped, round, true);
            run(straight, round, false);
        }
    }
    // Both stores are closed by now, so the comparison sees what reached the disk.
    for (const char* name : {"Terms.tix", "Terms.tin", "Terms.tin.pty", "Terms.0.tps", "Terms.1.tps", "Terms.2.tps",
                             "Terms.3.tps"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PostingsFileBytes(m_Folder.File(name)), PostingsFileBytes(other.File(name)));
    }
}

TEST_F(Postings, ShrinkDropsEmptiedTermsAndRenumbers)
{
    Apply({{0, {1, 3}}, {1, {0, 2, 4}}, {2, PostingsRange(0, 30)}}, nullptr, 1000, 4);
    Apply({{3, {0, 4}}}, nullptr, 1000, ~0u);
    const Vorsk::Testing::ScratchDirectory target;
    Vorsk::FastVector<std::uint32_t> dropped;
    dropped.push_back(1);
    dropped.push_back(3);
    // The map lists just the ids that change: dropping 1 and 3 turns 2 into 1, 4 into 2 and 29
    // into 27, while 0 keeps its id and has no pair.
    FileIndexedTerms::IdPairs documentMap = {{2, 1}, {4, 2}};
    for (std::uint32_t d = 5; d < 30; ++d)
        documentMap.emplace_back(d, d - 2);
    Vorsk::FastVector<std::uint32_t> removed;
    FileIndexedTerms::IdPairs termMap;
    const std::atomic<bool> go{false};
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> progress(new Vorsk::LogEntry());
    Store().Shrink(PostingsWide(target.Path()), 30, dropped, documentMap, removed, termMap, progress, go);
    EXPECT_EQ(progress->GetProgress(), 1.0);
    // Term 0 held documents 1 and 3 and is left empty, so it is removed and each later term moves
    // down by one.
    EXPECT_EQ(std::vector<std::uint32_t>(removed.begin(), removed.end()), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(termMap, (FileIndexedTerms::IdPairs{{1, 0}, {2, 1}, {3, 2}}));
    FileIndexedTerms shrunk(PostingsConfig(target.Path()), true, false);
    EXPECT_EQ(shrunk.GetRecordCount(), 3u);
    EXPECT_EQ(PostingsIds(shrunk, 0), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(PostingsIds(shrunk, 1), PostingsRange(0, 28));
    // Positions follow their entries; entries without keep 0xFFFFFFFF.
    const auto term = shrunk.LoadTerm(0, true);
    Vorsk::SmartPtrToConst<Tolvan::Term> shared(term);
    Vorsk::SmartPtr<FileIndexedTerms::Occurence> occurence;
    const Tolvan::DocIDWeightStruct* cursor = nullptr;
    ASSERT_TRUE(shrunk.GetOccurencesForDocument(shared, 2, occurence, cursor));
    // New document 2 of new term 0 is old document 4 of old term 1, so its positions must still be
    // those made from the old id: 4, 8, 13, 19 and 26.
    TermPositionFile::Positions expected;
    TermPositionFile::DecodePositions(PostingsCode(4, 4).data(), static_cast<std::uint32_t>(PostingsCode(4, 4).size()),
                                      expected);
    EXPECT_EQ(std::vector<std::uint32_t>(occurence->GetWordPosition().begin(), occurence->GetWordPosition().end()),
              std::vector<std::uint32_t>(expected.begin(), expected.end()));
    const auto noPositions = shrunk.LoadTerm(2, true);
    ASSERT_EQ(noPositions->GetNumberOfDocuments(), 2u);
    EXPECT_EQ(noPositions->GetDocumentWeights()[1].DocID, 2u);
    EXPECT_EQ(noPositions->GetDocumentPositions()[0], TermPositionFile::NO_POSITIONS);
    EXPECT_EQ(noPositions->GetDocumentPositions()[1], TermPositionFile::NO_POSITIONS);
}

TEST_F(Postings, RollbackLeavesTheCommittedLists)
{
    Apply({{0, PostingsRange(0, 10)}});
    const std::string before = PostingsFileBytes(m_Folder.File("Terms.tix"));
    FileIndexedTerms& store = Store();
    store.BeginTransaction();
    const PostingsOps ops = MakePostingsOps(PostingsRange(10, 100), 3);
    store.AddDocumentsForTerm(0, ops.operations);
    store.AddDocumentsForTerm(1, ops.operations);
    // Rolled back before PreCommit, after one existing list has been extended and one new term
    // added; neither may reach the term records.
    store.Rollback();
    EXPECT_FALSE(std::filesystem::exists(m_Folder.File("Terms.ttr")));
    EXPECT_EQ(PostingsFileBytes(m_Folder.File("Terms.tix")), before);
    EXPECT_EQ(PostingsIds(store, 0), PostingsRange(0, 10));
    // The same instance must go on working: the next addition has to build on the committed ten
    // documents and not on anything left from the abandoned ones.
    Apply({{0, {10}}});
    std::vector<std::uint32_t> expected = PostingsRange(0, 11);
    EXPECT_EQ(PostingsIds(store, 0), expected);
}

TEST_F(Postings, TermIdsWhoseRecordWouldPassFourGiBAreRefused)
{
    FileIndexedTerms& store = Store();
    store.BeginTransaction();
    const PostingsOps ops = MakePostingsOps({1});
    // The last id whose record ends within 32-bit offsets, and the next.
    const std::uint32_t last = 0xFFFFFFFFu / 35 - 1;
    // 0xFFFFFFFF / 35 is 122713351, so the record of id 122713350 ends at 4294967285. The record
    // of the next id would end at 4294967320, which 32 bits cannot hold.
    EXPECT_THROW(store.AddDocumentsForTerm(last + 1, ops.operations), Tolvan::KIENoSpaceLeft);
    store.Rollback();
    EXPECT_EQ(store.GetRecordCount(), 0u);
}

TEST_F(Postings, DamagedRecordsRaiseAnErrorInsteadOfWritingPastTheLists)
{
    Apply({{0, PostingsRange(0, 10)}, {1, PostingsRange(0, 40)}});
    // Closes the store so that the index can be rewritten underneath it.
    m_Store.reset();
    std::string index = PostingsFileBytes(m_Folder.File("Terms.tix"));
    ASSERT_EQ(index.size(), 70u);
    const auto patch = [&](std::size_t at, std::uint32_t value) { std::memcpy(index.data() + at, &value, 4); };
    const auto reload = [&] {
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before the store opens. `index` keeps earlier patches, so each case must set back what
        // the one before it changed.
        std::ofstream(m_Folder.File("Terms.tix"), std::ios::binary | std::ios::trunc) << index;
        FileIndexedTerms store(PostingsConfig(m_Folder.Path()), true, false);
        return store.LoadTerm(0, true)->GetNumberOfDocuments();
    };
    // More documents than the chunks hold, and fewer.
    patch(0, 11);
    EXPECT_THROW(reload(), VorskCompression::CompressionCorruptedStreamException);
    patch(0, 9);
    EXPECT_THROW(reload(), VorskCompression::CompressionCorruptedStreamException);
    // A count no 24-bit id space can hold.
    patch(0, 0x7FFFFFFF);
    EXPECT_THROW(reload(), VorskCompression::CompressionCorruptedStreamException);
    // A region reaching past the file.
    patch(0, 10);
    // The count is right again, so the error has to come from the region alone: bytes 21 to 24 get
    // a value near 4 GiB and bytes 13 to 20 get 2^40.
    patch(21, 0xFFFFFFF0u);
    std::uint64_t far = 1ull << 40;
    std::memcpy(index.data() + 13, &far, 8);
    EXPECT_THROW(reload(), VorskCompression::CompressionCorruptedStreamException);
}

} // namespace
