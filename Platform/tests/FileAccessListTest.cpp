// POSIX access lists: the extended attribute's parser on hand-made blobs,
// and the allow and deny entries a list maps to.

#include <Platform/FileAccessList.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Platform::AclEntry;

// Builds the attribute's bytes by hand: a 4-byte version, then 8 bytes for each entry (tag 2,
// permissions 2, id 4). The three entries of MINIMAL give 4 + 3 * 8 = 28 bytes.
std::string Blob(std::uint32_t version, const std::vector<AclEntry>& entries)
{
    std::string bytes;
    // Writes the low byte first by shifting, so the blob is little-endian on a host of either byte
    // order: put(0x20, 2) adds 20 00.
    const auto put = [&bytes](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>(value >> (8 * i));
    };
    put(version, 4);
    for (const AclEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// The owner, group and other entries of mode 0640, which the parsing test extends or damages.
// These tags name nobody, so their id field holds 0xFFFFFFFF.
const std::vector<AclEntry> MINIMAL{{Platform::ACL_TAG_USER_OBJ, 6, 0xFFFFFFFF},
                                    {Platform::ACL_TAG_GROUP_OBJ, 4, 0xFFFFFFFF},
                                    {Platform::ACL_TAG_OTHER, 0, 0xFFFFFFFF}};

} // namespace

TEST(FileAccessListTest, ParsesTheAttribute)
{
    std::vector<AclEntry> entries;
    std::vector<AclEntry> full = MINIMAL;
    // Each position counts the entries inserted before it, so the three inserts must keep this
    // order. The result is owner, user 1001, group, group 100, mask, other, which puts the mask at
    // index 4.
    full.insert(full.begin() + 1, {Platform::ACL_TAG_USER, 4, 1001});
    full.insert(full.begin() + 3, {Platform::ACL_TAG_GROUP, 7, 100});
    full.insert(full.begin() + 4, {Platform::ACL_TAG_MASK, 5, 0xFFFFFFFF});
    std::string blob = Blob(2, full);
    ASSERT_TRUE(Platform::ParseAccessListAttribute(blob.data(), blob.size(), entries));
    // Asserted, not expected, because the next lines index into the list.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[1].id, 1001u);
    EXPECT_EQ(entries[4].permissions, 5);

    // Each blob breaks one rule. "cut entry" keeps 27 of 28 bytes, so the last entry lacks a byte;
    // "no entries" is a bare version; "too short" gives its length because the literal holds a
    // zero byte.
    const struct {
        const char* what;
        std::string blob;
    } refused[] = {
        {"version 1", Blob(1, MINIMAL)},
        {"no entries", Blob(2, {})},
        {"cut entry", Blob(2, MINIMAL).substr(0, 27)},
        {"too short", std::string("\x02\x00", 2)},
        {"unknown tag", Blob(2, {MINIMAL[0], MINIMAL[1], MINIMAL[2], {0x40, 7, 0}})},
        {"two owners", Blob(2, {MINIMAL[0], MINIMAL[0], MINIMAL[1], MINIMAL[2]})},
        {"no other", Blob(2, {MINIMAL[0], MINIMAL[1]})},
    };
    for (const auto& c : refused) {
        // One entry is put in before each call, so a size of 1 afterwards shows that a refused
        // blob neither cleared the caller's list nor added to it.
        entries = {{Platform::ACL_TAG_USER, 1, 1}};
        EXPECT_FALSE(Platform::ParseAccessListAttribute(c.blob.data(), c.blob.size(), entries)) << c.what;
        EXPECT_EQ(entries.size(), 1u) << c.what;
    }
    EXPECT_FALSE(Platform::ParseAccessListAttribute(nullptr, 0, entries));
}

TEST(FileAccessListTest, MapsClassesToAllowAndDenyEntries)
{
    using Platform::AccessEntry;
    constexpr std::uint32_t R = Platform::ACCESS_READ, W = Platform::ACCESS_WRITE, X = Platform::ACCESS_EXECUTE;
    // These SIDs must match the ids 500 and 50 handed to MapAccessList below.
    const Platform::SidBytes owner = Platform::UserSid(500), group = Platform::GroupSid(50);
    const Platform::SidBytes everyone = Platform::MakeSid(1, {0});
    struct Case {
        const char* what;
        std::vector<AclEntry> entries;
        std::vector<AccessEntry> expected;
    };
    // Tags are raw here: 1 owner, 2 named user, 4 owning group, 8 named group, 0x10 mask, 0x20
    // other. A class is denied what a later class would give it and it lacks itself. In "acl" user
    // 600 has 7 & 4 = 4, so R is allowed, and X is denied because others hold it. The owner's 7 is
    // not masked.
    const Case cases[] = {
        {"0640", {{1, 6, 0}, {4, 4, 0}, {0x20, 0, 0}}, {{owner, true, R | W}, {group, true, R}}},
        // The group may not read what others may: its members are refused.
        {"0604", {{1, 6, 0}, {4, 0, 0}, {0x20, 4, 0}}, {{owner, true, R | W}, {group, false, R}, {everyone, true, R}}},
        // The owner may not read what its group and others may.
        {"0075", {{1, 0, 0}, {4, 7, 0}, {0x20, 5, 0}},
         {{owner, false, R | W | X}, {group, true, R | W | X}, {group, false, 0}, {everyone, true, R | X}}},
        {"0000", {{1, 0, 0}, {4, 0, 0}, {0x20, 0, 0}}, {}},
        // Named entries are limited by the mask; the owner's own named
        // entry is ignored.
        {"acl",
         {{1, 7, 0}, {2, 7, 600}, {2, 4, 500}, {4, 4, 0}, {8, 6, 60}, {0x10, 4, 0}, {0x20, 1, 0}},
         {{owner, true, R | W | X},
          {Platform::UserSid(600), true, R},
          {Platform::UserSid(600), false, X},
          {group, true, R},
          {group, false, X},
          {Platform::GroupSid(60), true, R},
          {Platform::GroupSid(60), false, X},
          {everyone, true, X}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<AccessEntry> mapped = Platform::MapAccessList({500, 50, c.entries});
        std::vector<AccessEntry> expected;
        // The table may spell out a denial that comes to nothing, as for the group in 0075: others
        // hold 5, the group holds 7, nothing is left to deny. The mapping is to leave such entries
        // out, so they are dropped here too.
        for (const AccessEntry& entry : c.expected)
            if (entry.mask != 0)
                expected.push_back(entry);
        ASSERT_EQ(mapped.size(), expected.size());
        // Compared by position, since order is part of the result: in 0604 the group's denial must
        // stand before the entry that lets everyone read.
        for (std::size_t i = 0; i < mapped.size(); ++i) {
            EXPECT_EQ(mapped[i].sid, expected[i].sid) << i;
            EXPECT_EQ(mapped[i].allowed, expected[i].allowed) << i;
            EXPECT_EQ(mapped[i].mask, expected[i].mask) << i;
        }
    }
}

TEST(FileAccessListTest, OnlyRootsIdentifierReadsEveryFile)
{
    const Platform::SidBytes root = Platform::UserSid(0);
    // Each refused case departs from root's SID in one respect. "another authority" keeps the
    // sub-authorities 1 and 0, and "a third sub-authority" begins with them and is 4 bytes longer.
    // "cut short" passes root's own bytes with a size one too small, so the size must be checked
    // as well as the content.
    const struct {
        const char* what;
        Platform::SidBytes sid;
        std::size_t size;
        bool every;
    } cases[] = {
        {"root", root, root.size(), true},
        {"root's group", Platform::GroupSid(0), root.size(), false},
        {"uid 1", Platform::UserSid(1), root.size(), false},
        {"another authority", Platform::MakeSid(Platform::SID_AUTHORITY_NT, {1, 0}), root.size(), false},
        {"a third sub-authority", Platform::MakeSid(Platform::SID_AUTHORITY_UNIX, {1, 0, 0}), root.size() + 4, false},
        {"cut short", root, root.size() - 1, false},
        {"empty", {}, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::ReadsEveryFile(c.sid.data(), c.size), c.every) << c.what;
}
