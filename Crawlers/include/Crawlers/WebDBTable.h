#pragma once
// What the web crawler's four URI tables share: a B-tree map keyed by
// WebDBKey (Crawlers/WebDBKey.h), opened with the tables' settings, and the
// operations on a source's run of URIs.
//
// The map's records are no larger than the tree's maximum record size (13085
// bytes with the tables' 64 KiB pages): an insert or update of a larger key
// and value raises VorskBTree::BTreeRecordTooLargeException, naming the tree
// file, and writes nothing. A URI whose key alone is that large has no
// record: lookups answer "none" without laying its key out in the tree.
//
// The run of source s begins at the lower bound of (s, "") and ends at the
// first key of the next possible source (NextWebDBSource), or at the end of
// the table after the last one.
//
// Each table class derives from WebDBTable and adds its own inserts. No lock
// of its own: one thread at a time, iterations included. Every change
// belongs to the tree's transaction (PreCommit, Commit, Rollback).

#include <Crawlers/WebDBKey.h>

#include <VorskBTree/VorskBTreeMap.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace Tolvan {

template <class Value, class ValueTraits>
class WebDBTable {
public:
    using Map = VorskBTree::BTreeMap<WebDBKey, Value, VorskBTree::FastLess<WebDBKey>, 0,
                                     VorskBTree::BTreeTraitsT<WebDBKey>, ValueTraits>;
    using Iterator = typename Map::iterator;

    // Opens (or creates) the tree file `folder` + `treeName` (UTF-8):
    // variable-size keys and values, 64 KiB pages, `cacheKiB` KiB of cache.
    // `dbName` is the tree file's name, for log texts.
    WebDBTable(const std::string& folder, const char* treeName, const char16_t* dbName, std::uint32_t cacheKiB)
        : m_DBName(dbName), m_Map(folder + treeName, false, false, VorskBTree::PAGE_SIZE, CacheBytes(cacheKiB), false,
                                  false)
    {
    }
    WebDBTable(const WebDBTable&) = delete;
    WebDBTable& operator=(const WebDBTable&) = delete;

    const std::u16string& DBName() const { return m_DBName; }

    // The map itself, for reading.
    const Map& GetMap() const { return m_Map; }

    bool Find(const SourceKey& source, const std::u16string& uri) const
    {
        const WebDBKey key = MakeWebDBKey(source, uri);
        return CanHold(key) && m_Map.Find(key) != m_Map.End();
    }
    // Sets `position` on the record when there is one; else leaves it.
    bool Find(const SourceKey& source, const std::u16string& uri, Iterator& position)
    {
        const WebDBKey key = MakeWebDBKey(source, uri);
        if (!CanHold(key))
            return false;
        const Iterator found = m_Map.Find(key);
        if (found == m_Map.End())
            return false;
        position = found;
        return true;
    }

    Iterator Begin(const SourceKey& source) { return m_Map.LowerBound(WebDBKey{source, std::string()}); }
    Iterator End(const SourceKey& source)
    {
        SourceKey next;
        if (!NextWebDBSource(source, next))
            return m_Map.End();
        return m_Map.LowerBound(WebDBKey{next, std::string()});
    }
    // The first record of the source at or after `uri`, else End(source).
    Iterator LowerBound(const SourceKey& source, const std::u16string& uri)
    {
        const WebDBKey key = MakeWebDBKey(source, uri);
        if (!CanHold(key))
            return End(source);
        return m_Map.LowerBound(key);
    }

    // Writes the (changed) value back at `position`, whose key stays;
    // returns the record's new position.
    Iterator Update(const Iterator& position, const Value& value)
    {
        return m_Map.Update(position, typename Map::value_type(position->first, value));
    }

    // Removes the record at `position` and moves `position` to the one
    // that followed it (End after the last); returns it.
    Iterator Erase(Iterator& position)
    {
        position = m_Map.Erase(position);
        return position;
    }
    void Erase(const SourceKey& source, const std::u16string& uri)
    {
        const WebDBKey key = MakeWebDBKey(source, uri);
        if (CanHold(key))
            m_Map.Erase(key);
    }
    void Erase(const SourceKey& source)
    {
        for (Iterator at = Begin(source); IsOf(at, source);)
            Erase(at);
    }

    void PreCommit() { m_Map.PreCommit(); }
    void Commit() { m_Map.Commit(); }
    void Rollback() { m_Map.Rollback(); }
    void Clear() { m_Map.Clear(); }
    std::uint64_t GetDiskSpaceUsed() const { return m_Map.GetDiskSpaceUsed(); }

protected:
    Map& MutableMap() { return m_Map; }

    // Whether the key of `uri` fits a record at all.
    bool CanHold(const WebDBKey& key) const
    {
        return VorskBTree::BTreeTraitsT<WebDBKey>::Size(key) <= m_Map.GetMaxRecordSize();
    }

    // Whether `position` holds a record of `source`.
    bool IsOf(const Iterator& position, const SourceKey& source) const
    {
        return !position.IsEnd() && position->first.Source == source;
    }

    // Inserts (key, value) unless the key has a record: then the stored
    // value stays and the record's position comes back with false.
    std::pair<Iterator, bool> Insert(WebDBKey key, Value value)
    {
        return m_Map.Insert(typename Map::value_type(std::move(key), std::move(value)));
    }
    // The records of the source, counted along its run without decoding.
    std::uint32_t Count(const SourceKey& source) const
    {
        const auto begin = m_Map.LowerBound(WebDBKey{source, std::string()});
        SourceKey next;
        const auto end = NextWebDBSource(source, next) ? m_Map.LowerBound(WebDBKey{next, std::string()}) : m_Map.End();
        return end - begin;
    }

private:
    // KiB to bytes, kept within the tree's 32-bit cache size.
    static std::uint32_t CacheBytes(std::uint32_t cacheKiB)
    {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(cacheKiB) * 1024,
                                                                  std::numeric_limits<std::uint32_t>::max()));
    }

    std::u16string m_DBName;
    Map m_Map;
};

} // namespace Tolvan
