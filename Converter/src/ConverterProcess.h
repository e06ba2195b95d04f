#pragma once
// What the converters of one process share: the switches of the debug-flag
// directory read when the library loads, and the one proxy manager (made
// by the first converter) with the lock that guards it, its factories'
// creation, stop requests, the priority and the kill.

#include <Tolvan/Document.h>

#include <ZorvoConverters/ZorvoProxyManager.h>

#include <VorskThread/VorskThread.h>

#include <memory>
#include <mutex>
#include <string>

namespace Tolvan::ConverterProcess {

// The document states the converter sets on a failure.
inline constexpr Document::StateType UNSUPPORTED_LANGUAGE = static_cast<Document::StateType>(1);
inline constexpr Document::StateType UNSUPPORTED_CHARSET = static_cast<Document::StateType>(2);
inline constexpr Document::StateType CONVERSION_FAILED = static_cast<Document::StateType>(4);
inline constexpr Document::StateType CONVERSION_STOPPED = static_cast<Document::StateType>(5);

struct Shared {
    std::mutex lock;
    std::once_flag created;
    std::unique_ptr<ZorvoConvertersNS::ProxyManager> manager;
};

Shared& Proxy();

// Whether conversions go to the conversion module.
bool ProxyConversionEnabled();
void UseInProcessConversion(bool inProcess);
// The program the proxy manager starts, when it is not "KytoConverter"
// beside this library (empty: that one).
void UseModuleProgram(const std::string& path);
// The folder the module works in (empty: the documents' temporary folder).
void UseModuleFolder(const std::string& folder);

// Creates the process's proxy manager unless it exists: the program
// "KytoConverter" beside this library (or the one chosen), a fresh pipe name, the conversion
// log in the flag directory when that switch is on.
void CreateProxyManager(unsigned idleTime, VorskThread::ThreadPriority::Priority priority);

// Gives the proxy manager's waits the conversions' overall deadline
// (seconds, 0: none), which factories made from then on apply.
void UseDeadline(std::uint32_t seconds);

} // namespace Tolvan::ConverterProcess
