// The mail-store URI cache: its files and version, its entries and their
// key records, rebuilt addresses, sources kept apart, and its commit.

#include "support/MAPICrawlerTestSupport.h"

#include <Crawlers/CrawlerException.h>
#include <Crawlers/MAPIURICache.h>

#include <VorskBTree/VorskBTreeTraits.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Tolvan {
namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, the same
// as an empty file, so a check that needs the file to exist has to test that separately.
std::string FileText(const std::string& name)
{
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed when the
// statement ends, and a cache opened next reads the full text.
void WriteFile(const std::string& name, const std::string& text)
{
    std::ofstream(name, std::ios::binary) << text;
}

// The text of the MAPICrawlerException that opening a cache in `directory` raises.
std::u16string VersionErrorOf(const std::string& directory)
{
    // An empty result means the cache opened. An exception of another type is not caught here and
    // fails the calling test.
    try {
        MAPIURICache cache(directory);
    } catch (const MAPICrawlerException& error) {
        return error.What();
    }
    return {};
}

// The two keys differ in the last id only, so code that compares fewer than all three ids would
// mix them up.
const SourceKey FIRST(1, 2, 3);
const SourceKey SECOND(1, 2, 4);

class MAPIURICacheTest : public ::testing::Test {
protected:
    // Made anew for each test. Directory() ends in a separator, so file names are appended to it
    // directly.
    MAPITesting::ScratchDirectory scratch;
};

TEST_F(MAPIURICacheTest, AFreshDirectoryGetsBothFilesAndAnotherCacheAcceptsThem)
{
    const std::string directory = scratch.Directory();
    {
        MAPIURICache cache(directory);
        EXPECT_TRUE(std::filesystem::exists(directory + "MAPICrawler.udb"));
        EXPECT_EQ(FileText(directory + "MAPICrawler.uvs"), "1");
        EXPECT_EQ(MAPIURICache::VersionFileSize(directory), 1u);
        // Compared while the cache is still open, so the reported size has to match what is on
        // disk at that moment.
        EXPECT_EQ(cache.FileSize(), std::filesystem::file_size(directory + "MAPICrawler.udb"));
    }
    EXPECT_NO_THROW(MAPIURICache second(directory));
    // A directory that does not exist counts as size 0 and raises nothing.
    EXPECT_EQ(MAPIURICache::VersionFileSize(scratch.Directory() + "missing/"), 0u);
}

TEST_F(MAPIURICacheTest, AnotherVersionOrNoNumberIsRefused)
{
    const std::u16string refused = u"The current version of the MAPI URIs cache database is not supported.";
    // Another number, no text at all, a digit behind a letter, and a number too large for 16 bits.
    for (const std::string& text : {std::string("2"), std::string(""), std::string("x1"), std::string("70000")}) {
        const MAPITesting::ScratchDirectory directory;
        WriteFile(directory.Directory() + "MAPICrawler.uvs", text);
        EXPECT_EQ(VersionErrorOf(directory.Directory()), refused) << text;
        // The version file is left as it was.
        EXPECT_EQ(FileText(directory.Directory() + "MAPICrawler.uvs"), text);
    }
}

TEST_F(MAPIURICacheTest, AVersionFileLeftHalfWayStillStarts)
{
    // A crash before the rename leaves the temporary file only: the cache
    // writes the version again.
    WriteFile(scratch.Directory() + "MAPICrawler.uvs.tmp", "");
    // The cache lives only inside the macro's block, so it is closed again before the version file
    // is read.
    EXPECT_NO_THROW(MAPIURICache cache(scratch.Directory()));
    EXPECT_EQ(FileText(scratch.Directory() + "MAPICrawler.uvs"), "1");
    // A crash between the two renames leaves a complete ".new", promoted.
    const MAPITesting::ScratchDirectory other;
    WriteFile(other.Directory() + "MAPICrawler.uvs.new", "1");
    EXPECT_NO_THROW(MAPIURICache cache(other.Directory()));
    EXPECT_EQ(FileText(other.Directory() + "MAPICrawler.uvs"), "1");
}

TEST_F(MAPIURICacheTest, UpdatesReplaceOnlyWhatChanged)
{
    MAPIURICache cache(scratch.Directory());
    EXPECT_TRUE(cache.Update(FIRST, u"f", u"r"));
    // Update returns whether it changed anything: true for a new entry or a different parent,
    // false when the same parent is already stored.
    EXPECT_FALSE(cache.Update(FIRST, u"f", u"r"));
    EXPECT_EQ(cache.GetMap().Size(), 1u);
    EXPECT_TRUE(cache.Update(FIRST, u"f", u"other"));
    std::u16string value;
    ASSERT_TRUE(cache.Lookup(FIRST, u"f", value));
    EXPECT_EQ(value, u"other");
    EXPECT_EQ(cache.GetMap().Size(), 1u);
    EXPECT_FALSE(cache.Lookup(SECOND, u"f", value));
    // A failed lookup leaves the output as it was, here the value from the lookup before it.
    EXPECT_EQ(value, u"other");
}

TEST_F(MAPIURICacheTest, AddressesAreRebuiltFromTheParentLinks)
{
    MAPIURICache cache(scratch.Directory());
    // An empty parent marks the top of a store. From f the walk goes to r, then s, and stops
    // there, putting each parent in front: f, r/f, s/r/f.
    cache.Update(FIRST, u"s", u"");
    cache.Update(FIRST, u"r", u"s");
    cache.Update(FIRST, u"f", u"r");
    std::u16string uri;
    cache.GetCachedURI(FIRST, u"f", uri);
    EXPECT_EQ(uri, u"mapi://s/r/f");
    cache.GetCachedURI(FIRST, u"s", uri);
    EXPECT_EQ(uri, u"mapi://s");
    // An id without an entry ends the walk at once, so the address is made of that id alone.
    cache.GetCachedURI(FIRST, u"unknown", uri);
    EXPECT_EQ(uri, u"mapi://unknown");
    // Another source knows none of them.
    cache.GetCachedURI(SECOND, u"f", uri);
    EXPECT_EQ(uri, u"mapi://f");
}

TEST_F(MAPIURICacheTest, DamagedLinksEndTheWalk)
{
    MAPIURICache cache(scratch.Directory());
    // A loop: a -> b -> a.
    cache.Update(FIRST, u"a", u"b");
    cache.Update(FIRST, u"b", u"a");
    std::u16string uri;
    cache.GetCachedURI(FIRST, u"a", uri);
    // The walk starts at a and adds its parent b; b's parent is a again, which is not added a
    // second time.
    EXPECT_EQ(uri, u"mapi://b/a");
    // A chain longer than the limit gives the address built so far.
    for (int link = 0; link < 300; ++link)
        cache.Update(SECOND, u"n" + std::u16string(1, char16_t(0x100 + link)), u"n" + std::u16string(1, char16_t(0x101 + link)));
    // The chain runs over 300 links, from 0x100 to 0x22C. If MAX_LINKS grew beyond 300, the walk
    // would reach the chain's end first and the count below would no longer match.
    cache.GetCachedURI(SECOND, u"n" + std::u16string(1, char16_t(0x100)), uri);
    std::size_t steps = 0;
    for (char16_t unit : uri)
        steps += unit == u'/' ? 1 : 0;
    EXPECT_EQ(steps, 2u + MAPIURICache::MAX_LINKS);
}

TEST_F(MAPIURICacheTest, SourcesStayApartAndErasingOneLeavesTheOther)
{
    MAPIURICache cache(scratch.Directory());
    for (const SourceKey& key : {FIRST, SECOND}) {
        cache.Update(key, u"s", u"");
        cache.Update(key, u"f", u"s");
        cache.Update(key, u"mapi://Mailbox/Inbox", u"f");
    }
    // This source sorts just before FIRST and SECOND just after it, so erasing too far in either
    // direction would show.
    cache.Update(SourceKey(1, 2, 2), u"x", u"");
    cache.EraseSource(FIRST);
    std::u16string value;
    EXPECT_FALSE(cache.Lookup(FIRST, u"f", value));
    EXPECT_FALSE(cache.Lookup(FIRST, u"", value));
    EXPECT_TRUE(cache.Lookup(SECOND, u"mapi://Mailbox/Inbox", value));
    EXPECT_EQ(value, u"f");
    EXPECT_TRUE(cache.Lookup(SourceKey(1, 2, 2), u"x", value));
    // Seven entries were added, three of them under FIRST.
    EXPECT_EQ(cache.GetMap().Size(), 4u);
}

TEST_F(MAPIURICacheTest, KeyRecordsAndTheirOrder)
{
    using Traits = VorskBTree::BTreeTraitsT<MAPIURICache::Key>;
    // The key record: three ids, the length, the UTF-16 text.
    const MAPIURICache::Key key(SourceKey(0x0102, 0x0304, 0x0506), u"aB");
    std::string record(Traits::Size(key), '\0');
    Traits::Write(key, reinterpret_cast<std::uint8_t*>(record.data()), static_cast<std::uint32_t>(record.size()));
    // Each id and the length take two bytes, low byte first; the length counts UTF-16 units, not
    // bytes: 6 + 2 + 2 * 2 = 12. The size is passed because the record contains zero bytes, and
    // the literal is split so that "\x00" does not take the hex digits a and B into its escape.
    EXPECT_EQ(record, std::string("\x02\x01\x04\x03\x06\x05\x02\x00" "a\x00" "B\x00", 12));

    MAPIURICache cache(scratch.Directory());
    // Inserted out of order. U+FF00 tells unit order from byte order: as a unit it is above 'A'
    // (0x0041), but its low byte 0x00 would sort it first in a comparison of the stored bytes.
    const std::vector<MAPIURICache::Key> inserted = {
        {FIRST, std::u16string(u"a\xFF00")}, {FIRST, u"aA"}, {FIRST, u"a"}, {SECOND, u""},
        {FIRST, u""}, {SourceKey(0, 9, 9), u"z"},
    };
    for (const auto& entry : inserted)
        cache.Update(entry.first, entry.second, u"v");
    std::vector<MAPIURICache::Key> order;
    for (const auto& entry : cache.GetMap())
        order.push_back(entry.first);
    // Ids first, then the text by code unit, a prefix first.
    EXPECT_EQ(order, (std::vector<MAPIURICache::Key>{{SourceKey(0, 9, 9), u"z"}, {FIRST, u""}, {FIRST, u"a"},
                                                     {FIRST, u"aA"}, {FIRST, std::u16string(u"a\xFF00")},
                                                     {SECOND, u""}}));
}

TEST_F(MAPIURICacheTest, RolledBackChangesVanishCommittedOnesSurvive)
{
    {
        MAPIURICache cache(scratch.Directory());
        cache.Update(FIRST, u"kept", u"");
        // PreCommit comes before Commit; the two together make the change lasting.
        cache.PreCommit();
        cache.Commit();
        cache.Update(FIRST, u"dropped", u"");
        // Goes back to the last commit, not to the empty cache, and the cache stays usable
        // afterwards.
        cache.Rollback();
        std::u16string value;
        EXPECT_FALSE(cache.Lookup(FIRST, u"dropped", value));
        EXPECT_TRUE(cache.Lookup(FIRST, u"kept", value));
        // Left uncommitted when the cache closes.
        cache.Update(FIRST, u"pending", u"");
    }
    MAPIURICache reopened(scratch.Directory());
    std::u16string value;
    EXPECT_TRUE(reopened.Lookup(FIRST, u"kept", value));
    EXPECT_FALSE(reopened.Lookup(FIRST, u"pending", value));
    // Closing does not commit, so neither "dropped" nor "pending" is in the file.
    EXPECT_EQ(reopened.GetMap().Size(), 1u);
}

} // namespace
} // namespace Tolvan
