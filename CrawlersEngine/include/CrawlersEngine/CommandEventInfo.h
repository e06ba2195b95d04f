#pragma once
// One timed event of a refresh run (RefreshInfo).

#include <CrawlersEngine/CrawlersEngineExport.h>

#include <VorskCore/VorskDateTime.h>

#include <cstdint>

namespace Tolvan {

struct CRAWLERSENGINE_EXPORT CommandEventInfo {
    // Opening events start an active interval of the run, closing events
    // end it (RefreshInfo::GetDuration).
    enum EventType : std::uint32_t {
        EVENT_CREATED = 1,     // the record was created (queued)
        EVENT_STARTED = 2,     // opening
        EVENT_STOPPED = 3,     // closing: stopped on request
        EVENT_PAUSED = 4,      // closing
        EVENT_RESUMED = 5,     // opening, after a pause
        EVENT_INTERRUPTED = 6, // closing: service shutdown or global pause
        EVENT_RESTARTED = 7,   // opening, after an interruption
        EVENT_ENDED = 8,       // closing

        // The refresh commands' names of the same events.
        EVENT_CANCELLED = EVENT_STOPPED,
        EVENT_FINISHED = EVENT_ENDED,
    };

    EventType Type = EVENT_CREATED;
    Vorsk::DateTime Date;

    friend bool operator==(const CommandEventInfo&, const CommandEventInfo&) = default;
};

} // namespace Tolvan
