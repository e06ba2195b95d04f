#pragma once
// The sub-folders of one mail folder, with their display names, read from
// the store in one go and sorted by entry identifier (EntryID::operator<:
// bytes as unsigned numbers, a prefix first), so that a refresh walk can
// merge them with the sorted addresses the index holds.
//
// Server stores may list short-term identifiers, which stop naming the
// folder once the table is gone: such a sub-folder is opened and listed
// under its own long-term identifier.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/ItemListCallInterface.h>

#include <VorskMAPI/VorskFolder.h>
#include <VorskMAPI/VorskMAPIUtils.h>
#include <VorskMAPI/VorskSession.h>

#include <VorskBase/VorskSmartPtr.h>

namespace Tolvan {

class CRAWLERS_EXPORT MAPIFolderList : public ItemListCallInterface<VorskMAPI::EntryIDAndStringVector> {
public:
    MAPIFolderList(const VorskMAPI::SessionPtr& session, const Vorsk::SmartPtr<VorskMAPI::Folder>& folder);
    ~MAPIFolderList() override;

    // Reads the hierarchy table (its errors pass on), replaces short-term
    // identifiers and sorts, each step only while `stop` is clear.
    Position First(const std::atomic<bool>& stop) override;
    void Next(Position& position, const std::atomic<bool>& stop) override;
    bool IsEnd(const Position& position) const override { return position == m_End; }
    Position Clear() override;

    // Where a walk that stopped at `entryId` goes on: just after it when the
    // list holds it (the session decides whether the item at its place
    // names the same folder; `found` true), else the first greater item.
    // `last` is the position of the last item (the end for an empty list).
    Position Find(const VorskMAPI::EntryID& entryId, bool& found, Position& last);

    std::size_t Size() const { return m_Items.size(); }

private:
    void ReplaceShortTermIdentifiers(const std::atomic<bool>& stop);

    ItemVector m_Items;
    Position m_End;
    VorskMAPI::SessionPtr m_Session;
    Vorsk::SmartPtr<VorskMAPI::Folder> m_Folder;
};

} // namespace Tolvan
