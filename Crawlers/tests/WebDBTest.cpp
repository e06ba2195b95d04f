// The web crawler's four URI tables: stored key and value bytes, the key
// order and the runs of a source, inserts that keep what is stored, the
// to-download batches, the record size limit, the version files and the
// transactions.

#include <Crawlers/CrawlerException.h>
#include <Crawlers/ISInfo.h>
#include <Crawlers/WebCrawlerInformationSource.h>
#include <Crawlers/WebDBAlias.h>
#include <Crawlers/WebDBInProcess.h>
#include <Crawlers/WebDBNotIndexed.h>
#include <Crawlers/WebDBToDownloadURIs.h>
#include <Crawlers/WebDocument.h>

#include "VorskTestSupport.h"

#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>
#include <VorskCore/VorskDateTime.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace Tolvan {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The buffer has exactly the length that Size reports, and Write is told that length, so comparing
// the result with literal bytes checks Size and Write together.
template <class Traits, class Value>
Bytes Encode(const Value& value)
{
    Bytes bytes(Traits::Size(value));
    Traits::Write(value, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

// Also checks that Read consumes the whole record, so a layout with bytes left over fails here.
// Value appears only in the return type, so callers have to name it.
template <class Traits, class Value>
Value Decode(const Bytes& bytes)
{
    Value value{};
    EXPECT_EQ(Traits::Read(value, bytes.data(), static_cast<std::uint32_t>(bytes.size())), bytes.size());
    return value;
}

// "ab" as a caption: its short count and bytes.
const Bytes CAPTION_AB = {0x02, 0x00, 'a', 'b'};

// Takes the first part by value, so the shared caption bytes stay unchanged.
Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(WebDBRecordTest, KeyBytes)
{
    using KeyTraits = VorskBTree::BTreeTraitsT<WebDBKey>;
    const WebDBKey key = MakeWebDBKey(SourceKey(0x0102, 0x0304, 0xFFFE), u"http://h/\u00e9");
    const Bytes expected = {0x02, 0x01, 0x04, 0x03, 0xFE, 0xFF, 0x0B, 0x00, 'h', 't', 't',
                            'p',  ':',  '/',  '/',  'h',  '/',  0xC3, 0xA9};
    EXPECT_EQ((Encode<KeyTraits>(key)), expected);
    EXPECT_EQ((Decode<KeyTraits, WebDBKey>(expected)), key);
    // An empty address is a valid key and the shortest one: 8 bytes, the last two a count of 0.
    EXPECT_EQ((Encode<KeyTraits>(WebDBKey{SourceKey(1, 2, 3), ""})), (Bytes{1, 0, 2, 0, 3, 0, 0, 0}));
}

TEST(WebDBRecordTest, ValueLayouts)
{
    // After the caption come three 32-bit numbers, low byte first: the depth and the two dates.
    // Dates are signed, so -2 is stored as FE FF FF FF.
    const WebDBAlias::DocumentInfo alias{"ab", 0x01020304, Vorsk::DateTime(0x11121314), Vorsk::DateTime(-2)};
    const Bytes aliasBytes = Join(CAPTION_AB, {0x04, 0x03, 0x02, 0x01, 0x14, 0x13, 0x12, 0x11, 0xFE, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(Encode<WebDBAlias::DocumentInfoTraits>(alias), aliasBytes);
    EXPECT_EQ((Decode<WebDBAlias::DocumentInfoTraits, WebDBAlias::DocumentInfo>(aliasBytes)), alias);

    // A 32-bit number, then the refresh mode and the origin in one byte each, which makes 4 + 6 =
    // 10 bytes in all.
    const WebDBInProcess::DocumentInfo inProcess{"ab", 7, 5, 3};
    const Bytes inProcessBytes = Join(CAPTION_AB, {0x07, 0x00, 0x00, 0x00, 0x05, 0x03});
    EXPECT_EQ(Encode<WebDBInProcess::DocumentInfoTraits>(inProcess), inProcessBytes);
    EXPECT_EQ((Decode<WebDBInProcess::DocumentInfoTraits, WebDBInProcess::DocumentInfo>(inProcessBytes)), inProcess);

    // Here the delete count takes 16 bits between two 32-bit numbers. Each field has a different
    // value, so two fields written in the wrong order would show in the bytes.
    const WebDBNotIndexed::DocumentInfo notIndexed{"ab", 0xA1B2C3D4, 0x0102, 9, Vorsk::DateTime(0x7F000001)};
    const Bytes notIndexedBytes =
        Join(CAPTION_AB, {0xD4, 0xC3, 0xB2, 0xA1, 0x02, 0x01, 0x09, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x7F});
    EXPECT_EQ(Encode<WebDBNotIndexed::DocumentInfoTraits>(notIndexed), notIndexedBytes);
    EXPECT_EQ((Decode<WebDBNotIndexed::DocumentInfoTraits, WebDBNotIndexed::DocumentInfo>(notIndexedBytes)),
              notIndexed);

    // The shortest of the four layouts: after the caption only the 32-bit depth and one byte for
    // the refresh mode.
    const WebDBToDownloadURIs::Data toDownload{"ab", 2, 4};
    const Bytes toDownloadBytes = Join(CAPTION_AB, {0x02, 0x00, 0x00, 0x00, 0x04});
    EXPECT_EQ(Encode<WebDBToDownloadURIs::DataTraits>(toDownload), toDownloadBytes);
    EXPECT_EQ((Decode<WebDBToDownloadURIs::DataTraits, WebDBToDownloadURIs::Data>(toDownloadBytes)), toDownload);
}

TEST(WebDBRecordTest, LongCaptionsAndOneByteFields)
{
    // From 65535 bytes on, a caption takes the 0xFFFF marker and a 32-bit count.
    for (const std::uint32_t length : {65534u, 65535u, 70000u}) {
        const WebDBToDownloadURIs::Data data{std::string(length, 'c'), 1, 0};
        const Bytes bytes = Encode<WebDBToDownloadURIs::DataTraits>(data);
        // The length 65535 already needs the long form, because as a short count it would be the
        // marker itself. The long form is the 2-byte marker plus a 4-byte count.
        const std::uint32_t prefix = length < 0xFFFF ? 2 : 6;
        // The 5 bytes after the caption are the depth (4) and the refresh mode (1); a caption of
        // 65534 bytes thus makes a record of 2 + 65534 + 5 = 65541 bytes.
        ASSERT_EQ(bytes.size(), prefix + length + 5);
        if (length >= 0xFFFF) {
            // For 70000 = 0x11170 the count bytes are 70 11 01 00. The top byte is 0 for both long
            // lengths, as they are below 2^24.
            EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6),
                      (Bytes{0xFF, 0xFF, std::uint8_t(length), std::uint8_t(length >> 8), std::uint8_t(length >> 16), 0}));
        }
        EXPECT_EQ((Decode<WebDBToDownloadURIs::DataTraits, WebDBToDownloadURIs::Data>(bytes)), data);
    }
    // The one-byte fields keep the low 8 bits and read back sign-extended.
    const struct {
        // 300 is 0x12C, of which 0x2C = 44 is kept; 128 is 0x80 and reads back as -128; 255 is
        // 0xFF and reads back as -1. Only values from -128 to 127 survive unchanged.
        std::int32_t written;
        std::int32_t read;
    } cases[] = {{5, 5}, {127, 127}, {128, -128}, {255, -1}, {300, 44}, {-3, -3}};
    for (const auto& c : cases) {
        const Bytes bytes = Encode<WebDBInProcess::DocumentInfoTraits>(WebDBInProcess::DocumentInfo{"", 0, c.written, c.written});
        const auto back = Decode<WebDBInProcess::DocumentInfoTraits, WebDBInProcess::DocumentInfo>(bytes);
        EXPECT_EQ(back.RefreshMode, c.read) << c.written;
        EXPECT_EQ(back.Origin, c.read) << c.written;
        const auto data = Decode<WebDBToDownloadURIs::DataTraits, WebDBToDownloadURIs::Data>(
            Encode<WebDBToDownloadURIs::DataTraits>(WebDBToDownloadURIs::Data{"", 0, c.written}));
        EXPECT_EQ(data.RefreshMode, c.read) << c.written;
    }
}

TEST(WebDBRecordTest, DamagedValuesEndInAnError)
{
    // Every cut of a whole record, and a caption count beyond the record.
    const Bytes whole = Encode<WebDBNotIndexed::DocumentInfoTraits>(
        WebDBNotIndexed::DocumentInfo{"caption", 1, 2, 3, Vorsk::DateTime(4)});
    // The record has 2 + 7 + 14 = 23 bytes, so the cuts run from 0 to 22 and fall inside the
    // caption count, the caption and every field after it. Each must throw rather than read past
    // the given size.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        WebDBNotIndexed::DocumentInfo info;
        EXPECT_THROW(WebDBNotIndexed::DocumentInfoTraits::Read(info, whole.data(), static_cast<std::uint32_t>(size)),
                     Vorsk::BaseException)
            << size;
    }
    // The long form claims 0xFFFFFFFF caption bytes in a record of 12. A check that added this
    // count to an offset in 32 bits would wrap round to a small number and let it through, so the
    // count has to be compared with the bytes that are left.
    const Bytes claim = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'x', 0, 0, 0, 0, 0};
    WebDBAlias::DocumentInfo alias;
    EXPECT_THROW(WebDBAlias::DocumentInfoTraits::Read(alias, claim.data(), static_cast<std::uint32_t>(claim.size())),
                 Vorsk::BaseException);
    WebDBKey key;
    // The key's count says 5 bytes of address, but only one follows.
    const Bytes shortKey = {1, 0, 2, 0, 3, 0, 5, 0, 'a'};
    EXPECT_THROW(VorskBTree::BTreeTraitsT<WebDBKey>::Read(key, shortKey.data(), static_cast<std::uint32_t>(shortKey.size())),
                 Vorsk::BaseException);
}

// The successor of a source is the next key with an empty address, the point where the source's
// run ends. It carries like a three-digit number with 16-bit digits, the source id being the
// lowest; the highest key has no successor, and the function then returns false.
TEST(WebDBRecordTest, NextSourceCarries)
{
    SourceKey next;
    ASSERT_TRUE(NextWebDBSource(SourceKey(1, 2, 3), next));
    EXPECT_EQ(next, SourceKey(1, 2, 4));
    ASSERT_TRUE(NextWebDBSource(SourceKey(1, 2, 0xFFFF), next));
    EXPECT_EQ(next, SourceKey(1, 3, 0));
    ASSERT_TRUE(NextWebDBSource(SourceKey(1, 0xFFFF, 0xFFFF), next));
    EXPECT_EQ(next, SourceKey(2, 0, 0));
    EXPECT_FALSE(NextWebDBSource(SourceKey(0xFFFF, 0xFFFF, 0xFFFF), next));
}

class WebDBTest : public ::testing::Test {
protected:
    // The tables append their file names to the folder, so it ends in a slash.
    std::string Folder() const { return m_Scratch.Path() + "/"; }
    std::string FileIn(const char* name) const { return m_Scratch.File(name); }

    // The URIs of the alias table's run of `source`, as stored.
    static std::vector<std::string> AliasRun(WebDBAlias& table, const SourceKey& source)
    {
        std::vector<std::string> uris;
        for (auto at = table.Begin(source); at != table.End(source); ++at)
            uris.push_back(at->first.URI);
        return uris;
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
};

// Three neighbouring sources: a run that starts or ends one record off picks up a neighbour's
// record and fails the test.
const SourceKey S1(1, 1, 1);
const SourceKey S2(1, 1, 2);
const SourceKey S3(1, 1, 3);

TEST_F(WebDBTest, KeyOrderWithinARun)
{
    WebDBAlias alias(Folder(), 1024);
    // Inserted out of order, so the expected order can only come from the tree.
    for (const char16_t* uri : {u"http://h/b", u"http://h/B", u"http://h/", u"", u"http://h/ba", u"http://h/a\u00e9",
                                u"http://h/a~"})
        alias.Add(S1, uri, WebDBAlias::DocumentInfo{});
    alias.Add(S2, u"a", WebDBAlias::DocumentInfo{});
    // Upper case before lower case, a prefix before its extensions, the
    // empty URI first, UTF-8 bytes above ASCII after it.
    const std::vector<std::string> expected = {"", "http://h/", "http://h/B", "http://h/a~", "http://h/a\xC3\xA9",
                                               "http://h/b", "http://h/ba"};
    // The "a~" before "a\xC3\xA9" needs bytes compared as unsigned: 0x7E is below 0xC3, but as a
    // signed char 0xC3 would be negative and come first.
    EXPECT_EQ(AliasRun(alias, S1), expected);
    EXPECT_EQ(AliasRun(alias, S2), std::vector<std::string>{"a"});
    EXPECT_TRUE(alias.Find(S1, u"http://h/B"));
    // Lookup is by exact bytes: the stored address has a small a.
    EXPECT_FALSE(alias.Find(S1, u"http://h/A~"));
    EXPECT_FALSE(alias.Find(S2, u"http://h/b"));
}

// Add tells a new key from a known one by its result, and a known key keeps its first value in
// every field. A caller that wants to change a stored value has to go through Update.
TEST_F(WebDBTest, AnInsertNeverReplacesAStoredValue)
{
    WebDBAlias alias(Folder(), 1024);
    EXPECT_TRUE(alias.Add(S1, u"u", WebDBAlias::DocumentInfo{"first", 1, {}, {}}));
    EXPECT_FALSE(alias.Add(S1, u"u", WebDBAlias::DocumentInfo{"second", 2, {}, {}}));
    WebDBAlias::AliasIterator at;
    ASSERT_TRUE(alias.Find(S1, u"u", at));
    EXPECT_EQ(at->second.URICaption, "first");

    WebDBInProcess inProcess(Folder());
    EXPECT_TRUE(inProcess.Add(S1, u"u", WebDBInProcess::DocumentInfo{"first", 1, 0, 0}));
    EXPECT_FALSE(inProcess.Add(S1, u"u", WebDBInProcess::DocumentInfo{"second", 2, 1, 1}));
    EXPECT_EQ(inProcess.Begin()->second.URICaption, "first");

    WebDBNotIndexed notIndexed(Folder(), 1024);
    notIndexed.Add(S1, u"u", u"first", 1, 1);
    WebDBNotIndexed::Iterator position;
    // This overload hands back the position of the stored record even when the key was already
    // there, so the caller sees the old value and not the one it passed.
    notIndexed.Add(S1, u"u", u"second", 2, 2, position);
    EXPECT_EQ(position->second.URICaption, "first");
    EXPECT_EQ(position->second.CRC, 1u);

    WebDBToDownloadURIs toDownload(Folder(), 512);
    toDownload.AddURI(S1, {u"u", u"first", 1, 0});
    toDownload.AddURI(S1, {u"u", u"second", 2, 1});
    std::vector<WebDBToDownloadURIs::DocumentInfo> taken;
    toDownload.GetURIs(S1, 10, taken);
    EXPECT_EQ(taken, (std::vector<WebDBToDownloadURIs::DocumentInfo>{{u"u", u"first", 1, 0}}));
}

TEST_F(WebDBTest, GetURIsTakesTheFirstOfTheSourceOnly)
{
    WebDBToDownloadURIs table(Folder(), 512);
    for (const char16_t* uri : {u"c", u"a", u"b"})
        table.AddURI(S2, {uri, u"caption \u00e9", 3, 1});
    // These two surround the run: a batch that started too early would bring "z", one that ran on
    // too far would bring "0".
    table.AddURI(S1, {u"z", u"", 1, 0});
    table.AddURI(S3, {u"0", u"", 1, 0});

    std::vector<WebDBToDownloadURIs::DocumentInfo> documents;
    // A count of 0 is valid, takes nothing and removes nothing.
    table.GetURIs(S2, 0, documents);
    EXPECT_TRUE(documents.empty());
    EXPECT_EQ(table.GetMap().Size(), 5u);

    // GetURIs appends to the vector and does not clear it, so a caller that reuses one has to
    // empty it between batches.
    documents.push_back({u"kept", u"", 0, 0});
    table.GetURIs(S2, 2, documents);
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_EQ(documents[0].URI, u"kept");
    EXPECT_EQ(documents[1], (WebDBToDownloadURIs::DocumentInfo{u"a", u"caption \u00e9", 3, 1}));
    EXPECT_EQ(documents[2].URI, u"b");

    // A count beyond the run takes the rest, never the next source's URIs.
    table.GetURIs(S2, 100, documents);
    ASSERT_EQ(documents.size(), 4u);
    EXPECT_EQ(documents[3].URI, u"c");
    // The run is used up by now; asking again adds nothing, and the two records left belong to the
    // neighbours.
    table.GetURIs(S2, 100, documents);
    EXPECT_EQ(documents.size(), 4u);
    EXPECT_EQ(table.GetMap().Size(), 2u);

    // Taken URIs come back with a rollback.
    table.Rollback();
    // Nothing was committed before this rollback, so the adds are undone together with the takes
    // and the table is empty, not back at five records.
    EXPECT_EQ(table.GetMap().Size(), 0u);
    table.AddURI(S2, {u"a", u"", 0, 0});
    table.PreCommit();
    table.Commit();
    documents.clear();
    table.GetURIs(S2, 1, documents);
    // The same take after a commit: now the rollback has a stored record to bring back.
    table.Rollback();
    EXPECT_EQ(table.GetMap().Size(), 1u);

    table.Erase(S2);
    EXPECT_EQ(table.GetMap().Size(), 0u);
}

TEST_F(WebDBTest, RunsOfASource)
{
    WebDBNotIndexed table(Folder(), 1024);
    for (const char16_t* uri : {u"a", u"b", u"c"}) {
        table.Add(S1, uri, u"", 0, 1);
        table.Add(S3, uri, u"", 0, 1);
    }
    // A source without records: Begin equals End, both at the next run.
    EXPECT_TRUE(table.Begin(S2) == table.End(S2));
    // End is a position in the whole table and not a null iterator, so it can be read here and
    // shows the third source's first record. Code that walks a run must compare with End before it
    // reads.
    EXPECT_EQ(table.Begin(S2)->first.URI, "a");
    EXPECT_EQ(table.Begin(S2)->first.Source, S3);

    // LowerBound beyond the last URI equals End, also for the last source.
    EXPECT_TRUE(table.LowerBound(S1, u"d") == table.End(S1));
    // The third source is the last in the table, so its End is the end of the table.
    EXPECT_TRUE(table.LowerBound(S3, u"d") == table.End(S3));
    EXPECT_TRUE(table.End(S3).IsEnd());
    // "bb" is not stored, so the next address after it is found; a stored address is its own lower
    // bound.
    EXPECT_EQ(table.LowerBound(S1, u"bb")->first.URI, "c");
    EXPECT_EQ(table.LowerBound(S1, u"b")->first.URI, "b");

    // The last possible source id: its End is after its run.
    const SourceKey last(1, 1, 0xFFFF);
    // The successor of this source carries into the middle number and is (1, 2, 0), which gets a
    // record of its own below, so End has to stand exactly on "y".
    table.Add(last, u"x", u"", 0, 1);
    table.Add(SourceKey(1, 2, 0), u"y", u"", 0, 1);
    auto at = table.Begin(last);
    ASSERT_FALSE(at == table.End(last));
    EXPECT_EQ(at->first.URI, "x");
    ++at;
    EXPECT_TRUE(at == table.End(last));
    EXPECT_EQ(table.End(last)->first.URI, "y");
    // The highest source has no successor to search for, so its End has to be the end of the
    // table.
    const SourceKey top(0xFFFF, 0xFFFF, 0xFFFF);
    table.Add(top, u"t", u"", 0, 1);
    EXPECT_EQ(table.Begin(top)->first.URI, "t");
    EXPECT_TRUE(table.End(top).IsEnd());

    // Erase of a source leaves its neighbours.
    table.Erase(S1);
    EXPECT_TRUE(table.Begin(S1) == table.End(S1));
    EXPECT_TRUE(table.Find(S3, u"a"));
    table.Erase(S3, u"b");
    // Erasing an address that isn't stored does nothing and doesn't throw.
    table.Erase(S3, u"zz");
    EXPECT_FALSE(table.Find(S3, u"b"));
    EXPECT_TRUE(table.Find(S3, u"c"));

    // Erase through an iterator moves it to the record that followed.
    WebDBNotIndexed::Iterator position;
    ASSERT_TRUE(table.Find(S3, u"a", position));
    // "b" is already gone, so the record after "a" is "c".
    table.Erase(position);
    EXPECT_EQ(position->first.URI, "c");
}

TEST_F(WebDBTest, UpdatesThroughIterators)
{
    WebDBNotIndexed notIndexed(Folder(), 1024);
    // Add stamps the visit date from the clock, so the test can only bracket it between two
    // readings.
    const Vorsk::DateTime before = Vorsk::DateTime::GetCurrentDateTime();
    notIndexed.Add(S1, u"u", u"caption", 0xC0FFEE, 4);
    const Vorsk::DateTime after = Vorsk::DateTime::GetCurrentDateTime();
    WebDBNotIndexed::Iterator at;
    ASSERT_TRUE(notIndexed.Find(S1, u"u", at));
    WebDBNotIndexed::DocumentInfo info = at->second;
    // A new record starts with a delete count of 0; Add has no parameter for it.
    EXPECT_EQ(info.DeleteCount, 0);
    EXPECT_GE(info.VisitDate, before);
    EXPECT_LE(info.VisitDate, after);
    EXPECT_EQ(info.URICaption, "caption");
    EXPECT_EQ(info.CRC, 0xC0FFEEu);
    EXPECT_EQ(info.Depth, 4u);
    info.DeleteCount = 3;
    info.VisitDate = Vorsk::DateTime(1000);
    // Update returns the position to go on with. The record is then looked up again, so the
    // comparison reads what the tree holds and not the value that was passed in.
    at = notIndexed.Update(at, info);
    ASSERT_TRUE(notIndexed.Find(S1, u"u", at));
    EXPECT_EQ(at->second, info);

    WebDBAlias alias(Folder(), 1024);
    alias.Add(S1, u"u", WebDBAlias::DocumentInfo{"c", 1, Vorsk::DateTime(1), Vorsk::DateTime(2)});
    WebDBAlias::AliasIterator position = alias.Begin(S1);
    WebDBAlias::DocumentInfo dates = position->second;
    dates.RetrievedDate = Vorsk::DateTime(99);
    alias.Update(position, dates);
    EXPECT_EQ(alias.Begin(S1)->second, dates);
}

TEST_F(WebDBTest, InProcessTable)
{
    WebDBInProcess table(Folder());
    EXPECT_TRUE(table.Begin() == table.End());
    // Added out of order; the table's order is S1 "a", S2 "a", S2 "b", S3 "a", which the positions
    // below count on.
    table.Add(S2, u"b", {"", 1, 0, 2});
    table.Add(S1, u"a", {"", 1, 0, 0});
    table.Add(S2, u"a", {"", 1, 1, 3});
    table.Add(S3, u"a", {"", 1, 1, 3});
    EXPECT_EQ(table.Size(), 4u);
    EXPECT_EQ(table.GetNbDocsForSource(S2), 2u);
    EXPECT_EQ(table.GetNbDocsForSource(SourceKey(1, 1, 9)), 0u);
    EXPECT_TRUE(table.Find(S2, u"b"));
    EXPECT_EQ(table.Begin()->first, (WebDBKey{S1, "a"}));

    auto at = table.Begin();
    ++at;
    // The second record is S2 "a". Erase returns the record that followed, so a loop that erases
    // must take this result instead of advancing the old iterator.
    at = table.Erase(at);
    EXPECT_EQ(at->first, (WebDBKey{S2, "b"}));
    table.Erase(S2, u"b");
    // Absent, so it changes nothing: S1 "a" and S3 "a" remain.
    table.Erase(S2, u"missing");
    EXPECT_EQ(table.Size(), 2u);
    at = table.Begin();
    ++at;
    // Erasing the last record returns End.
    EXPECT_TRUE(table.Erase(at) == table.End());
    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.DBName(), u"WebCrawler.idb");
}

TEST_F(WebDBTest, RecordSizeLimit)
{
    WebDBAlias alias(Folder(), 1024);
    // Key 8 + N, value 2 + caption + 12.
    const std::u16string uri(1000, u'u');
    // The limit of 13085 bytes holds for key and value together. The key takes 1008 and the fixed
    // part of the value 14, which leaves 12063 for the caption, so this record fits exactly.
    const std::uint32_t caption = 13085 - (8 + 1000) - (2 + 12);
    EXPECT_TRUE(alias.Add(S1, uri, WebDBAlias::DocumentInfo{std::string(caption, 'c'), 1, {}, {}}));
    try {
        // One more character in the address makes 13086 bytes. The error has to name the table's
        // file, and the refused record must not be found afterwards.
        alias.Add(S1, uri + u"v", WebDBAlias::DocumentInfo{std::string(caption, 'c'), 1, {}, {}});
        ADD_FAILURE() << "a record one byte too large was stored";
    } catch (const VorskBTree::BTreeRecordTooLargeException& error) {
        EXPECT_NE(error.WhatUtf8().find("WebCrawler.adb"), std::string::npos) << error.WhatUtf8();
    }
    EXPECT_FALSE(alias.Find(S1, uri + u"v"));

    // An update that grows the value past the limit writes nothing.
    WebDBAlias::AliasIterator at = alias.Begin(S1);
    WebDBAlias::DocumentInfo grown = at->second;
    // One byte more in the caption crosses the same limit through Update; the old caption has to
    // be still there.
    grown.URICaption += 'x';
    EXPECT_THROW(alias.Update(at, grown), VorskBTree::BTreeRecordTooLargeException);
    EXPECT_EQ(alias.Begin(S1)->second.URICaption.size(), caption);

    // Keys that no record can have: nothing found, bounded, erased.
    const std::u16string huge(70000, u'h');
    EXPECT_FALSE(alias.Find(S1, huge));
    EXPECT_FALSE(alias.Find(S1, huge, at));
    EXPECT_TRUE(alias.LowerBound(S1, huge) == alias.End(S1));
    alias.Erase(S1, huge);
    EXPECT_THROW(alias.Add(S1, huge, WebDBAlias::DocumentInfo{}), VorskBTree::BTreeRecordTooLargeException);
    EXPECT_TRUE(alias.Find(S1, uri));
}

TEST_F(WebDBTest, AddURIErrorsNameTheURI)
{
    WebDBToDownloadURIs table(Folder(), 512);
    // 9 + 13100 characters exceed the record limit through the key alone, whatever the caption.
    const std::u16string uri = u"http://h/" + std::u16string(13100, u'p');
    try {
        table.AddURI(S1, {uri, u"", 1, 0});
        ADD_FAILURE() << "stored";
    } catch (const VorskBTree::BTreeRecordTooLargeException& error) {
        const std::u16string& text = error.What();
        // Must hold before the next line, whose subtraction would wrap below zero on a shorter
        // text.
        ASSERT_GT(text.size(), uri.size() + 3);
        // The message ends in " - " (3 characters) and the full address, so a log shows which
        // address was refused.
        EXPECT_EQ(text.substr(text.size() - uri.size() - 3), u" - " + uri);
        EXPECT_NE(error.WhatUtf8().find("WebCrawler.tdb"), std::string::npos);
    }
}

TEST_F(WebDBTest, VersionFiles)
{
    const auto read = [this](const char* name) { return Vorsk::Testing::ReadFile(FileIn(name)); };
    // Neither file: both are created, the version without a line end.
    {
        // The block closes the tables before the version files are read and before the alias table
        // is opened again.
        WebDBAlias alias(Folder(), 1024);
        WebDBInProcess inProcess(Folder());
        WebDBNotIndexed notIndexed(Folder(), 1024);
        WebDBToDownloadURIs toDownload(Folder(), 512);
        // Committed so that the reopening below can tell the old tree from a newly created one.
        alias.Add(S1, u"kept", WebDBAlias::DocumentInfo{});
        alias.PreCommit();
        alias.Commit();
        EXPECT_EQ(alias.DBName(), u"WebCrawler.adb");
        EXPECT_EQ(notIndexed.DBName(), u"WebCrawler.ndb");
        EXPECT_EQ(toDownload.DBName(), u"WebCrawler.tdb");
        EXPECT_EQ(toDownload.GetCacheSize(), 512u);
        EXPECT_GT(alias.GetDiskSpaceUsed(), 0u);
    }
    EXPECT_EQ(read("WebCrawler.avs"), "3");
    EXPECT_EQ(read("WebCrawler.ivs"), "5");
    EXPECT_EQ(read("WebCrawler.nvs"), "4");
    EXPECT_EQ(read("WebCrawler.tvs"), "4");

    // A tree without its version file opens unchanged and gets the file.
    ASSERT_EQ(::unlink(FileIn("WebCrawler.avs").c_str()), 0);
    {
        WebDBAlias alias(Folder(), 1024);
        EXPECT_TRUE(alias.Find(S1, u"kept"));
    }
    EXPECT_EQ(read("WebCrawler.avs"), "3");

    // White space before the number and a line end after it.
    m_Scratch.Create("WebCrawler.tvs", " 4\n");
    // Opening accepts the surrounding white space and doesn't rewrite the file, as the next line
    // checks.
    EXPECT_NO_THROW(WebDBToDownloadURIs(Folder(), 512));
    EXPECT_EQ(read("WebCrawler.tvs"), " 4\n");

    // 65540 is 65536 + 4: cut to 16 bits it would be 4, the accepted version, so the range has to
    // be checked first. "-3" must not pass as 3. The other rows are a different number, text that
    // is no number, and an empty file.
    const struct {
        const char* file;
        const char* content;
    } refused[] = {{"WebCrawler.ivs", "3"}, {"WebCrawler.avs", "abc"}, {"WebCrawler.nvs", ""},
                   {"WebCrawler.tvs", "65540"}, {"WebCrawler.avs", "-3"}};
    for (const auto& c : refused) {
        m_Scratch.Create(c.file, c.content);
        const std::string name = c.file;
        // Each table throws its own exception type, so the file name decides which table is opened
        // and what is expected.
        if (name == "WebCrawler.ivs") {
            try {
                WebDBInProcess table(Folder());
                ADD_FAILURE() << "opened";
            } catch (const WebBadInProcessDBVersionException& error) {
                EXPECT_EQ(error.What(), u"The current version of the in-process documents database is not supported.");
                EXPECT_NE(std::string(error.GetMessageInfo()->GetContextFile()).find("WebDBInProcess"), std::string::npos);
            }
        } else if (name == "WebCrawler.avs") {
            EXPECT_THROW(WebDBAlias(Folder(), 1024), WebBadAliasDBVersionException) << c.content;
        } else if (name == "WebCrawler.nvs") {
            try {
                WebDBNotIndexed table(Folder(), 1024);
                ADD_FAILURE() << "opened";
            } catch (const WebBadNotIndexedDBVersionException& error) {
                EXPECT_EQ(error.What(), u"The current version of the alias database is not supported.");
            }
        } else {
            EXPECT_THROW(WebDBToDownloadURIs(Folder(), 512), WebBadToDownloadURIsDBVersionException);
        }
        // A refused file is left as it is.
        EXPECT_EQ(read(c.file), c.content);
    }
    // Every version error is a web crawler error.
    m_Scratch.Create("WebCrawler.avs", "2");
    // Code that doesn't care which table is at fault can catch this one base class.
    EXPECT_THROW(WebDBAlias(Folder(), 1024), WebCrawlerException);
}

TEST_F(WebDBTest, TransactionsOfEachTable)
{
    WebDBAlias alias(Folder(), 1024);
    WebDBInProcess inProcess(Folder());
    alias.Add(S1, u"a", WebDBAlias::DocumentInfo{});
    inProcess.Add(S1, u"a", {});
    alias.PreCommit();
    inProcess.PreCommit();
    alias.Commit();
    inProcess.Commit();
    // These two changes are never pre-committed. Rollback has to undo an add in one table and an
    // erase in the other, and leave what the first transaction committed.
    alias.Add(S1, u"b", WebDBAlias::DocumentInfo{});
    inProcess.Erase(S1, u"a");
    alias.Rollback();
    inProcess.Rollback();
    EXPECT_FALSE(alias.Find(S1, u"b"));
    EXPECT_TRUE(alias.Find(S1, u"a"));
    EXPECT_TRUE(inProcess.Find(S1, u"a"));
}

class WebDBTestSource : public InformationSource {
public:
    // The numbers 7, 3 and 2 are the source, collection and physical index ids, from which the
    // document's source key is made. They differ, so a mixed-up order would show.
    WebDBTestSource()
        : InformationSource(7, u"Site", {u"http://www.example.com/"}, 3, 2, u"Collection", "WebCrawler", true, false,
                            true, false, false, true, true, static_cast<VorskLanguage::Language::StemmingType>(1),
                            PRIORITY_NORMAL, 5, true, false)
    {
    }
    // The stream stays empty; the settings are passed to WebCrawlerInformationSource separately.
    void Data(Vorsk::BinaryStream&) const override {}
};

TEST_F(WebDBTest, DocumentsGiveKeyAndValue)
{
    const ISInfoPtr info(new ISInfo(ISInfo::Idle, SourceInfoDB::RefreshInfoRecordPtr(nullptr),
                                    WebCrawlerInformationSourcePtr(new WebCrawlerInformationSource(WebDBTestSource(), {}))));
    const WebDocumentPtr document(new WebDocument(u"http://www.example.com/Final.html", Vorsk::DateTime(50), info,
                                                  WebDocument::REFRESH_MODE_URI_RECURSIVE,
                                                  WebDocument::ORIGIN_NOT_INDEXED_TABLE, 3));
    // The tables key documents by their requested address, as written.
    document->OriginalURI(u"http://www.example.com/Asked.html");
    document->URICaption(u"Caption \u00e9");
    document->RetrievedDate(Vorsk::DateTime(60));
    document->CRC(0xABCD);
    const SourceKey source = document->GetSourceKey();
    const std::u16string uri = u"http://www.example.com/Asked.html";

    WebDBAlias alias(Folder(), 1024);
    alias.Add(document);
    WebDBAlias::AliasIterator at;
    ASSERT_TRUE(alias.Find(source, uri, at));
    // The caption is stored in UTF-8; the depth 3 and the modified date 50 come from the
    // constructor, the retrieved date 60 from the setter.
    EXPECT_EQ(at->second, (WebDBAlias::DocumentInfo{"Caption \xC3\xA9", 3, Vorsk::DateTime(50), Vorsk::DateTime(60)}));

    WebDBInProcess inProcess(Folder());
    inProcess.Add(document);
    EXPECT_TRUE(inProcess.Find(document));
    EXPECT_TRUE(inProcess.Find(source, uri));
    // The three numbers are the depth, the refresh mode and the origin the document was made with.
    EXPECT_EQ(inProcess.Begin()->second, (WebDBInProcess::DocumentInfo{"Caption \xC3\xA9", 3, 3, 3}));
    inProcess.Erase(document);
    EXPECT_FALSE(inProcess.Find(document));

    WebDBNotIndexed notIndexed(Folder(), 1024);
    const Vorsk::DateTime before = Vorsk::DateTime::GetCurrentDateTime();
    WebDBNotIndexed::Iterator position;
    notIndexed.Add(document, position);
    EXPECT_EQ(position->first, (WebDBKey{source, "http://www.example.com/Asked.html"}));
    EXPECT_EQ(position->second.CRC, 0xABCDu);
    EXPECT_EQ(position->second.DeleteCount, 0);
    EXPECT_GE(position->second.VisitDate, before);
    // The same document a second time: the key is known, so the stored record stays.
    notIndexed.Add(document);
    EXPECT_EQ(notIndexed.Begin(source)->second.CRC, 0xABCDu);
}

} // namespace
} // namespace Tolvan
