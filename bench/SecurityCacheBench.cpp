// The security cache's query path: RetrieveLocalNetworkIDs, the lookup
// every query and document load makes, over a cache of 10,000 local
// groups of 100 members each (1,000,000 pairs in each set; every one of
// the 10,000 users belongs to about 100 groups).
//
//   Retrieve      a user and one domain group of its token: the user's
//                 groups come back (about 100), the domain group's none
//   RetrieveMiss  a user of no cached group
//   AddKnown      a document naming 5 groups that are all known: the
//                 lookups AddNetworkIDs makes before it queues nothing
//
// The trees are filled directly and committed once, before the runs; the
// cache is then opened for writing, and its thread stays idle.
// Run: build/bin/SecurityCacheBench [--benchmark_filter=...].

#include <KeywordIndexEngine/FileSecurityCache.h>
#include <KeywordIndexEngine/FileSecurityCacheTrees.h>

#include <Platform/SecurityIdentifier.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t GROUPS = 10000;
constexpr std::uint32_t MEMBERS = 100;
constexpr std::uint32_t USERS = 10000;

using VorskSecurity::NetworkID;

// An identity as a document's stored rights carry it: no account lookup.
NetworkID Streamed(const Platform::SidBytes& sid, const std::u16string& name, std::uint32_t type)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << std::uint8_t{0} << std::uint8_t{1} << std::uint8_t{0} << name << std::u16string(u"bench") << type
           << static_cast<std::uint16_t>(sid.size()) << std::uint8_t{1};
    stream.Write(sid.data(), static_cast<std::uint32_t>(sid.size()));
    NetworkID identity;
    stream >> identity;
    return identity;
}

NetworkID Group(std::uint32_t index)
{
    return Streamed(Platform::GroupSid(100000 + index), u"group" + std::u16string(1, u'a' + index % 26), 3);
}

NetworkID User(std::uint32_t index)
{
    return Streamed(Platform::UserSid(100000 + index), u"user", 0);
}

NetworkID DomainGroup()
{
    return Streamed(Platform::MakeSid(5, {21, 1, 2, 3, 513}), u"domain users", 1);
}

struct Settings {
    std::string folder;
    std::u16string profile;
    void ReadLock() const {}
    void ReadUnlock() const {}
    std::string GetIndexFilesPathAsString() const { return folder; }
    const std::u16string& GetMapiProfile() const { return profile; }
};

class BenchCache {
public:
    BenchCache()
    {
        char pattern[] = "/tmp/kyto-securitycachebench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        m_Settings.folder = pattern;
        Fill();
        m_Cache.reset(new Tolvan::FileSecurityCache(m_Settings, false));
    }
    ~BenchCache()
    {
        m_Cache.reset();
        std::system(("rm -rf '" + m_Settings.folder + "'").c_str());
    }

    Tolvan::FileSecurityCache& Cache() { return *m_Cache; }

private:
    void Fill()
    {
        Tolvan::SecurityCacheGroupSet groups(m_Settings.folder, false);
        Tolvan::SecurityCacheMemberSet members(m_Settings.folder, false);
        std::vector<NetworkID> users;
        for (std::uint32_t user = 0; user < USERS; ++user)
            users.push_back(User(user));
        for (std::uint32_t index = 0; index < GROUPS; ++index) {
            const NetworkID group = Group(index);
            const Tolvan::SecurityCachePair marker(group, group);
            groups.Insert(marker);
            members.Insert(marker);
            for (std::uint32_t k = 0; k < MEMBERS; ++k) {
                const Tolvan::SecurityCachePair pair(group, users[(index * 7 + k * 101) % USERS]);
                groups.Insert(pair);
                members.Insert(pair);
            }
        }
        groups.PreCommit();
        groups.Commit();
        members.PreCommit();
        members.Commit();
    }

    Settings m_Settings;
    std::unique_ptr<Tolvan::FileSecurityCache> m_Cache;
};

BenchCache& Shared()
{
    static BenchCache cache;
    return cache;
}

void Retrieve(benchmark::State& state)
{
    Tolvan::FileSecurityCache& cache = Shared().Cache();
    std::vector<std::vector<NetworkID>> callers;
    for (std::uint32_t user = 0; user < 64; ++user)
        callers.push_back({User(user * 151 % USERS), DomainGroup()});
    std::vector<NetworkID> result;
    std::size_t index = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        cache.RetrieveLocalNetworkIDs(callers[index++ % callers.size()], result);
        found += result.size();
    }
    state.counters["identities"] = benchmark::Counter(double(found) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Retrieve);

void RetrieveMiss(benchmark::State& state)
{
    Tolvan::FileSecurityCache& cache = Shared().Cache();
    const std::vector<NetworkID> caller{User(USERS + 5)};
    std::vector<NetworkID> result;
    for (auto _ : state)
        cache.RetrieveLocalNetworkIDs(caller, result);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RetrieveMiss);

void AddKnown(benchmark::State& state)
{
    Tolvan::FileSecurityCache& cache = Shared().Cache();
    std::vector<std::set<NetworkID>> documents;
    for (std::uint32_t document = 0; document < 64; ++document) {
        std::set<NetworkID> rights{User(document), DomainGroup()};
        for (std::uint32_t k = 0; k < 5; ++k)
            rights.insert(Group((document * 131 + k * 977) % GROUPS));
        documents.push_back(std::move(rights));
    }
    std::size_t index = 0;
    for (auto _ : state)
        cache.AddNetworkIDs(documents[index++ % documents.size()]);
    if (cache.GetExpansionQueueSize() != 0)
        state.SkipWithError("a known group was queued");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AddKnown);

} // namespace

BENCHMARK_MAIN();
