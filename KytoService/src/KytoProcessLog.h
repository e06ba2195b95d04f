#pragma once
// The process log: where every part of the service program reports, and
// what the instance receives as its process-wide log dispatcher. Its one
// sink at first is the system log under the name of message 11 ("Zorvo
// Kyto 3.5"), or a sink that discards everything when the system log
// cannot be opened. It is made at the first call (after the catalogue is
// loaded) and lives as long as the process.

#include <VorskCore/VorskLogDispatcher.h>

namespace KytoServiceNS {

const Vorsk::SmartPtr<Vorsk::LogDispatcher>& ProcessLog();

} // namespace KytoServiceNS
