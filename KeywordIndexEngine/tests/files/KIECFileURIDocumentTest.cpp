// The container's URI store: its files and records byte for byte, the
// transaction protocol, additions, lookups, listings and deletions.

#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include "../../src/files/KIECFileURIRecordTree.h"

#include "VorskTestSupport.h"

#include <Platform/Utf8.h>

#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogEntry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using Tolvan::KIECFileURIDocument;
using Tolvan::SourceKey;
using URIValue = KIECFileURIDocument::KIECURIValueStruct;
using Vorsk::Testing::Bytes;

// The three parts differ, so a swap of any two would show. Other tests use neighbours such as (1,
// 2, 4) to check that sources stay apart.
const SourceKey URI_SOURCE(1, 2, 3);

Tolvan::KeywordIndexEngineContainerConfig URIStoreConfig(const std::string& folder)
{
    Tolvan::KeywordIndexEngineContainerConfig config;
    config.SetConfigPath(Platform::WidenUtf8(folder));
    config.SetIndexFilesPath(Platform::WidenUtf8(folder));
    return config;
}

// Reads in binary so that no byte is translated. A file that can't be opened gives an empty
// string, so tests that need a file to be gone ask the file system instead.
std::string URIFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A store in a scratch folder, recovered and in a transaction.
class URIStoreFixture : public ::testing::Test {
protected:
    URIStoreFixture() : m_Config(URIStoreConfig(m_Folder.Path())) { Open(); }

    void Open(bool readOnly = false)
    {
        // The old store has to be gone before the new one opens the same files; assigning the new
        // pointer alone would construct the second store while the first still lived.
        m_Store.reset();
        m_Store = std::make_unique<KIECFileURIDocument>(m_Config, readOnly);
        // A read-only store refuses BeginTransaction, so it is left as constructed.
        if (!readOnly) {
            m_Store->RecoveryDone();
            m_Store->BeginTransaction();
        }
    }
    // PreCommit writes the log, Commit replays it into the files and removes it. Afterwards the
    // files hold the finished state and additions are possible again.
    void CommitAndBegin()
    {
        m_Store->PreCommit();
        m_Store->Commit();
        m_Store->BeginTransaction();
    }

    // The fixed numbers reappear in the byte checks of the log: 1000 is E8 03, 2000 is D0 07. ETag
    // and caption follow the address, while the access rights are the same for every document, so
    // tests may compare them with those of any other address.
    static Tolvan::DocumentPtr MakeDocument(const std::u16string& uri)
    {
        Tolvan::DocumentPtr document(new Tolvan::Document(true));
        document->URI(uri);
        document->ETag("etag:" + Vorsk::Testing::Utf8(uri));
        document->URICaption(u"caption " + uri);
        Tolvan::SecurityAccess access;
        access.Allowed.insert(VorskSecurity::NetworkID(u"readers", u"mail"));
        access.Denied.insert(VorskSecurity::NetworkID(u"others", u"mail"));
        document->DocumentSecurity(access);
        document->CRC(77);
        document->Depth(3);
        document->DeleteCount(2);
        document->ModifiedDate(Vorsk::DateTime(1000));
        document->RetrievedDate(Vorsk::DateTime(2000));
        return document;
    }

    // Adds `uri` (addresses below are written without a scheme).
    std::uint32_t Add(const std::u16string& uri, bool indexed = true, bool attachment = false, bool fixed = false,
                      const SourceKey& key = URI_SOURCE, std::int32_t retrieved = 2000)
    {
        Tolvan::DocumentPtr document = MakeDocument(uri);
        document->IsAttachment(attachment);
        document->IsFixedResult(fixed);
        // Replaces the date set by MakeDocument, so that the test of deletion by age can give each
        // document its own.
        document->RetrievedDate(Vorsk::DateTime(retrieved));
        std::uint32_t id = 0;
        m_Store->AddURI(uri, key, Tolvan::DocumentConstPtr(document), id, indexed);
        return id;
    }

    // False both for an address without a record and for a placeholder; tests that must tell these
    // apart read the whole pair from DocumentIsIndexed.
    bool Indexed(const std::u16string& uri, const SourceKey& key = URI_SOURCE) const
    {
        std::uint32_t id;
        return m_Store->DocumentIsIndexed(uri, key, id).first;
    }

    // The suffixes used are ".uri" for the record tree, ".info" for the blocks of extended
    // information, ".pty" for the free list and ".trn" for the transaction log.
    std::string File(const std::string& suffix) const { return m_Folder.File(std::string("KIECURI-DocInfo") + suffix); }

    // The order of these members matters: the configuration is built from the folder's path, and
    // destruction runs backwards, so the store closes before the configuration and the folder go.
    Vorsk::Testing::ScratchDirectory m_Folder;
    Tolvan::KeywordIndexEngineContainerConfig m_Config;
    std::unique_ptr<KIECFileURIDocument> m_Store;
};

using Strings = std::vector<std::u16string>;

// ---- Records and files ----------------------------------------------------------

TEST(KIECFileURIRecords, KeyAndValueStoredForms)
{
    // Three 16-bit parts and a 16-bit address length, all low byte first, then the address without
    // a terminator: 6 + 2 + 3 = 11 bytes. Part 0x0102 is stored as 02 01.
    const Tolvan::Detail::URIRecordKey key{SourceKey(0x0102, 0x0304, 0x0506), "d/b"};
    std::string keyBytes(Tolvan::Detail::URIRecordKeyTraits::Size(key), '\0');
    Tolvan::Detail::URIRecordKeyTraits::Write(key, reinterpret_cast<std::uint8_t*>(keyBytes.data()), 0);
    EXPECT_EQ(Vorsk::Testing::Hex(keyBytes), Vorsk::Testing::Hex(Bytes({2, 1, 4, 3, 6, 5, 3, 0, 'd', '/', 'b'})));

    // A fresh value has all bits set in its id and position, so neither can be mistaken for id 0
    // or a block at the start of ".info".
    URIValue value;
    EXPECT_EQ(value.DocID, 0xFFFFFFFFu);
    EXPECT_EQ(value.InfoPosition, 0xFFFFFFFFu);
    value.DocID = 0x04030201;
    value.InfoPosition = 0x10;
    value.InfoSize = 0x20;
    value.ModifiedDate = 0x30;
    value.CRC = 0x40;
    value.Depth = 0x50;
    value.RetrievedDate = 0x60;
    value.DeleteCount = 0x0708;
    // The two flags share the last byte: 0x08 for indexed and 0x10 for fixed result give the 0x18
    // expected below. Seven 32-bit fields, the 16-bit delete count and this byte make the 31
    // stored bytes.
    value.Set(URIValue::INDEXED, true);
    value.Set(URIValue::IS_FIXED_RESULT, true);
    std::string bytes(URIValue::STORED_SIZE, '\0');
    value.Store(reinterpret_cast<std::uint8_t*>(bytes.data()));
    EXPECT_EQ(Vorsk::Testing::Hex(bytes),
              Vorsk::Testing::Hex(Bytes({1, 2, 3, 4, 0x10, 0, 0, 0, 0x20, 0, 0, 0, 0x30, 0, 0, 0, 0x40, 0, 0, 0,
                                         0x50, 0, 0, 0, 0x60, 0, 0, 0, 8, 7, 0x18})));
    URIValue back;
    back.Load(reinterpret_cast<const std::uint8_t*>(bytes.data()));
    EXPECT_EQ(back, value);
}

TEST(KIECFileURIRecords, KeysOrderBySourceThenAddressBytesPrefixFirst)
{
    const auto encode = [](const Tolvan::Detail::URIRecordKey& key) {
        std::string bytes(Tolvan::Detail::URIRecordKeyTraits::Size(key), '\0');
        Tolvan::Detail::URIRecordKeyTraits::Write(key, reinterpret_cast<std::uint8_t*>(bytes.data()), 0);
        return bytes;
    };
    // Each neighbouring pair checks one rule. A prefix comes before its extensions, '/' (0x2F)
    // before '?' (0x3F), and bytes compare unsigned, so 0xC3 follows 'b'. The source outranks the
    // address, and its parts compare as numbers: 0x100 follows 2 although its stored low byte is
    // 0.
    const Tolvan::Detail::URIRecordKey ordered[] = {
        {SourceKey(1, 2, 3), ""},         {SourceKey(1, 2, 3), "d/b"},   {SourceKey(1, 2, 3), "d/b/c"},
        {SourceKey(1, 2, 3), "d/b?1"},    {SourceKey(1, 2, 3), "d/\xC3\xA9"}, {SourceKey(1, 2, 4), "a"},
        {SourceKey(1, 0x100, 0), "a"},    {SourceKey(), ""}};
    const Tolvan::Detail::URIRecordKeyLess less;
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        const std::string a = encode(ordered[i]);
        const std::string b = encode(ordered[i + 1]);
        // The records only point into the two strings, which therefore have to live until the
        // comparisons are done.
        const VorskBTree::Record x{reinterpret_cast<const std::uint8_t*>(a.data()), std::uint32_t(a.size())};
        const VorskBTree::Record y{reinterpret_cast<const std::uint8_t*>(b.data()), std::uint32_t(b.size())};
        EXPECT_TRUE(less(x, y)) << i;
        EXPECT_FALSE(less(y, x)) << i;
        // A record must not be less than itself; with a comparison that allowed it, a search could
        // miss an equal key.
        EXPECT_FALSE(less(x, x)) << i;
    }
}

TEST_F(URIStoreFixture, NewStoreHandsOutIdsFromZeroAndSavesTheWholeFreeList)
{
    EXPECT_EQ(m_Store->GetNumberOfDocumentsInIndex(), 0u);
    CommitAndBegin();
    // The free list is a count followed by size and position of each entry. An empty store has one
    // entry, 0xFFFFFFFF bytes from position 0.
    EXPECT_EQ(Vorsk::Testing::Hex(URIFileBytes(File(".pty"))),
              Vorsk::Testing::Hex(Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})));
    EXPECT_EQ(Add(u"d/a"), 0u);
    EXPECT_EQ(Add(u"d/b"), 1u);
    EXPECT_EQ(m_Store->GetNumberOfDocumentsInIndex(), 2u);
    CommitAndBegin();
    // Reopened, the counter continues.
    Open();
    // Ids 0 and 1 were committed, so the reopened store must go on with 2; the counter is stored
    // along with the records.
    EXPECT_EQ(Add(u"d/c"), 2u);
    EXPECT_GT(m_Store->GetDiskSpaceUsed(), 0u);
}

TEST_F(URIStoreFixture, LogHoldsStartSizeRecordsAndFreeListByteForByte)
{
    Add(u"d/a");
    Add(u"d/p", false, false, true);
    // Only PreCommit runs, so the log is complete while ".info" still has its old content. That is
    // the state from which an interrupted commit is resumed.
    m_Store->PreCommit();

    Tolvan::KIETransaction log(File(".trn"), true);
    log.Open(true);
    Vorsk::BinaryStream& stream = log.GetStream();
    std::uint32_t word;
    stream >> word;
    EXPECT_EQ(word, 0u); // ".info" was empty
    stream >> word;
    EXPECT_EQ(word, 0u); // tag of a record

    Tolvan::DocumentPtr expected = MakeDocument(u"d/a");
    // The expected block is built with the same Save from the document's own parts, so the test
    // compares the log's content without fixing the layout of the block itself.
    Tolvan::URIStoreRecords::CachedExtendedInfo info;
    info.ETag = expected->ETag();
    info.URICaption = expected->URICaption();
    info.Access = expected->DocumentSecurity();
    const std::string block = info.Save();
    std::string value(31, '\0');
    stream.Read(value.data(), 31);
    // The size goes into the lowest byte of its field, with zeros after it, so the comparison
    // holds only while the block is shorter than 256 bytes.
    const auto size = static_cast<int>(block.size());
    // In order: id 0, position 0, the block's size, modified 1000, CRC 77, depth 3, retrieved
    // 2000, delete count 2 and the indexed flag 0x08.
    EXPECT_EQ(Vorsk::Testing::Hex(value),
              Vorsk::Testing::Hex(Bytes({0, 0, 0, 0, 0, 0, 0, 0, size, 0, 0, 0, 0xE8, 3, 0, 0, 77, 0, 0, 0, 3, 0, 0, 0,
                                         0xD0, 7, 0, 0, 2, 0, 0x08})));
    stream >> word;
    EXPECT_EQ(word, block.size());
    std::string logged(block.size(), '\0');
    stream.Read(logged.data(), static_cast<std::uint32_t>(logged.size()));
    EXPECT_EQ(logged, block);

    // The placeholder: id 1, no block, flagged fixed result only.
    stream >> word;
    EXPECT_EQ(word, 0u);
    stream.Read(value.data(), 31);
    // Without a block the position keeps its all-ones default and the size is 0. The dates, CRC
    // and depth are stored even for a placeholder, and the flag byte is 0x10 alone.
    EXPECT_EQ(Vorsk::Testing::Hex(value),
              Vorsk::Testing::Hex(Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xE8, 3, 0, 0, 77, 0, 0, 0,
                                         3, 0, 0, 0, 0xD0, 7, 0, 0, 2, 0, 0x10})));
    // A block length of 0 means that no block bytes follow, so the next word read is already the
    // tag of the free list.
    stream >> word;
    EXPECT_EQ(word, 0u);

    std::uint32_t count, blockSize, position;
    // Tag 1 introduces the free list, laid out as in ".pty". The first block was cut from the
    // front of the free space: a block of 100 bytes would leave 0xFFFFFF9B bytes from position
    // 100.
    stream >> word >> count >> blockSize >> position;
    EXPECT_EQ(word, 1u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(position, block.size());
    EXPECT_EQ(blockSize, 0xFFFFFFFFu - block.size());
    // Closed before the commit, which reads this file and then removes it.
    log.Close();

    EXPECT_EQ(std::filesystem::file_size(File(".info")), 0u); // nothing before the replay
    m_Store->Commit();
    EXPECT_EQ(URIFileBytes(File(".info")), block);
    EXPECT_FALSE(std::filesystem::exists(File(".trn")));
}

TEST_F(URIStoreFixture, AdditionsNeedATransaction)
{
    // PreCommit already ends the time for additions, since the log is written by then. After
    // Commit they stay refused until BeginTransaction.
    m_Store->PreCommit();
    EXPECT_THROW(Add(u"d/a"), Tolvan::KIEIndexNotStarted);
    m_Store->Commit();
    EXPECT_THROW(Add(u"d/a"), Tolvan::KIEIndexNotStarted);
    m_Store->BeginTransaction();
    // Id 0 shows that the two refused calls took no id.
    EXPECT_EQ(Add(u"d/a"), 0u);
}

// A stopping container begins no transaction after its commit; a second
// commit then (a last request applied while it stops) commits an empty one.
TEST_F(URIStoreFixture, ACommitWithoutATransactionBegunCommitsAnEmptyOne)
{
    Add(u"d/a");
    m_Store->PreCommit();
    m_Store->Commit();
    // With no transaction begun there is nothing to log, yet both steps must pass and leave
    // neither a log nor a changed record.
    EXPECT_NO_THROW(m_Store->PreCommit());
    EXPECT_NO_THROW(m_Store->Commit());
    EXPECT_TRUE(Indexed(u"d/a"));
    EXPECT_FALSE(std::filesystem::exists(File(".trn")));
    Open();
    EXPECT_TRUE(Indexed(u"d/a"));
}

TEST_F(URIStoreFixture, AddressLengthLimits)
{
    // 13050 characters are the longest address that fits a tree record.
    const std::uint32_t first = Add(std::u16string(13050, u'a'));
    EXPECT_TRUE(Indexed(std::u16string(13050, u'a')));
    // These two lengths pass the store's own check and are refused by the tree. By then an id has
    // been taken, so the counter has moved on by two.
    for (std::size_t length : {13051, 13052}) {
        std::uint32_t id = 0;
        EXPECT_THROW(m_Store->AddURI(std::u16string(length, u'b'), URI_SOURCE,
                                     Tolvan::DocumentConstPtr(MakeDocument(u"x")), id, true),
                     VorskBTree::BTreeRecordTooLargeException)
            << length;
    }
    // The refused records advanced the counter.
    EXPECT_EQ(Add(u"d/next"), first + 3);
    std::uint32_t id = 0;
    try {
        m_Store->AddURI(std::u16string(13053, u'c'), URI_SOURCE, Tolvan::DocumentConstPtr(MakeDocument(u"x")), id,
                        true);
        ADD_FAILURE() << "a URI of 13053 units was taken";
    } catch (const Tolvan::KIECannotAddDocumentToFileURI& error) {
        // The message must quote the beginning of the address, so that the document can be
        // recognised.
        EXPECT_NE(error.What().find(u"because its URL is too long (ccc"), std::u16string::npos);
    }
    // Only one more than the id before: the length check refuses 13053 characters before an id is
    // taken, unlike the two lengths above.
    EXPECT_EQ(Add(u"d/after"), first + 4);
    // Over-long addresses have no record: lookups answer absent.
    EXPECT_FALSE(Indexed(std::u16string(20000, u'a')));
    Tolvan::SecurityAccess access;
    EXPECT_THROW(m_Store->GetDocumentSecurityAccess(std::u16string(20000, u'a'), URI_SOURCE, access),
                 Tolvan::KIEDocumentNotFound);
}

TEST_F(URIStoreFixture, CasingIsKeptOnlyWhenItDiffers)
{
    Tolvan::DocumentPtr document = MakeDocument(u"File:///D/Read.TXT");
    std::uint32_t id;
    // The record is filed under the address passed here, while the document carries another
    // casing. Lookups use the first and report the second as the original casing.
    m_Store->AddURI(u"file:///d/read.txt", URI_SOURCE, Tolvan::DocumentConstPtr(document), id, true);
    Add(u"file:///d/same.txt");
    CommitAndBegin();
    Tolvan::DocumentInformation information;
    ASSERT_TRUE(m_Store->GetDocumentInformation(u"file:///d/read.txt", URI_SOURCE, true, information));
    EXPECT_EQ(information.GetOriginalCasingURI(), u"File:///D/Read.TXT");
    EXPECT_EQ(information.GetETag(), "etag:File:///D/Read.TXT");
    EXPECT_EQ(information.GetCRC(), 77u);
    EXPECT_EQ(information.GetDepth(), 3u);
    EXPECT_EQ(information.GetDeleteCount(), 2u);
    EXPECT_EQ(information.GetModifiedDate(), Vorsk::DateTime(1000));
    EXPECT_EQ(information.GetSecurityAccess(), document->DocumentSecurity());
    // When both spellings agree, the address itself is reported. The object still holds the
    // previous answer, so the call has to overwrite it.
    ASSERT_TRUE(m_Store->GetDocumentInformation(u"file:///d/same.txt", URI_SOURCE, false, information));
    EXPECT_EQ(information.GetOriginalCasingURI(), u"file:///d/same.txt");
}

TEST_F(URIStoreFixture, PendingEntriesServeLookupsUntilCommitAndRollbackKeepsTheCounter)
{
    CommitAndBegin();
    Add(u"d/a");
    Add(u"d/b");
    const std::uint32_t third = Add(u"d/c");
    Tolvan::SecurityAccess access;
    // The block is not in ".info" yet, as the file size below shows, so this answer can only come
    // from the entries of the open transaction.
    m_Store->GetDocumentSecurityAccess(u"d/b", URI_SOURCE, access);
    EXPECT_EQ(access, MakeDocument(u"d/b")->DocumentSecurity());
    EXPECT_EQ(std::filesystem::file_size(File(".info")), 0u);

    // Rollback drops the records, their pending blocks and the log, and it ends the transaction,
    // so a new one has to be begun before the next addition.
    m_Store->Rollback();
    EXPECT_FALSE(Indexed(u"d/a"));
    EXPECT_EQ(m_Store->GetNumberOfDocumentsInIndex(), 0u);
    EXPECT_FALSE(std::filesystem::exists(File(".trn")));
    m_Store->BeginTransaction();
    // Ids of a rolled back transaction are not handed out again: after 0, 1 and 2 the next is 3,
    // although the store is empty.
    EXPECT_EQ(Add(u"d/d"), third + 1);
    CommitAndBegin();
    // The freed blocks were handed out again from position 0.
    std::uint32_t id;
    EXPECT_TRUE(m_Store->DocumentIsIndexed(u"d/d", URI_SOURCE, id).first);
    EXPECT_EQ(id, third + 1);
    m_Store->GetDocumentSecurityAccess(u"d/d", URI_SOURCE, access);
    EXPECT_EQ(access, MakeDocument(u"d/d")->DocumentSecurity());
}

TEST_F(URIStoreFixture, CommitRunAgainAfterAnInterruptedReplayGivesTheSameFiles)
{
    Add(u"d/a");
    CommitAndBegin();
    Add(u"d/b");
    Add(u"d/c");
    // The log and ".info" are captured between the two steps of the commit. Put back later, they
    // recreate a replay that has begun but not finished.
    m_Store->PreCommit();
    const std::string log = URIFileBytes(File(".trn"));
    const std::string infoBefore = URIFileBytes(File(".info"));
    m_Store->Commit();
    const std::string info = URIFileBytes(File(".info"));
    const std::string pty = URIFileBytes(File(".pty"));
    // The store has to be closed before its files are replaced underneath it.
    m_Store.reset();

    // As if the replay had written part of a block and then died.
    Vorsk::Testing::WriteFile(File(".trn"), log);
    Vorsk::Testing::WriteFile(File(".info"), infoBefore + "partial replay bytes");
    Vorsk::Testing::WriteFile(File(".pty"), URIFileBytes(File(".pty")));
    // Open() would call RecoveryDone and begin a transaction first. Here Commit has to replay the
    // log that was found before recovery is declared done.
    m_Store = std::make_unique<KIECFileURIDocument>(m_Config, false);
    m_Store->Commit();
    m_Store->RecoveryDone();
    // The replay must write over the partial bytes and arrive at exactly the files of the
    // undisturbed commit, so running it twice does no harm.
    EXPECT_EQ(URIFileBytes(File(".info")), info);
    EXPECT_EQ(URIFileBytes(File(".pty")), pty);
    EXPECT_TRUE(Indexed(u"d/c"));
}

TEST_F(URIStoreFixture, FreedBlocksMergeWithBothNeighbours)
{
    Add(u"d/a");
    Add(u"d/b");
    Add(u"d/c");
    CommitAndBegin();
    KIECFileURIDocument::DeletedList deleted;
    // The order matters. The three blocks lie side by side with the free space behind them, so
    // d/b, freed last, has free neighbours on both sides and must join them into one entry again.
    m_Store->DeleteURIs(u"d/a", URI_SOURCE, true, false, deleted, true);
    m_Store->DeleteURIs(u"d/c", URI_SOURCE, true, false, deleted, true);
    m_Store->DeleteURIs(u"d/b", URI_SOURCE, true, false, deleted, true);
    ASSERT_EQ(deleted.size(), 3u);
    // Deletions are appended to the list in the order of the calls, so d/b comes third, and each
    // entry carries the id that the document had.
    EXPECT_EQ(deleted[0].DocumentID, 0u);
    EXPECT_EQ(deleted[2].URI, "d/b");
    CommitAndBegin();
    EXPECT_EQ(Vorsk::Testing::Hex(URIFileBytes(File(".pty"))),
              Vorsk::Testing::Hex(Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})));
}

TEST_F(URIStoreFixture, ReplaySkipsUnknownTags)
{
    m_Store.reset();
    const std::string block = [] {
        Tolvan::URIStoreRecords::CachedExtendedInfo info;
        info.ETag = "t";
        return info.Save();
    }();
    {
        Tolvan::KIETransaction log(File(".trn"), true);
        // The log is written by hand, in the layout that PreCommit gives it.
        log.Open(false);
        Vorsk::BinaryStream& stream = log.GetStream();
        URIValue value;
        value.DocID = 0;
        // Position 5 differs from 0, so a replay that ignored the position and wrote at the start
        // of the file would be noticed.
        value.InfoPosition = 5;
        value.InfoSize = static_cast<std::uint32_t>(block.size());
        value.Set(URIValue::INDEXED, true);
        std::string bytes(31, '\0');
        value.Store(reinterpret_cast<std::uint8_t*>(bytes.data()));
        // The start size 0, the unknown tag 7, and tag 0 for the record that follows. An unknown
        // tag takes up just its own word, so reading has to go on with the next one.
        stream << std::uint32_t(0) << std::uint32_t(7) << std::uint32_t(0);
        stream.Write(bytes.data(), 31);
        stream << static_cast<std::uint32_t>(block.size());
        stream.Write(block.data(), static_cast<std::uint32_t>(block.size()));
        // Tag 1 and one free entry of 0xFFFFFFF0 bytes at 0xF. The replay has to store these
        // values in ".pty" as they are, without working them out from the block above.
        stream << std::uint32_t(1) << std::uint32_t(1) << std::uint32_t(0xFFFFFFF0) << std::uint32_t(0xF);
        log.Close();
    }
    m_Store = std::make_unique<KIECFileURIDocument>(m_Config, false);
    m_Store->Commit();
    EXPECT_EQ(URIFileBytes(File(".info")).substr(5), block);
    EXPECT_EQ(Vorsk::Testing::Hex(URIFileBytes(File(".pty"))),
              Vorsk::Testing::Hex(Bytes({1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF, 0xF, 0, 0, 0})));
}

TEST_F(URIStoreFixture, ReadOnlyStoreAnswersAndRefusesChanges)
{
    Add(u"d/a");
    CommitAndBegin();
    // Ends the transaction that CommitAndBegin opened, so none is pending when the files are
    // opened read-only.
    m_Store->Rollback();
    Open(true);
    EXPECT_TRUE(Indexed(u"d/a"));
    EXPECT_EQ(m_Store->GetNumberOfDocumentsInIndex(), 1u);
    EXPECT_THROW(m_Store->BeginTransaction(), Tolvan::KIEIndexReadOnly);
    EXPECT_THROW(Add(u"d/b"), Tolvan::KIEIndexReadOnly);
    KIECFileURIDocument::DeletedList deleted;
    EXPECT_THROW(m_Store->DeleteDocuments(URI_SOURCE, deleted), Tolvan::KIEIndexReadOnly);
}

// ---- Lookups, listings and deletions ------------------------------------------------------

TEST_F(URIStoreFixture, ChildFilesAndDirectories)
{
    Add(u"d/b");
    Add(u"d/b?1", true, true);
    Add(u"d/c/e");
    // The slash lies behind the '?', so it separates no folder: this is a file directly in d, and
    // "d/x?q=1" must not turn up as a directory.
    Add(u"d/x?q=1/2");
    Add(u"d/other", true, false, false, SourceKey(1, 2, 4));
    const std::atomic<bool> stop{false};
    // A parent is accepted with and without its trailing slash and must give the same answers.
    for (const std::u16string parent : {u"d/", u"d"}) {
        Strings files;
        // The old text shows that a finished listing empties the continuation and does not merely
        // leave it alone.
        std::u16string continuation = u"stale";
        m_Store->GetChildFilesFromURI(parent, URI_SOURCE, true, stop, 0, u"", continuation, files);
        EXPECT_EQ(files, (Strings{u"d/b", u"d/b?1", u"d/x?q=1/2"})) << Vorsk::Testing::Utf8(parent);
        EXPECT_TRUE(continuation.empty());
        // Listings append to the vector, so it is cleared before the next call. The false below
        // leaves attachments out, here "d/b?1".
        files.clear();
        m_Store->GetChildFilesFromURI(parent, URI_SOURCE, false, stop, 0, u"", continuation, files);
        EXPECT_EQ(files, (Strings{u"d/b", u"d/x?q=1/2"}));
        Strings directories;
        // Directories have no records of their own; "d/c" is derived from "d/c/e" and is returned
        // without a trailing slash.
        m_Store->GetChildDirectoriesFromURI(parent, URI_SOURCE, stop, 0, u"", continuation, directories);
        EXPECT_EQ(directories, Strings{u"d/c"});
    }
    Strings all;
    std::u16string continuation;
    // Starting from an empty address lists the whole source at every depth, still without the
    // other source's "d/other".
    m_Store->GetURIsFromSource(URI_SOURCE, u"", false, stop, 0, continuation, all);
    EXPECT_EQ(all, (Strings{u"d/b", u"d/c/e", u"d/x?q=1/2"}));
    // The flag is set before the call, so the walk has to stop before it returns its first
    // address.
    const std::atomic<bool> stopped{true};
    all.clear();
    m_Store->GetURIsFromSource(URI_SOURCE, u"", true, stopped, 0, continuation, all);
    EXPECT_TRUE(all.empty());
}

TEST_F(URIStoreFixture, ListingsPageWithContinuations)
{
    Add(u"d/f1");
    Add(u"d/f2");
    Add(u"d/f3");
    const std::atomic<bool> stop{false};
    Strings files;
    std::u16string continuation;
    // A limit of 2 with three files returns two and names the third as the continuation: the first
    // address not yet returned, not the last one that was.
    m_Store->GetChildFilesFromURI(u"d/", URI_SOURCE, true, stop, 2, u"", continuation, files);
    EXPECT_EQ(files, (Strings{u"d/f1", u"d/f2"}));
    EXPECT_EQ(continuation, u"d/f3");
    files.clear();
    // The same string goes in as the start and comes out as the next continuation, here empty. The
    // parent has to be named now, as the start is a file and no longer the folder.
    m_Store->GetChildFilesFromURI(continuation, URI_SOURCE, true, stop, 2, u"d/", continuation, files);
    EXPECT_EQ(files, Strings{u"d/f3"});
    EXPECT_TRUE(continuation.empty());

    Strings all;
    m_Store->GetURIsFromSource(URI_SOURCE, u"", true, stop, 2, continuation, all);
    EXPECT_EQ(all, (Strings{u"d/f1", u"d/f2"}));
    EXPECT_EQ(continuation, u"d/f3");

    KIECFileURIDocument::DocumentList documents;
    // Here 0 means no documents at all, unlike the limit 0 of the address listings, which means no
    // limit. The continuation is then the start itself, so nothing is skipped.
    m_Store->GetDocuments(u"d/f2", URI_SOURCE, 0, true, continuation, documents);
    EXPECT_TRUE(documents.empty());
    EXPECT_EQ(continuation, u"d/f2");
    // An empty start begins with the source's first record. The documents come back filled, with
    // ETag, source and access rights.
    m_Store->GetDocuments(u"", URI_SOURCE, 2, true, continuation, documents);
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[1]->URI(), u"d/f2");
    EXPECT_EQ(documents[1]->ETag(), "etag:d/f2");
    EXPECT_EQ(documents[1]->GetSourceKey(), URI_SOURCE);
    EXPECT_EQ(documents[1]->DocumentSecurity(), MakeDocument(u"x")->DocumentSecurity());
    EXPECT_EQ(continuation, u"d/f3");
    documents.clear();
    // A limit above what is left returns the rest and ends with an empty continuation.
    m_Store->GetDocuments(u"d/f3", URI_SOURCE, 5, true, continuation, documents);
    EXPECT_EQ(documents.size(), 1u);
    EXPECT_TRUE(continuation.empty());
}

TEST_F(URIStoreFixture, DirectoryPagesFollowTheWalkNotTheSort)
{
    // "d/c-x/..." comes before "d/c/..." in byte order but after it in the
    // sorted page.
    Add(u"d/c-x/1");
    Add(u"d/c/1");
    Add(u"d/e/1");
    const std::atomic<bool> stop{false};
    Strings seen;
    std::u16string start = u"d/";
    std::u16string parent;
    // The bound keeps a continuation that does not advance from looping forever; three directories
    // at one per page need far fewer than ten rounds.
    for (int page = 0; page < 10; ++page) {
        Strings directories;
        std::u16string continuation;
        m_Store->GetChildDirectoriesFromURI(start, URI_SOURCE, stop, 1, parent, continuation, directories);
        seen.insert(seen.end(), directories.begin(), directories.end());
        if (continuation.empty())
            break;
        start = continuation;
        parent = u"d/";
    }
    // Across pages the directories arrive in the order of the walk, so they are sorted before
    // comparing. A directory returned twice would still show, as the vector keeps duplicates.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (Strings{u"d/c", u"d/c-x", u"d/e"}));
}

TEST_F(URIStoreFixture, PlaceholdersAreInvisibleButReportTheirFixedResultFlag)
{
    Add(u"d/pinned", false, false, true);
    // Set to 5 so that the check below proves the call writes NO_DOCUMENT and does not leave the
    // id untouched.
    std::uint32_t id = 5;
    // The pair holds the indexed flag first and the fixed result flag second.
    EXPECT_EQ(m_Store->DocumentIsIndexed(u"d/pinned", URI_SOURCE, id), std::make_pair(false, true));
    EXPECT_EQ(id, KIECFileURIDocument::NO_DOCUMENT);
    EXPECT_EQ(m_Store->GetDocumentId("d/pinned", URI_SOURCE), KIECFileURIDocument::NO_DOCUMENT);
    Tolvan::SecurityAccess access;
    try {
        m_Store->GetDocumentSecurityAccess(u"d/pinned", URI_SOURCE, access);
        ADD_FAILURE();
    } catch (const Tolvan::KIEDocumentNotFound& error) {
        // The same exception as for an address without a record, so callers can't tell a
        // placeholder from an absent document here.
        EXPECT_EQ(error.What(), u"The document was not found: d/pinned");
    }
    const std::atomic<bool> stop{false};
    Strings files;
    std::u16string continuation;
    m_Store->GetChildFilesFromURI(u"d/", URI_SOURCE, true, stop, 0, u"", continuation, files);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(m_Store->GetIndexedDocumentType(u"d/pinned", URI_SOURCE), Tolvan::NOT_INDEXED);

    // Updates change the record; an unknown address changes nothing.
    m_Store->UpdateIsFixedResult(u"d/pinned", URI_SOURCE, false);
    EXPECT_EQ(m_Store->DocumentIsIndexed(u"d/pinned", URI_SOURCE, id), std::make_pair(false, false));
    m_Store->UpdateIsFixedResult(u"d/none", URI_SOURCE, true);
    m_Store->UpdateDocumentInformation(u"d/none", URI_SOURCE, 1, Vorsk::DateTime(5));
    // The count is still 1: it includes the placeholder, and neither update created a record for
    // the unknown address.
    EXPECT_EQ(m_Store->GetNumberOfDocumentsInIndex(), 1u);

    KIECFileURIDocument::DeletedList deleted;
    // Deleting a whole source removes placeholders as well and reports them like documents.
    m_Store->DeleteDocuments(URI_SOURCE, deleted);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].URI, "d/pinned");
    EXPECT_EQ(m_Store->GetNumberOfDocumentsInIndex(), 0u);
}

TEST_F(URIStoreFixture, IndexedDocumentTypeAndChildren)
{
    struct Case {
        std::u16string stored;
        Tolvan::IndexedDocumentType expected;
    };
    // The question is always about "d/b". A record below it makes it a directory, an attachment or
    // the record itself a file, and "d/bc" only shares its first characters, which must not count.
    for (const Case& test : {Case{u"d/b/c", Tolvan::INDEXED_DIRECTORY}, Case{u"d/b?x", Tolvan::INDEXED_FILE},
                             Case{u"d/bc", Tolvan::NOT_INDEXED}, Case{u"d/b", Tolvan::INDEXED_FILE}}) {
        Open();
        KIECFileURIDocument::DeletedList deleted;
        // Each case needs an empty source. Nothing is committed, so the rollback at the end of the
        // round takes the record away again.
        m_Store->DeleteDocuments(URI_SOURCE, deleted);
        Add(test.stored);
        EXPECT_EQ(m_Store->GetIndexedDocumentType(u"d/b", URI_SOURCE), test.expected)
            << Vorsk::Testing::Utf8(test.stored);
        m_Store->Rollback();
    }
    Open();
    Add(u"d/x/y");
    // With false only files directly in the folder count, and "d/x/y" lies one level deeper; with
    // true any depth counts.
    EXPECT_FALSE(m_Store->HasChildren(u"d/", URI_SOURCE, false));
    EXPECT_TRUE(m_Store->HasChildren(u"d/", URI_SOURCE, true));
    Add(u"d/z");
    EXPECT_TRUE(m_Store->HasChildren(u"d/", URI_SOURCE, false));
    EXPECT_FALSE(m_Store->HasChildren(u"e/", URI_SOURCE, true));
}

TEST_F(URIStoreFixture, DeleteURIsByAddressAttachmentsAndDepth)
{
    // One record for each kind of relation to "d/b": itself, its attachment, a child, a
    // grandchild, and a neighbour that only shares the prefix.
    const auto fill = [&] {
        Add(u"d/b");
        Add(u"d/b?1", true, true);
        Add(u"d/b/c");
        Add(u"d/b/c/e");
        Add(u"d/bc");
    };
    fill();
    KIECFileURIDocument::DeletedList deleted;
    // With true and false, only the address and its attachments go: two records.
    m_Store->DeleteURIs(u"d/b", URI_SOURCE, true, false, deleted, true);
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_EQ(deleted[0].URI, "d/b");
    EXPECT_EQ(deleted[1].URI, "d/b?1");
    EXPECT_EQ(deleted[1].Key, URI_SOURCE);
    EXPECT_TRUE(Indexed(u"d/b/c"));
    EXPECT_TRUE(Indexed(u"d/bc"));
    // Undoes the deletions and the additions alike, as nothing was committed, so fill() starts
    // again from an empty store.
    m_Store->Rollback();
    m_Store->BeginTransaction();

    fill();
    deleted.clear();
    // With both flags false the direct children go too, so "d/b", "d/b?1" and "d/b/c" are deleted,
    // while the grandchild stays.
    m_Store->DeleteURIs(u"d/b", URI_SOURCE, false, false, deleted, true);
    EXPECT_EQ(deleted.size(), 3u);
    EXPECT_FALSE(Indexed(u"d/b/c"));
    EXPECT_TRUE(Indexed(u"d/b/c/e"));
    deleted.clear();
    // The second flag extends the deletion to every depth. It takes what is left, "d/b/c/e" and
    // "d/bc".
    m_Store->DeleteURIs(u"d/", URI_SOURCE, false, true, deleted, true);
    EXPECT_EQ(deleted.size(), 2u);
    EXPECT_EQ(m_Store->GetNumberOfDocumentsInIndex(), 0u);
}

TEST_F(URIStoreFixture, FixedResultsSurviveDeletionsAsPlaceholders)
{
    Add(u"d/fixed", true, false, true);
    Add(u"d/old", true, false, false, URI_SOURCE, 100);
    Add(u"d/same", true, false, false, URI_SOURCE, 200);
    Add(u"d/oldfixed", true, false, true, URI_SOURCE, 100);
    CommitAndBegin();
    KIECFileURIDocument::DeletedList deleted;
    // With false as the last argument a fixed result is reported as deleted, but its record stays
    // as a placeholder that is no longer indexed and keeps its flag.
    m_Store->DeleteURIs(u"d/fixed", URI_SOURCE, true, false, deleted, false);
    ASSERT_EQ(deleted.size(), 1u);
    std::uint32_t id;
    EXPECT_EQ(m_Store->DocumentIsIndexed(u"d/fixed", URI_SOURCE, id), std::make_pair(false, true));

    deleted.clear();
    // The limit itself is not older than the limit: of the dates 100 and 200 only the documents
    // with 100 go, and "d/same" survives.
    m_Store->DeleteDocumentsOlderThan(Vorsk::DateTime(200), URI_SOURCE, deleted);
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_EQ(deleted[0].URI, "d/old");
    EXPECT_EQ(deleted[1].URI, "d/oldfixed");
    EXPECT_TRUE(Indexed(u"d/same"));
    EXPECT_EQ(m_Store->DocumentIsIndexed(u"d/oldfixed", URI_SOURCE, id), std::make_pair(false, true));
    CommitAndBegin();
    // Left are "d/same" and the two placeholders, "d/fixed" and "d/oldfixed"; only "d/old" lost
    // its record.
    EXPECT_EQ(m_Store->GetNumberOfDocumentsInIndex(), 3u);
}

TEST_F(URIStoreFixture, DeleteACollectionAcrossSourcesKeepsTheCounter)
{
    Add(u"a", true, false, false, SourceKey(1, 2, 3));
    Add(u"b", true, false, false, SourceKey(1, 2, 9));
    Add(u"c", true, false, false, SourceKey(1, 3, 3));
    KIECFileURIDocument::DeletedList deleted;
    // Takes every source of collection (1, 2), here 3 and 9. Source (1, 3, 3) has the same last
    // part but belongs to another collection.
    m_Store->DeleteDocuments(1, 2, deleted);
    EXPECT_EQ(deleted.size(), 2u);
    EXPECT_TRUE(Indexed(u"c", SourceKey(1, 3, 3)));
    // The counter record is never a source's record.
    m_Store->DeleteDocuments(SourceKey(), deleted);
    m_Store->DeleteDocuments(0xFFFF, 0xFFFF, deleted);
    m_Store->DeleteURIs(u"", SourceKey(), false, true, deleted, true);
    m_Store->DeleteDocumentsOlderThan(Vorsk::DateTime(0x7FFFFFFF), SourceKey(), deleted);
    // The list is appended to, not cleared, so still having 2 entries proves that none of the four
    // calls above reported a record.
    EXPECT_EQ(deleted.size(), 2u);
    CommitAndBegin();
    // Three ids were handed out before the deletions, so the next one is 3. A lost counter would
    // start at 0 again.
    EXPECT_EQ(Add(u"d"), 3u);
}

// ---- Cache of extended information ---------------------------------------------------------

// Overwrites ".info" with zeros: only the cache can still answer.
void SpoilURIInfo(const std::string& path)
{
    // The size is kept and the file is opened for reading and writing, which does not truncate it,
    // so positions stay valid and only the content is lost.
    const auto size = std::filesystem::file_size(path);
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.write(std::string(size, '\0').data(), static_cast<std::streamsize>(size));
}

TEST_F(URIStoreFixture, CacheAnswersRepeatedReadsUntilRollback)
{
    Add(u"d/a");
    CommitAndBegin();
    Tolvan::SecurityAccess access;
    // The commit has emptied the pending entries, so this read goes to ".info" and fills the cache
    // for the second one.
    m_Store->GetDocumentSecurityAccess(u"d/a", URI_SOURCE, access);
    SpoilURIInfo(File(".info"));
    Tolvan::SecurityAccess again;
    m_Store->GetDocumentSecurityAccess(u"d/a", URI_SOURCE, again);
    EXPECT_EQ(again, access);
    // Rollback also empties the cache. The next read has to go to the zeroed file, and fails
    // there.
    m_Store->Rollback();
    EXPECT_ANY_THROW(m_Store->GetDocumentSecurityAccess(u"d/a", URI_SOURCE, again));
}

TEST_F(URIStoreFixture, CacheWithoutBytesKeepsNothingButAnswersWhole)
{
    // The setter throws on 0 but has stored it by then, as the next line checks, so the store
    // opened below gets a cache of no bytes.
    EXPECT_THROW(m_Config.SetURIInfoCacheSize(0), Tolvan::KIEInvalidConfiguration);
    ASSERT_EQ(m_Config.GetURIInfoCacheSize(), 0u);
    Open();
    Add(u"d/a");
    CommitAndBegin();
    Tolvan::DocumentInformation information;
    ASSERT_TRUE(m_Store->GetDocumentInformation(u"d/a", URI_SOURCE, true, information));
    EXPECT_EQ(information.GetETag(), "etag:d/a");
    EXPECT_EQ(information.GetSecurityAccess(), MakeDocument(u"d/a")->DocumentSecurity());
    SpoilURIInfo(File(".info"));
    // The same question was answered a moment ago. That it fails now proves that the first answer
    // was not kept.
    EXPECT_ANY_THROW(m_Store->GetDocumentInformation(u"d/a", URI_SOURCE, true, information));
}

TEST_F(URIStoreFixture, CacheDropsTheLeastRecentlyUsedPastItsCount)
{
    m_Config.SetURIInfoCacheSize(10240);
    Open();
    // One more than the cache may hold, so reading them all once pushes out exactly one entry.
    const std::uint32_t count = KIECFileURIDocument::CACHE_MAXIMUM_COUNT + 1;
    // Documents with nothing but an address keep the entries small, so the limit on the count is
    // reached before the one on bytes.
    Tolvan::DocumentPtr bare(new Tolvan::Document(true));
    std::vector<std::u16string> uris;
    for (std::uint32_t i = 0; i < count; ++i) {
        uris.push_back(u"d/" + Platform::WidenUtf8(std::to_string(i)));
        std::uint32_t id;
        bare->URI(uris.back());
        m_Store->AddURI(uris.back(), URI_SOURCE, Tolvan::DocumentConstPtr(bare), id, true);
    }
    CommitAndBegin();
    Tolvan::DocumentInformation information;
    for (const std::u16string& uri : uris)
        ASSERT_TRUE(m_Store->GetDocumentInformation(uri, URI_SOURCE, false, information));
    SpoilURIInfo(File(".info"));
    // The first address was read longest ago and made room for the last one. The second is now the
    // oldest and must still be there.
    EXPECT_ANY_THROW(m_Store->GetDocumentInformation(uris[0], URI_SOURCE, false, information));
    EXPECT_TRUE(m_Store->GetDocumentInformation(uris[1], URI_SOURCE, false, information));
    EXPECT_TRUE(m_Store->GetDocumentInformation(uris.back(), URI_SOURCE, false, information));
}

// ---- Compaction --------------------------------------------------------------------------

// A log entry that sets a cancel flag at its `cancelAt`-th progress rise.
class CancellingLogEntry : public Vorsk::LogEntry {
public:
    // Only a reference to the flag is kept, so the flag has to outlive the entry.
    CancellingLogEntry(std::atomic<bool>& cancel, int cancelAt) : m_Cancel(cancel), m_CancelAt(cancelAt) {}
    void SetProgress(double progress) override
    {
        LogEntry::SetProgress(progress);
        // The equality sets the flag only once, while later calls are still counted. Rises() then
        // shows whether work went on after the cancellation.
        if (++m_Rises == m_CancelAt)
            m_Cancel = true;
    }
    int Rises() const { return m_Rises; }

private:
    std::atomic<bool>& m_Cancel;
    int m_CancelAt;
    int m_Rises = 0;
};

class URIStoreShrinkFixture : public URIStoreFixture {
protected:
    // m_Copy has its value before the constructor body runs, and the base class has made the
    // scratch folder by then.
    URIStoreShrinkFixture() { std::filesystem::create_directory(m_Copy); }

    // A store on the compacted copy.
    std::unique_ptr<KIECFileURIDocument> OpenCopy()
    {
        m_CopyConfig = URIStoreConfig(m_Copy);
        // Opened like the live store, with recovery declared done and a transaction begun, so
        // tests can add to the copy at once.
        auto store = std::make_unique<KIECFileURIDocument>(m_CopyConfig, false);
        store->RecoveryDone();
        store->BeginTransaction();
        return store;
    }

    const std::string m_Copy = m_Folder.File("shrink");
    Tolvan::KeywordIndexEngineContainerConfig m_CopyConfig;
};

TEST(KIECFileURIShrink, ProgressStep)
{
    // The step depends on the distance between the two fractions, not on where they lie: both
    // calls span 0.2 and give the same step.
    EXPECT_EQ(KIECFileURIDocument::ShrinkProgressStep(1000, 0.0, 0.2), 102u);
    EXPECT_EQ(KIECFileURIDocument::ShrinkProgressStep(1000, 0.3, 0.5), 102u);
    // With no distance to cover the step is at least the number of records, so no report falls due
    // on the way.
    EXPECT_GE(KIECFileURIDocument::ShrinkProgressStep(1000, 0.5, 0.5), 1000u);
    // The step never falls to 0, not even without records or with the fractions in reverse order.
    EXPECT_GE(KIECFileURIDocument::ShrinkProgressStep(0, 0.9, 0.2), 1u);
}

TEST_F(URIStoreShrinkFixture, RenumbersDenselyAndPacksBlocks)
{
    for (int i = 0; i < 10; ++i)
        Add(u"d/" + Platform::WidenUtf8(std::to_string(i)));
    Add(u"d/pinned", false, false, true); // a placeholder, id 10
    CommitAndBegin();
    KIECFileURIDocument::DeletedList deleted;
    // Leaves the ids 0, 5, 9 and the placeholder's 10, with gaps in both the ids and the blocks.
    for (int i : {1, 2, 3, 4, 6, 7, 8})
        m_Store->DeleteURIs(u"d/" + Platform::WidenUtf8(std::to_string(i)), URI_SOURCE, true, false, deleted, true);
    CommitAndBegin();

    KIECFileURIDocument::IdPairs pairs;
    const std::atomic<bool> cancel{false};
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
    m_Store->Shrink(m_Copy, pairs, cancel, entry, 0.2);
    using Change = KIECFileURIDocument::DocumentIDChange;
    // The survivors are numbered in order: 0 stays 0 and is not listed, 5 becomes 1, 9 becomes 2
    // and 10 becomes 3.
    EXPECT_EQ(std::vector<Change>(pairs.begin(), pairs.end()), (std::vector<Change>{{5, 1}, {9, 2}, {10, 3}}));
    EXPECT_GT(entry->GetProgress(), 0.0);

    auto copy = OpenCopy();
    std::uint32_t id;
    EXPECT_TRUE(copy->DocumentIsIndexed(u"d/0", URI_SOURCE, id).first);
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(copy->DocumentIsIndexed(u"d/9", URI_SOURCE, id).first);
    EXPECT_EQ(id, 2u);
    // The placeholder got its new id too: a deletion reports none of the
    // others' ids for it.
    EXPECT_EQ(copy->DocumentIsIndexed(u"d/pinned", URI_SOURCE, id), std::make_pair(false, true));
    Tolvan::SecurityAccess access;
    // The block of this document was moved to close the gaps, so its record must carry the new
    // position.
    copy->GetDocumentSecurityAccess(u"d/5", URI_SOURCE, access);
    EXPECT_EQ(access, MakeDocument(u"x")->DocumentSecurity());
    // The blocks lie from 0 and the free list starts after them.
    const std::string info = URIFileBytes(m_Folder.File("shrink/KIECURI-DocInfo.info"));
    const auto end = static_cast<std::uint32_t>(info.size());
    std::string pty = Bytes({1, 0, 0, 0});
    // Size first, then position. The words are copied in the machine's byte order, which matches
    // the file on a little-endian machine only.
    for (std::uint32_t word : {0xFFFFFFFFu - end, end})
        pty += std::string(reinterpret_cast<const char*>(&word), 4);
    EXPECT_EQ(URIFileBytes(m_Folder.File("shrink/KIECURI-DocInfo.pty")), pty);
    m_Store->BeginTransaction(); // Shrink discarded the log
    // Ids 0 to 10 were handed out in the live store, so 11 follows. Compaction changes the
    // numbering of the copy alone.
    EXPECT_EQ(Add(u"ignored"), 11u); // the live store keeps its counter
    std::uint32_t next;
    copy->AddURI(u"d/new", URI_SOURCE, Tolvan::DocumentConstPtr(MakeDocument(u"d/new")), next, true);
    // The copy's counter starts after its four records, 0 to 3, not at the old store's 11.
    EXPECT_EQ(next, 4u);
}

TEST_F(URIStoreShrinkFixture, CounterOnlyStore)
{
    // A store without documents still has its counter, and compacting it must give a usable, empty
    // copy whose whole space is free.
    CommitAndBegin();
    KIECFileURIDocument::IdPairs pairs;
    const std::atomic<bool> cancel{false};
    m_Store->Shrink(m_Copy, pairs, cancel, {}, 0.2);
    EXPECT_TRUE(pairs.empty());
    EXPECT_EQ(std::filesystem::file_size(m_Folder.File("shrink/KIECURI-DocInfo.info")), 0u);
    EXPECT_EQ(Vorsk::Testing::Hex(URIFileBytes(m_Folder.File("shrink/KIECURI-DocInfo.pty"))),
              Vorsk::Testing::Hex(Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})));
    auto copy = OpenCopy();
    EXPECT_EQ(copy->GetNumberOfDocumentsInIndex(), 0u);
    std::uint32_t id;
    copy->AddURI(u"d/a", URI_SOURCE, Tolvan::DocumentConstPtr(MakeDocument(u"d/a")), id, true);
    EXPECT_EQ(id, 0u);
}

TEST_F(URIStoreShrinkFixture, CancelInTheSecondPassLeavesTheLiveFilesAlone)
{
    for (int i = 0; i < 300; ++i)
        Add(u"d/" + Platform::WidenUtf8(std::to_string(i)));
    CommitAndBegin();
    // Commits the empty transaction that CommitAndBegin opened and begins no other, so the three
    // files are at rest when their bytes are recorded.
    m_Store->PreCommit();
    m_Store->Commit();
    const std::string uri = URIFileBytes(File(".uri"));
    const std::string info = URIFileBytes(File(".info"));
    const std::string pty = URIFileBytes(File(".pty"));

    std::atomic<bool> cancel{false};
    // Cancels at the first progress report, in the middle of the work, and not before Shrink has
    // begun.
    Vorsk::SmartPtr<CancellingLogEntry> entry(new CancellingLogEntry(cancel, 1));
    KIECFileURIDocument::IdPairs pairs;
    m_Store->Shrink(m_Copy, pairs, cancel, Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(entry.Get()), 0.2);
    EXPECT_TRUE(cancel.load());
    // No second report came after the flag was set, so the loop stopped there. Shrink returns
    // normally on a cancellation and throws nothing.
    EXPECT_EQ(entry->Rises(), 1);
    EXPECT_EQ(URIFileBytes(File(".uri")), uri);
    EXPECT_EQ(URIFileBytes(File(".info")), info);
    EXPECT_EQ(URIFileBytes(File(".pty")), pty);
    // The copy keeps its last commit: none before 50000 records.
    auto copy = OpenCopy();
    std::uint32_t id;
    EXPECT_FALSE(copy->DocumentIsIndexed(u"d/0", URI_SOURCE, id).first);
    // The live store still answers and takes additions.
    m_Store->BeginTransaction();
    EXPECT_TRUE(Indexed(u"d/299"));
    EXPECT_EQ(Add(u"d/new"), 300u);
}

// Queries run beside additions and every transaction step: a document
// added reads back whole, from the pending entries before its commit and
// from ".info" after it, whatever the moment.
TEST_F(URIStoreFixture, QueriesRunBesideAdditionsAndCommits)
{
    constexpr int transactions = 12;
    constexpr int perTransaction = 150;
    // The number of documents whose addition has returned. Readers pick only indices below it, so
    // each document they ask for must be found.
    std::atomic<int> added{0};
    std::atomic<bool> done{false};
    std::atomic<int> checked{0};
    const auto uriOf = [](int i) { return u"d/" + Platform::WidenUtf8(std::to_string(i)); };
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        // The reader's number is captured by value, because the loop changes it while the threads
        // run; it gives each reader a different sequence.
        readers.emplace_back([&, r] {
            std::uint32_t seed = 17 + r;
            const std::atomic<bool> stop{false};
            while (!done.load()) {
                const int visible = added.load();
                // Nothing has been added yet, and the remainder below would divide by zero.
                if (visible == 0)
                    continue;
                // The unsigned arithmetic wraps around by definition, so this simple generator is
                // well defined and needs no state shared between threads.
                seed = seed * 1103515245u + 12345u;
                const int i = static_cast<int>(seed % static_cast<std::uint32_t>(visible));
                Tolvan::DocumentInformation information;
                // The ETag is compared as well, so a reader that was given another document's
                // block would notice, even with a record found.
                if (!m_Store->GetDocumentInformation(uriOf(i), URI_SOURCE, true, information) ||
                    information.GetETag() != "etag:" + Vorsk::Testing::Utf8(uriOf(i))) {
                    ADD_FAILURE() << "document " << i << " of " << visible;
                    return;
                }
                // Now and then a listing walks the tree beside the writer. Its result is not
                // checked, as the number of files changes meanwhile.
                if (i % 7 == 0) {
                    Strings files;
                    std::u16string continuation;
                    m_Store->GetChildFilesFromURI(u"d/", URI_SOURCE, true, stop, 20, u"", continuation, files);
                }
                ++checked;
            }
        });
    }
    for (int t = 0; t < transactions; ++t) {
        for (int j = 0; j < perTransaction; ++j) {
            Add(uriOf(t * perTransaction + j));
            // Raised only after Add has returned. The other way round, a reader could ask for a
            // document that has no record yet.
            ++added;
        }
        // Takes the documents from the pending entries to ".info" while the readers go on asking,
        // which is the moment this test is about.
        CommitAndBegin();
    }
    // The readers loop until this is set, so the joins would wait forever without it.
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    // Makes sure that the readers did run; with no document checked, the test would pass without
    // having shown anything.
    EXPECT_GT(checked.load(), 0);
    EXPECT_EQ(m_Store->GetNumberOfDocumentsInIndex(), std::uint32_t(transactions * perTransaction));
}

} // namespace
