#pragma once
// The write-back shared by the database's two record kinds.

#include <VorskBTree/VorskBTreeExceptions.h>

namespace Tolvan {

// Replaces the value stored under `key` in `map` by `record`'s data and
// custom data (`Stored` is the map's value type, a base of the record).
// False, the stored entry unchanged, when the key is not stored or the
// entry would be too large for one tree record; with `restore` the record
// then shows the stored value again.
template <class Stored, class Map, class Key>
bool UpdateStoredRecord(Map& map, const Key& key, Stored& record, bool restore)
{
    const auto position = map.Find(key);
    if (position == map.End())
        return false;
    try {
        map.Update(position, typename Map::value_type(key, record));
        return true;
    } catch (const VorskBTree::BTreeRecordTooLargeException&) {
        if (restore) {
            Stored stored;
            if (map.Lookup(key, stored))
                record = stored;
        }
        return false;
    }
}

} // namespace Tolvan
