// The container settings: folders, thread counts and priorities, the URI
// store sizes with their bounds, validation, copies, comparisons, running
// changes and the stream form.

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include "VorskTestSupport.h"

#include <Platform/Utf8.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Tolvan::KeywordIndexEngineContainerConfig;

// Both folders are filled in because the validating setters throw while they are empty. Tests that
// want to see a single setting refused or clamped therefore start from this record and not from a
// default one.
KeywordIndexEngineContainerConfig ContainerConfigWithFolders()
{
    KeywordIndexEngineContainerConfig config;
    config.SetConfigPath(u"/srv/kyto/config");
    config.SetIndexFilesPath(u"/srv/kyto/index");
    return config;
}

TEST(KeywordIndexEngineContainerConfig, DefaultsAndBounds)
{
    KeywordIndexEngineContainerConfig config = ContainerConfigWithFolders();
    // The getters answer in bytes: 64 KiB, 256 KiB and 1 MiB here. The matching setters take KiB
    // and multiply by 1024.
    EXPECT_EQ(config.GetURICacheSize(), 65536u);
    EXPECT_EQ(config.GetURIInfoGrowSize(), 262144u);
    EXPECT_EQ(config.GetURIInfoCacheSize(), 1048576u);
    // 2097152 KiB would be 2147483648 bytes, so the value is cut to the upper bound of 1073741824.
    config.SetURICacheSize(2097152); // 2 GiB
    EXPECT_EQ(config.GetURICacheSize(), 1073741824u);
    // Each size has its own ceiling. The grow size stops at 25 MiB (26214400 bytes), far below the
    // 1 GiB allowed for the URI cache.
    config.SetURIInfoGrowSize(0xFFFFFFFFu); // does not wrap
    EXPECT_EQ(config.GetURIInfoGrowSize(), 26214400u);
    // 20480 KiB is 20 MiB, and the info cache is held at 10 MiB. The 4 KiB that follow lie within
    // the bounds and come back unchanged as 4096.
    config.SetURIInfoCacheSize(20480);
    EXPECT_EQ(config.GetURIInfoCacheSize(), 10485760u);
    config.SetURIInfoCacheSize(4);
    EXPECT_EQ(config.GetURIInfoCacheSize(), 4096u);
    try {
        // Zero is refused with an exception, not raised to some minimum.
        config.SetURICacheSize(0);
        ADD_FAILURE();
    } catch (const Tolvan::KIEInvalidConfiguration& error) {
        EXPECT_EQ(error.What(), u"The configuration of the index engine is invalid.");
    }
    // The refused zero is stored all the same: the setter assigns first and validates afterwards.
    // Code that catches the exception still holds the changed record.
    EXPECT_EQ(config.GetURICacheSize(), 0u);
}

TEST(KeywordIndexEngineContainerConfig, FoldersAreNeededAndTested)
{
    KeywordIndexEngineContainerConfig empty;
    // 512 KiB is a good value, but validation also looks at the folders, and these are empty. The
    // size is kept despite the exception, as 512 * 1024 = 524288.
    EXPECT_THROW(empty.SetURIInfoGrowSize(512), Tolvan::KIEInvalidConfiguration);
    EXPECT_EQ(empty.GetURIInfoGrowSize(), 524288u);

    const Vorsk::Testing::ScratchDirectory folder;
    KeywordIndexEngineContainerConfig config;
    const std::string file = folder.Create("plain", "x");
    try {
        // The index path names an existing plain file, which cannot serve as a folder. This has
        // its own exception type, whose text carries the path.
        config.SetIndexFilesPath(Platform::WidenUtf8(file));
        ADD_FAILURE();
    } catch (const Tolvan::KIEInvalidIndexPath& error) {
        EXPECT_EQ(error.What(), u"Invalid path for the index engine (path: " + Platform::WidenUtf8(file) + u").");
    }
    // As with the sizes, the refused path stays in the record.
    EXPECT_EQ(config.GetIndexFilesPathAsString(), file);
    // A path that does not exist yet is accepted, and so is an existing folder. The config path is
    // still empty here, so this setter tests the index path alone and does not run the full
    // validation.
    config.SetIndexFilesPath(Platform::WidenUtf8(folder.File("missing")));
    config.SetIndexFilesPath(Platform::WidenUtf8(folder.Path()));
    EXPECT_EQ(config.GetIndexFilesPathAsString(), folder.Path());
}

TEST(KeywordIndexEngineContainerConfig, CopiesAndRunningChanges)
{
    KeywordIndexEngineContainerConfig config = ContainerConfigWithFolders();
    config.SetURIInfoCacheSize(2048);
    const KeywordIndexEngineContainerConfig copy(config);
    // The question is asked of one record about another. A copy differs in nothing from its
    // source, so there is nothing to forbid.
    EXPECT_TRUE(copy.ValidRunningModifications(config));
    EXPECT_EQ(copy.GetURIInfoCacheSize(), 2097152u);
    KeywordIndexEngineContainerConfig other;
    other = config;
    // The assigned record must have a working lock of its own. The getters are read between
    // ReadLock and ReadUnlock, and the lock is given back before the next change.
    other.ReadLock();
    EXPECT_EQ(other.GetIndexFilesPath(), u"/srv/kyto/index");
    EXPECT_EQ(other.GetConfigPathAsString(), "/srv/kyto/config");
    other.ReadUnlock();
    // 1024 KiB against the 2048 KiB in config: a different info cache size is enough to make the
    // change unacceptable while the engine runs.
    other.SetURIInfoCacheSize(1024);
    EXPECT_FALSE(other.ValidRunningModifications(config));
}

// The shared upper bound, in bytes, of the URI cache and of the queued documents.
constexpr std::uint32_t CONTAINER_GIB = 1073741824;

// One validating setter with the value it keeps for a given input.
struct ContainerSetterCase {
    const char* name;
    std::function<void(KeywordIndexEngineContainerConfig&)> set;
    std::function<std::uint32_t(const KeywordIndexEngineContainerConfig&)> get;
    // What the getter returns afterwards, also when the setter threw. For sizes this is in bytes
    // although the setter was given KiB.
    std::uint32_t expected;
    // True when the setter throws although both folders are set. Clamped values do not count as
    // refused.
    bool refused;
};

TEST(KeywordIndexEngineContainerConfig, ValidatingSettersClampAndRefuse)
{
    using C = KeywordIndexEngineContainerConfig;
    // Zero is treated differently by each setting: threads, results and queued documents refuse
    // it, the duplicate factor takes it as it is, and the update frequency raises it to 10. The 4
    // GiB row is 4194304 * 1024 = 2^32 bytes, which would wrap to 0 in 32 bits and be refused, so
    // the clamp has to work before such a wrap.
    const std::vector<ContainerSetterCase> cases = {
        {"64 query threads", [](C& c) { c.SetNumberOfQueryThreads(64); }, &C::GetNumberOfQueryThreads, 20, false},
        {"0 query threads", [](C& c) { c.SetNumberOfQueryThreads(0); }, &C::GetNumberOfQueryThreads, 0, true},
        {"duplicate factor 250", [](C& c) { c.SetDocumentDuplicateFactor(250); }, &C::GetDocumentDuplicateFactor,
         100, false},
        {"duplicate factor 0", [](C& c) { c.SetDocumentDuplicateFactor(0); }, &C::GetDocumentDuplicateFactor, 0,
         false},
        {"0 results", [](C& c) { c.SetMaximumResults(0); }, &C::GetMaximumResults, 0, true},
        {"frequency 1", [](C& c) { c.SetTransactionsUpdateFrequency(1); }, &C::GetTransactionsUpdateFrequency, 10,
         false},
        {"frequency 0", [](C& c) { c.SetTransactionsUpdateFrequency(0); }, &C::GetTransactionsUpdateFrequency, 10,
         false},
        {"2 GiB of URI cache", [](C& c) { c.SetURICacheSize(2097152); }, &C::GetURICacheSize, CONTAINER_GIB, false},
        {"4 GiB of queued documents", [](C& c) { c.SetTransactionsMaxDocumentsSize(4194304); },
         &C::GetTransactionsMaxDocumentsSize, CONTAINER_GIB, false},
        {"0 queued documents", [](C& c) { c.SetTransactionsMaxDocumentsSize(0); },
         &C::GetTransactionsMaxDocumentsSize, 0, true},
        {"30 MiB of queued documents", [](C& c) { c.SetTransactionsMaxDocumentsSize(30720); },
         &C::GetTransactionsMaxDocumentsSize, 31457280, false},
    };
    for (const ContainerSetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets a fresh record, since a refused value stays stored and would make later
        // setters throw too.
        KeywordIndexEngineContainerConfig config = ContainerConfigWithFolders();
        if (c.refused) {
            try {
                c.set(config);
                ADD_FAILURE();
            } catch (const Tolvan::KIEInvalidConfiguration& error) {
                EXPECT_EQ(error.What(), u"The configuration of the index engine is invalid.");
            }
        } else {
            c.set(config);
        }
        // Read after both branches, because the value is kept whether or not the setter threw.
        EXPECT_EQ(c.get(config), c.expected);
        // Without folders every validating setter refuses.
        KeywordIndexEngineContainerConfig empty;
        // Even a value within its range throws here, as the check covers the record and not just
        // the field being set.
        EXPECT_THROW(c.set(empty), Tolvan::KIEInvalidConfiguration);
    }
}

TEST(KeywordIndexEngineContainerConfig, DefaultsAndTheConstructorFromValues)
{
    // A record without folders can be built, read and compared; it is the validating setters that
    // object to it.
    const KeywordIndexEngineContainerConfig config;
    EXPECT_EQ(config.GetQueryPriority(), VorskThread::ThreadPriority::ABOVE_NORMAL);
    EXPECT_EQ(config.GetIndexingPriority(), VorskThread::ThreadPriority::NORMAL);
    EXPECT_EQ(config.GetNumberOfQueryThreads(), 5u);
    EXPECT_EQ(config.GetDocumentDuplicateFactor(), 85u);
    EXPECT_EQ(config.GetMaximumResults(), 1000u);
    EXPECT_EQ(config.GetTransactionsUpdateFrequency(), 600u);
    EXPECT_EQ(config.GetTransactionsMaxDocumentsSize(), 20971520u);
    EXPECT_TRUE(config.GetFixedResults().empty());
    EXPECT_FALSE(config.GetEnableLinksRankingEngine());
    EXPECT_EQ(config.GetMinimumDiskSpace(), 0u);
    EXPECT_TRUE(config == KeywordIndexEngineContainerConfig());

    const Vorsk::Testing::ScratchDirectory folder;
    // The constructor clamps as the setters do, so 64 threads become 20. The two priorities differ
    // so that swapped arguments would show.
    const KeywordIndexEngineContainerConfig built(u"/srv/c", Platform::WidenUtf8(folder.File("missing")), 64, 90,
                                                  VorskThread::ThreadPriority::LOWEST,
                                                  VorskThread::ThreadPriority::HIGHEST, u"Outlook");
    EXPECT_EQ(built.GetNumberOfQueryThreads(), 20u);
    EXPECT_EQ(built.GetDocumentDuplicateFactor(), 90u);
    EXPECT_EQ(built.GetQueryPriority(), VorskThread::ThreadPriority::LOWEST);
    EXPECT_EQ(built.GetIndexingPriority(), VorskThread::ThreadPriority::HIGHEST);
    EXPECT_EQ(built.GetMapiProfile(), u"Outlook");
    const std::u16string file = Platform::WidenUtf8(folder.Create("plain", "x"));
    // The config folder is good in this call, which leaves the plain file as the reason for the
    // exception.
    EXPECT_THROW(KeywordIndexEngineContainerConfig(u"/srv/c", file, 5, 85, VorskThread::ThreadPriority::NORMAL,
                                                   VorskThread::ThreadPriority::NORMAL, u""),
                 Tolvan::KIEInvalidIndexPath);
    // Unlike SetIndexFilesPath, the constructor validates the whole record, so an empty config
    // folder is refused at once.
    EXPECT_THROW(KeywordIndexEngineContainerConfig(u"", u"/srv/i", 5, 85, VorskThread::ThreadPriority::NORMAL,
                                                   VorskThread::ThreadPriority::NORMAL, u""),
                 Tolvan::KIEInvalidConfiguration);
}

// A record with a value other than the default in every field, and pinned
// results for two physical indexes.
KeywordIndexEngineContainerConfig ContainerConfigOfKnownValues()
{
    KeywordIndexEngineContainerConfig config(u"/c", u"/i", 7, 90, VorskThread::ThreadPriority::HIGHEST,
                                             VorskThread::ThreadPriority::BELOW_NORMAL, u"P");
    config.SetMaximumResults(50);
    // The sizes are given in KiB and reach the stream in bytes: 128 becomes 131072, 512 becomes
    // 524288, 2048 becomes 2097152 and 1024 becomes 1048576.
    config.SetURICacheSize(128);
    config.SetURIInfoGrowSize(512);
    config.SetURIInfoCacheSize(2048);
    config.SetTransactionsUpdateFrequency(300);
    config.SetTransactionsMaxDocumentsSize(1024);
    config.SetEnableLinksRankingEngine(true);
    // Eight different bytes, so that any mistake in the byte order is visible in the stream form.
    config.SetMinimumDiskSpace(0x0102030405060708ull);
    // Index 2 is added before index 1 on purpose: the stream form must list them in ascending
    // order, whatever the order of insertion.
    config.GetFixedResults()[2].push_back({{u"q"}, {Tolvan::FixedResultDocumentKey(u"u", 1, 3, 4, true)}});
    // An entry without queries and documents is legal and is written as two zero counts.
    config.GetFixedResults()[1].push_back({{}, {}});
    return config;
}

// Builds the expected bytes by hand, independently of the library's stream writer, so that an
// error in the writer cannot hide in the expectation. The calls chain in the order of the fields.
struct ContainerFormBuilder {
    std::string bytes;
    ContainerFormBuilder& U8(std::uint8_t v)
    {
        bytes.push_back(static_cast<char>(v));
        return *this;
    }
    // The low byte goes first: 0x0102 becomes 02 01. The wider forms are built from this one and
    // inherit the order.
    ContainerFormBuilder& U16(std::uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    ContainerFormBuilder& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    ContainerFormBuilder& U64(std::uint64_t v) { return U32(v & 0xFFFFFFFF).U32(v >> 32); }
    ContainerFormBuilder& Wide(const std::u16string& text)
    {
        // The prefix counts 16-bit units, not bytes, and has room for at most 65535 of them.
        U16(static_cast<std::uint16_t>(text.size()));
        for (char16_t c : text)
            U16(c);
        return *this;
    }
};

TEST(KeywordIndexEngineContainerConfig, StreamFormByteForByte)
{
    const KeywordIndexEngineContainerConfig config = ContainerConfigOfKnownValues();
    ContainerFormBuilder expected;
    // Priorities are written as signed 32-bit numbers: HIGHEST is 2, and BELOW_NORMAL is -1, which
    // gives 0xFFFFFFFF.
    expected.Wide(u"/c").Wide(u"/i").U32(2).U32(0xFFFFFFFF).Wide(u"P").U32(7).U32(90).U32(50).U8(1);
    expected.U32(131072).U32(524288).U32(2097152).U32(300).U32(1048576);
    expected.U32(2);
    expected.U16(1).U32(1).U32(0).U32(0);
    // Physical index 2 with one entry: one query, then one document key whose flag is the last
    // byte.
    expected.U16(2).U32(1).U32(1).Wide(u"q").U32(1).Wide(u"u").U16(1).U16(3).U16(4).U8(1);
    expected.U8(1).U64(0x0102030405060708ull);
    const std::string form = Vorsk::Testing::Encode(config);
    EXPECT_EQ(form, expected.bytes);

    KeywordIndexEngineContainerConfig back;
    Vorsk::ByteStreamBuf buffer(form);
    Vorsk::BinaryStream stream(buffer);
    stream >> back;
    EXPECT_TRUE(back == config);
    // Equality ignores the flag of a document key, so the comparison above cannot notice its loss.
    // Encoding again can.
    EXPECT_EQ(Vorsk::Testing::Encode(back), form); // the key's flag came back too

    // Every cut of the form ends in the EOF exception and leaves the target
    // as it was.
    for (std::size_t cut = 0; cut < form.size(); ++cut) {
        // The target starts with known folders, so a reader that stored fields as it went would be
        // caught at the first cut after a complete field.
        KeywordIndexEngineContainerConfig target = ContainerConfigWithFolders();
        Vorsk::ByteStreamBuf shortBuffer(form.substr(0, cut));
        Vorsk::BinaryStream shortStream(shortBuffer);
        EXPECT_THROW(shortStream >> target, Vorsk::BinaryStreamGetEOFException) << cut;
        EXPECT_TRUE(target == ContainerConfigWithFolders()) << cut;
    }
}

TEST(KeywordIndexEngineContainerConfig, StreamReaderKeepsTheFirstListAndNeverValidates)
{
    ContainerFormBuilder head;
    // Empty folders, no threads and a duplicate factor of 500: the setters would refuse or clamp
    // these, while the reader takes them as they are.
    head.Wide(u"").Wide(u"").U32(0).U32(0).Wide(u"").U32(0).U32(500).U32(0).U8(0);
    head.U32(0).U32(0).U32(0).U32(0).U32(0);
    ContainerFormBuilder form = head;
    form.U32(2);
    form.U16(9).U32(1).U32(1).Wide(u"first").U32(0);
    // A second list for index 9 must still be read to its end, or the two fields after it would be
    // taken from the wrong place. Its content is then dropped.
    form.U16(9).U32(1).U32(1).Wide(u"second").U32(0);
    form.U8(0).U64(0);
    KeywordIndexEngineContainerConfig config;
    Vorsk::ByteStreamBuf buffer(form.bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> config;
    EXPECT_EQ(config.GetNumberOfQueryThreads(), 0u);
    EXPECT_EQ(config.GetDocumentDuplicateFactor(), 500u);
    ASSERT_EQ(config.GetFixedResults().size(), 1u);
    EXPECT_EQ(config.GetFixedResults().at(9).at(0).first, std::vector<std::u16string>{u"first"});

    // A count of physical indexes the data cannot back.
    ContainerFormBuilder claims = head;
    // The reader has to run into the end of the data. Reserving memory by these counts could fail
    // with a different exception first.
    claims.U32(0xFFFFFFFF).U16(1).U32(0xFFFFFFFF);
    Vorsk::ByteStreamBuf claimsBuffer(claims.bytes);
    Vorsk::BinaryStream claimsStream(claimsBuffer);
    EXPECT_THROW(claimsStream >> config, Vorsk::BinaryStreamGetEOFException);
}

TEST(KeywordIndexEngineContainerConfig, EqualityAndRunningChangesFieldByField)
{
    using C = KeywordIndexEngineContainerConfig;
    struct FieldChange {
        const char* name;
        std::function<void(C&)> change;
        // Whether a running engine may take over the change.
        bool running;
    };
    // Five changes are refused while running: the two folders and the three URI store sizes. The
    // new values differ from the defaults, otherwise a row would prove nothing.
    const std::vector<FieldChange> changes = {
        {"ConfigPath", [](C& c) { c.SetConfigPath(u"/other"); }, false},
        {"IndexFilesPath", [](C& c) { c.SetIndexFilesPath(u"/other"); }, false},
        {"QueryPriority", [](C& c) { c.SetQueryPriority(VorskThread::ThreadPriority::LOWEST); }, true},
        {"IndexingPriority", [](C& c) { c.SetIndexingPriority(VorskThread::ThreadPriority::LOWEST); }, true},
        {"MapiProfile", [](C& c) { c.SetMapiProfile(u"other"); }, true},
        {"NumberOfQueryThreads", [](C& c) { c.SetNumberOfQueryThreads(3); }, true},
        {"DocumentDuplicateFactor", [](C& c) { c.SetDocumentDuplicateFactor(3); }, true},
        {"MaximumResults", [](C& c) { c.SetMaximumResults(3); }, true},
        {"URICacheSize", [](C& c) { c.SetURICacheSize(3); }, false},
        {"URIInfoGrowSize", [](C& c) { c.SetURIInfoGrowSize(3); }, false},
        {"URIInfoCacheSize", [](C& c) { c.SetURIInfoCacheSize(3); }, false},
        {"TransactionsUpdateFrequency", [](C& c) { c.SetTransactionsUpdateFrequency(30); }, true},
        {"TransactionsMaxDocumentsSize", [](C& c) { c.SetTransactionsMaxDocumentsSize(3); }, true},
        {"FixedResults", [](C& c) { c.GetFixedResults()[1].push_back({{u"q"}, {}}); }, true},
        {"EnableLinksRankingEngine", [](C& c) { c.SetEnableLinksRankingEngine(true); }, true},
        {"MinimumDiskSpace", [](C& c) { c.SetMinimumDiskSpace(3); }, true},
    };
    const C base = ContainerConfigWithFolders();
    for (const FieldChange& change : changes) {
        SCOPED_TRACE(change.name);
        C changed = base;
        change.change(changed);
        // Makes sure that the row changed something and that equality looks at the field; an
        // unchanged record would pass as a running change anyway.
        EXPECT_FALSE(changed == base);
        EXPECT_EQ(base.ValidRunningModifications(changed), change.running);
    }

    // Pinned document keys compare without their flag, which the stream
    // form keeps.
    C a = base;
    C b = base;
    a.GetFixedResults()[1].push_back({{u"q"}, {Tolvan::FixedResultDocumentKey(u"u", 1, 2, 3, true)}});
    b.GetFixedResults()[1].push_back({{u"q"}, {Tolvan::FixedResultDocumentKey(u"u", 1, 2, 3, false)}});
    EXPECT_TRUE(a == b);
    EXPECT_NE(Vorsk::Testing::Encode(a), Vorsk::Testing::Encode(b));
    // 4 differs from each number given to the key, so this is a real change, and it shows that
    // equality does compare the rest of the key.
    b.GetFixedResults()[1][0].second[0].SourceID = 4;
    EXPECT_FALSE(a == b);
}

} // namespace
