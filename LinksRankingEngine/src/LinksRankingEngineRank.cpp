// The link rank: an iterative popularity score over the link graph (each
// round a page receives its initial value plus the damped share of the
// rank of every page linking to it), replaced by its position in
// descending order so that the best page gets 1.0.
//
// Every step is computed in long double (the x87 extended format) and
// rounded to float where its result is stored.

#include <LinksRankingEngine/LinksRankingEngine.h>

#include "LinksGraphFiles.h"
#include "LinksRankInfo.h"
#include "LinksTransactionManager.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace LinksRankingEngineNS {

namespace {

constexpr float THRESHOLD = 0.0001f;
constexpr std::size_t LINK_CACHE_LIMIT = 0x100000;
constexpr std::uint32_t INDEX_READ_BATCH = 4096;
// A block of up to 32 ids is loaded with one read; a longer one takes a second read for the rest.
constexpr std::uint32_t FIRST_READ_IDS = 32;

float Rounded(long double value)
{
    return static_cast<float>(value);
}

} // namespace

// The number of rounds depends on the page count alone, as the ranking has no convergence test:
// 999 pages get 12 rounds, 1000 pages get 14.
std::uint32_t LinksRankingEngine::DetermineNumberOfIterations(std::uint32_t count)
{
    if (count < 1000)
        return 12;
    if (count < 10000)
        return 14;
    if (count < 100000)
        return 16;
    if (count < 1000000)
        return 18;
    if (count < 10000000)
        return 20;
    return 25;
}

// Fills `ids` with 0 to tree size - 1 in ascending order, which the binary search at the end of
// PerformLinksRanking relies on. It reads the index file directly, past the journal, so pending
// changes must be committed before the call.
void LinksRankingEngine::GetValidLinks(std::vector<std::uint32_t>& ids, std::map<std::uint32_t, float>& initialValues)
{
    const std::uint32_t count = m_Files->tree->Size();
    ids.reserve(count);
    std::vector<std::uint8_t> batch(std::size_t(INDEX_READ_BATCH) * INDEX_RECORD_SIZE);
    m_Files->index.Seek(0, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
    for (std::uint32_t id = 0; id < count;) {
        const std::uint32_t records = std::min(INDEX_READ_BATCH, count - id);
        m_Files->index.Read(batch.data(), INDEX_RECORD_SIZE, records, true);
        for (std::uint32_t i = 0; i < records; ++i, ++id) {
            const IndexRecord record = IndexRecord::Decode(&batch[std::size_t(i) * INDEX_RECORD_SIZE]);
            const float difference = Rounded(std::fabs(static_cast<long double>(record.InitialValue) -
                                                       static_cast<long double>(DEFAULT_INITIAL_VALUE)));
            // Just the values that differ from the default are kept, so the map stays small when
            // few pages have their own initial value.
            if (difference > THRESHOLD)
                initialValues[id] = record.InitialValue;
            ids.push_back(id);
        }
    }
}

// Gets a page's initial value and targets from the cache, else from its index record and the data
// block that record points to. A block is a u32 count followed by that many u32 ids.
void LinksRankingEngine::LoadLinkInfo(std::uint32_t id, bool useCache, LinkInfo& info)
{
    const auto cached = m_LinkCache->find(id);
    if (cached != m_LinkCache->end()) {
        info = cached->second;
        return;
    }
    const IndexRecord record = m_Journal != nullptr ? m_Journal->GetRecord(id) : m_Files->ReadIndexRecord(id);
    info.InitialValue = record.InitialValue;
    // The caller reuses `info` from page to page; without the reset a page with no links would
    // keep the targets of the one before.
    info.Targets.reset();
    std::uint32_t first[1 + FIRST_READ_IDS];
    m_Files->data.Seek(record.Offset, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
    // Asks for 132 bytes (the count and 32 ids) without insisting on them, since a short block at
    // the end of the file has fewer.
    const std::uint32_t got = m_Files->data.Read(first, 1, sizeof first, false);
    const std::uint32_t count = got >= 4 ? first[0] : 0;
    if (count > 0) {
        auto targets = std::make_shared<std::vector<std::uint32_t>>(count);
        const std::uint32_t head = std::min(count, FIRST_READ_IDS);
        if (got < 4 + 4 * head)
            m_Files->data.Read(first, 1, 0, true); // the read error of a block cut short
        std::copy(first + 1, first + 1 + head, targets->begin());
        // The first read ended right after the 32nd id, so this one goes on from there without a
        // seek.
        if (count > FIRST_READ_IDS)
            m_Files->data.Read(targets->data() + FIRST_READ_IDS, 4, count - FIRST_READ_IDS, true);
        info.Targets = std::move(targets);
    }
    // Once the cache is full, further pages are read from the files again in each round. Cached
    // entries share their target list with `info` through the shared pointer, so no ids are
    // copied.
    if (useCache && m_LinkCache->size() < LINK_CACHE_LIMIT)
        (*m_LinkCache)[id] = info;
}

// Commits pending changes, iterates the scores in memory, turns them into positions and stores the
// changed ones in the URI tree, all under the engine's lock.
void LinksRankingEngine::PerformLinksRanking()
{
    CheckWritable();
    VorskThread::CriticalSectionLock lock(m_Lock);
    PreCommit();
    Commit();
    // Entries loaded before the commit may be out of date, so the ranking starts with an empty
    // cache.
    m_LinkCache->clear();
    // Empties the cache on every way out, including an exception from a read or a commit.
    struct CacheRelease {
        std::map<std::uint32_t, LinkInfo>& cache;
        ~CacheRelease() { cache.clear(); }
    } release{*m_LinkCache};

    std::vector<std::uint32_t> ids;
    std::map<std::uint32_t, float> initialValues;
    GetValidLinks(ids, initialValues);
    const auto count = static_cast<std::uint32_t>(ids.size());
    const float damping = m_Config.GetDampeningFactor();
    const std::uint32_t linkCount = m_Files->linkCount;

    // All pages start equal, at 1/count. With no pages the division is avoided, the rounds are
    // skipped and `order` stays empty.
    std::vector<float> rank(count, static_cast<float>(count == 0 ? 0.0 : 1.0 / double(count)));
    std::vector<float> sums(linkCount);
    const std::uint32_t rounds = DetermineNumberOfIterations(count);
    LinkInfo info;
    for (std::uint32_t round = 0; count != 0 && round < rounds; ++round) {
        // Shares are gathered in `sums` while `rank` still holds the previous round, so the order
        // of the pages does not favour any of them.
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (std::uint32_t i = 0; i < count; ++i) {
            LoadLinkInfo(ids[i], true, info);
            if (!info.Targets)
                continue;
            // A rank of 0.5 with 4 targets and a damping of 0.8 gives each target 0.5 / 4 * 0.8 =
            // 0.1. A page without targets passes nothing on.
            const float share = Rounded(static_cast<long double>(rank[i]) /
                                        static_cast<long double>(static_cast<float>(info.Targets->size())) *
                                        static_cast<long double>(damping));
            for (const std::uint32_t target : *info.Targets) {
                // A damaged block cannot write outside the sums.
                if (target < linkCount)
                    sums[target] = Rounded(static_cast<long double>(sums[target]) + share);
            }
        }
        // The map is sorted by id, so one iterator moving along with `k` finds the special values
        // without a lookup per page.
        auto special = initialValues.begin();
        for (std::uint32_t k = 0; k < linkCount; ++k) {
            float value = DEFAULT_INITIAL_VALUE;
            if (special != initialValues.end() && special->first == k) {
                value = special->second;
                ++special;
            }
            sums[k] = Rounded(static_cast<long double>(value) + static_cast<long double>(sums[k]));
        }
        for (std::uint32_t i = 0; i < count; ++i)
            rank[i] = ids[i] < linkCount ? sums[ids[i]] : 0.0f;
    }

    // Positions in descending order: the best 1.0, the last of M 1/M.
    std::multimap<float, std::uint32_t, std::greater<float>> order;
    // Pages at or below the threshold get no position and keep their tiny raw score.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (Rounded(std::fabs(static_cast<long double>(rank[i]))) > THRESHOLD)
            order.emplace(rank[i], i);
    }
    const auto total = static_cast<std::uint32_t>(order.size());
    std::uint32_t position = 1;
    // With 4 ranked pages the results are 1.0, 0.75, 0.5 and 0.25. Equal scores still get
    // different positions: the multimap keeps them in insertion order, so the lower id comes
    // first.
    for (const auto& [value, i] : order) {
        rank[i] = Rounded(static_cast<long double>(static_cast<float>(total - position + 1)) /
                          static_cast<long double>(static_cast<float>(total)));
        ++position;
    }

    UriTree& tree = *m_Files->tree;
    for (auto at = tree.Begin(); !at.IsEnd(); ++at) {
        const float old = at->second.Rank;
        const auto found = std::lower_bound(ids.begin(), ids.end(), at->second.Id);
        // A tree entry whose id was not ranked gets 0.
        const float next = found != ids.end() && *found == at->second.Id ? rank[std::size_t(found - ids.begin())] : 0.0f;
        // Changes within the threshold are not written, which spares tree updates when the ranking
        // is repeated on a similar graph.
        if (Rounded(std::fabs(static_cast<long double>(old) - static_cast<long double>(next))) > THRESHOLD) {
            std::pair<std::string, LinkIDRank> pair = *at;
            pair.second.Rank = next;
            // The walk goes on from the iterator that Update returns, not from the one it was
            // given.
            at = tree.Update(at, pair);
        }
    }
    PreCommit();
    Commit();
}

} // namespace LinksRankingEngineNS
