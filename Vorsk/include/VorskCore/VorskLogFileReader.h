#pragma once
// LogFileReader: reads text logs written by BaseLog back into log entries,
// returning only the entries whose date-time lies in [from, to].
//
// It reads one file, or, in dated mode, the day files of a LogToDatedFile
// ("Queries_2004-10-15.log" for "Queries.log") whose day lies between the
// local days of from and to, in date order, and then the undated file of
// the same name. Day files whose name holds no date ("Queries_old.log")
// are not part of the family and are skipped. Files that cannot be opened
// (missing, unreadable) are skipped without a report.
//
// Lines: the field names come from the last "#Fields:" header line read
// (they carry over from one file to the next); other header lines are
// skipped. An entry line is split at "|" into columns that fill, in order,
// the severity (unknown texts give the value 5, none of the five
// severities), the local date and time of day (a missing column leaves the
// moment of reading), the duration, the comment and the other fields; "!"
// is read back as "|". Columns beyond the field names are ignored. Lines
// are Windows-1252 and may end with CR LF.
//
// The reader works in this machine's local time: the time-zone header is
// recorded but does not shift the entries.
//
// A date or time column that gives no date-time throws
// DateTimeInvalidException out of ReadNext (or the constructor, which reads
// the first entry ahead). The reader stays usable: the bad line is
// consumed, and the next call returns the entry the failed call would have
// returned.
//
// The entries returned have no sink. A reader is used by one thread at a
// time; lines appended to a file after its end was reached are not seen.

#include <VorskCore/VorskCoreExport.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace Vorsk {

class VORSKCORE_EXPORT LogFileReader {
public:
    // `fileName` is a UTF-8 path.
    LogFileReader(const std::string& fileName, const DateTime& from, const DateTime& to, bool dated);
    ~LogFileReader();

    LogFileReader(const LogFileReader&) = delete;
    LogFileReader& operator=(const LogFileReader&) = delete;

    bool HasNext() const { return !m_Next.IsNull(); }
    // The next entry in the range; null once every file is read.
    SmartPtr<LogEntryCallInterface> ReadNext();

private:
    // Queues the day files of the range, in date order.
    void QueueDatedFiles(const std::string& fileName);
    SmartPtr<LogEntryCallInterface> ReadNextEntry();
    SmartPtr<LogEntryCallInterface> ParseEntryLine(const std::u16string& line);
    static LogEntryCallInterface::EntrySeverities StringToSeverity(const std::u16string& text);

    DateTime m_From;
    DateTime m_To;
    std::deque<std::string> m_Files;
    std::ifstream m_Input;
    std::vector<std::u16string> m_FieldNames;
    // The last time-zone header's text, its first ':' removed ("+0500").
    std::u16string m_TimeZone;
    SmartPtr<LogEntryCallInterface> m_Next;
};

} // namespace Vorsk
