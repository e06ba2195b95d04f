/*
 * Shares SecurityID objects across the process so that repeated requests can skip the account
 * lookup. One record per identifier is reachable through three indexes: by SID, by well-known
 * number, and by domain and user. A request searches the index of its key and on a miss creates
 * the identifier and calls Insert; if the SID was already recorded under another key, that record
 * is re-keyed. The indexes share one lock, which must be held while they or the records' keys are
 * touched.
 */
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <VorskSecurity/VorskSecurityExceptions.h>

#include <Platform/SecurityIdentifier.h>
#include <VorskMem/VorskCriticalSection.h>

#include <cstring>
#include <set>
#include <tuple>

namespace VorskSecurity {

// One cached identifier with the keys it was last made under.
struct SecurityIDCache::Record : Vorsk::RefCounted {
    // The fields the indexes sort by must not change while the record is in the index concerned;
    // it is taken out, changed and put back.
    SecurityIDPtr identifier;
    std::u16string user;
    std::u16string domain;
    // -1 means not requested by number; the table's numbers start at 0.
    std::int32_t wellKnown = -1;
};

struct SecurityIDCache::State {
    using RecordPtr = Vorsk::SmartPtr<Record>;

    // SID bytes, a search key of the identifier index.
    struct Bytes {
        // Borrowed, not copied: the key is valid only as long as the caller's buffer, which is
        // enough for a search.
        const std::uint8_t* data;
        std::size_t size;
    };

    struct CompareSID {
        using is_transparent = void;
        bool operator()(const RecordPtr& a, const RecordPtr& b) const
        {
            // Includes the domain for builtin SIDs, so S-1-5-32-544 of two machines makes two
            // records.
            return SecurityIDCache::Compare(*a->identifier, *b->identifier) < 0;
        }
        // Sizes first, then the bytes: the identifiers' order without domains.
        static int CompareBytes(const SecurityID& identifier, const Bytes& key)
        {
            // Must stay a coarser form of SecurityID::Compare. If the two orders disagreed, a
            // search by bytes in the set would miss records.
            if (identifier.GetSize() != key.size)
                return identifier.GetSize() < key.size ? -1 : 1;
            return key.size == 0 ? 0 : std::memcmp(identifier.GetBuffer(), key.data, key.size);
        }
        bool operator()(const RecordPtr& a, const Bytes& key) const { return CompareBytes(*a->identifier, key) < 0; }
        bool operator()(const Bytes& key, const RecordPtr& b) const { return CompareBytes(*b->identifier, key) > 0; }
    };

    struct CompareWellKnownSID {
        using is_transparent = void;
        bool operator()(const RecordPtr& a, const RecordPtr& b) const { return a->wellKnown < b->wellKnown; }
        bool operator()(const RecordPtr& a, std::int32_t number) const { return a->wellKnown < number; }
        bool operator()(std::int32_t number, const RecordPtr& b) const { return number < b->wellKnown; }
    };

    using UserKey = std::pair<const std::u16string&, const std::u16string&>;  // (domain, user)

    struct CompareUserAndDomainSID {
        using is_transparent = void;
        // A pair of references into the record, so comparing copies no strings; the record must
        // outlive the key.
        static UserKey Key(const RecordPtr& record) { return {record->domain, record->user}; }
        bool operator()(const RecordPtr& a, const RecordPtr& b) const { return Key(a) < Key(b); }
        bool operator()(const RecordPtr& a, const UserKey& key) const { return Key(a) < key; }
        bool operator()(const UserKey& key, const RecordPtr& b) const { return key < Key(b); }
    };

    template <class Index>
    static void EraseRecord(Index& index, const Record* record)
    {
        // The range is found through the record's present key, so this must run before that key
        // changes. Many records may share a key, such as -1, and the pointer comparison picks out
        // the right one.
        auto [first, last] = index.equal_range(RecordPtr(const_cast<Record*>(record)));
        for (; first != last; ++first)
            if (first->Get() == record) {
                index.erase(first);
                return;
            }
    }

    std::set<RecordPtr, CompareSID> m_sSecuritySPCache;
    // Multisets, because records made in other ways share the placeholder keys -1 and the empty
    // domain and user.
    std::multiset<RecordPtr, CompareWellKnownSID> m_sSecuritySPWellKnownCache;
    std::multiset<RecordPtr, CompareUserAndDomainSID> m_sSecuritySPUserDomainCache;
    VorskThread::CriticalSection m_CacheLock{4000};
};

SecurityIDCache::State& SecurityIDCache::Cache()
{
    static State state;
    return state;
}

// Returns null if the record was added to the three indexes. If the SID is already recorded, it
// adds nothing and returns the existing record, whose key the caller may then update. The caller
// holds the lock.
SecurityIDCache::Record* SecurityIDCache::Insert(State& state, const SecurityIDPtr& created, std::int32_t number,
                                                 const std::u16string& domain, const std::u16string& user)
{
    Vorsk::SmartPtr<Record> record(new Record);
    record->identifier = created;
    record->wellKnown = number;
    record->domain = domain;
    record->user = user;
    const auto [position, inserted] = state.m_sSecuritySPCache.insert(record);
    if (!inserted)
        return position->Get();
    state.m_sSecuritySPWellKnownCache.insert(record);
    state.m_sSecuritySPUserDomainCache.insert(record);
    return nullptr;
}

SecurityIDPtr SecurityIDCache::CreateSecurityIDFromPSID(const std::uint8_t* sid, std::size_t size,
                                                        const std::u16string& machine)
{
    if (sid == nullptr || !Platform::IsValidSid(sid, size))
        throw SecurityInvalidSID();
    State& state = Cache();
    // Held through the lookup below as well, so two threads asking for the same missing SID do not
    // both create it; other requests wait meanwhile.
    VorskThread::CriticalSectionLock hold(state.m_CacheLock);
    // Builtin SIDs may have several records with these bytes, one per domain; lower_bound lands on
    // the first of them, or on a larger SID, which the comparison then rules out.
    const auto found = state.m_sSecuritySPCache.lower_bound(State::Bytes{sid, size});
    if (found != state.m_sSecuritySPCache.end() && State::CompareSID::CompareBytes(*(*found)->identifier, {sid, size}) == 0)
        return (*found)->identifier;
    SecurityIDPtr created(new SecurityID(sid, size, machine));
    Insert(state, created, -1, {}, {});
    return created;
}

SecurityIDPtr SecurityIDCache::CreateSecurityID(SecurityID::WellKnownSID number)
{
    State& state = Cache();
    VorskThread::CriticalSectionLock hold(state.m_CacheLock);
    // Records made otherwise carry -1: only a number of the table searches.
    if (number >= 0) {
        const auto found = state.m_sSecuritySPWellKnownCache.find(static_cast<std::int32_t>(number));
        if (found != state.m_sSecuritySPWellKnownCache.end())
            return (*found)->identifier;
    }
    SecurityIDPtr created(new SecurityID(number));
    if (Record* cached = Insert(state, created, number, {}, {})) {
        // Out of the index, new number, back in: changing the number in place would break the
        // index's order. The SID index still holds a reference, so the record survives the gap.
        State::EraseRecord(state.m_sSecuritySPWellKnownCache, cached);
        cached->wellKnown = number;
        state.m_sSecuritySPWellKnownCache.insert(Vorsk::SmartPtr<Record>(cached));
    }
    return created;
}

SecurityIDPtr SecurityIDCache::CreateSecurityID(const std::u16string& name, const std::u16string& machine)
{
    std::u16string domain = machine;
    std::u16string user = name;
    // "KYTO\\bob" splits into domain KYTO and user bob; without a backslash the machine serves as
    // the domain.
    if (const std::size_t slash = name.find(u'\\'); slash != std::u16string::npos) {
        domain = name.substr(0, slash);
        user = name.substr(slash + 1);
    }
    State& state = Cache();
    VorskThread::CriticalSectionLock hold(state.m_CacheLock);
    // Records made otherwise carry an empty user: an empty name never
    // searches, it goes to the lookup (which refuses it).
    if (!user.empty()) {
        // The key is the spelling of the request, compared exactly. Another spelling of the same
        // account misses, looks the account up and re-keys the record to the newer spelling.
        const auto found = state.m_sSecuritySPUserDomainCache.find(State::UserKey{domain, user});
        if (found != state.m_sSecuritySPUserDomainCache.end())
            return (*found)->identifier;
    }
    SecurityIDPtr created(new SecurityID(name, machine));
    if (Record* cached = Insert(state, created, -1, domain, user)) {
        State::EraseRecord(state.m_sSecuritySPUserDomainCache, cached);
        cached->domain = domain;
        cached->user = user;
        state.m_sSecuritySPUserDomainCache.insert(Vorsk::SmartPtr<Record>(cached));
    }
    return created;
}

SecurityIDPtr SecurityIDCache::CreateSecurityIDFromSIDAsString(const std::u16string& text, const std::u16string& machine)
{
    Vorsk::SmartPtr<SecurityID> parsed(new SecurityID);
    // Parsing and the account lookup happen before the lock is taken, so they do not hold up other
    // requests.
    parsed->SetFromString(text, machine);
    const SecurityIDPtr created(parsed);
    State& state = Cache();
    VorskThread::CriticalSectionLock hold(state.m_CacheLock);
    // The result can be ignored: this request has no key to update, and the caller gets the new
    // object even if an equal one is recorded.
    Insert(state, created, -1, {}, {});
    return created;
}

SecurityIDPtr SecurityIDCache::CreateSecurityID(const SecurityID& base, std::uint32_t relativeId,
                                                const std::u16string& machine)
{
    // Makes a new object on each call and leaves the indexes alone.
    return SecurityIDPtr(new SecurityID(base, relativeId, machine));
}

void SecurityIDCache::Clear()
{
    State& state = Cache();
    VorskThread::CriticalSectionLock hold(state.m_CacheLock);
    // Drops the cache's references; identifiers still held by callers live on through their own
    // counted pointers.
    state.m_sSecuritySPUserDomainCache.clear();
    state.m_sSecuritySPWellKnownCache.clear();
    state.m_sSecuritySPCache.clear();
}

} // namespace VorskSecurity
