#pragma once
// What the console knows of the monitor server: its three interfaces and
// ids (the server's own header), and CoMonitor, which makes a monitor
// object by its class id through the class registry (the module named by
// the machine hive is loaded on first use).

#include <KytoMonitor/KytoMonitorIds.h>
#include <KytoMonitor/KytoMonitorInterfaces.h>

#include "ComInterfacePtr.h"

namespace KytoConsole {

using KytoMonitor::ILogEntry;
using KytoMonitor::IMonitor;
using KytoMonitor::IMonitorEvents;

class CoMonitor {
public:
    // A new monitor object's IMonitor; raises EOleSysError when the class
    // cannot be made (not registered, no such interface...).
    static TComPtr<IMonitor> Create();
};

} // namespace KytoConsole
