/*
 * The four callbacks all go through Record, which stores the event with the name of the calling
 * thread under a mutex, so events may arrive from other threads. Tests build their expected events
 * with the static functions and compare them with the copy that Events returns. The stream
 * operator makes the events readable in failure messages.
 */
#pragma once
// A sink for the log tests that records every event it receives.

#include <VorskCore/VorskLogCallInterface.h>

#include <Platform/ThreadIdentity.h>

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace Vorsk::Testing {

class RecordingLog : public LogCallInterface {
public:
    // The order must match NAMES in the stream operator, which is indexed by this value.
    enum Kind { ADDED, CLOSED, CANCELLED, CHANGED };

    struct Event {
        Kind kind;
        // Identifies the entry without owning it, so the test must hold the entry itself if its
        // address is to stay unique.
        const LogEntryCallInterface* entry;
        EntryChanges change;
        std::string thread;

        // The thread is left out, so expected events, built with an empty name, can equal recorded
        // ones.
        bool operator==(const Event& other) const
        {
            return kind == other.kind && entry == other.entry && change == other.change;
        }
    };

    void EntryAdded(SmartPtr<LogEntryCallInterface> entry) override { Record(ADDED, entry, CHANGE_UNSPECIFIED); }
    void EntryClosed(SmartPtr<LogEntryCallInterface> entry) override { Record(CLOSED, entry, CHANGE_UNSPECIFIED); }
    void EntryCancelled(SmartPtr<LogEntryCallInterface> entry) override
    {
        Record(CANCELLED, entry, CHANGE_UNSPECIFIED);
    }
    void EntryChanged(SmartPtr<LogEntryCallInterface> entry, EntryChanges change) override
    {
        Record(CHANGED, entry, change);
    }

    // Returns a copy, so the caller can walk through it without the lock while more events arrive.
    std::vector<Event> Events() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Events;
    }
    std::size_t Count() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Events.size();
    }
    void Clear()
    {
        std::lock_guard lock(m_Mutex);
        m_Events.clear();
    }

    static Event Added(const LogEntryCallInterface* entry) { return {ADDED, entry, CHANGE_UNSPECIFIED, {}}; }
    static Event Closed(const LogEntryCallInterface* entry) { return {CLOSED, entry, CHANGE_UNSPECIFIED, {}}; }
    static Event Cancelled(const LogEntryCallInterface* entry) { return {CANCELLED, entry, CHANGE_UNSPECIFIED, {}}; }
    static Event Changed(const LogEntryCallInterface* entry, EntryChanges change)
    {
        return {CHANGED, entry, change, {}};
    }

private:
    void Record(Kind kind, const SmartPtr<LogEntryCallInterface>& entry, EntryChanges change)
    {
        std::lock_guard lock(m_Mutex);
        // The name has to be read here, inside the callback, while still on the reporting thread.
        m_Events.push_back({kind, entry.Get(), change, Platform::CurrentThreadName()});
    }

    mutable std::mutex m_Mutex;
    std::vector<Event> m_Events;
};

inline std::ostream& operator<<(std::ostream& stream, const RecordingLog::Event& event)
{
    static const char* const NAMES[] = {"Added", "Closed", "Cancelled", "Changed"};
    stream << NAMES[event.kind] << '(' << event.entry;
    // Only this kind carries a meaningful change; the others hold CHANGE_UNSPECIFIED.
    if (event.kind == RecordingLog::CHANGED)
        stream << ", " << event.change;
    return stream << ')';
}

} // namespace Vorsk::Testing
