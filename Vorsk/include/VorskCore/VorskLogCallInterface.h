#pragma once
// The log model: log entries and the sinks they report to.
//
// A component reports what it does as a LogEntryCallInterface: named text
// fields, a severity, a date-time, a duration, a progress value and a
// comment. The entry is bound to one LogCallInterface, its sink, and tells
// it of every step: EntryAdded when the entry starts to belong to the sink,
// EntryChanged for each change, then EntryClosed (ended normally, duration
// fixed) or EntryCancelled (withdrawn: to be treated as never written).
//
// An entry calls its sink on the thread that made the change and after it
// has left its own lock, so a sink may read the entry during the call; a
// sink's lock is therefore always taken before an entry's lock.
//
// Both interfaces are counted objects (NbRef, AddRef, Release over an
// atomic count that starts at 0) held by SmartPtr. The enumerator values
// travel on the instance's monitor stream and are fixed.

#include <VorskCore/VorskCoreExport.h>

#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Vorsk {

class LogCallInterface;

class VORSKCORE_EXPORT LogEntryCallInterface {
public:
    enum EntrySeverities : std::int32_t {
        NORMAL = 0,
        IMPORTANT = 1,
        WARNING = 2,
        ERROR = 3,
        FATAL = 4,
    };

    // Severity texts of the text logs.
    static const std::u16string NAME_NORMAL;    // "NORMAL"
    static const std::u16string NAME_IMPORTANT; // "IMPORTANT"
    static const std::u16string NAME_WARNING;   // "WARNING"
    static const std::u16string NAME_AN_ERROR;  // "ERROR"
    static const std::u16string NAME_FATAL;     // "FATAL"
    // The field that holds the comment, and the column names that text logs
    // fill from the entry's own values.
    static const std::u16string FIELD_COMMENT;  // "comment"
    static const std::u16string FIELD_SEVERITY; // "severity"
    static const std::u16string FIELD_DATE;     // "date"
    static const std::u16string FIELD_TIME;     // "time"
    static const std::u16string FIELD_DURATION; // "duration"

    LogEntryCallInterface() noexcept = default;
    LogEntryCallInterface(const LogEntryCallInterface&) noexcept {}
    LogEntryCallInterface& operator=(const LogEntryCallInterface&) noexcept { return *this; }
    virtual ~LogEntryCallInterface();

    std::int32_t NbRef() const noexcept { return m_RefCount; }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept
    {
        const std::int32_t count = --m_RefCount;
        if (count == 0)
            delete this;
        return count;
    }

    virtual void Close() = 0;
    virtual void Cancel() = 0;
    // True when the entry has no sink: closed, cancelled or never bound.
    virtual bool IsClosed() const = 0;
    // Moves the entry to `log` (null: cancels it).
    virtual void SetLog(SmartPtr<LogCallInterface> log) = 0;
    virtual SmartPtr<LogCallInterface> GetLog() const = 0;
    virtual void SetField(const std::u16string& name, const std::u16string& value) = 0;
    // An empty text for a missing field. The reference points into the
    // entry: do not keep it across changes other threads may make.
    virtual const std::u16string& GetField(const std::u16string& name) const = 0;
    virtual void SetSeverity(EntrySeverities severity) = 0;
    virtual EntrySeverities GetSeverity() const = 0;
    virtual void SetDateTime(DateTime dateTime) = 0;
    virtual const DateTime& GetDateTime() const = 0;
    // Seconds.
    virtual void SetDuration(double duration) = 0;
    virtual double GetDuration() const = 0;
    // 0 to 1 by convention.
    virtual void SetProgress(double progress) = 0;
    virtual double GetProgress() const = 0;
    // Formats the message in the current language, without its source
    // position, and sets the text as the comment. Only the text is kept.
    virtual void SetComment(SmartPtr<MessageInfo> message);
    virtual void SetComment(const std::u16string& comment) = 0;
    virtual const std::u16string& GetComment() const = 0;
    virtual void EnumFields(std::vector<std::u16string>& names) const = 0;

    // Typed fields: the value as a decimal text (doubles with 6 significant
    // digits, as printf's %g writes them), then SetField above.
    void SetField(const std::u16string& name, std::int16_t value);
    void SetField(const std::u16string& name, std::int32_t value);
    void SetField(const std::u16string& name, std::int64_t value);
    void SetField(const std::u16string& name, std::uint16_t value);
    void SetField(const std::u16string& name, std::uint32_t value);
    void SetField(const std::u16string& name, std::uint64_t value);
    void SetField(const std::u16string& name, double value);

protected:
    // Takes back one reference without ever freeing the object: for an
    // object that lends itself out during its own construction.
    std::int32_t ReleaseWithoutDelete() const noexcept { return --m_RefCount; }

private:
    SPRefCounter m_RefCount;
};

class VORSKCORE_EXPORT LogCallInterface {
public:
    // What changed in an entry that EntryChanged reports.
    enum EntryChanges : std::int32_t {
        CHANGE_ALL = 0,         // the entry was read again from a stream
        CHANGE_FIELD = 1,       // a field, the comment included
        CHANGE_SEVERITY = 2,
        CHANGE_DATETIME = 3,
        CHANGE_DURATION = 4,
        CHANGE_PROGRESS = 5,    // moved far enough to be reported
        CHANGE_UNSPECIFIED = 6, // never reported; queued events of other kinds carry it
    };

    LogCallInterface() noexcept = default;
    LogCallInterface(const LogCallInterface&) noexcept {}
    LogCallInterface& operator=(const LogCallInterface&) noexcept { return *this; }
    virtual ~LogCallInterface();

    std::int32_t NbRef() const noexcept { return m_RefCount; }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept
    {
        const std::int32_t count = --m_RefCount;
        if (count == 0)
            delete this;
        return count;
    }

    virtual void EntryAdded(SmartPtr<LogEntryCallInterface> entry) = 0;
    virtual void EntryClosed(SmartPtr<LogEntryCallInterface> entry) = 0;
    virtual void EntryCancelled(SmartPtr<LogEntryCallInterface> entry) = 0;
    virtual void EntryChanged(SmartPtr<LogEntryCallInterface> entry, EntryChanges change) = 0;

    // A one-line entry: creates a LogEntry bound to this sink with the text
    // (or the formatted message) as comment, and closes it at once. The
    // sink sees EntryAdded then EntryClosed on the calling thread. The sink
    // must be held by a SmartPtr while this runs.
    void AddEntry(const std::u16string& comment, LogEntryCallInterface::EntrySeverities severity);
    void AddEntry(SmartPtr<MessageInfo> message, LogEntryCallInterface::EntrySeverities severity);

private:
    SPRefCounter m_RefCount;
};

} // namespace Vorsk
