// The slice's query cache, its entries and the pending-queries table.

#include <KeywordIndexEngine/QueryCacheEntry.h>
#include <KeywordIndexEngine/SliceQueryCache.h>

#include <VorskBase/VorskString.h>
#include <VorskSecurity/VorskSecurityID.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace Tolvan {

namespace QueryCacheDetail {

// Three-way comparison of two lists, element by element, a prefix first.
template <class List>
int CompareLists(const List& left, const List& right)
{
    // {1, 2} sorts before {1, 2, 5}, the common part being equal and the first shorter; {1, 3}
    // sorts after both, decided at the second element.
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (left[i] < right[i])
            return -1;
        if (right[i] < left[i])
            return 1;
    }
    return left.size() < right.size() ? -1 : left.size() > right.size() ? 1 : 0;
}

template <class Value>
int CompareValues(const Value& left, const Value& right)
{
    return left < right ? -1 : right < left ? 1 : 0;
}

// Two queries share an entry only when every field compared here agrees. Both key operators use
// this one function, so the map's ordering and equality cannot disagree; a field added to the key
// that affects the result must be compared here too.
int CompareKeys(const QueryCacheKey& left, const QueryCacheKey& right)
{
    if (const int c = CompareValues(left.Sort, right.Sort))
        return c;
    if (const int c = left.Text.compare(right.Text))
        return c;
    if (const int c = CompareValues(left.Optimize, right.Optimize))
        return c;
    if (const int c = CompareValues(left.UseWildcards, right.UseWildcards))
        return c;
    if (const int c = left.PreferredLanguage.compare(right.PreferredLanguage))
        return c;
    if (const int c = CompareLists(left.Collections, right.Collections))
        return c;
    return CompareLists(left.Identities, right.Identities);
}

const char16_t* SortName(std::int32_t sort)
{
    switch (sort) {
    case 1:
        return u"Revelancy";
    case 2:
        return u"Doc Date Desc";
    case 3:
        return u"Doc Date Asc";
    case 4:
        return u"Ind Date Desc";
    case 5:
        return u"Ind Date Asc";
    default:
        return u"Invalid !!";
    }
}

std::u16string Decimal(std::uint64_t value)
{
    // Decimal digits are ASCII, so each char widens to the same UTF-16 unit.
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

std::atomic<std::uint32_t> g_QueryCacheClock{0};

} // namespace QueryCacheDetail

std::uint32_t NextQueryCacheTime()
{
    // fetch_add returns the value before the increment, so the first stamp is 1. Relaxed order is
    // enough, as the counter publishes no other data.
    return QueryCacheDetail::g_QueryCacheClock.fetch_add(1, std::memory_order_relaxed) + 1;
}

// ---- Keys ----------------------------------------------------------------------------------

std::u16string QueryCacheKey::QueryText(const std::u16string& expression, const std::u16string& advanced)
{
    // The space keeps the last word of one part from joining the first of the other: "Red" and
    // "Car" become "red car", not "redcar". Lowering the case lets queries that differ only in
    // case share a key.
    std::u16string text = Vorsk::ToLower(expression + u' ' + advanced);
    std::u16string cleaned;
    Vorsk::BeautifyString(text, cleaned, true, true);
    return cleaned;
}

bool QueryCacheKey::operator<(const QueryCacheKey& other) const
{
    return QueryCacheDetail::CompareKeys(*this, other) < 0;
}

bool QueryCacheKey::operator==(const QueryCacheKey& other) const
{
    return QueryCacheDetail::CompareKeys(*this, other) == 0;
}

// ---- Entries ---------------------------------------------------------------------------------

QueryCacheEntry::~QueryCacheEntry() = default;

// Lists of words enter by their count, not by the length of the words. With ten ranked documents,
// a five-character query text and everything else empty, the sum is 4 * (20 + 40) + 5 = 245 and
// the result 490.
std::uint32_t QueryCacheEntry::EstimatedSize(const QueryCacheKey& key, const QueryCacheEntry& entry)
{
    const auto n = [](std::size_t count) { return static_cast<std::uint32_t>(count); };
    const std::uint32_t corrections = n(entry.Corrections.size());
    const std::uint32_t counted =
        4 * (20 + 4 * n(entry.Ranked.size()) + n(entry.IgnoredWords.size()) + n(entry.HighlightWords.size()) +
             corrections) +
        6 * (3 * n(key.Identities.size()) + 2 * n(entry.ExactPhrases.size()) + corrections) +
        n(key.Collections.size()) + n(key.Text.size()) + n(key.PreferredLanguage.size()) +
        n(entry.Error.GetLabel().size());
    return 2 * counted;
}

void QueryCacheEntry::Seal(const QueryCacheKey& key)
{
    if (Ranked.size() > MAX_RANKED)
        Ranked.resize(MAX_RANKED);
    // Taken after the trim, so that the size covers only the ranked documents kept.
    m_Size = EstimatedSize(key, *this);
}

// ---- The cache ---------------------------------------------------------------------------------

SliceQueryCache::SliceQueryCache() = default;
SliceQueryCache::~SliceQueryCache() = default;

QueryCacheEntryPtr SliceQueryCache::Lookup(const QueryCacheKey& key) const
{
    // A shared lock lets lookups run side by side, while Store cannot evict the entry between
    // finding it and returning it.
    const VorskThread::ReadLockScope lock(m_Lock);
    const auto found = m_Entries.find(key);
    if (found == m_Entries.end())
        return QueryCacheEntryPtr();
    found->second->Touch();
    return found->second;
}

std::uint64_t SliceQueryCache::GetGeneration() const
{
    // Acquire pairs with the release in Clear. The caller reads this before running its query and
    // hands it to Store with the result.
    return m_Generation.load(std::memory_order_acquire);
}

bool SliceQueryCache::Store(const QueryCacheKey& key, const QueryCacheEntryPtr& entry, std::uint32_t sizeLimit,
                            std::uint64_t generation)
{
    const VorskThread::WriteLockScope lock(m_Lock);
    // Clear changes the generation under this same write lock, so a relaxed read sees the latest
    // value. A query that noted 7 and finishes after a clear made it 8 has its result dropped.
    if (generation != m_Generation.load(std::memory_order_relaxed))
        return false;
    // Evicting before inserting keeps the new entry from being chosen as its own victim.
    Evict(entry->GetSize(), sizeLimit);
    // emplace leaves an entry already under the key in place. It then takes only the time stamp of
    // the one offered, and the total size does not change.
    const auto [position, inserted] = m_Entries.emplace(key, entry);
    if (inserted)
        m_Size += entry->GetSize();
    else
        position->second->SetTimeStamp(entry->GetTimeStamp());
    return true;
}

// Call with the write lock held. With a limit of 1000, 900 in use and 300 needed, dropping an
// oldest entry of 250 leaves 650 + 300 = 950, and the search ends after one removal.
void SliceQueryCache::Evict(std::uint32_t needed, std::uint32_t sizeLimit)
{
    // The sum is formed in 64 bits: 4294967000 + 500 would wrap to 204 in 32 bits and seem to fit.
    const auto fits = [&] { return static_cast<std::uint64_t>(m_Size) + needed <= sizeLimit; };
    if (m_Entries.empty() || fits())
        return;
    const auto older = [](const EntryMap::iterator& a, const EntryMap::iterator& b) {
        return a->second->GetTimeStamp() < b->second->GetTimeStamp();
    };
    // Usually one eviction makes room: a linear search for the oldest (the
    // first in key order among equal stamps).
    EntryMap::iterator oldest = m_Entries.begin();
    for (auto it = std::next(oldest); it != m_Entries.end(); ++it)
        if (older(it, oldest))
            oldest = it;
    m_Size -= oldest->second->GetSize();
    m_Entries.erase(oldest);
    if (m_Entries.empty() || fits())
        return;
    // A lowered limit: the rest in stamp order, key order among equal
    // stamps (a stable sort of the map's order).
    std::vector<EntryMap::iterator> order;
    order.reserve(m_Entries.size());
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
        order.push_back(it);
    std::stable_sort(order.begin(), order.end(), older);
    for (const EntryMap::iterator& victim : order) {
        if (fits())
            break;
        m_Size -= victim->second->GetSize();
        // Erasing from the map invalidates only the erased iterator, so the others collected in
        // the order stay usable.
        m_Entries.erase(victim);
    }
}

void SliceQueryCache::Clear()
{
    EntryMap dropped;
    {
        const VorskThread::WriteLockScope lock(m_Lock);
        // Swapping is brief whatever the number of entries. The size and the generation change
        // under the same lock, so a waiting Store sees the cleared state whole and rejects its
        // older result.
        dropped.swap(m_Entries);
        m_Size = 0;
        m_Generation.fetch_add(1, std::memory_order_release);
    }
    // The entries are released outside the lock.
}

std::uint32_t SliceQueryCache::GetCount() const
{
    const VorskThread::ReadLockScope lock(m_Lock);
    return static_cast<std::uint32_t>(m_Entries.size());
}

std::uint32_t SliceQueryCache::GetSize() const
{
    const VorskThread::ReadLockScope lock(m_Lock);
    return m_Size;
}

// The read lock is held for the whole text, so the totals and the listed elements describe one
// state. Elements come in key order, not by age, and the limit is only printed, not applied.
std::u16string SliceQueryCache::DumpText(std::uint32_t sizeLimit) const
{
    using QueryCacheDetail::Decimal;
    const VorskThread::ReadLockScope lock(m_Lock);
    std::u16string text = u"Dump cache\n\n";
    text += u"Number of elements in cache: " + Decimal(m_Entries.size()) + u"\n";
    text += u"Maximum size in bytes: " + Decimal(sizeLimit) + u"\n";
    text += u"Size in bytes of the cache: " + Decimal(m_Size) + u"\n\n";
    text += u"Elements of the cache:\n";
    for (const auto& [key, entry] : m_Entries) {
        text += u"\tQuery: " + key.Text;
        text += u" Optimization: ";
        text += key.Optimize ? u"On" : u"Off";
        text += u" Preferred Language: " + key.PreferredLanguage;
        text += u" Sort Criteria: ";
        text += QueryCacheDetail::SortName(key.Sort);
        text += u" Collections: (";
        for (std::size_t i = 0; i < key.Collections.size(); ++i)
            text += (i == 0 ? u"" : u", ") + Decimal(key.Collections[i]);
        text += u") Network IDS: (";
        for (std::size_t i = 0; i < key.Identities.size(); ++i) {
            if (i != 0)
                text += u", ";
            // An identity without a security id adds no text but keeps its separator, so its place
            // in the list shows as empty.
            if (const VorskSecurity::SecurityIDPtr& sid = key.Identities[i].GetSIDSP()) {
                std::u16string sidText;
                sid->AsString(sidText);
                text += sidText;
            }
        }
        text += u") Size in bytes: " + Decimal(entry->GetSize());
        text += u" Time Stamp: " + Decimal(entry->GetTimeStamp()) + u"\n";
    }
    return text;
}

// ---- Pending queries ---------------------------------------------------------------------------

PendingQueries::PendingQueries() = default;
PendingQueries::~PendingQueries() = default;

// False means nothing was pending and no wait took place; true means the query registered under
// the key has signalled its event. The result itself is not passed here.
bool PendingQueries::WaitFor(const QueryCacheKey& key) const
{
    VorskThread::EventHandle event;
    {
        const VorskThread::ReadLockScope lock(m_Lock);
        const auto found = m_Pending.find(key);
        if (found == m_Pending.end())
            return false;
        // The handle is copied so that the wait runs without the lock and the event outlives its
        // removal from the table. Waiting under the read lock would block Finish, which needs the
        // write lock to signal, and neither would go on.
        event = found->second;
    }
    // Every outcome of an unlimited wait counts as done.
    event->Wait(VorskThread::INFINITE);
    return true;
}

VorskThread::EventHandle PendingQueries::Register(const QueryCacheKey& key)
{
    const VorskThread::WriteLockScope lock(m_Lock);
    // An empty handle claims the place first, so an event is created only for a key not yet
    // pending. A second registration of the same key gets the event of the first.
    const auto [position, inserted] = m_Pending.emplace(key, VorskThread::EventHandle());
    if (inserted) {
        try {
            position->second = VorskThread::Event::Create(true, false);
        } catch (...) {
            // An empty handle left behind would be found by WaitFor, which dereferences it.
            m_Pending.erase(position);
            throw;
        }
    }
    return position->second;
}

// Signalling and removal happen under one write lock, so a WaitFor either copied the event earlier
// and is woken, or comes later and finds this registration gone.
void PendingQueries::Finish(const QueryCacheKey& key, const VorskThread::EventHandle& event)
{
    const VorskThread::WriteLockScope lock(m_Lock);
    event->Set();
    const auto found = m_Pending.find(key);
    // Comparing the event as well as the key spares a newer registration of the same query: if the
    // key now maps to another event, that one stays for its own Finish.
    if (found != m_Pending.end() && found->second == event)
        m_Pending.erase(found);
}

std::size_t PendingQueries::GetCount() const
{
    const VorskThread::ReadLockScope lock(m_Lock);
    return m_Pending.size();
}

} // namespace Tolvan
