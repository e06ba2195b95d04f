#pragma once
// The reader of an instance's log stream (what the instance sends after
// accepting request code 13), apart from the pipe and from COM, so that it
// can be fed any bytes.
//
// The stream, all integers little-endian, strings and entry records in the
// binary stream encoding:
//   has-notification  u8   0: the pipe message ends here, the next one
//                          follows; otherwise one notification:
//   known             u8   0: a new entry, whose record comes now
//   entry record           only when known is 0 (field count, the fields'
//                          names and texts, severity, date-time, duration,
//                          progress: Vorsk::LogEntry's stream form)
//   entry id          u32  the instance's number of the entry
//   type              u32  0 added, 1 closed, 2 cancelled, 3 changed
//   change kind       u32  only for type 3
//   change value           only for type 3: a u32 severity for kind 2, a
//                          double progress for kind 5, a whole entry record
//                          for any other kind
//
// The reader keeps a local copy of each open entry (a Vorsk::LogEntry of the
// log sink it is given) by id: a new entry is made and read, a known one
// updated; a closed or cancelled one is closed or cancelled and forgotten.
// The stream comes from another process, so what it claims is capped
// (MonitorLimits): a record with more fields or a longer text than allowed
// ends the stream with MonitorStreamException before anything is kept of
// it, and nothing is allocated from a count it sends.

#include <KytoMonitor/KytoMonitorExport.h>

#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskLogNotification.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace KytoMonitor {

// A stream that breaks its format or a cap. A Vorsk::Exception, like the
// pipe's errors and the end of the data: each ends the stream.
VORSK_DECLARE_EXCEPTION(MonitorStreamException, Vorsk::Exception);

// What the monitor accepts from a stream. The machine hive's key
// "SOFTWARE\Zorvo\Kyto\3.50\Monitor" may set each as a number (values
// "MaxEntryFields", "MaxTextLength", "MaxPendingNotifications"); a value
// that is missing, 0 or not a number keeps the default.
struct KYTOMONITOR_EXPORT MonitorLimits {
    static constexpr std::uint32_t DEFAULT_MAX_ENTRY_FIELDS = 256;
    static constexpr std::uint32_t DEFAULT_MAX_TEXT_LENGTH = 65536;
    static constexpr std::uint32_t DEFAULT_MAX_PENDING_NOTIFICATIONS = 65536;

    // Fields of one entry record.
    std::uint32_t maxEntryFields = DEFAULT_MAX_ENTRY_FIELDS;
    // UTF-16 units of one field's name or text.
    std::uint32_t maxTextLength = DEFAULT_MAX_TEXT_LENGTH;
    // Notifications read and not yet handled by the connecting thread.
    std::uint32_t maxPendingNotifications = DEFAULT_MAX_PENDING_NOTIFICATIONS;

    // The settings' key below HKEY_LOCAL_MACHINE.
    static const char16_t SETTINGS_KEY[];

    // The limits the settings give now (the defaults when the hive cannot
    // be read).
    static MonitorLimits FromSettings();
};

// Why ListenLoop ended.
enum class StreamEnd {
    REFUSED,          // `deliver` refused a notification
    STREAM_FAILED,    // an exception of the Vorsk::Exception tree
    TOO_MANY_FAILURES // more than the other exceptions allowed
};

// The listen thread's loop: takes notifications from `next` and hands each
// one that is not null to `deliver`, until `deliver` answers false, `next`
// raises an exception of the Vorsk::Exception tree (the pipe's errors, the
// data's end, MonitorStreamException), or `next` has raised other
// exceptions more than `maxOtherFailures` times in all (the count is never
// reset). An exception of `deliver` passes on.
KYTOMONITOR_EXPORT StreamEnd ListenLoop(const std::function<Vorsk::SmartPtr<Vorsk::LogNotification>()>& next,
                                        const std::function<bool(const Vorsk::SmartPtr<Vorsk::LogNotification>&)>& deliver,
                                        std::uint32_t maxOtherFailures);

class KYTOMONITOR_EXPORT MonitorStreamReader {
public:
    // Reads `stream`; `endMessage` ends the current pipe message (skips its
    // rest) where the stream says so. The local entries belong to `log`.
    MonitorStreamReader(Vorsk::BinaryStream& stream, std::function<void()> endMessage,
                        Vorsk::SmartPtr<Vorsk::LogCallInterface> log, const MonitorLimits& limits);
    ~MonitorStreamReader();
    MonitorStreamReader(const MonitorStreamReader&) = delete;
    MonitorStreamReader& operator=(const MonitorStreamReader&) = delete;

    // Reads on to the next notification and applies it to its local entry:
    // the notification of that type for the entry. A notification that
    // names by id an entry the reader does not have is read whole and
    // answers null. Any failure of the stream passes on: the pipe's errors,
    // Vorsk::BinaryStreamGetEOFException for data that ends inside a
    // record, MonitorStreamException for a record past a cap.
    Vorsk::SmartPtr<Vorsk::LogNotification> Next();

    // Cancels the entries still open, in ascending id order, and forgets
    // them (no notification).
    void CancelOpenEntries();
    std::size_t OpenEntries() const noexcept { return m_Entries.size(); }

private:
    // Reads one entry record into `entry`, within the caps.
    void ReadEntry(Vorsk::LogEntry& entry);

    Vorsk::BinaryStream& m_Stream;
    std::function<void()> m_EndMessage;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    MonitorLimits m_Limits;
    std::map<std::uint32_t, Vorsk::SmartPtr<Vorsk::LogEntry>> m_Entries;
};

} // namespace KytoMonitor
