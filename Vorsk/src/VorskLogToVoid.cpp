/*
 * Accepts log entries like other BaseLog classes but discards every line.
 */
#include <VorskCore/VorskLogToVoid.h>

namespace Vorsk {

LogToVoid::LogToVoid() : BaseLog(false) {}

LogToVoid::~LogToVoid() = default;

void LogToVoid::vOutputLine(const std::u16string&, const SmartPtr<LogEntryCallInterface>&) {}

} // namespace Vorsk
