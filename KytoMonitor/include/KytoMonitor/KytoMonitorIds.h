#pragma once
// The identifiers of the monitor server: the co-class of the monitor object
// (whose `uuid` is its class id), the co-class of the log-entry objects it
// hands to its sinks (never registered, never creatable), the interface ids
// and the library id its class key names under "TypeLib". There are no type
// libraries on this platform: dispatch names come from each class's
// dispatch table.

#include <KytoMonitor/KytoMonitorExport.h>

#include <Platform/ComGuid.h>

namespace KytoMonitor {

// {CE6CA4AD-FE7D-46A8-A311-E774F45FC6C6}
inline constexpr Platform::GUID LIBID_KytoMonitor = {
    0xCE6CA4AD, 0xFE7D, 0x46A8, {0xA3, 0x11, 0xE7, 0x74, 0xF4, 0x5F, 0xC6, 0xC6}};

// The monitor object, "KytoMonitor.Monitor.3.0".
struct KYTOMONITOR_EXPORT Monitor {
    // {A4BDDB99-B7DF-41F7-96BC-0E85474939CB}
    static constexpr Platform::CLSID uuid = {0xA4BDDB99, 0xB7DF, 0x41F7, {0x96, 0xBC, 0x0E, 0x85, 0x47, 0x49, 0x39, 0xCB}};
};

// The log-entry objects handed to the sinks.
struct KYTOMONITOR_EXPORT LogEntry {
    // {B7D84F59-13D2-4697-A529-822FCA95672A}
    static constexpr Platform::CLSID uuid = {0xB7D84F59, 0x13D2, 0x4697, {0xA5, 0x29, 0x82, 0x2F, 0xCA, 0x95, 0x67, 0x2A}};
};

// {664A0AE6-9B04-402D-BFD0-517208C2113A}
inline constexpr Platform::IID IID_IMonitor = {0x664A0AE6, 0x9B04, 0x402D, {0xBF, 0xD0, 0x51, 0x72, 0x08, 0xC2, 0x11, 0x3A}};
// {6B2C9A74-700A-4DF8-87AD-42A70936EEFF}
inline constexpr Platform::IID IID_IMonitorEvents = {
    0x6B2C9A74, 0x700A, 0x4DF8, {0x87, 0xAD, 0x42, 0xA7, 0x09, 0x36, 0xEE, 0xFF}};
// {728875FA-1FD4-4054-A06C-68E3CA18DDAF}
inline constexpr Platform::IID IID_ILogEntry = {0x728875FA, 0x1FD4, 0x4054, {0xA0, 0x6C, 0x68, 0xE3, 0xCA, 0x18, 0xDD, 0xAF}};

// The ProgID of the monitor object; it has no version-independent name.
inline constexpr char16_t MONITOR_PROGID[] = u"KytoMonitor.Monitor.3.0";

} // namespace KytoMonitor
