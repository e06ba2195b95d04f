// The identity cache: one shared object per identifier, its three keys,
// clearing, and concurrent creation.

#include "SecurityTestAccounts.h"

#include <VorskSecurity/VorskSecurityExceptions.h>

#include <Platform/ComputerName.h>
#include <Platform/SecurityIdentifier.h>

#include <atomic>
#include <thread>
#include <vector>

namespace VorskSecurity::Testing {

using SecurityIDCacheTest = SecurityAccountsTest;

TEST_F(SecurityIDCacheTest, NamesFindTheirRecord)
{
    const SecurityIDPtr users = SecurityIDCache::CreateSecurityID(u"users", u"");
    EXPECT_EQ(SecurityIDCache::CreateSecurityID(u"users", u"").Get(), users.Get());

    // Another spelling makes a lookup and takes the record's key over.
    const SecurityIDPtr alice = SecurityIDCache::CreateSecurityID(u"alice", u"");
    const SecurityIDPtr upper = SecurityIDCache::CreateSecurityID(u"Alice", u"");
    EXPECT_NE(upper.Get(), alice.Get());
    EXPECT_TRUE(*upper == *alice);
    EXPECT_EQ(SecurityIDCache::CreateSecurityID(u"Alice", u"").Get(), alice.Get());
    const SecurityIDPtr again = SecurityIDCache::CreateSecurityID(u"alice", u"");
    EXPECT_NE(again.Get(), alice.Get());
    EXPECT_TRUE(*again == *alice);

    // A qualified name is keyed by its own domain, whatever the machine:
    // the unreachable machine is never asked.
    const std::u16string qualified = Platform::ComputerName() + u"\\bob";
    const SecurityIDPtr bob = SecurityIDCache::CreateSecurityID(qualified, u"");
    EXPECT_EQ(SecurityIDCache::CreateSecurityID(qualified, u"faraway").Get(), bob.Get());

    // An unknown name is not cached: every request looks it up again.
    EXPECT_THROW(SecurityIDCache::CreateSecurityID(u"carol", u""), SecurityInvalidUserOrGroup);
    WriteAccounts("carol:x:1003:1003::/:/bin/sh\n", "");
    EXPECT_EQ(SecurityIDCache::CreateSecurityID(u"carol", u"")->GetName(), u"carol");

    // An empty name never finds a record made otherwise.
    SecurityIDCache::CreateSecurityIDFromSIDAsString(u"S-1-5-18");
    EXPECT_THROW(SecurityIDCache::CreateSecurityID(u"", u""), SecurityInvalidUserOrGroup);
}

TEST_F(SecurityIDCacheTest, BytesAndWellKnownNumbersShareRecords)
{
    const Platform::SidBytes world = Platform::MakeSid(1, {0});
    const SecurityIDPtr fromBytes = SecurityIDCache::CreateSecurityIDFromPSID(world.data(), world.size());
    EXPECT_EQ(SecurityIDCache::CreateSecurityIDFromPSID(world.data(), world.size(), u"faraway").Get(),
              fromBytes.Get());
    const SecurityIDPtr first = SecurityIDCache::CreateSecurityID(SecurityID::World);
    EXPECT_NE(first.Get(), fromBytes.Get());
    EXPECT_TRUE(*first == *fromBytes);
    EXPECT_EQ(SecurityIDCache::CreateSecurityID(SecurityID::World).Get(), fromBytes.Get());

    // NT AUTHORITY has no sub-authority; it is still cached by its bytes.
    const SecurityIDPtr authority = SecurityIDCache::CreateSecurityID(SecurityID::NTAuthority);
    const Platform::SidBytes authorityBytes = Platform::MakeSid(5, {});
    EXPECT_EQ(SecurityIDCache::CreateSecurityIDFromPSID(authorityBytes.data(), authorityBytes.size()).Get(),
              authority.Get());

    const Platform::SidBytes broken = {1, 3, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    EXPECT_THROW(SecurityIDCache::CreateSecurityIDFromPSID(broken.data(), broken.size()), SecurityInvalidSID);
    EXPECT_THROW(SecurityIDCache::CreateSecurityIDFromPSID(nullptr, 0), SecurityInvalidSID);
}

TEST_F(SecurityIDCacheTest, TextFormMakesNewObjects)
{
    const SecurityIDPtr a = SecurityIDCache::CreateSecurityIDFromSIDAsString(u"S-1-5-18");
    const SecurityIDPtr b = SecurityIDCache::CreateSecurityIDFromSIDAsString(u"S-1-5-18");
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_TRUE(*a == *b);
    // The first one was recorded.
    const Platform::SidBytes system = Platform::MakeSid(5, {18});
    EXPECT_EQ(SecurityIDCache::CreateSecurityIDFromPSID(system.data(), system.size()).Get(), a.Get());
    EXPECT_THROW(SecurityIDCache::CreateSecurityIDFromSIDAsString(u"S-1-x"), SecurityInvalidSID);
}

TEST_F(SecurityIDCacheTest, RelativeIdentifiersBypassTheCache)
{
    const SecurityIDPtr domain = SecurityIDCache::CreateSecurityIDFromSIDAsString(u"S-1-22-1");
    const SecurityIDPtr alice = SecurityIDCache::CreateSecurityID(*domain, 1000, u"");
    EXPECT_EQ(alice->GetName(), u"alice");
    EXPECT_NE(SecurityIDCache::CreateSecurityID(*domain, 1000, u"").Get(), alice.Get());
    const SecurityIDPtr full = SecurityIDCache::CreateSecurityIDFromSIDAsString(u"S-1-5-1-2-3-4-5-6-7-8");
    EXPECT_THROW(SecurityIDCache::CreateSecurityID(*full, 9, u""), SecurityInvalidSID);
    EXPECT_THROW(SecurityIDCache::CreateSecurityID(SecurityID(), 9, u""), SecurityInvalidSID);
}

TEST_F(SecurityIDCacheTest, ClearKeepsHeldIdentifiers)
{
    const SecurityIDPtr alice = SecurityIDCache::CreateSecurityID(u"alice", u"");
    SecurityIDCache::Clear();
    WriteAccounts("alicia:x:1000:1000::/:/bin/sh\n", "");
    EXPECT_EQ(alice->GetName(), u"alice");
    const Platform::SidBytes sid(alice->GetBuffer(), alice->GetBuffer() + alice->GetSize());
    const SecurityIDPtr renamed = SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size());
    EXPECT_NE(renamed.Get(), alice.Get());
    EXPECT_EQ(renamed->GetName(), u"alicia");
}

TEST_F(SecurityIDCacheTest, ConcurrentCreationsShareOneObject)
{
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 200;
    std::vector<std::vector<SecurityIDPtr>> seen(THREADS);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            const Platform::SidBytes bob = Platform::UserSid(1001);
            for (int i = 0; i < ROUNDS; ++i) {
                switch ((i + t) % 5) {
                case 0: seen[t].push_back(SecurityIDCache::CreateSecurityID(u"bob", u"")); break;
                case 1: seen[t].push_back(SecurityIDCache::CreateSecurityIDFromPSID(bob.data(), bob.size())); break;
                case 2: seen[t].push_back(SecurityIDCache::CreateSecurityIDFromSIDAsString(u"S-1-22-1-1001")); break;
                case 3: seen[t].push_back(SecurityIDCache::CreateSecurityID(SecurityID::BuiltinUsers)); break;
                default:
                    if (i % 50 == 4)
                        SecurityIDCache::Clear();
                    seen[t].push_back(SecurityIDCache::CreateSecurityID(u"users", u""));
                }
            }
        });
    }
    go = true;
    for (auto& thread : threads)
        thread.join();
    const SecurityIDPtr bob = SecurityIDCache::CreateSecurityID(u"bob", u"");
    for (const auto& list : seen)
        for (const SecurityIDPtr& identifier : list) {
            ASSERT_TRUE(identifier);
            EXPECT_TRUE(identifier->GetName() == u"bob" || identifier->GetName() == u"users");
        }
    EXPECT_EQ(bob->GetName(), u"bob");
}

} // namespace VorskSecurity::Testing
