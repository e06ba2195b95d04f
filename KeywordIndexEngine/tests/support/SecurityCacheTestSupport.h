#pragma once
// What the security cache's tests share: accounts described in files (the
// account database seam, so no test needs root), a folder for the cache's
// files, a stand-in for the container's settings, identities of the test
// accounts, and the stored pairs read back from the files as text.
//
// Accounts: users alice (1000), bob (1001), carol (1002), dave (1003);
// groups alice (1000), users (100: alice, bob, and carol by primary group),
// staff (200: bob), empty (300).

#include <KeywordIndexEngine/FileSecurityCache.h>
#include <KeywordIndexEngine/FileSecurityCacheTrees.h>

#include <VorskSecurity/VorskSecurityIDCache.h>
#include <VorskWindows/VorskNTNetwork.h>

#include <Platform/SecurityIdentifier.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan::SecurityCacheTesting {

using VorskSecurity::NetworkID;
using PairTexts = std::set<std::pair<std::string, std::string>>;

inline const char* const DEFAULT_PASSWD = "alice:x:1000:1000::/:/bin/sh\n"
                                          "bob:x:1001:1001::/:/bin/sh\n"
                                          "carol:x:1002:100::/:/bin/sh\n"
                                          "dave:x:1003:1003::/:/bin/sh\n";
inline const char* const DEFAULT_GROUP = "alice:x:1000:\n"
                                         "users:x:100:alice,bob\n"
                                         "staff:x:200:bob\n"
                                         "empty:x:300:\n";

// The container's settings as the cache reads them.
struct TestContainerConfig {
    std::string folder;
    std::u16string profile;
    mutable VorskThread::ReadWriteSemaphore lock;

    void ReadLock() const { lock.ReadLock(); }
    void ReadUnlock() const { lock.ReadUnlock(); }
    std::string GetIndexFilesPathAsString() const { return folder; }
    const std::u16string& GetMapiProfile() const { return profile; }
};

inline NetworkID LocalGroup(std::uint32_t gid)
{
    const Platform::SidBytes sid = Platform::GroupSid(gid);
    return NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size()), u"");
}

inline NetworkID LocalUser(std::uint32_t uid)
{
    const Platform::SidBytes sid = Platform::UserSid(uid);
    return NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size()), u"");
}

// "S-1-22-2-100", "mail:server/group" for a mail-server identity, "empty"
// without identifier, "invalid" for bytes that form no SID.
inline std::string Text(const NetworkID& identity)
{
    if (identity.IsExchangeNetworkID())
        return "mail:" + Vorsk::Testing::Utf8(identity.GetExchangeServer()) + "/" +
               Vorsk::Testing::Utf8(identity.GetExchangeGroup());
    if (!identity.GetSIDSP())
        return "empty";
    if (!identity.GetSIDSP()->HasValidSID())
        return "invalid";
    std::string text;
    identity.GetSIDSP()->AsString(text);
    return text;
}

inline std::vector<std::string> Texts(const std::vector<NetworkID>& identities)
{
    std::vector<std::string> texts;
    for (const NetworkID& identity : identities)
        texts.push_back(Text(identity));
    return texts;
}

// The committed content of the cache's files (the cache must be closed).
struct StoredCache {
    PairTexts groupSet;
    PairTexts memberSet;
    std::vector<std::pair<std::string, std::string>> groupOrder;
    std::vector<std::string> queue;
};

inline StoredCache ReadStoredCache(const std::string& folder)
{
    StoredCache stored;
    {
        SecurityCacheGroupSet groups(folder, true);
        for (const SecurityCachePair& pair : groups) {
            stored.groupSet.emplace(Text(pair.first), Text(pair.second));
            stored.groupOrder.emplace_back(Text(pair.first), Text(pair.second));
        }
    }
    {
        SecurityCacheMemberSet members(folder, true);
        for (const SecurityCachePair& pair : members)
            stored.memberSet.emplace(Text(pair.first), Text(pair.second));
    }
    SecurityCacheExpansionQueue queue(folder, true);
    for (const NetworkID& group : queue)
        stored.queue.push_back(Text(group));
    return stored;
}

class SecurityCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteAccounts(DEFAULT_PASSWD, DEFAULT_GROUP);
        ::setenv("KYTO_ACCOUNT_FILES", m_Accounts.Path().c_str(), 1);
        ForgetAccounts();
        config.folder = m_Files.Path();
    }
    void TearDown() override
    {
        ForgetAccounts();
        ::unsetenv("KYTO_ACCOUNT_FILES");
    }

    void WriteAccounts(const std::string& passwd, const std::string& group)
    {
        m_Accounts.Create("passwd", passwd);
        m_Accounts.Create("group", group);
    }
    static void ForgetAccounts()
    {
        VorskWindows::NTNetwork::ClearCache();
        VorskSecurity::SecurityIDCache::Clear();
    }

    Vorsk::SmartPtr<FileSecurityCache> Open(bool readOnly = false)
    {
        return Vorsk::SmartPtr<FileSecurityCache>(new FileSecurityCache(config, readOnly));
    }
    static void CommitCache(FileSecurityCache& cache)
    {
        cache.Lock();
        cache.PreCommit();
        cache.Commit();
        cache.Unlock();
    }
    static void Expand(FileSecurityCache& cache)
    {
        ASSERT_TRUE(cache.WaitForExpansions(20000)) << "the expansion did not end";
    }
    static std::vector<std::string> Retrieve(FileSecurityCache& cache, const std::vector<NetworkID>& identities)
    {
        std::vector<NetworkID> result;
        cache.RetrieveLocalNetworkIDs(identities, result);
        return Texts(result);
    }

    Vorsk::Testing::ScratchDirectory m_Accounts;
    Vorsk::Testing::ScratchDirectory m_Files;
    TestContainerConfig config;
};

} // namespace Tolvan::SecurityCacheTesting
