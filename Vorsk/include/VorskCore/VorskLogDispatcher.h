#pragma once
// LogDispatcher: a sink that passes every event on to a list of sinks.
//
// Programs build one, add their sinks to it and hand it to everything that
// logs. Events reach the sinks in the order they were added (a sink added
// twice gets every event twice), one whole event at a time: the list's
// lock is held for the fan-out, so AddLog and RemoveLog from other threads
// wait for it to end. The lock is recursive, so a sink may report further
// events to the same dispatcher; it must not add or remove sinks of the
// dispatcher that is calling it.
//
// A sink that throws stops the fan-out of that event: the exception passes
// to the reporter and the sinks after it do not receive the event.

#include <VorskCore/VorskCoreExport.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMem/VorskCriticalSection.h>

#include <vector>

namespace Vorsk {

class VORSKCORE_EXPORT LogDispatcher : public LogCallInterface {
public:
    LogDispatcher();
    ~LogDispatcher() override;

    void AddLog(SmartPtr<LogCallInterface> log);
    // Removes the first occurrence of the same sink object; a sink that is
    // not listed changes nothing.
    void RemoveLog(const SmartPtr<LogCallInterface>& log);

    void EntryAdded(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryClosed(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryCancelled(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryChanged(SmartPtr<LogEntryCallInterface> entry, EntryChanges change) override;

private:
    std::vector<SmartPtr<LogCallInterface>> m_Logs;
    VorskThread::CriticalSection m_Lock{4000};
};

} // namespace Vorsk
