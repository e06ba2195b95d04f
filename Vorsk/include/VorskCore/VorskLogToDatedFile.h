#pragma once
// LogToDatedFile: a text log written to one file per local calendar day.
//
// The day file of "/var/log/kyto/Queries.log" for 15 October 2004 is
// "/var/log/kyto/Queries_2004-10-15.log" (a name without extension gets
// the date at its end). Each entry goes to the file of the local day of its
// date-time when it was added, through a LogToFile kept per day; that day
// log decides, by the every-change flag, when lines are written.
//
// The header settings and field list set on this log are a template: each
// new day log gets a copy when it is created, so later changes reach only
// the days created after them.
//
// Files open and close with the days:
//   - the current day (the newest day an entry was added for) stays open
//     while the log lives;
//   - an older day stays open while one of its entries is open, and is
//     closed when its last open entry ends, or, when it has none, as soon
//     as an entry of a newer day arrives.
// Each open entry is remembered with its day, so its later events reach
// the same day file even when its date-time was changed meanwhile; events
// of entries this log was not told about (no EntryAdded) are ignored.
//
// The constructor checks that day files can be created in the folder (it
// creates and removes a ".tmp" probe), and throws LogException when they
// cannot; EntryAdded throws LogException when a new day's file cannot be
// opened, and the entry is then not recorded. The lock of this log is
// always taken before the lock of a day log.

#include <VorskCore/VorskCoreExport.h>
#include <VorskCore/VorskBaseLog.h>

#include <cstdint>
#include <map>
#include <string>

namespace Vorsk {

class LogToFile;

class VORSKCORE_EXPORT LogToDatedFile : public BaseLog {
public:
    // `fileName` is a UTF-8 path; the day files are made from it.
    explicit LogToDatedFile(const std::string& fileName, bool everyChange = false);
    ~LogToDatedFile() override;

    void EntryAdded(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryClosed(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryCancelled(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryChanged(SmartPtr<LogEntryCallInterface> entry, EntryChanges change) override;

    // The name of the day file of `date`'s local day.
    std::string MakeFileNameAccordingToDate(const DateTime& date) const;

protected:
    // Lines are written by the day logs, never by this one.
    void vOutputLine(const std::u16string& line, const SmartPtr<LogEntryCallInterface>& entry) override;

private:
    struct DayLog {
        SmartPtr<LogToFile> log;
        std::int32_t openEntries = 0;
    };
    struct OpenEntry {
        SmartPtr<LogEntryCallInterface> entry; // keeps the address from being reused
        std::int32_t day = 0;
        std::int32_t added = 0; // EntryAdded not yet ended (a sink listed twice sees events twice)
    };

    // Year * 10000 + month * 100 + day of the local date.
    static std::int32_t DayKey(const DateTime& date);
    DayLog& OpenDay(std::int32_t day, const DateTime& date);
    // Passes an end event to the entry's day and closes a finished older day.
    void Ended(const SmartPtr<LogEntryCallInterface>& entry, bool closed);

    std::string m_FileName;
    DateTime m_CurrentDate;
    std::map<std::int32_t, DayLog> m_DayLogs;
    std::map<const LogEntryCallInterface*, OpenEntry> m_OpenEntries;
};

} // namespace Vorsk
