/*
 * Hands out consecutive in-slice document ids and keeps the mapping from index id to document id
 * in a B-tree file. The next free id lives in m_Counter and is stored under COUNTER_KEY in the
 * same tree at PreCommit, so the pairs and the counter are committed together. RecoveryDone reads
 * the counter back and has to run before ids are given out. Shrink writes a dense copy into
 * another folder and reports how the ids moved.
 */
#include <KeywordIndexEngine/FileDocIdIndexId.h>

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include <VorskBTree/VorskBTreeMap.h>

#include <algorithm>

namespace Tolvan {

class FileDocIdIndexId::Map : public VorskBTree::BTreeMap<std::uint32_t, std::uint32_t> {
public:
    static constexpr std::uint32_t PAGE = 65536;

    Map(const std::string& fileName, std::uint32_t cacheSize, bool readOnly)
        : BTreeMap(fileName, true, true, PAGE, cacheSize, readOnly)
    {
    }

    static std::string FileIn(const std::string& folder) { return folder + "/" + FILE_NAME; }

    // Stores `value` under `key`, replacing what is there.
    void Put(std::uint32_t key, std::uint32_t value)
    {
        // Insert leaves an existing entry alone and reports its position, so a key that is present
        // needs the Update.
        const auto [position, inserted] = Insert({key, value});
        if (!inserted)
            Update(position, {key, value});
    }
};

namespace {

[[noreturn]] void ThrowDocIdMapFull()
{
    throw KIETooManyDocuments(KIE_MESSAGE(KIEMessages::TOO_MANY_DOCUMENTS));
}

} // namespace

FileDocIdIndexId::FileDocIdIndexId(const KeywordIndexEngineInternalConfig& config, bool readOnly)
    : m_Config(config), m_ReadOnly(readOnly)
{
    // Both settings are read under one lock, so they belong to the same state of the
    // configuration; the map is opened after the lock is released.
    const auto [folder, cacheSize] = config.ReadLocked([](const KeywordIndexEngineConfig& c) {
        return std::pair(c.GetIndexFilesPathAsString(), c.GetDocIdIndexIdCacheSize());
    });
    m_Map = std::make_unique<Map>(Map::FileIn(folder), cacheSize, readOnly);
}

// Defined here because destroying the unique_ptr needs the complete Map, which is defined in this
// source file.
FileDocIdIndexId::~FileDocIdIndexId() = default;

std::int32_t FileDocIdIndexId::Release() const noexcept
{
    // The new count is kept in a local, since no member may be read after the delete.
    const std::int32_t count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

void FileDocIdIndexId::LoadCounter(Map& map, std::uint32_t& counter, bool readOnly)
{
    counter = 0;
    // A new map gets its counter record at once, except in read-only mode, where nothing may be
    // written.
    if (map.Size() == 0) {
        if (!readOnly)
            map.Put(COUNTER_KEY, 0);
        return;
    }
    const auto found = map.Find(COUNTER_KEY);
    if (found != map.End()) {
        counter = (*found).second;
        return;
    }
    // Every pre-commit stores the counter, so only a damaged map lacks it:
    // go on after the largest id rather than hand one out twice.
    for (const auto& [key, id] : map)
        counter = std::max(counter, std::min(id + 1, NO_DOCUMENT));
}

void FileDocIdIndexId::RecoveryDone()
{
    const std::lock_guard lock(m_Lock);
    LoadCounter(*m_Map, m_Counter, m_ReadOnly);
}

std::uint32_t FileDocIdIndexId::AddDocument(std::uint32_t indexID)
{
    const std::lock_guard lock(m_Lock);
    // Valid ids end below NO_DOCUMENT, which GetDocId returns for an unknown index id.
    if (m_Counter >= NO_DOCUMENT)
        ThrowDocIdMapFull();
    const std::uint32_t id = m_Counter;
    m_Map->Insert({indexID, id});
    ++m_Counter;
    return id;
}

std::uint32_t FileDocIdIndexId::GetCurrentDocId() const
{
    const std::lock_guard lock(m_Lock);
    return m_Counter;
}

void FileDocIdIndexId::DeleteDocuments(const std::vector<std::pair<std::uint32_t, std::uint16_t>>& documents,
                                       std::vector<std::pair<std::uint32_t, std::uint16_t>>& found)
{
    const std::lock_guard lock(m_Lock);
    Map& map = *m_Map;
    // Erase returns the following entry, so index ids that come in ascending order and are
    // neighbours in the tree need one Find for the whole run. An id given twice is found the first
    // time and skipped the second.
    auto position = map.End();
    for (const auto& [indexID, collection] : documents) {
        if (position == map.End() || (*position).first != indexID) {
            position = map.Find(indexID);
            if (position == map.End())
                continue;
        }
        found.emplace_back((*position).second, collection);
        position = map.Erase(position);
    }
}

void FileDocIdIndexId::GetDocIds(const Vorsk::FastVector<std::uint32_t>& indexIDs,
                                 Vorsk::FastVector<std::uint32_t>& out) const
{
    const std::lock_guard lock(m_Lock);
    const Map& map = *m_Map;
    // Unknown ids are passed over, so `out` can gain fewer entries than `indexIDs` has, and the
    // two can't be matched by position.
    for (std::uint32_t indexID : indexIDs) {
        const auto found = map.Find(indexID);
        if (found != map.End())
            out.push_back((*found).second);
    }
}

std::uint32_t FileDocIdIndexId::GetDocId(const std::uint32_t& indexID) const
{
    const std::lock_guard lock(m_Lock);
    const Map& map = *m_Map;
    const auto found = map.Find(indexID);
    return found == map.End() ? NO_DOCUMENT : (*found).second;
}

std::uint64_t FileDocIdIndexId::GetDiskSpaceUsed() const
{
    const std::lock_guard lock(m_Lock);
    return m_Map->GetDiskSpaceUsed();
}

void FileDocIdIndexId::PreCommit()
{
    const std::lock_guard lock(m_Lock);
    // Has to precede the map's own pre-commit, or the stored counter would lag behind the ids in
    // the tree.
    m_Map->Put(COUNTER_KEY, m_Counter);
    m_Map->PreCommit();
}

void FileDocIdIndexId::Commit()
{
    const std::lock_guard lock(m_Lock);
    m_Map->Commit();
}

void FileDocIdIndexId::Rollback()
{
    const std::lock_guard lock(m_Lock);
    m_Map->Rollback();
}

void FileDocIdIndexId::Shrink(const std::u16string& targetFolder,
                              const Vorsk::FastVector<IdChange>& indexIDChanges,
                              Vorsk::FastVector<std::uint32_t>& removed,
                              Vorsk::FastVector<IdChange>& changes, const std::atomic<bool>& stop)
{
    // A private copy of the settings, pointed at the target folder.
    KeywordIndexEngineInternalConfig copy;
    {
        copy.WriteLock();
        struct Unlock {
            const KeywordIndexEngineConfig& config;
            ~Unlock() { config.WriteUnlock(); }
        } unlock{copy};
        m_Config.ReadLocked([&](const KeywordIndexEngineConfig& shared) {
            copy = shared;
            return 0;
        });
        copy.SetIndexFilesPath(targetFolder);
        copy.SetDocIdIndexIdCacheSize(SHRINK_CACHE_KIB);
    }
    Map target(Map::FileIn(copy.GetIndexFilesPathAsString()), copy.GetDocIdIndexIdCacheSize(), false);
    std::uint32_t targetCounter = 0;
    // A target that already has documents is continued from its counter.
    LoadCounter(target, targetCounter, false);

    std::unique_lock lock(m_Lock);
    const Map& source = *m_Map;
    const std::uint32_t records = source.Size();
    std::uint32_t walked = 0;
    std::uint32_t expected = 0;
    const auto* change = indexIDChanges.begin();
    for (auto position = source.Begin(); position != source.End() && !stop; ++position, ++walked) {
        if (walked % SHRINK_COMMIT_INTERVAL == 0) {
            // The walk goes on from the same record: only the slice's
            // reader thread, which runs the compaction, changes the map.
            lock.unlock();
            target.PreCommit();
            target.Commit();
            lock.lock();
        }
        const auto [key, oldID] = *position;
        if (key == COUNTER_KEY)
            continue;
        // Old ids are expected to rise with the keys. With old ids 0, 2 and 3, an empty target and
        // a source counter of 5, `removed` gets 1 here and 4 after the loop, and `changes` gets 2
        // to 1 and 3 to 2.
        for (; expected < oldID; ++expected)
            removed.push_back(expected);
        expected = oldID + 1;
        // A merge with one forward cursor, so indexIDChanges must be sorted by OldID.
        while (change != indexIDChanges.end() && change->OldID < key)
            ++change;
        const std::uint32_t newKey = change != indexIDChanges.end() && change->OldID == key ? change->NewID : key;
        if (targetCounter >= NO_DOCUMENT)
            ThrowDocIdMapFull();
        const std::uint32_t newID = targetCounter++;
        target.Insert({newKey, newID});
        if (newID != oldID) {
            if (changes.empty())
                changes.reserve(records - walked);
            changes.push_back({oldID, newID});
        }
    }
    lock.unlock();
    target.Put(COUNTER_KEY, targetCounter);
    target.PreCommit();
    target.Commit();
    lock.lock();
    // Ids handed out after the last surviving entry are gone too.
    for (; expected < m_Counter; ++expected)
        removed.push_back(expected);
}

} // namespace Tolvan
