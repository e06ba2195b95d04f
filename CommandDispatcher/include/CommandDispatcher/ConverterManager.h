#pragma once
// The converter pool of the dispatcher core: the converting threads that
// take add commands from the spool, convert their documents and hand them
// back through the core's CommandConverted and CommandFailed.
//
// This pool runs no converting channel yet: Start and Stop only record
// whether it is counted as running, so that the core can start and stop it
// with indexing (and stop it when indexing fails for good). Converted
// commands reach the core's CommandConverted from its callers.

#include <CommandDispatcher/CommandDispatcherExport.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <atomic>

namespace Tolvan {

class CommandDispatcherCore;

class COMMANDDISPATCHER_EXPORT ConverterManager {
public:
    // `core` must outlive the pool.
    ConverterManager(CommandDispatcherCore& core, Vorsk::SmartPtr<Vorsk::LogCallInterface> documentsLog,
                     Vorsk::SmartPtr<Vorsk::LogCallInterface> systemLog);
    ~ConverterManager();

    ConverterManager(const ConverterManager&) = delete;
    ConverterManager& operator=(const ConverterManager&) = delete;

    void Start();
    // Stops every converting thread; returns once they have ended.
    void Stop();
    bool IsRunning() const { return m_Running; }

private:
    [[maybe_unused]] CommandDispatcherCore& m_Core;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_DocumentsLog;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_SystemLog;
    std::atomic<bool> m_Running{false};
};

} // namespace Tolvan
