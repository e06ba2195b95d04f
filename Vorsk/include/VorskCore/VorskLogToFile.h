#pragma once
// LogToFile: a text log appended to one file.
//
// Each line is stored in Windows-1252 (characters outside it as that
// conversion writes them) followed by CR LF, with no byte-order mark and
// no size limit. The file is opened for appending and created when
// missing, so each new log on an existing file writes a fresh header under
// the lines already there.
//
// The file is held exclusively for writing: other processes may read it,
// but a second LogToFile on the same file, in this process or another,
// fails (an advisory flock lock, let go when the log ends, also where a
// process started meanwhile still holds a copy of the descriptor). Failures to
// open throw LogException whose text is the file name, " : ", and the
// system's text of the error. A failed or short write is retried; a write
// that still fails throws LogException of the same form out of the event
// that wrote the line. A line cut short by such a failure is ended before
// the next line is written, so later lines stay whole.

#include <VorskCore/VorskCoreExport.h>

#include <VorskBase/VorskHandle.h>
#include <VorskCore/VorskBaseLog.h>

#include <string>

namespace Vorsk {

class VORSKCORE_EXPORT LogToFile : public BaseLog {
public:
    // `fileName` is a UTF-8 path, passed to the system unchanged.
    explicit LogToFile(const std::string& fileName, bool everyChange = false);
    ~LogToFile() override;

    const std::string& GetFileName() const { return m_FileName; }

protected:
    void vOutputLine(const std::u16string& line, const SmartPtr<LogEntryCallInterface>& entry) override;

private:
    void OpenLogFile();
    [[noreturn]] void ThrowError(int code) const;

    std::string m_FileName;
    Handle m_File;
    // A write failed partway through a line.
    bool m_LineCut = false;
};

} // namespace Vorsk
