#pragma once
// BaseLog: the sink that turns log entries into lines of the system's text
// log format, and hands each line to vOutputLine; subclasses decide where
// lines go (a file, a file per day, a stream, nowhere).
//
// The format:
//   - A header of six lines, each a '#' prefix, a word, a colon, a space
//     and its value (possibly empty):
//         #Version: <version>
//         #Server: <server>
//         #LogType: <log type>
//         #TimeZone: <Z>            "+00:00" with GMT; else the standard
//                                   time bias (UTC minus local standard
//                                   time, so west of Greenwich is positive)
//                                   as signed hours and unsigned minutes:
//                                   Paris (bias -60) gives "-01:00"
//         #Date: <yyyy-mm-dd hh:mm:ss>   when the header was written
//         #Fields: <name>|<name>|...
//     It is written lazily, just before the first entry line and again
//     before the next entry line whenever a setting or the field list was
//     set since (also to the same value). A log that writes no entry writes
//     no header.
//   - One line per entry: for each field name, in order, its column text
//     followed by "|" (the last column too):
//         severity  NORMAL, IMPORTANT, WARNING, ERROR, FATAL; empty for other values
//         date      yyyy-mm-dd  } the entry's date-time, in UTC with GMT,
//         time      hh:mm:ss    } else in local time
//         duration  seconds as printf's %g writes them (0.015, 12.5, 1.23457e+06)
//         comment   the expanded comment, "|" written as "!"
//         other     the entry's field of that name (empty when missing),
//                   "|" written as "!"
//     With an empty field list the line is the comment alone, its "|" kept.
//   - Control characters in values (CR, LF, tab, the other C0 and C1
//     controls, DEL, and the Unicode line and paragraph separators) are
//     written as spaces, in entry lines and in the header's values, so no
//     value can start a line of its own or forge a header.
//
// Lines carry no terminator; a subclass adds what its medium needs.
//
// Events: with the every-change flag false an entry is written once, when
// it closes; with it true, when it is added and again after each field or
// comment change (CHANGE_FIELD or CHANGE_ALL). Cancelled entries are never
// written.
//
// One recursive lock guards the settings and all formatting, and is held
// while vOutputLine runs, so subclasses need no lock for their medium.
// Anything vOutputLine, the date formatting or the entry throws passes out
// of the event; a header that failed stays pending.

#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMem/VorskCriticalSection.h>

#include <string>
#include <vector>

namespace Vorsk {

class BaseLog : public LogCallInterface {
public:
    static const char16_t HEADER_PREFIX;          // '#'
    static const std::u16string HEADER_VERSION;   // "#Version: "
    static const std::u16string HEADER_SERVER;    // "#Server: "
    static const std::u16string HEADER_LOGTYPE;   // "#LogType: "
    static const std::u16string HEADER_TIMEZONE;  // "#TimeZone: "
    static const std::u16string HEADER_DATE;      // "#Date: "
    static const std::u16string HEADER_FIELDS;    // "#Fields: "
    static const std::u16string FIELD_SEPARATOR;  // "|"
    static const std::u16string FIELD_REPLACEMENT; // "!": what a "|" in a value is written as
    static const std::u16string DATE_FORMAT;      // "%Y-%m-%d"
    static const std::u16string TIME_FORMAT;      // "%H:%M:%S"

    explicit BaseLog(bool everyChange = false);
    ~BaseLog() override;

    BaseLog(const BaseLog&) = delete;
    BaseLog& operator=(const BaseLog&) = delete;

    // The getters return references into the log: do not keep them across
    // changes made by other threads. Every setter makes the header pending.
    const std::u16string& GetVersion() const;
    void SetVersion(const std::u16string& version);
    const std::u16string& GetServer() const;
    void SetServer(const std::u16string& server);
    const std::u16string& GetLogType() const;
    void SetLogType(const std::u16string& logType);
    bool GetGMT() const;
    void SetGMT(bool gmt);

    // Field names are compared code unit by code unit; a name may appear
    // more than once.
    bool HasField(const std::u16string& name) const;
    void AddField(const std::u16string& name);
    // Removes the first equal name, if any.
    void RemoveField(const std::u16string& name);
    void RemoveAllFields();

    void EntryAdded(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryClosed(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryCancelled(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryChanged(SmartPtr<LogEntryCallInterface> entry, EntryChanges change) override;

protected:
    // Writes one line as given. `entry` is null for header lines.
    virtual void vOutputLine(const std::u16string& line, const SmartPtr<LogEntryCallInterface>& entry) = 0;

    void OutputHeader();
    // The header when it is pending, then the entry's line.
    void OutputEntry(const SmartPtr<LogEntryCallInterface>& entry);

    bool GetEveryChange() const { return m_EveryChange; }
    // True while the header is due, and so while OutputHeader writes it:
    // a sink that passes header lines over tests it in vOutputLine.
    bool IsHeaderPending() const { return m_HeaderPending; }
    std::vector<std::u16string> GetFields() const;
    VorskThread::CriticalSection& GetLock() const { return m_Lock; }

private:
    const bool m_EveryChange;
    std::u16string m_Version;
    std::u16string m_Server;
    std::u16string m_LogType;
    bool m_GMT = false;
    std::vector<std::u16string> m_Fields;
    bool m_HeaderPending = true;
    mutable VorskThread::CriticalSection m_Lock{4000};
};

} // namespace Vorsk
