#pragma once
// A list of items read in batches, walked from a position: the disk and
// mail-store listings of a refresh walk and the addresses that the index
// holds below a folder all present this face, so a refresh command merges
// any two of them the same way.
//
// A position is an iterator into the list's current items; it stays valid
// until the next First, a Next that loads another batch, or Clear. A list
// belongs to one walk and takes no lock.

#include <Crawlers/CrawlersExport.h>

#include <atomic>

namespace Tolvan {

template <class Vector>
class ItemListCallInterface {
public:
    using ItemVector = Vector;
    using Position = typename Vector::iterator;

    virtual ~ItemListCallInterface() = default;

    // Loads the list (or its first batch) and gives the first position.
    // With `stop` set the list may come back incomplete.
    virtual Position First(const std::atomic<bool>& stop) = 0;
    // Moves `position` one item on, loading the next batch when needed.
    virtual void Next(Position& position, const std::atomic<bool>& stop) = 0;
    virtual bool IsEnd(const Position& position) const = 0;
    // Frees the items; gives the end of the now empty list.
    virtual Position Clear() = 0;

protected:
    ItemListCallInterface() = default;
    ItemListCallInterface(const ItemListCallInterface&) = default;
    ItemListCallInterface& operator=(const ItemListCallInterface&) = default;
};

} // namespace Tolvan
