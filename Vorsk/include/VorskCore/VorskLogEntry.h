#pragma once
// LogEntry: the one concrete log entry, and LogEntryCloser, the scope guard
// that ends an entry dropped while open.
//
// An entry is open exactly while it has a sink. Construction with a sink
// reports EntryAdded; Close fixes the duration and reports EntryClosed;
// Cancel reports EntryCancelled; SetLog cancels at the old sink and adds at
// the new one (also when both are the same). Every setter reports
// EntryChanged with its kind. An entry without a sink reports nothing.
// The destructor reports nothing either: an entry dropped while open is
// never closed, which is what LogEntryCloser is for.
//
// The comment is the field "comment"; it always exists. GetComment expands
// field references in it: "%name%" stands for the value of field "name"
// (a missing field gives an empty text); a '%' followed by a space before
// the next '%', or by no further '%', is literal. Inserted values are not
// expanded again.
//
// Progress is reported only when it matters: when it went back, rose by
// 0.05 or more since the value last reported, or came within 0.0001 of 0
// or of 1. The first report is measured from 1.0, so a new entry's first
// value below 1.0 is always reported.
//
// Stream form (the monitor stream's record, little-endian): uint32 field
// count; each field's name then value as wide strings, in name order;
// severity uint32; date-time int32 seconds; duration double (-1.0 while an
// open entry's duration is not fixed); progress double.

#include <VorskCore/VorskCoreExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMem/VorskCriticalSection.h>

#include <cstdint>
#include <map>
#include <string>

namespace Vorsk {

class VORSKCORE_EXPORT LogEntry : public LogEntryCallInterface {
public:
    explicit LogEntry(SmartPtr<LogCallInterface> log = SmartPtr<LogCallInterface>(),
                      const std::u16string& comment = std::u16string(), EntrySeverities severity = NORMAL);
    // The comment is the message formatted in the current language, without
    // its source position.
    LogEntry(SmartPtr<LogCallInterface> log, const SmartPtr<MessageInfo>& message, EntrySeverities severity);
    ~LogEntry() override;

    LogEntry(const LogEntry&) = delete;
    LogEntry& operator=(const LogEntry&) = delete;

    using LogEntryCallInterface::SetComment;
    using LogEntryCallInterface::SetField;

    void Close() override;
    void Cancel() override;
    bool IsClosed() const override;
    void SetLog(SmartPtr<LogCallInterface> log) override;
    SmartPtr<LogCallInterface> GetLog() const override;
    void SetField(const std::u16string& name, const std::u16string& value) override;
    const std::u16string& GetField(const std::u16string& name) const override;
    void SetSeverity(EntrySeverities severity) override;
    EntrySeverities GetSeverity() const override;
    void SetDateTime(DateTime dateTime) override;
    const DateTime& GetDateTime() const override;
    // A negative duration makes GetDuration measure the time since the
    // entry was created again.
    void SetDuration(double duration) override;
    double GetDuration() const override;
    void SetProgress(double progress) override;
    double GetProgress() const override;
    void SetComment(const std::u16string& comment) override;
    const std::u16string& GetComment() const override;
    void EnumFields(std::vector<std::u16string>& names) const override;

    // Copies made under the entry's lock, for a reader on another thread
    // than the one changing the entry (the references of GetField,
    // GetComment and GetDateTime point into the entry).
    std::u16string CopyField(const std::u16string& name) const;
    std::u16string CopyComment() const;
    DateTime CopyDateTime() const;

    friend VORSKCORE_EXPORT BinaryStream& operator<<(BinaryStream& stream, const LogEntry& entry);
    // Replaces the entry's values with the record read (a name that repeats
    // keeps its first value), then reports EntryChanged with CHANGE_ALL. An
    // entry received open goes on measuring its duration from its creation
    // time, its age taken as a signed difference (an entry dated after now
    // measures 0 until the clock reaches its date). A stream that ends early
    // throws BinaryStreamGetEOFException, and a severity beyond FATAL
    // BinaryStreamException (a damaged record); either leaves the entry as
    // it was and reports nothing.
    friend VORSKCORE_EXPORT BinaryStream& operator>>(BinaryStream& stream, LogEntry& entry);

private:
    void Init(const std::u16string& comment);
    // Reports `change` to `log` when it is not null.
    void Changed(const SmartPtr<LogCallInterface>& log, LogCallInterface::EntryChanges change);
    double Duration() const;

    SmartPtr<LogCallInterface> m_Log;
    std::map<std::u16string, std::u16string> m_Fields;
    EntrySeverities m_Severity;
    DateTime m_DateTime;
    // Millisecond tick (signed, monotonic) at creation; the open duration
    // is measured from it.
    std::int64_t m_StartTick = 0;
    // The fixed duration, or -1.0 while it is measured.
    double m_Duration = -1.0;
    double m_Progress = 0.0;
    double m_ReportedProgress = 1.0;
    mutable VorskThread::CriticalSection m_Lock{4000};
    // The comment with its field references expanded; empty until computed.
    mutable std::u16string m_ExpandedComment;
};

// Ends an entry when the holder goes: Close, or Cancel when built with
// `cancel`, unless the entry is already closed.
class VORSKCORE_EXPORT LogEntryCloser {
public:
    explicit LogEntryCloser(SmartPtr<LogEntryCallInterface> entry = SmartPtr<LogEntryCallInterface>(),
                            bool cancel = false)
        : m_Entry(std::move(entry)), m_Cancel(cancel)
    {
    }
    // Drop; what a sink throws on the way is not passed on from a
    // destructor (call Drop to see it).
    ~LogEntryCloser();

    LogEntryCloser(const LogEntryCloser&) = delete;
    LogEntryCloser& operator=(const LogEntryCloser&) = delete;

    // Ends the held entry if it is open, then holds nothing.
    void Drop();
    // Gives the entry up without ending it.
    SmartPtr<LogEntryCallInterface> Release();
    const SmartPtr<LogEntryCallInterface>& Get() const { return m_Entry; }
    // Ends the held entry, then holds `entry`; the cancel flag stays.
    LogEntryCloser& operator=(const SmartPtr<LogEntryCallInterface>& entry);

private:
    SmartPtr<LogEntryCallInterface> m_Entry;
    bool m_Cancel;
};

} // namespace Vorsk
