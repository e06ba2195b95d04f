#pragma once
// One refresh run of a source: its kind, dates, state, the last document it
// reached and its timed events. Shared between holders through its own
// (intrusive, atomic) count; the fields themselves are not guarded.
//
// Stream form (the count is never part of it):
//   refresh type, start date, end date, status     u32 each
//   last refreshed document                        wide string (u16 count,
//                                                  or 0xFFFF and a u32 count)
//   event count                                    u32
//   each event                                     date u32, then type u32
// Events are read one by one as they arrive; data that ends early raises
// BinaryStreamGetEOFException.

#include <CrawlersEngine/CommandEventInfo.h>
#include <CrawlersEngine/CrawlersEngineExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {

class CRAWLERSENGINE_EXPORT RefreshInfo : public Vorsk::RefCounted {
public:
    enum RefreshType : std::uint32_t {
        REFRESH_SOURCE = 1,        // a whole source, or the changes live indexing found
        REFRESH_SOURCE_FORCED = 2, // a whole source, forced
        REFRESH_URI = 3,           // one address of a source
    };
    enum RefreshStatus : std::uint32_t {
        REFRESH_PENDING = 0,
        REFRESH_RUNNING = 1,
        REFRESH_PAUSED = 2,
        REFRESH_INTERRUPTED = 3,
        REFRESH_STOPPED = 4,
        REFRESH_ENDED = 5,
    };

    // Type 0, dates 0, pending, no text, one EVENT_CREATED stamped now, or
    // at `created` (a crawler's own clock).
    RefreshInfo();
    explicit RefreshInfo(const Vorsk::DateTime& created);
    // Copies carry every field but the count (Vorsk::RefCounted).
    RefreshInfo(const RefreshInfo&) = default;
    RefreshInfo& operator=(const RefreshInfo&) = default;
    ~RefreshInfo() override;

    virtual RefreshType GetRefreshType() const { return m_RefreshType; }
    virtual void SetRefreshType(const RefreshType& type) { m_RefreshType = type; }
    virtual const Vorsk::DateTime& GetStartDate() const { return m_StartDate; }
    virtual void SetStartDate(const Vorsk::DateTime& date) { m_StartDate = date; }
    virtual const Vorsk::DateTime& GetEndDate() const { return m_EndDate; }
    virtual void SetEndDate(const Vorsk::DateTime& date) { m_EndDate = date; }
    virtual RefreshStatus GetStatus() const { return m_Status; }
    virtual void SetStatus(RefreshStatus status) { m_Status = status; }
    virtual const std::u16string& GetLastRefreshedDocument() const { return m_LastRefreshedDocument; }
    virtual void SetLastRefreshedDocument(const std::u16string& uri) { m_LastRefreshedDocument = uri; }
    // Seconds of activity: the sum of the intervals from each opening event
    // (started, resumed, restarted) to the next closing one (stopped,
    // paused, interrupted, ended); an interval still open runs to now.
    // Events dated 0 count for nothing; an opening event met inside an open
    // interval is skipped.
    virtual std::uint32_t GetDuration() const;
    virtual void AddEvent(const CommandEventInfo& event) { m_Events.push_back(event); }
    virtual const std::vector<CommandEventInfo>& GetEvents() const { return m_Events; }

    // GetDuration with `now` as the end of an open interval.
    std::uint32_t GetDuration(const Vorsk::DateTime& now) const;

    // Stopped before any of its runs opened (a refresh that waited for its
    // twin and was stopped with it): no refresh of its source took place.
    bool StoppedBeforeItStarted() const;

    // Equal data fields.
    bool SameData(const RefreshInfo& other) const;

    // Back to the run as it was asked for, before it began: pending, no
    // dates, no last refreshed document, and of its events only the
    // creation ones. Its type stays.
    void BackToAsked();

private:
    RefreshType m_RefreshType = static_cast<RefreshType>(0);
    Vorsk::DateTime m_StartDate;
    Vorsk::DateTime m_EndDate;
    RefreshStatus m_Status = REFRESH_PENDING;
    std::u16string m_LastRefreshedDocument;
    std::vector<CommandEventInfo> m_Events;

    friend CRAWLERSENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RefreshInfo& info);
};

using RefreshInfoPtr = Vorsk::SmartPtr<RefreshInfo>;

CRAWLERSENGINE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RefreshInfo& info);
CRAWLERSENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RefreshInfo& info);

} // namespace Tolvan
