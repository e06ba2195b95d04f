#pragma once
// LogNotification: one log event captured as a value (which event, which
// entry and, for a change, which kind), to be replayed later on any sink
// with Execute. The notification holds the entry, keeping it alive while it
// waits. The type values travel on the instance's monitor stream and are
// fixed.

#include <VorskCore/VorskCoreExport.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <cstdint>

namespace Vorsk {

class VORSKCORE_EXPORT LogNotification final {
public:
    enum NotificationTypes : std::int32_t {
        NOTIFY_ADDED = 0,     // replayed as EntryAdded
        NOTIFY_CLOSED = 1,    // EntryClosed
        NOTIFY_CANCELLED = 2, // EntryCancelled
        NOTIFY_CHANGED = 3,   // EntryChanged with the stored change
        NOTIFY_NONE = 4,      // nothing
    };

    LogNotification() = default;
    LogNotification(NotificationTypes type, SmartPtr<LogEntryCallInterface> entry)
        : m_Type(type), m_Entry(std::move(entry))
    {
    }
    // A change notification.
    LogNotification(SmartPtr<LogEntryCallInterface> entry, LogCallInterface::EntryChanges change)
        : m_Type(NOTIFY_CHANGED), m_Entry(std::move(entry)), m_Change(change)
    {
    }
    // Copies start with a count of 0; assignment keeps the count.
    LogNotification(const LogNotification& other)
        : m_Type(other.m_Type), m_Entry(other.m_Entry), m_Change(other.m_Change)
    {
    }
    LogNotification& operator=(const LogNotification& other)
    {
        m_Type = other.m_Type;
        m_Entry = other.m_Entry;
        m_Change = other.m_Change;
        return *this;
    }

    std::int32_t NbRef() const noexcept { return m_RefCount; }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept
    {
        const std::int32_t count = --m_RefCount;
        if (count == 0)
            delete this;
        return count;
    }

    NotificationTypes GetNotification() const { return m_Type; }
    const SmartPtr<LogEntryCallInterface>& GetEntry() const { return m_Entry; }
    LogCallInterface::EntryChanges GetChange() const { return m_Change; }

    // Calls the sink's event of the type with the entry; NOTIFY_NONE (and
    // any value outside the types) calls nothing.
    void Execute(LogCallInterface& log) const;

private:
    SPRefCounter m_RefCount;
    NotificationTypes m_Type = NOTIFY_NONE;
    SmartPtr<LogEntryCallInterface> m_Entry;
    LogCallInterface::EntryChanges m_Change = LogCallInterface::CHANGE_UNSPECIFIED;
};

} // namespace Vorsk
