#pragma once
// LogToVoid: a text log that formats every line and writes none; the sink
// for places where a log is required and nothing is to be written.

#include <VorskCore/VorskCoreExport.h>
#include <VorskCore/VorskBaseLog.h>

namespace Vorsk {

class VORSKCORE_EXPORT LogToVoid : public BaseLog {
public:
    LogToVoid();
    ~LogToVoid() override;

protected:
    void vOutputLine(const std::u16string& line, const SmartPtr<LogEntryCallInterface>& entry) override;
};

} // namespace Vorsk
