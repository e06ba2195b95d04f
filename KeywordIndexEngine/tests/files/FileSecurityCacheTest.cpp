// The security cache: its key orders and records, the expansion of local
// groups over accounts described in files and of distribution lists over
// the in-memory mail provider, the widening of a caller's identities, and
// the read-only cache.

#include "../support/SecurityCacheTestSupport.h"

#include <VorskMAPI/VorskEntryID.h>

#include <PlatformMAPI/InMemoryMail.h>
#include <PlatformMAPI/MAPITags.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <algorithm>

namespace Tolvan::SecurityCacheTesting {

namespace {

using VorskSecurity::SecurityID;
namespace Mail = Platform::InMemoryMail;

// An identity read from its stream form, as stored in a document's rights:
// any name, domain and type, no lookup.
NetworkID StreamedIdentity(const Platform::SidBytes& sid, const std::u16string& name, const std::u16string& domain,
                           SecurityID::SIDType type, const Platform::SidBytes& machineSid = {},
                           const std::u16string& machine = {})
{
    // Writes the fields by hand and lets NetworkID read them back, so the order of writes must
    // match its reading operator exactly; a changed stream form has to be changed here too.
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    const auto identifier = [&stream](const Platform::SidBytes& bytes, const std::u16string& account,
                                      const std::u16string& accountDomain, SecurityID::SIDType accountType) {
        // The byte count is a 16-bit field written ahead of the raw identifier, so the reader
        // knows its length before the bytes follow.
        stream << account << accountDomain << static_cast<std::uint32_t>(accountType)
               << static_cast<std::uint16_t>(bytes.size()) << std::uint8_t{1};
        stream.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    };
    // The third byte announces whether a second identifier, that of the machine, follows the
    // first. It must agree with the condition below, or the reader would expect bytes that are not
    // there.
    stream << std::uint8_t{0} << std::uint8_t{1} << static_cast<std::uint8_t>(machineSid.empty() ? 0 : 1);
    identifier(sid, name, domain, type);
    if (!machineSid.empty())
        identifier(machineSid, machine, machine, SecurityID::Domain);
    NetworkID identity;
    stream >> identity;
    return identity;
}

NetworkID DomainGroup(std::uint32_t rid)
{
    // Builds S-1-5-21-7-8-9-rid. With five sub-authorities it is longer than the local
    // identifiers, which have two, and it has type Group where local groups have Alias.
    return StreamedIdentity(Platform::MakeSid(5, {21, 7, 8, 9, rid}), u"domain group", u"corp", SecurityID::Group);
}

std::string Record(const NetworkID& identity)
{
    return Vorsk::Testing::Encode(identity);
}

std::string Record(const NetworkID& group, const NetworkID& member)
{
    // Group first, then member. Both pair orders read this same key form; they differ in which
    // half they compare first.
    return Record(group) + Record(member);
}

// The record borrows the string's bytes, so the string must outlive it. Keys carry everything,
// hence the null value of size 0.
VorskBTree::Record AsRecord(const std::string& bytes)
{
    return VorskBTree::Record{reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              static_cast<std::uint32_t>(bytes.size()), nullptr, 0};
}

class SecurityCacheKeyTest : public SecurityCacheTest {
protected:
    // Identities in NetworkID order: mail-server ones, then SID ones.
    std::vector<NetworkID> Ordered()
    {
        // The position in this table is the expected rank, and the tests rely on it. The server is
        // compared before the entry, so "0a" on mail02 follows "0a02" on mail01, and the empty
        // identity stands between the mail-server ones and the SID ones.
        return {
            NetworkID(u"0a01", u"mail01"),
            NetworkID(u"0a02", u"mail01"),
            NetworkID(u"0a", u"mail02"),
            NetworkID(),
            // S-1-5-32-544 of two machines: the machine's name decides.
            StreamedIdentity(Platform::MakeSid(5, {32, 544}), u"administrators", u"alpha", SecurityID::Alias,
                             Platform::MakeSid(5, {21, 1, 1, 1}), u"alpha"),
            StreamedIdentity(Platform::MakeSid(5, {32, 544}), u"administrators", u"beta", SecurityID::Alias,
                             Platform::MakeSid(5, {21, 2, 2, 2}), u"beta"),
            // Same size: authority 22 after 5, then users before groups.
            LocalUser(1000),
            LocalGroup(100),
            LocalGroup(200),
            // Longer identifiers last.
            DomainGroup(512),
            DomainGroup(513),
        };
    }
};

TEST_F(SecurityCacheKeyTest, QueueOrderIsTheIdentitiesOrder)
{
    const std::vector<NetworkID> identities = Ordered();
    for (std::size_t i = 0; i < identities.size(); ++i) {
        for (std::size_t j = 0; j < identities.size(); ++j) {
            const std::string a = Record(identities[i]);
            const std::string b = Record(identities[j]);
            // The tree compares serialized keys while the rest of the code compares NetworkID
            // objects; both must agree for all pairs and in both directions. With i == j both
            // sides are false, as a strict order demands.
            EXPECT_EQ(SecurityCacheNetworkIDSort()(AsRecord(a), AsRecord(b)), identities[i] < identities[j])
                << i << " against " << j;
            EXPECT_EQ(i < j, identities[i] < identities[j]) << "the table is not in order at " << i;
        }
    }
    // Truncated keys never throw and never read past their end.
    const std::string whole = Record(identities[4]);
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const std::string cut = whole.substr(0, size);
        // Fails just when the cut key orders after the whole one, so a truncated key may come
        // before it or count as equal. Entry 4 is used because its stream form holds two
        // identifiers and so has more places to be cut.
        EXPECT_TRUE(SecurityCacheNetworkIDSort()(AsRecord(cut), AsRecord(whole)) ||
                    !SecurityCacheNetworkIDSort()(AsRecord(whole), AsRecord(cut)));
    }
}

TEST_F(SecurityCacheKeyTest, PairOrdersTreatTheEmptyIdentityAsWildcard)
{
    const NetworkID any;
    const NetworkID group = LocalGroup(100);
    const NetworkID other = LocalGroup(200);
    const NetworkID alice = LocalUser(1000);
    const NetworkID domain = DomainGroup(513);
    const SecurityCacheGroupSIDSort byGroup;
    const SecurityCacheUserSIDSort byMember;
    const auto less = [](const auto& order, const std::string& a, const std::string& b) {
        return order(AsRecord(a), AsRecord(b));
    };
    // Equality as the tree sees it: neither key is less than the other.
    const auto equal = [&less](const auto& order, const std::string& a, const std::string& b) {
        return !less(order, a, b) && !less(order, b, a);
    };

    // Group order: groups first, then members.
    EXPECT_TRUE(less(byGroup, Record(group, domain), Record(other, alice)));
    // Within one group the members follow the order of identities, so users come first and the
    // pair of the group with itself, its marker, follows them.
    EXPECT_TRUE(less(byGroup, Record(group, alice), Record(group, domain)));
    EXPECT_TRUE(less(byGroup, Record(group, alice), Record(group, group)));
    // An empty member equals all members of that group, which turns the group's pairs into one
    // equal range. Such a key suits searching and not storing: it equals both alice and the
    // marker, though these two differ from each other.
    EXPECT_TRUE(equal(byGroup, Record(group, any), Record(group, alice)));
    EXPECT_TRUE(equal(byGroup, Record(group, any), Record(group, group)));
    EXPECT_FALSE(equal(byGroup, Record(group, any), Record(other, alice)));
    // An empty group is an identity of its own in the first place.
    EXPECT_TRUE(less(byGroup, Record(any, alice), Record(group, alice)));

    // Member order: members first, then groups.
    EXPECT_TRUE(less(byMember, Record(other, alice), Record(group, domain)));
    // With equal members the group decides, so pairs that differ only in their group stay distinct
    // and a member can be stored under several groups.
    EXPECT_TRUE(less(byMember, Record(group, alice), Record(other, alice)));
    EXPECT_TRUE(equal(byMember, Record(any, alice), Record(group, alice)));
    EXPECT_TRUE(equal(byMember, Record(any, alice), Record(other, alice)));
    EXPECT_FALSE(equal(byMember, Record(any, alice), Record(group, domain)));
}

TEST_F(SecurityCacheKeyTest, RecordsAreTheStreamFormsAndRangesFindAGroupsPairs)
{
    const NetworkID users = LocalGroup(100);
    const NetworkID staff = LocalGroup(200);
    const NetworkID list(u"0a0b", u"Mail01");
    const NetworkID alice = LocalUser(1000);
    const NetworkID bob = LocalUser(1001);
    SecurityCacheGroupSet groups(m_Files.Path(), false);
    SecurityCacheMemberSet members(m_Files.Path(), false);
    SecurityCacheExpansionQueue queue(m_Files.Path(), false);
    const std::vector<SecurityCachePair> pairs{{users, users}, {users, alice}, {users, bob},
                                               {staff, bob},   {list, list},   {list, alice}};
    for (const SecurityCachePair& pair : pairs) {
        // Each insertion must report a new pair: pairs that share a group or a member are not
        // duplicates in either tree.
        EXPECT_TRUE(groups.Insert(pair).second);
        EXPECT_TRUE(members.Insert(pair).second);
    }
    queue.Insert(list);

    // Records byte for byte: the stream forms, concatenated.
    std::vector<std::string> stored;
    for (auto at = groups.Begin(); !at.IsEnd(); ++at) {
        // The record points into the tree's own page, so the scope is held while the key is read,
        // and the key is copied out before the scope ends.
        const VorskBTree::BTree::CacheOperation scope(groups);
        const VorskBTree::Record record = groups.GetRecord(at.GetPosition().GetCurrentPage(),
                                                           at.GetPosition().GetCurrentRecord());
        stored.emplace_back(reinterpret_cast<const char*>(record.Key), record.KeySize);
    }
    std::vector<std::string> expected;
    for (const SecurityCachePair& pair : pairs)
        expected.push_back(Record(pair.first, pair.second));
    // Mail-server identities first; within users: alice, bob, the marker.
    std::vector<std::string> ordered{expected[4], expected[5], expected[1], expected[2], expected[0], expected[3]};
    // The trees sort by identity, not by insertion. Under the list the marker comes first, since
    // mail-server identities precede SID ones, while under users the marker comes last.
    EXPECT_EQ(stored, ordered);
    {
        const VorskBTree::BTree::CacheOperation scope(queue);
        const auto first = queue.Begin();
        const VorskBTree::Record record =
            queue.GetRecord(first.GetPosition().GetCurrentPage(), first.GetPosition().GetCurrentRecord());
        // The leading byte is 1 where StreamedIdentity writes 0 for a SID. Then come two UTF-16
        // strings, each after its 16-bit length: the server in lower case, although "Mail01" was
        // given, and the entry. The literals are split so that a zero followed by a digit is not
        // read as one octal escape.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.Key), record.KeySize),
                  Vorsk::Testing::Bytes({1, 6, 0}) + std::string("m\0a\0i\0l\0" "0\0" "1\0", 12) +
                      Vorsk::Testing::Bytes({4, 0}) + std::string("0\0a\0" "0\0b\0", 8));
    }

    // Equal ranges on (G, empty) and (empty, M).
    const auto groupRange = [&groups](const NetworkID& group) {
        std::vector<std::string> found;
        // The empty half of the probe is the wildcard, so the lower and upper bounds enclose the
        // pairs of this group and nothing else.
        const SecurityCachePair probe(group, NetworkID());
        for (auto at = groups.LowerBound(probe); at != groups.UpperBound(probe); ++at)
            found.push_back(Text(at->second));
        return found;
    };
    // The group itself is among the results, because its marker belongs to the same range.
    EXPECT_EQ(groupRange(users), (std::vector<std::string>{"S-1-22-1-1000", "S-1-22-1-1001", "S-1-22-2-100"}));
    EXPECT_EQ(groupRange(LocalGroup(300)), std::vector<std::string>{});
    const auto memberRange = [&members](const NetworkID& member) {
        std::vector<std::string> found;
        const SecurityCachePair probe(NetworkID(), member);
        for (auto at = members.LowerBound(probe); at != members.UpperBound(probe); ++at)
            found.push_back(Text(at->first));
        return found;
    };
    EXPECT_EQ(memberRange(bob), (std::vector<std::string>{"S-1-22-2-100", "S-1-22-2-200"}));
    // The same probe with the halves swapped works in the member tree, where the groups come out
    // in identity order: the list before the local group.
    EXPECT_EQ(memberRange(alice), (std::vector<std::string>{"mail:mail01/0a0b", "S-1-22-2-100"}));
    // A probe with a wildcard also finds a pair by itself, which answers whether a group is known
    // at all or a member is in any group.
    EXPECT_EQ(groups.Find({users, NetworkID()}) == groups.End(), false);
    EXPECT_EQ(members.Find({NetworkID(), LocalUser(1003)}) == members.End(), true);
}

TEST_F(SecurityCacheTest, LocalGroupsExpandToTheirMembersAndWidenTheirMembersQueries)
{
    const NetworkID users = LocalGroup(100);
    const NetworkID staff = LocalGroup(200);
    {
        auto cache = Open();
        // The same group twice, and identities that are not groups to expand.
        cache->Lock();
        cache->AddNetworkIDs({users, staff, LocalUser(1000), NetworkID()});
        cache->AddNetworkIDs({users});
        // The cache lock is held, so the expansion thread cannot empty the queue before it is
        // counted. Of the five identities passed, the user, the empty one and the repeated group
        // add nothing.
        EXPECT_EQ(cache->GetExpansionQueueSize(), 2u);
        cache->Unlock();
        Expand(*cache);
        EXPECT_EQ(cache->GetExpansionQueueSize(), 0u);

        // bob is in both; carol in users through her primary group; dave in
        // neither.
        EXPECT_EQ(Retrieve(*cache, {LocalUser(1001)}),
                  (std::vector<std::string>{"S-1-22-1-1001", "S-1-22-2-100", "S-1-22-2-200"}));
        EXPECT_EQ(Retrieve(*cache, {LocalUser(1002)}), (std::vector<std::string>{"S-1-22-1-1002", "S-1-22-2-100"}));
        EXPECT_EQ(Retrieve(*cache, {LocalUser(1003)}), (std::vector<std::string>{"S-1-22-1-1003"}));

        // Known groups are not queued again: the thread stays idle.
        cache->AddNetworkIDs({users, staff});
        EXPECT_EQ(cache->GetExpansionQueueSize(), 0u);
        // A timeout of 0 asks for the present state without waiting; true means there is no work
        // left.
        EXPECT_TRUE(cache->WaitForExpansions(0));
        CommitCache(*cache);
        EXPECT_GT(cache->GetDiskSpaceUsed(), 0u);
    }
    const StoredCache stored = ReadStoredCache(m_Files.Path());
    // Each group has its marker besides its members: four pairs for users and two for staff. Both
    // trees must hold the same pairs, since one answers by group and the other by member.
    const PairTexts expected{{"S-1-22-2-100", "S-1-22-2-100"},  {"S-1-22-2-100", "S-1-22-1-1000"},
                             {"S-1-22-2-100", "S-1-22-1-1001"}, {"S-1-22-2-100", "S-1-22-1-1002"},
                             {"S-1-22-2-200", "S-1-22-2-200"},  {"S-1-22-2-200", "S-1-22-1-1001"}};
    EXPECT_EQ(stored.groupSet, expected);
    EXPECT_EQ(stored.memberSet, expected);
    EXPECT_TRUE(stored.queue.empty());

    // Reopened, the stored memberships answer at once.
    auto cache = Open();
    // No group is queued in this session, so the answer can come from nothing but the committed
    // pairs.
    EXPECT_EQ(Retrieve(*cache, {LocalUser(1000)}), (std::vector<std::string>{"S-1-22-1-1000", "S-1-22-2-100"}));
}

TEST_F(SecurityCacheTest, EmptyGroupsKeepTheirMarkerAndDeletedGroupsLoseEverything)
{
    const NetworkID users = LocalGroup(100);
    const NetworkID empty = LocalGroup(300);
    auto cache = Open();
    cache->AddNetworkIDs({users, empty});
    Expand(*cache);
    cache->AddNetworkIDs({empty});
    // The group has no members, and its marker alone shows that it was already expanded. Without
    // the marker it would be queued again on each mention.
    EXPECT_EQ(cache->GetExpansionQueueSize(), 0u);

    // users loses bob, then disappears; empty gains dave.
    WriteAccounts(DEFAULT_PASSWD, "users:x:100:alice\nempty:x:300:dave\n");
    // Changed accounts have no effect on stored pairs by themselves; UpdateCache queues the known
    // groups again so that the expansion can replace their pairs.
    cache->UpdateCache();
    Expand(*cache);
    EXPECT_EQ(Retrieve(*cache, {LocalUser(1001)}), (std::vector<std::string>{"S-1-22-1-1001"}));
    EXPECT_EQ(Retrieve(*cache, {LocalUser(1003)}), (std::vector<std::string>{"S-1-22-1-1003", "S-1-22-2-300"}));
    WriteAccounts(DEFAULT_PASSWD, "empty:x:300:\n");
    // Two opposite cases in one pass: users no longer exists and must lose its marker too, while
    // the other group exists without members and must keep its own.
    cache->UpdateCache();
    Expand(*cache);
    CommitCache(*cache);
    // Closes the cache before its files are read from outside.
    cache.Reset();

    const StoredCache stored = ReadStoredCache(m_Files.Path());
    const PairTexts expected{{"S-1-22-2-300", "S-1-22-2-300"}};
    EXPECT_EQ(stored.groupSet, expected);
    EXPECT_EQ(stored.memberSet, expected);
}

TEST_F(SecurityCacheTest, RetrievalWidensThroughStoredPairsOneLevelDeep)
{
    const NetworkID local = LocalGroup(100);
    const NetworkID outer = LocalGroup(200);
    const NetworkID domain = DomainGroup(513);
    {
        // local holds the domain group; outer holds local.
        SecurityCacheGroupSet groups(m_Files.Path(), false);
        // The pairs go straight into both trees, since the account files used here describe no
        // group holding a domain group or another local group. Both trees need the same pairs to
        // form a consistent cache.
        SecurityCacheMemberSet members(m_Files.Path(), false);
        for (const SecurityCachePair& pair :
             std::vector<SecurityCachePair>{{local, local}, {local, domain}, {outer, outer}, {outer, local}}) {
            groups.Insert(pair);
            members.Insert(pair);
        }
        // Each tree has its own two phases, and both trees must be committed and closed before the
        // cache opens them.
        groups.PreCommit();
        groups.Commit();
        members.PreCommit();
        members.Commit();
    }
    auto cache = Open();
    // A member of the domain group (named in the caller's identities)
    // receives the local group, but not the group that holds the local one.
    EXPECT_EQ(Retrieve(*cache, {LocalUser(1003), domain, LocalUser(1003)}),
              (std::vector<std::string>{"S-1-22-1-1003", "S-1-22-2-100", Text(domain)}));
    // A local group among the identities is kept as it is and not looked up.
    EXPECT_EQ(Retrieve(*cache, {local, LocalUser(1003), local}),
              (std::vector<std::string>{"S-1-22-1-1003", "S-1-22-2-100"}));
    // With no identities there is nothing to widen, and the result is empty.
    EXPECT_EQ(Retrieve(*cache, {}), std::vector<std::string>{});
}

TEST_F(SecurityCacheTest, UpdateOfAnEmptyCacheWakesNothingAndQueuesEveryKnownGroup)
{
    auto cache = Open();
    cache->UpdateCache();
    EXPECT_EQ(cache->GetExpansionQueueSize(), 0u);
    // With no known groups the update has nothing to queue, so the wait succeeds at once.
    EXPECT_TRUE(cache->WaitForExpansions(0));

    cache->AddNetworkIDs({LocalGroup(100), LocalGroup(200)});
    Expand(*cache);
    cache->Lock();
    // Called under the lock, so both groups are still in the queue when it is counted and the wait
    // with timeout 0 must report unfinished work.
    cache->UpdateCache();
    EXPECT_EQ(cache->GetExpansionQueueSize(), 2u);
    EXPECT_FALSE(cache->WaitForExpansions(0));
    cache->Unlock();
    Expand(*cache);
    EXPECT_EQ(cache->GetExpansionQueueSize(), 0u);
}

TEST_F(SecurityCacheTest, ReadOnlyCachesStartNoThreadAndChangeNothing)
{
    {
        // Filled directly and committed, as if an earlier process had ended with one group still
        // to be expanded.
        SecurityCacheExpansionQueue queue(m_Files.Path(), false);
        queue.Insert(LocalGroup(100));
        queue.PreCommit();
        queue.Commit();
    }
    {
        auto cache = Open(true);
        EXPECT_EQ(cache->GetExpansionQueueSize(), 1u);
        // Nothing works the queue off here, so a wait cannot succeed while an entry is left.
        EXPECT_FALSE(cache->WaitForExpansions(0));
        cache->AddNetworkIDs({LocalGroup(200)});
        cache->UpdateCache();
        // The two calls above return without an error and without effect: the count is still the
        // one found on opening.
        EXPECT_EQ(cache->GetExpansionQueueSize(), 1u);
        EXPECT_EQ(Retrieve(*cache, {LocalUser(1000)}), std::vector<std::string>{"S-1-22-1-1000"});
    }
    StoredCache stored = ReadStoredCache(m_Files.Path());
    EXPECT_TRUE(stored.groupSet.empty());
    EXPECT_EQ(stored.queue, std::vector<std::string>{"S-1-22-2-100"});

    // Opened for writing, the queue left behind is worked off at once.
    auto cache = Open();
    Expand(*cache);
    EXPECT_EQ(Retrieve(*cache, {LocalUser(1000)}), (std::vector<std::string>{"S-1-22-1-1000", "S-1-22-2-100"}));
}

TEST_F(SecurityCacheTest, AQueuePreparedWhenOpenedIsWorkedOffOnceTheCommitIsResolved)
{
    {
        auto cache = Open();
        // Queued and prepared while the thread waits for the cache lock;
        // the process then ends before its commit's second phase.
        cache->Lock();
        cache->AddNetworkIDs({LocalGroup(100), LocalGroup(200)});
        cache->PreCommit();
        cache->Unlock();
        // Unlocking lets the thread run, but the trees refuse changes while a commit is prepared,
        // so the queue must still be full after 200 milliseconds.
        EXPECT_FALSE(cache->WaitForExpansions(200));
    }
    auto cache = Open();
    // Until the prepared commit is resolved, the trees show the committed
    // state (an empty queue) and refuse changes; its Commit wakes the thread.
    EXPECT_EQ(cache->GetExpansionQueueSize(), 0u);
    cache->Lock();
    // Finishes the commit prepared by the previous instance. The two queued groups become visible
    // with it, and the expansion that follows needs no further AddNetworkIDs.
    cache->Commit();
    cache->Unlock();
    Expand(*cache);
    EXPECT_EQ(Retrieve(*cache, {LocalUser(1001)}),
              (std::vector<std::string>{"S-1-22-1-1001", "S-1-22-2-100", "S-1-22-2-200"}));
}

TEST_F(SecurityCacheTest, AGroupOfAnIdentifierLongerThanAnySidIsListedOnce)
{
    // Stored rights may name anything: here a local group whose identifier
    // is longer than the longest SID (its marker then orders after the key
    // that ends the ranges of ordinary groups).
    const NetworkID odd = StreamedIdentity(Platform::SidBytes(100, 0x7F), u"users",
                                           VorskSecurity::SecurityID::GetComputerName(), SecurityID::Alias);
    auto cache = Open();
    cache->AddNetworkIDs({odd, LocalGroup(200)});
    Expand(*cache);
    cache->AddNetworkIDs({odd});
    // The marker must be found although it lies outside the range where those of ordinary groups
    // are. The longest SID has 68 bytes and this identifier has 100.
    EXPECT_EQ(cache->GetExpansionQueueSize(), 0u);
    const std::vector<std::string> alice = Retrieve(*cache, {LocalUser(1000)});
    // The two are alice herself and the odd group, which was expanded under its name users. The
    // other stored group, 200, has bob as its member and not alice.
    EXPECT_EQ(alice.size(), 2u);
    cache->Lock();
    cache->UpdateCache();
    // Two groups, each queued once: the walk over the known groups must not stop before the odd
    // marker and must not list it twice.
    EXPECT_EQ(cache->GetExpansionQueueSize(), 2u);
    cache->Unlock();
    Expand(*cache);
}

TEST_F(SecurityCacheTest, AGroupWhosePairsCannotBeStoredLeavesTheQueueAndTheThreadGoesOn)
{
    std::uint32_t largest = 0;
    {
        // A tree in a folder of its own is opened just to ask for the record limit, so the cache
        // under test starts untouched.
        Vorsk::Testing::ScratchDirectory probe;
        largest = SecurityCacheGroupSet(probe.Path(), false).GetMaxRecordSize();
    }
    // A local group whose identity fits a record but whose marker (the
    // identity twice) does not; its machine answers nothing.
    const std::u16string machine((largest * 3 / 4) / 2, u'm');
    // The machine name takes about three quarters of the largest record, at two bytes a character.
    // With a limit of 1000 bytes that is 375 characters or 750 bytes: one identity fits, while the
    // marker needs over 1500. The two assertions below hold this for the real limit.
    const NetworkID huge =
        StreamedIdentity(Platform::GroupSid(999), u"far", machine, SecurityID::Alias);
    ASSERT_LT(huge.GetStreamedSize(), largest);
    ASSERT_GT(2 * huge.GetStreamedSize(), largest);
    const NetworkID users = LocalGroup(100);
    auto cache = Open();
    // Stored before the failing group arrives, to show that pairs already in the trees survive the
    // failure.
    cache->AddNetworkIDs({LocalGroup(200)});
    Expand(*cache);
    cache->Lock();
    cache->AddNetworkIDs({huge, users});
    cache->Unlock();
    Expand(*cache);
    // The group that cannot be stored leaves the queue as well; if it stayed, it would be tried
    // again and again and the wait would not end.
    EXPECT_EQ(cache->GetExpansionQueueSize(), 0u);
    EXPECT_EQ(Retrieve(*cache, {LocalUser(1001)}),
              (std::vector<std::string>{"S-1-22-1-1001", "S-1-22-2-100", "S-1-22-2-200"}));
    CommitCache(*cache);
    cache.Reset();
    const StoredCache stored = ReadStoredCache(m_Files.Path());
    EXPECT_EQ(stored.groupSet, stored.memberSet);
    // Four pairs of users and two of staff. The group that failed has left no pair in either tree.
    EXPECT_EQ(stored.groupSet.size(), 6u);
}

// ---- Distribution lists ------------------------------------------------------------

class SecurityCacheMailTest : public SecurityCacheTest {
protected:
    void SetUp() override
    {
        SecurityCacheTest::SetUp();
        // The profile is made after the base fixture's setup and before a test opens its cache,
        // which logs on under the name set in config.
        Mail::Profile& profile = world->AddProfile(u"Kyto", true);
        profile.stores.push_back(&world->AddStore(u"Mailbox"));
        config.profile = u"Kyto";
    }

    Mail::MailUser& User(const std::u16string& name, std::uint32_t uid)
    {
        Mail::MailUser& user = world->AddUser(name);
        const Platform::SidBytes sid = Platform::UserSid(uid);
        // The account property holds the raw SID bytes and ties the mail user to a local user id.
        // A user without it, like the contact in the nested-list test, has no identity that could
        // be stored as a member.
        user.Set(Platform::PR_EMS_AB_ASSOC_NT_ACCOUNT, std::string(sid.begin(), sid.end()));
        return user;
    }
    // The list's identity on server "Mail01".
    static NetworkID ListIdentity(const Mail::Entry& list)
    {
        // Takes the same path as a stored right would: the binary entry id becomes text, and the
        // text together with the server name makes the identity.
        const VorskMAPI::EntryID id(static_cast<std::uint32_t>(list.EntryID().size()),
                                    reinterpret_cast<const Platform::ENTRYID*>(list.EntryID().data()));
        std::u16string text;
        id.AsString(text);
        return NetworkID(text, u"Mail01");
    }

    Mail::ScopedWorld world;
};

TEST_F(SecurityCacheMailTest, NestedListsAreFlattenedIntoTheOuterListAndStoredInTheirOwnRight)
{
    Mail::MailUser& v = User(u"V", 1000);
    Mail::MailUser& w = User(u"W", 1001);
    Mail::MailUser& contact = world->AddUser(u"No account");
    Mail::DistList& n = world->AddDistList(u"N");
    n.members = {w.EntryID(), contact.EntryID()};
    Mail::DistList& l = world->AddDistList(u"L");
    l.members = {n.EntryID(), v.EntryID()};
    const NetworkID outer = ListIdentity(l);
    const NetworkID nested = ListIdentity(n);

    auto cache = Open();
    // Just the outer list is queued; the nested one is reached through its members and must still
    // end up with its own pairs.
    cache->AddNetworkIDs({outer});
    Expand(*cache);
    const std::string users = "S-1-22-1-1000";
    // V is a direct member of the outer list and not of the nested one. The list precedes the user
    // because results come in identity order, in which mail-server identities are first, and not
    // in text order.
    EXPECT_EQ(Retrieve(*cache, {LocalUser(1000)}), (std::vector<std::string>{Text(outer), users}));
    // Which of the two lists comes first depends on their entry ids, so they are sorted here. The
    // user is added afterwards because it comes last in any case.
    std::vector<std::string> both{Text(outer), Text(nested)};
    std::sort(both.begin(), both.end());
    both.push_back("S-1-22-1-1001");
    EXPECT_EQ(Retrieve(*cache, {LocalUser(1001)}), both);

    // A list that is gone loses its pairs and marker.
    world->RemoveFromAddressBook(n);
    l.members = {v.EntryID()};
    cache->UpdateCache();
    Expand(*cache);
    // W reached the outer list through the nested one alone, so removing the nested list takes
    // away both memberships.
    EXPECT_EQ(Retrieve(*cache, {LocalUser(1001)}), std::vector<std::string>{"S-1-22-1-1001"});
    CommitCache(*cache);
    cache.Reset();
    const StoredCache stored = ReadStoredCache(m_Files.Path());
    const PairTexts expected{{Text(outer), Text(outer)}, {Text(outer), users}};
    EXPECT_EQ(stored.groupSet, expected);
    EXPECT_EQ(stored.memberSet, expected);
}

TEST_F(SecurityCacheMailTest, ACycleOfThreeListsEnds)
{
    Mail::DistList& a = world->AddDistList(u"A");
    Mail::DistList& b = world->AddDistList(u"B");
    Mail::DistList& c = world->AddDistList(u"C");
    // A holds B, B holds C and C holds A again. The expansion has to notice that A is already
    // being expanded, or it would go round without end.
    a.members = {b.EntryID(), User(u"UA", 1000).EntryID()};
    b.members = {c.EntryID(), User(u"UB", 1001).EntryID()};
    c.members = {a.EntryID(), User(u"UC", 1002).EntryID()};
    auto cache = Open();
    cache->AddNetworkIDs({ListIdentity(a)});
    Expand(*cache);
    // C was expanded inside B inside A: every list knows the users below it
    // on the way down from A.
    EXPECT_EQ(Retrieve(*cache, {LocalUser(1002)}).size(), 4u);
    // Counts include the user: UC is in C, B and A, UB is in B and A, and UA is in A alone. C does
    // not gain UA, since A is not opened a second time inside it.
    EXPECT_EQ(Retrieve(*cache, {LocalUser(1001)}).size(), 3u);
    EXPECT_EQ(Retrieve(*cache, {LocalUser(1000)}).size(), 2u);
}

TEST_F(SecurityCacheMailTest, NoSessionMeansNoExpansionUntilTheProfileWorks)
{
    config.profile = u"Missing";
    Mail::DistList& l = world->AddDistList(u"L");
    l.members = {User(u"V", 1000).EntryID()};
    auto cache = Open();
    cache->AddNetworkIDs({ListIdentity(l)});
    // The queue empties even though no session could be opened, so the wait still ends; the list
    // is simply left without pairs.
    Expand(*cache);
    EXPECT_EQ(Retrieve(*cache, {LocalUser(1000)}), std::vector<std::string>{"S-1-22-1-1000"});

    // The profile changes: the next expansion logs on with it.
    config.profile = u"Kyto";
    cache->UpdateMAPIProfile();
    // The list can be queued again because the failed attempt stored no marker; a marker would
    // have made it count as known.
    cache->AddNetworkIDs({ListIdentity(l)});
    Expand(*cache);
    EXPECT_EQ(Retrieve(*cache, {LocalUser(1000)}), (std::vector<std::string>{Text(ListIdentity(l)), "S-1-22-1-1000"}));
}

} // namespace

} // namespace Tolvan::SecurityCacheTesting
