// The link graph store: pages, links, initial values and source keys,
// their files byte for byte, the journal and its replay.

#include "LinksRankingTestSupport.h"

#include "../src/LinksGraphFiles.h"

#include <LinksRankingEngine/LinksRankingEngineException.h>
#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskMessages.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskPath.h>

#include <cstring>

namespace LinksRankingEngineNS {
namespace {

using Testing::CommitGraph;
using Testing::GraphConfig;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Hex;
using Vorsk::Testing::ReadFile;
using Vorsk::Testing::ScratchDirectory;
using Vorsk::Testing::WriteFile;

// One page gathered from both places that describe it: the tree gives id, keys and rank, the index
// and data files give the initial value and the list.
struct Page {
    std::uint32_t id;
    float initial;
    std::vector<std::uint32_t> links;
    std::vector<LinkSourceKey> keys;
    float rank;
};

// The committed list of id `id`, read from "Links.idx" and "Links.dat".
std::vector<std::uint32_t> LinksOf(const std::string& folder, std::uint32_t id)
{
    const std::string index = ReadFile(folder + "/Links.idx");
    // The id is the record's position, so id 2 is read from byte 24. The caller must pass an id
    // that the index holds, as nothing here checks the range.
    const IndexRecord record = IndexRecord::Decode(reinterpret_cast<const std::uint8_t*>(index.data()) + 12 * id);
    const std::string data = ReadFile(folder + "/Links.dat");
    std::uint32_t count;
    // A block starts with the number of links, followed by that many ids of 4 bytes. The number is
    // used rather than the block's size, which can be larger after a list became shorter.
    std::memcpy(&count, data.data() + record.Offset, 4);
    std::vector<std::uint32_t> links(count);
    std::memcpy(links.data(), data.data() + record.Offset + 4, 4 * count);
    return links;
}

// A page as the committed files hold it (the engine closed).
Page Read(const std::string& folder, const std::string& uri)
{
    Page page{};
    {
        // The tree is opened on its own and closed at the end of this block. A missing page
        // throws, so a test fails here instead of comparing an empty Page.
        UriTree tree(folder + "/Links-MAP", false, false, 65536, 1048576, true);
        const auto found = tree.Find(uri);
        if (found.IsEnd())
            throw std::runtime_error("no page " + uri);
        page.id = found->second.Id;
        page.keys = found->second.SourceKeys;
        page.rank = found->second.Rank;
    }
    const std::string index = ReadFile(folder + "/Links.idx");
    page.initial = IndexRecord::Decode(reinterpret_cast<const std::uint8_t*>(index.data()) + 12 * page.id).InitialValue;
    page.links = LinksOf(folder, page.id);
    return page;
}

// A slash is added only when the path does not already end in one, and a closing backslash counts
// too. The stream form holds the path with its added slash and the damping factor.
TEST(LinksGraphConfig, FolderSlashAndStreamForm)
{
    EXPECT_EQ(LinksRankingEngineConfig("/g", 0.85f, false).GetFilesPath(), "/g/");
    EXPECT_EQ(LinksRankingEngineConfig("/g/", 0.85f, false).GetFilesPath(), "/g/");
    EXPECT_EQ(LinksRankingEngineConfig("c:\\g\\", 0.85f, false).GetFilesPath(), "c:\\g\\");
    const LinksRankingEngineConfig config("/g", 0.85f, true);
    const std::string bytes = Vorsk::Testing::Encode(config);
    EXPECT_EQ(Hex(bytes), Hex(Bytes({3, 0, '/', 'g', '/', 0x9A, 0x99, 0x59, 0x3F})));
    // Starts with other values for path and damping, so the checks below show that both were read
    // from the stream.
    LinksRankingEngineConfig back("x", 0.5f, false);
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> back;
    EXPECT_EQ(back.GetFilesPath(), "/g/");
    EXPECT_FLOAT_EQ(back.GetDampeningFactor(), 0.85f);
    // The read-only flag is not part of the stream: `config` was written with true, its bytes end
    // after the damping factor, and the reader still has false.
    EXPECT_FALSE(back.GetReadOnly());
}

TEST(LinksGraphStore, RecordsAreLaidOutByteForByte)
{
    // The initial value is left alone, so the expected bytes also pin the default of 0.15, which
    // sits between offset and size.
    IndexRecord record;
    record.Offset = 0x10;
    record.Size = 8;
    std::uint8_t bytes[12];
    record.Encode(bytes);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(bytes), 12)),
              Hex(Bytes({0x10, 0, 0, 0, 0x9A, 0x99, 0x19, 0x3E, 8, 0, 0, 0})));
    LinkIDRank value;
    value.Id = 7;
    value.Rank = 1.0f;
    value.SourceKeys = {{1, 2, 3}, {4, 5, 6}};
    // Id, rank and the number of keys take 4 bytes each and a key takes three 2-byte numbers, so
    // two keys give 12 + 2 * 6 = 24.
    ASSERT_EQ(LinkIDRankTraits::Size(value), 24u);
    std::string encoded(24, '\0');
    LinkIDRankTraits::Write(value, reinterpret_cast<std::uint8_t*>(encoded.data()), 24);
    EXPECT_EQ(Hex(encoded), Hex(Bytes({7, 0, 0, 0, 0, 0, 0x80, 0x3F, 2, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0})));
}

TEST(LinksGraphStore, PagesLinksAndSourceKeys)
{
    ScratchDirectory folder;
    {
        LinksRankingEngine engine(GraphConfig(folder.Path()));
        engine.AddLink(std::string("a"), {}, 1, 2, 3);
        // b gets id 1 before its targets are looked up, so its link to itself becomes 1. c is new
        // and gets 2, and a is known as 0. The repeated c stays in the list twice.
        engine.AddLink(std::string("b"), {"b", "c", "c", "a"}, 4, 5, 6);
        EXPECT_EQ(engine.GetLinkCount(), 3u);
        CommitGraph(engine);
    }
    // Three pages at 12 bytes each.
    EXPECT_EQ(ReadFile(folder.File("Links.idx")).size(), 36u);
    Page a = Read(folder.Path(), "a");
    EXPECT_EQ(a.id, 0u);
    EXPECT_TRUE(a.links.empty());
    EXPECT_EQ(a.keys, (std::vector<LinkSourceKey>{{1, 2, 3}}));
    Page b = Read(folder.Path(), "b");
    EXPECT_EQ(b.id, 1u);
    // Order and duplicates are kept as given; the ranking relies on this, since a target listed
    // twice gets two shares.
    EXPECT_EQ(b.links, (std::vector<std::uint32_t>{1, 2, 2, 0}));
    // A new target: the linker's key, 0.15, no links; a known one gets no key.
    Page c = Read(folder.Path(), "c");
    EXPECT_EQ(c.id, 2u);
    EXPECT_EQ(c.keys, (std::vector<LinkSourceKey>{{4, 5, 6}}));
    EXPECT_FLOAT_EQ(c.initial, 0.15f);
    EXPECT_TRUE(c.links.empty());
    EXPECT_EQ(Read(folder.Path(), "a").keys.size(), 1u);
    // The blocks: a 4, b 20, c 4.
    EXPECT_EQ(Hex(ReadFile(folder.File("Links.idx"))),
              Hex(Bytes({0, 0, 0, 0, 0x9A, 0x99, 0x19, 0x3E, 4, 0, 0, 0, 4, 0, 0, 0, 0x9A, 0x99, 0x19, 0x3E, 20, 0, 0, 0,
                         24, 0, 0, 0, 0x9A, 0x99, 0x19, 0x3E, 4, 0, 0, 0})));

    {
        LinksRankingEngine engine(GraphConfig(folder.Path()));
        // A shorter list keeps the block; a second key is appended once.
        engine.AddLink(std::string("b"), {"a"}, 7, 8, 9);
        engine.AddLink(std::string("b"), {"a"}, 7, 8, 9);
        // A longer list moves, freeing the old block for reuse.
        engine.AddLink(std::string("a"), {"b", "c"}, 1, 2, 3);
        engine.AddLink(std::string("d"), {"a", "b", "c"}, 1, 1, 1);
        CommitGraph(engine);
    }
    b = Read(folder.Path(), "b");
    EXPECT_EQ(b.links, (std::vector<std::uint32_t>{0}));
    // The new key follows the old one, and the second identical call added nothing.
    EXPECT_EQ(b.keys, (std::vector<LinkSourceKey>{{4, 5, 6}, {7, 8, 9}}));
    a = Read(folder.Path(), "a");
    EXPECT_EQ(a.links, (std::vector<std::uint32_t>{1, 2}));
    const Page d = Read(folder.Path(), "d");
    EXPECT_EQ(d.id, 3u);
    EXPECT_EQ(d.links, (std::vector<std::uint32_t>{0, 1, 2}));
    // d (16 bytes) took a's old 4-byte block? No: too small; a's new block
    // is at the data end, and d after it.
    EXPECT_EQ(ReadFile(folder.File("Links.dat")).size(), 28u + 12u + 16u);
    // The one free block is the 4 bytes at offset 0 that a left behind.
    EXPECT_EQ(Hex(ReadFile(folder.File("Links-PEL"))), Hex(Bytes({1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0})));
}

TEST(LinksGraphStore, InitialValuesAndReadOnlyRefusals)
{
    ScratchDirectory folder;
    {
        LinksRankingEngine engine(GraphConfig(folder.Path()));
        // The UTF-16 overload stores the uri as UTF-8, which is why the lookups below find the
        // page under its UTF-8 bytes.
        engine.AddLink(std::u16string(u"\u00e9t\u00e9"), {u"x"}, 1, 1, 1);
        engine.UpdateLinkInitialValue(u"\u00e9t\u00e9", 0.5f);
        // A value for an unknown page is ignored without an exception and creates no page.
        engine.UpdateLinkInitialValue(u"unknown", 0.5f);
        CommitGraph(engine);
        // Before the first ranking a stored page has rank 0, the same answer as for an unknown
        // one, so 0 does not tell the two apart.
        EXPECT_EQ(engine.GetLinkRanking("\xc3\xa9t\xc3\xa9"), 0.0f);
        EXPECT_EQ(engine.GetLinkRanking("unknown"), 0.0f);
        std::vector<std::u16string> forward;
        EXPECT_TRUE(engine.GetForwardLinks(u"\u00e9t\u00e9", forward));
        EXPECT_EQ(forward, (std::vector<std::u16string>{u"x"}));
        // y was never added, so the call returns false. That is how a caller tells an unknown page
        // from one with an empty list.
        EXPECT_FALSE(engine.GetForwardLinks(u"y", forward));
    }
    EXPECT_FLOAT_EQ(Read(folder.Path(), "\xc3\xa9t\xc3\xa9").initial, 0.5f);
    const std::string idx = ReadFile(folder.File("Links.idx"));
    LinksRankingEngine engine(GraphConfig(folder.Path(), true));
    const std::u16string text = Vorsk::VorskMessages::ReadMessage("LINKSRANKINGENGINE", 0, 0);
    EXPECT_EQ(text, u"The links ranking engine cannot perform this operation because it is in read-only mode.");
    // The calls that must be refused in read-only mode, with both overloads of AddLink. Each has
    // to throw with exactly the text of the message read above.
    const std::function<void()> changes[] = {
        [&] { engine.AddLink(std::string("a"), {}, 1, 1, 1); },
        [&] { engine.AddLink(std::u16string(u"a"), {}, 1, 1, 1); },
        [&] { engine.UpdateLinkInitialValue(u"x", 1.0f); },
        [&] { engine.PerformLinksRanking(); },
        [&] { engine.DeleteAll(); },
    };
    for (const auto& change : changes) {
        try {
            change();
            // Reached only when the call returned without throwing.
            ADD_FAILURE() << "not refused";
        } catch (const LinksRankingEngineException& e) {
            EXPECT_EQ(e.What(), text);
        }
    }
    // Unlike the changes above, the three transaction calls are accepted in read-only mode and do
    // nothing: the index keeps its bytes and no journal appears.
    engine.PreCommit();
    engine.Commit();
    engine.Rollback();
    EXPECT_EQ(ReadFile(folder.File("Links.idx")), idx);
    EXPECT_FALSE(VorskFile::PathT<char>(folder.File("Links-TRNMGR.trm")).Exists());
    std::vector<LinksRank> chunk;
    // Reading stays allowed. The chunk is empty because no page has been ranked.
    engine.GetChunkLinksAndRank("", 10, chunk);
    EXPECT_TRUE(chunk.empty());
}

TEST(LinksGraphStore, JournalEntriesAndRollback)
{
    ScratchDirectory folder;
    LinksRankingEngine engine(GraphConfig(folder.Path()));
    // a's block is sized for its one link from the start, 4 + 4 = 8 bytes, so b's block begins at
    // 8 although a's full list is written after b's record.
    engine.AddLink(std::string("a"), {"b"}, 1, 1, 1);
    engine.UpdateLinkInitialValue(u"b", 2.0f);
    // a: record 0 (empty list), b: record 1 (empty), a: record 0 with [1];
    // then b's initial value.
    EXPECT_EQ(Hex(ReadFile(folder.File("Links-TRNMGR.trm"))),
              Hex(Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                         0xFE, 0, 0, 0, 0, 0x9A, 0x99, 0x19, 0x3E, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0xFE, 8, 0, 0, 0, 0x9A, 0x99, 0x19, 0x3E, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                         0xFE, 0, 0, 0, 0, 0x9A, 0x99, 0x19, 0x3E, 8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                         0xFD, 16, 0, 0, 0, 0, 0, 0, 0x40})));
    // PreCommit turns the ".trm" into a ".trd" and fills in the head that was still zero. Its
    // first number is the count of entries, here 4: three records and one initial value.
    engine.PreCommit();
    EXPECT_EQ(Hex(ReadFile(folder.File("Links-TRNMGR.trd")).substr(0, 16)),
              Hex(Bytes({4, 0, 0, 0, 12, 0, 0, 0, 24, 0, 0, 0, 2, 0, 0, 0})));
    // Rolled back after PreCommit: the ids start again from the files.
    engine.Rollback();
    EXPECT_EQ(engine.GetLinkCount(), 0u);
    engine.AddLink(std::string("z"), {}, 1, 1, 1);
    CommitGraph(engine);
    EXPECT_EQ(engine.GetLinkCount(), 1u);
    // One record of 12 bytes shows that z got id 0. Had the ids gone on after the dropped a and b,
    // the index would have needed 36 bytes.
    EXPECT_EQ(ReadFile(folder.File("Links.idx")).size(), 12u);
    // Commit without a ".trd" changes nothing.
    const std::string idx = ReadFile(folder.File("Links.idx"));
    engine.Commit();
    EXPECT_EQ(ReadFile(folder.File("Links.idx")), idx);
    EXPECT_GT(engine.GetSizeInBytes(), 12u);
}

// Each damage must be noticed before the first write to the graph's files. Commit then throws, the
// index stays empty and the ".trd" stays as it was, so the undamaged bytes can be put back and
// replayed.
TEST(LinksGraphStore, ADamagedJournalIsRefusedAndKept)
{
    struct Damage {
        const char* name;
        std::function<void(std::string&)> apply;
    };
    // The first entry starts after the 16-byte head: its kind at 16, its offset at 17, and its
    // link count 17 bytes in, after the kind and four 4-byte fields. It has no links yet and ends
    // before byte 37, so a cut at 30 falls inside it.
    const Damage damages[] = {
        {"unknown kind", [](std::string& b) { b[16] = char(0x42); }},
        {"cut in an entry", [](std::string& b) { b.resize(30); }},
        {"a count past the bytes", [](std::string& b) { b[16 + 17] = char(0x7f); }},
        {"a block past the data end", [](std::string& b) { b[17] = char(0x7f); }},
        {"cut in the free list", [](std::string& b) { b.resize(b.size() - 2); }},
        {"more entries than written", [](std::string& b) { b[0] = 9; }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        ScratchDirectory folder;
        std::string prepared;
        {
            // The engine is closed after PreCommit without Commit, which leaves the ".trd" for the
            // next engine to find.
            LinksRankingEngine engine(GraphConfig(folder.Path()));
            engine.AddLink(std::string("a"), {"b", "c"}, 1, 1, 1);
            engine.PreCommit();
            prepared = ReadFile(folder.File("Links-TRNMGR.trd"));
        }
        std::string damaged = prepared;
        damage.apply(damaged);
        WriteFile(folder.File("Links-TRNMGR.trd"), damaged);
        LinksRankingEngine engine(GraphConfig(folder.Path()));
        EXPECT_THROW(engine.Commit(), LinksRankingEngineException);
        EXPECT_EQ(ReadFile(folder.File("Links.idx")).size(), 0u);
        EXPECT_EQ(ReadFile(folder.File("Links-TRNMGR.trd")), damaged);
        WriteFile(folder.File("Links-TRNMGR.trd"), prepared);
        // The same engine that refused the damaged journal commits the good one, so a refusal must
        // not leave it unusable. b and c have the ids 1 and 2.
        engine.Commit();
        EXPECT_EQ(LinksOf(folder.Path(), 0), (std::vector<std::uint32_t>{1, 2}));
        // Replaying twice gives the same files.
        const std::string idx = ReadFile(folder.File("Links.idx"));
        const std::string dat = ReadFile(folder.File("Links.dat"));
        // A process that dies during the replay leaves the ".trd", and the next Commit starts from
        // its first entry again. Entries must therefore give the same result when applied over
        // files that already hold them.
        WriteFile(folder.File("Links-TRNMGR.trd"), prepared);
        engine.Commit();
        EXPECT_EQ(ReadFile(folder.File("Links.idx")), idx);
        EXPECT_EQ(ReadFile(folder.File("Links.dat")), dat);
    }
}

TEST(LinksGraphStore, DeleteAllEmptiesTheGraph)
{
    ScratchDirectory folder;
    LinksRankingEngine engine(GraphConfig(folder.Path()));
    engine.AddLink(std::string("a"), {"b"}, 1, 1, 1);
    CommitGraph(engine);
    // Takes effect at once: the index is empty before any PreCommit or Commit.
    engine.DeleteAll();
    EXPECT_EQ(engine.GetLinkCount(), 0u);
    EXPECT_EQ(engine.GetLinkRanking("a"), 0.0f);
    EXPECT_EQ(ReadFile(folder.File("Links.idx")).size(), 0u);
    engine.AddLink(std::string("c"), {}, 1, 1, 1);
    CommitGraph(engine);
    EXPECT_EQ(engine.GetLinkCount(), 1u);
    // One record means that c took id 0, so ids start again after DeleteAll; otherwise the index
    // would have kept room for the old ones.
    EXPECT_EQ(ReadFile(folder.File("Links.idx")).size(), 12u);
    EXPECT_TRUE(LinksOf(folder.Path(), 0).empty());
}

} // namespace
} // namespace LinksRankingEngineNS

namespace LinksRankingEngineNS {
namespace {

// AddLink writes a whole index record, initial value included. It must take the 0.5 still pending
// in the same transaction, not the 0.15 in the committed file. The longer list also moves the page
// to a new block, so the old record cannot simply be kept.
TEST(LinksGraphStore, AnInitialValueSurvivesALaterChangeOfThePage)
{
    Vorsk::Testing::ScratchDirectory folder;
    {
        LinksRankingEngine engine(Testing::GraphConfig(folder.Path()));
        engine.AddLink(std::string("a"), {}, 1, 1, 1);
        Testing::CommitGraph(engine);
        engine.UpdateLinkInitialValue(u"a", 0.5f);
        engine.AddLink(std::string("a"), {"b", "c"}, 1, 1, 1);
        Testing::CommitGraph(engine);
    }
    EXPECT_FLOAT_EQ(Read(folder.Path(), "a").initial, 0.5f);
}

} // namespace
} // namespace LinksRankingEngineNS

namespace LinksRankingEngineNS {
namespace {

TEST(LinksGraphStore, APreparedJournalIsNeitherReplacedNorChanged)
{
    Vorsk::Testing::ScratchDirectory folder;
    LinksRankingEngine engine(Testing::GraphConfig(folder.Path()));
    engine.AddLink(std::string("a"), {"b"}, 1, 1, 1);
    engine.PreCommit();
    const std::string prepared = ReadFile(folder.File("Links-TRNMGR.trd"));
    // A second PreCommit finds the ".trd" and leaves it byte for byte as it is.
    engine.PreCommit();
    EXPECT_EQ(ReadFile(folder.File("Links-TRNMGR.trd")), prepared);
    // Between PreCommit and Commit the graph takes no changes, since they would not be part of the
    // prepared journal. Callers must commit or roll back first.
    EXPECT_THROW(engine.AddLink(std::string("c"), {}, 1, 1, 1), VorskBTree::BTreeException);
    EXPECT_THROW(engine.UpdateLinkInitialValue(u"a", 1.0f), VorskBTree::BTreeException);
    // Ranking commits the prepared journal first.
    engine.PerformLinksRanking();
    EXPECT_FLOAT_EQ(engine.GetLinkRanking("b"), 1.0f);
    engine.AddLink(std::string("c"), {}, 1, 1, 1);
    Testing::CommitGraph(engine);
    // a, b and the c added after the ranking: the refused call above left no page behind.
    EXPECT_EQ(engine.GetLinkCount(), 3u);
}

} // namespace
} // namespace LinksRankingEngineNS
