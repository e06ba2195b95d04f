#pragma once
// The identifier addresses that the index holds directly below one mail
// folder (its messages with or without their attachments, or its
// sub-folders), read page by page from the command dispatcher in UTF-16
// code-unit order (a proper prefix first) through the crawlers'
// IndexedURIList, so that a refresh walk merges them with a folder's
// sorted store listing in one pass.
//
// A list built without a dispatcher holds what was collected into it (the
// attachment addresses of one message, taken out of its folder's list):
// First gives its first address and nothing more is read.
//
// Positions follow ItemListCallInterface: a Next that reads the next page
// moves the position onto that page. A list belongs to one walk and takes
// no lock.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/ItemListCallInterface.h>

#include <Tolvan/SourceKey.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tolvan {

class CommandDispatcherCallInterface;
class IndexedURIList;

class CRAWLERS_EXPORT MAPIIndexedURIList : public ItemListCallInterface<std::vector<std::u16string>> {
public:
    // What a list reads of the index below its parent.
    enum Children : std::int32_t {
        MESSAGES = 0,                  // the documents directly below
        MESSAGES_WITH_ATTACHMENTS = 1, // the same with their attachments
        FOLDERS = 2,                   // the folders holding documents
    };

    // An empty list that collects addresses (CollectBelow of another list).
    MAPIIndexedURIList();
    // Pages of `count` addresses (0: no limit) below `parent`; the
    // dispatcher is not owned. Nothing is read before First.
    MAPIIndexedURIList(CommandDispatcherCallInterface* dispatcher, const SourceKey& key, const std::u16string& parent,
                       std::uint32_t count, Children children, bool caseSensitive);
    ~MAPIIndexedURIList() override;

    MAPIIndexedURIList(const MAPIIndexedURIList&) = delete;
    MAPIIndexedURIList& operator=(const MAPIIndexedURIList&) = delete;

    // Reads the first page (a collecting list keeps its addresses).
    Position First(const std::atomic<bool>& stop) override;
    // At the end of a page, reads the next one; `stop` ends the query early
    // (the list then ends there).
    void Next(Position& position, const std::atomic<bool>& stop) override;
    bool IsEnd(const Position& position) const override;
    Position Clear() override;

    // Moves on while the address at the position sorts before `uri`, then
    // past `uri` itself when the list holds it.
    void MovePast(Position& position, const std::u16string& uri, const std::atomic<bool>& stop);
    // Moves on past every address that begins with `prefix`, appending each
    // to `collected`.
    void CollectBelow(Position& position, const std::u16string& prefix, MAPIIndexedURIList& collected,
                      const std::atomic<bool>& stop);

private:
    // The index's pages; null for a collecting list.
    std::unique_ptr<IndexedURIList> m_Pages;
    std::vector<std::u16string> m_Collected;
};

} // namespace Tolvan
