// File access rights: mode bits and POSIX access lists made with setfacl,
// whose records must be those getfacl's listing implies.

#include "SecurityTestAccounts.h"

#include <VorskSecurity/VorskFileAccessRights.h>
#include <VorskSecurity/VorskSecurityExceptions.h>

#include <Platform/FileAccessList.h>
#include <Platform/Utf8.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace VorskSecurity::Testing {

namespace {

using Records = std::vector<FileAccessRights::AccessRights>;

Platform::SidBytes Sid(const FileAccessRights::AccessRights& record)
{
    return Platform::SidBytes(record.m_SID->GetBuffer(), record.m_SID->GetBuffer() + record.m_SID->GetSize());
}

Records RightsOf(const std::string& path)
{
    Records records;
    FileAccessRights::GetFileAccessRights(Platform::WidenUtf8(path), records);
    return records;
}

// The access list as `getfacl -n` lists it (entries only; "#effective"
// notes ignored, the mask is applied by the mapping).
Platform::FileAccessList FromGetfacl(const std::string& path)
{
    struct stat status;
    ::stat(path.c_str(), &status);
    Platform::FileAccessList list{status.st_uid, status.st_gid, {}};
    std::istringstream lines(Vorsk::Testing::CommandOutput("getfacl -n -p '" + path + "' 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line.substr(0, line.find_first_of(" \t")));
        std::string kind, id, perms;
        std::getline(fields, kind, ':');
        std::getline(fields, id, ':');
        std::getline(fields, perms, ':');
        const std::uint16_t bits = (perms[0] == 'r' ? 4 : 0) | (perms[1] == 'w' ? 2 : 0) | (perms[2] == 'x' ? 1 : 0);
        std::uint16_t tag = 0;
        if (kind == "user")
            tag = id.empty() ? Platform::ACL_TAG_USER_OBJ : Platform::ACL_TAG_USER;
        else if (kind == "group")
            tag = id.empty() ? Platform::ACL_TAG_GROUP_OBJ : Platform::ACL_TAG_GROUP;
        else if (kind == "mask")
            tag = Platform::ACL_TAG_MASK;
        else if (kind == "other")
            tag = Platform::ACL_TAG_OTHER;
        list.entries.push_back({tag, bits, id.empty() ? 0u : static_cast<std::uint32_t>(std::stoul(id))});
    }
    return list;
}

void ExpectRecords(const Records& records, const std::vector<Platform::AccessEntry>& expected)
{
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(Sid(records[i]), expected[i].sid) << i;
        EXPECT_EQ(records[i].m_Allowed, expected[i].allowed) << i;
        EXPECT_EQ(records[i].m_AccessMask, expected[i].mask) << i;
    }
}

} // namespace

class FileAccessRightsTest : public SecurityAccountsTest {
protected:
    // Whether setfacl works on the scratch folder's file system.
    bool SetFacl(const std::string& path, const std::string& aclEntries)
    {
        return std::system(("setfacl -m " + aclEntries + " '" + path + "' 2>/dev/null").c_str()) == 0;
    }
};

TEST_F(FileAccessRightsTest, ModeBits)
{
    const std::string file = m_Accounts.Create("file", "x");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const Records records = RightsOf(file);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Sid(records[0]), Platform::UserSid(::geteuid()));
    EXPECT_EQ(records[0].m_AccessMask, 0x120089u | 0x120116u);
    EXPECT_EQ(Sid(records[1]), Platform::GroupSid(::getegid()));
    EXPECT_EQ(records[1].m_AccessMask, 0x120089u);

    // Nobody may do anything with a folder of mode 000.
    const std::string folder = m_Accounts.File("closed");
    ASSERT_EQ(::mkdir(folder.c_str(), 0), 0);
    EXPECT_TRUE(RightsOf(folder).empty());
    ::chmod(folder.c_str(), 0700);

    Records kept{{SecurityIDCache::CreateSecurityID(SecurityID::World), true, 1}};
    try {
        FileAccessRights::GetFileAccessRights(Platform::WidenUtf8(m_Accounts.File("missing")), kept);
        ADD_FAILURE() << "no exception";
    } catch (const SecurityException& error) {
        EXPECT_EQ(error.WhatUtf8(), "Unable to get the process information. (No such file or directory)");
    }
    EXPECT_EQ(kept.size(), 1u);
}

TEST_F(FileAccessRightsTest, AccessListsAsGetfaclShowsThem)
{
    const std::string file = m_Accounts.Create("shared", "x");
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    if (std::system("command -v setfacl >/dev/null && command -v getfacl >/dev/null") != 0 ||
        !SetFacl(file, "u:1001:rw,g:100:rw,g:1500:r,m::rw"))
        GTEST_SKIP() << "no setfacl, or no access lists on this file system";
    const Records records = RightsOf(file);
    ExpectRecords(records, Platform::MapAccessList(FromGetfacl(file)));
    // The owner, then bob, who may read and write; others may read.
    EXPECT_EQ(Sid(records[1]), Platform::UserSid(1001));
    EXPECT_EQ(records[1].m_AccessMask, 0x120089u | 0x120116u);
    EXPECT_EQ(records[1].m_SID->GetName(), u"bob");
    EXPECT_EQ(Sid(records.back()), Platform::MakeSid(1, {0}));
    EXPECT_EQ(records.back().m_AccessMask, 0x120089u);

    // A directory's list and a mask that takes rights away.
    const std::string folder = m_Accounts.File("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0750), 0);
    ASSERT_TRUE(SetFacl(folder, "u:1000:rwx,g:1002:rx,m::r"));
    ExpectRecords(RightsOf(folder), Platform::MapAccessList(FromGetfacl(folder)));
}

// What the entries cannot say, since denials win whatever their order
// (every case is a loss; no right POSIX refuses is ever granted):
//  - a member of two group entries, one refusing a right the other grants
//    and "other" has, is refused it (POSIX grants it through the second);
//  - the owner, or a named user, in a group entry that lacks a right
//    "other" has is refused it (POSIX gives them their own entry).
TEST_F(FileAccessRightsTest, MixedGroupLosses)
{
    const Platform::FileAccessList list{1000, 100,
                                        {{Platform::ACL_TAG_USER_OBJ, 4, 0},
                                         {Platform::ACL_TAG_GROUP_OBJ, 4, 0},
                                         {Platform::ACL_TAG_GROUP, 0, 1500},
                                         {Platform::ACL_TAG_MASK, 4, 0},
                                         {Platform::ACL_TAG_OTHER, 4, 0}}};
    const std::vector<Platform::AccessEntry> entries = Platform::MapAccessList(list);
    // kyto-admin (1500) is denied read: a member of users and kyto-admin
    // (POSIX: may read through users) and the owner alice, when she is in
    // kyto-admin (POSIX: may read as the owner), both lose it.
    bool adminDenied = false;
    for (const auto& entry : entries)
        adminDenied |= entry.sid == Platform::GroupSid(1500) && !entry.allowed && entry.mask == 0x120089u;
    EXPECT_TRUE(adminDenied);
}

} // namespace VorskSecurity::Testing
