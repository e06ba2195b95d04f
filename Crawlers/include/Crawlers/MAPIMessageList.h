#pragma once
// The messages of one mail folder, read from the store in one go and
// sorted by entry identifier (EntryID::operator<), so that a refresh walk
// can merge them with the sorted addresses the index holds.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/ItemListCallInterface.h>

#include <VorskMAPI/VorskFolder.h>
#include <VorskMAPI/VorskMAPIUtils.h>
#include <VorskMAPI/VorskSession.h>

#include <VorskBase/VorskSmartPtr.h>

namespace Tolvan {

class CRAWLERS_EXPORT MAPIMessageList : public ItemListCallInterface<VorskMAPI::EntryIDVector> {
public:
    MAPIMessageList(const VorskMAPI::SessionPtr& session, const Vorsk::SmartPtr<VorskMAPI::Folder>& folder);
    ~MAPIMessageList() override;

    // Reads the contents table (its errors pass on) and sorts it while
    // `stop` is clear.
    Position First(const std::atomic<bool>& stop) override;
    void Next(Position& position, const std::atomic<bool>& stop) override;
    bool IsEnd(const Position& position) const override { return position == m_End; }
    Position Clear() override;

    // Where a walk that stopped at `entryId` goes on: just after it when the
    // list holds it (the session decides), else the first greater item.
    Position PositionAfter(const VorskMAPI::EntryID& entryId);

    std::size_t Size() const { return m_Items.size(); }

private:
    ItemVector m_Items;
    Position m_End;
    VorskMAPI::SessionPtr m_Session;
    Vorsk::SmartPtr<VorskMAPI::Folder> m_Folder;
};

} // namespace Tolvan
