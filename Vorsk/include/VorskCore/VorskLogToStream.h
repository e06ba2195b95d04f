#pragma once
// LogToStream: a text log written to a wide output stream that the caller
// owns and keeps alive longer than the log. Each line is followed by a
// new-line character and a flush.

#include <VorskCore/VorskCoreExport.h>
#include <VorskCore/VorskBaseLog.h>

#include <ostream>

namespace Vorsk {

class VORSKCORE_EXPORT LogToStream : public BaseLog {
public:
    using Stream = std::basic_ostream<char16_t>;

    explicit LogToStream(Stream& stream, bool everyChange = false);
    ~LogToStream() override;

protected:
    void vOutputLine(const std::u16string& line, const SmartPtr<LogEntryCallInterface>& entry) override;

private:
    Stream& m_Stream;
};

} // namespace Vorsk
