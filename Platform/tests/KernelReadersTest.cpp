// The readers of one object's right, and their narrowing by the rights of
// the folders above, over access lists made by hand and accounts described
// in files (the KYTO_ACCOUNT_FILES seam): kyt-fa (41001) in kyt-fg1
// (41010), kyt-fb (41002) whose primary group is kyt-fg1, kyt-fc (41003)
// in kyt-fg2 (41011), with kyt-fa.

#include <Platform/KernelReaders.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace KernelReadersTesting {

using Platform::AclEntry;
using Platform::FileAccessList;
using Platform::KernelReaders;

// These ids must agree with the account files written in SetUp. ROOT serves as both a user and a
// group id.
constexpr std::uint32_t ROOT = 0, FA = 41001, FB = 41002, FC = 41003, G1 = 41010, G2 = 41011;

// Spells a SID out so that a failed comparison can be read: user 41001 becomes S-1-22-1-41001. The
// sub-authority count is taken from the bytes themselves, so the argument must hold a whole SID.
// The revision is written as a fixed 1.
std::string Text(const Platform::SidBytes& sid)
{
    std::string text = "S-1-" + std::to_string(Platform::SidAuthority(sid.data()));
    for (std::size_t i = 0; i < Platform::SidSubAuthorityCount(sid.data()); ++i)
        text += "-" + std::to_string(Platform::SidSubAuthority(sid.data(), i));
    return text;
}

// Keeps the order of the SIDs; the tests sort the result before comparing.
std::vector<std::string> Texts(const std::vector<Platform::SidBytes>& sids)
{
    std::vector<std::string> texts;
    for (const Platform::SidBytes& sid : sids)
        texts.push_back(Text(sid));
    return texts;
}

// Written out by hand rather than through UserSid, so an expectation does not rest on the code
// that makes the SIDs.
std::string User(std::uint32_t uid)
{
    return "S-1-22-1-" + std::to_string(uid);
}

// The 2 where a user has 1 keeps a group apart from a user of the same number, such as 41001,
// which is both here.
std::string Group(std::uint32_t gid)
{
    return "S-1-22-2-" + std::to_string(gid);
}

const std::string EVERYONE = "S-1-1-0";

// Splits an octal mode into its three classes: 0640 gives 6, 4 and 0. The entry ids stay 0 because
// owner and group are carried by the list's first two fields.
FileAccessList Mode(std::uint32_t owner, std::uint32_t group, unsigned mode)
{
    return {owner,
            group,
            {{Platform::ACL_TAG_USER_OBJ, static_cast<std::uint16_t>((mode >> 6) & 7), 0},
             {Platform::ACL_TAG_GROUP_OBJ, static_cast<std::uint16_t>((mode >> 3) & 7), 0},
             {Platform::ACL_TAG_OTHER, static_cast<std::uint16_t>(mode & 7), 0}}};
}

// Points account lookups at files of the test's own, so the results do not depend on the accounts
// of the machine.
class KernelReadersTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_Files = std::make_unique<Vorsk::Testing::ScratchDirectory>();
        // kyt-fb has 41010 as its primary group but is not named in that group's line below. Its
        // membership can be found only by reading passwd as well as group.
        m_Files->Create("passwd", "kyt-fa:x:41001:41001::/:/bin/sh\n"
                                  "kyt-fb:x:41002:41010::/:/bin/sh\n"
                                  "kyt-fc:x:41003:41003::/:/bin/sh\n");
        // kyt-fg1 holds kyt-fa and, through passwd, kyt-fb; kyt-fg2 holds kyt-fc and kyt-fa. Only
        // kyt-fa is in both, which the "two groups" case below relies on.
        m_Files->Create("group", "kyt-fa:x:41001:\n"
                                 "kyt-fc:x:41003:\n"
                                 "kyt-fg1:x:41010:kyt-fa\n"
                                 "kyt-fg2:x:41011:kyt-fc,kyt-fa\n");
        ::setenv("KYTO_ACCOUNT_FILES", m_Files->Path().c_str(), 1);
    }
    // The variable goes first; the folder it names is removed later, with the fixture's member.
    void TearDown() override { ::unsetenv("KYTO_ACCOUNT_FILES"); }

    std::unique_ptr<Vorsk::Testing::ScratchDirectory> m_Files;
};

TEST_F(KernelReadersTest, EachRightTakesOnlyTheEntriesThatHoldIt)
{
    // Read and search share bits of their masks: a right is never taken for
    // the other.
    const struct {
        const char* what;
        // In the masked lists the group entries hold 5 and the mask 4, so 5 & 4 = 4 leaves read
        // and takes search away. The owner's 7 is not masked, so root keeps both rights.
        FileAccessList list;
        // One bit of a class's octal digit: 4 is read, 1 is search.
        std::uint16_t permission;
        std::vector<std::string> allowed;
        // A class is listed as denied only if others hold the right and it does not. 0604 denies
        // the group read, but 0711 denies nobody read, because others have none to give.
        std::vector<std::string> denied;
    } cases[] = {
        {"0711 read", Mode(FA, G1, 0711), 4, {User(FA)}, {}},
        {"0711 search", Mode(FA, G1, 0711), 1, {EVERYONE, User(FA), Group(G1)}, {}},
        {"0644 search", Mode(FA, G1, 0644), 1, {}, {}},
        {"0604 read", Mode(FA, G1, 0604), 4, {EVERYONE, User(FA)}, {Group(G1)}},
        {"0705 search", Mode(FA, G1, 0705), 1, {EVERYONE, User(FA)}, {Group(G1)}},
        // The mask leaves the group entries reading, not searching.
        {"masked search",
         {ROOT, G2, {{Platform::ACL_TAG_USER_OBJ, 7, 0}, {Platform::ACL_TAG_GROUP_OBJ, 5, 0},
                     {Platform::ACL_TAG_GROUP, 5, G1}, {Platform::ACL_TAG_MASK, 4, 0}, {Platform::ACL_TAG_OTHER, 0, 0}}},
         1, {User(ROOT)}, {}},
        {"masked read",
         {ROOT, G2, {{Platform::ACL_TAG_USER_OBJ, 7, 0}, {Platform::ACL_TAG_GROUP_OBJ, 5, 0},
                     {Platform::ACL_TAG_GROUP, 5, G1}, {Platform::ACL_TAG_MASK, 4, 0}, {Platform::ACL_TAG_OTHER, 0, 0}}},
         4, {User(ROOT), Group(G1), Group(G2)}, {}},
        {"named user search",
         {ROOT, ROOT, {{Platform::ACL_TAG_USER_OBJ, 7, 0}, {Platform::ACL_TAG_USER, 5, FC},
                       {Platform::ACL_TAG_GROUP_OBJ, 0, 0}, {Platform::ACL_TAG_MASK, 5, 0}, {Platform::ACL_TAG_OTHER, 0, 0}}},
         1, {User(ROOT), User(FC)}, {}},
    };
    for (const auto& c : cases) {
        const KernelReaders readers = KernelReaders::Of(c.list, c.permission);
        // The order of the SIDs is not part of what is checked, so both sides are sorted. The
        // table is const, hence the copies.
        std::vector<std::string> allowed = c.allowed, denied = c.denied;
        std::sort(allowed.begin(), allowed.end());
        std::sort(denied.begin(), denied.end());
        std::vector<std::string> gotAllowed = Texts(readers.AllowedSids()), gotDenied = Texts(readers.DeniedSids());
        std::sort(gotAllowed.begin(), gotAllowed.end());
        std::sort(gotDenied.begin(), gotDenied.end());
        EXPECT_EQ(gotAllowed, allowed) << c.what;
        EXPECT_EQ(gotDenied, denied) << c.what;
    }
}

TEST_F(KernelReadersTest, FoldersNarrowAndNeverWiden)
{
    // A reader stays only if the file and each folder let him through, and a group may have to be
    // split into its members. In "two groups" kyt-fg1 may read and kyt-fg2 may search, so kyt-fa
    // alone of the listed accounts is left, beside root.
    const struct {
        const char* what;
        FileAccessList file;
        std::vector<FileAccessList> folders; // from the root down
        std::vector<std::string> allowed;
        // Denials are carried along, not worked off: with the file 0040 of kyt-fc, the owner's
        // denial remains even though the folder leaves only kyt-fb allowed.
        std::vector<std::string> denied;
    } cases[] = {
        // Every folder searchable by all: the file's own entries, as stored
        // before folders were looked at.
        {"open folders", Mode(FA, G1, 0644), {Mode(ROOT, ROOT, 0755), Mode(FB, G1, 0711)},
         {User(FA), Group(G1), EVERYONE}, {}},
        {"a 0700 folder of kyt-fa", Mode(FB, G1, 0644), {Mode(ROOT, ROOT, 0755), Mode(FA, FA, 0700)}, {User(FA)}, {}},
        {"a 0700 folder of another", Mode(FB, G1, 0600), {Mode(FA, FA, 0700)}, {}, {}},
        // The group's members who may read: kyt-fb through its primary
        // group, kyt-fa listed; the file's group entry and the folder's.
        {"a 0750 folder of a group", Mode(ROOT, G1, 0640), {Mode(ROOT, G1, 0750)}, {User(ROOT), Group(G1)}, {}},
        {"two groups", Mode(ROOT, G1, 0640), {Mode(ROOT, G2, 0710)}, {User(ROOT), User(FA)}, {}},
        {"a user and a group he is not in", Mode(FC, G1, 0040), {Mode(FB, FB, 0700)}, {User(FB)}, {User(FC)}},
        // A folder's denial stays: the owner who may not search it.
        {"a 0075 folder", Mode(ROOT, ROOT, 0644), {Mode(FA, G1, 0075)}, {User(ROOT), Group(ROOT), EVERYONE},
         {User(FA)}},
    };
    for (const auto& c : cases) {
        // One set of account groups serves all the narrowing of a case; the next case starts with
        // a new one.
        Platform::AccountGroups groups;
        KernelReaders readers = KernelReaders::Of(c.file, 4);
        // Made without a list, this must stand for no restriction at all. If it meant nobody, the
        // first Narrow would leave nobody and "open folders" would lose its readers.
        KernelReaders searchers;
        // The folders are first combined among themselves, each by its search right (1), and the
        // file's read right (4) is then narrowed once by the outcome.
        for (const FileAccessList& folder : c.folders)
            searchers.Narrow(KernelReaders::Of(folder, 1), groups);
        readers.Narrow(searchers, groups);
        std::vector<std::string> allowed = c.allowed, denied = c.denied;
        std::sort(allowed.begin(), allowed.end());
        std::sort(denied.begin(), denied.end());
        std::vector<std::string> gotAllowed = Texts(readers.AllowedSids()), gotDenied = Texts(readers.DeniedSids());
        std::sort(gotAllowed.begin(), gotAllowed.end());
        std::sort(gotDenied.begin(), gotDenied.end());
        EXPECT_EQ(gotAllowed, allowed) << c.what;
        EXPECT_EQ(gotDenied, denied) << c.what;
    }
}

} // namespace KernelReadersTesting
