#pragma once
// LogFilter: passes to one wrapped sink only the entries of at least a
// minimum severity, and keeps that sink consistent when an entry's
// severity changes while the entry is open.
//
// Every event reads the entry's current severity (compared as a signed
// integer). The filter remembers the entries the wrapped sink has been told
// about (added, not yet closed or cancelled):
//   - a passing entry the sink does not know yet arrives as EntryAdded,
//     also from EntryChanged (its severity was raised to the minimum, or it
//     was added before the filter existed);
//   - a known entry lowered below the minimum is withdrawn with
//     EntryCancelled;
//   - events of entries below the minimum that the sink does not know are
//     dropped.
// So the wrapped sink sees a consistent life for each entry: added, changed
// any number of times, closed or cancelled. The filter's recursive lock is
// held while the wrapped sink is called; the set has already been updated
// when the wrapped sink throws.

#include <VorskCore/VorskCoreExport.h>
#include <VorskCore/VorskLogWrapper.h>
#include <VorskMem/VorskCriticalSection.h>

#include <set>

namespace Vorsk {

class VORSKCORE_EXPORT LogFilter : public BaseLogWrapper {
public:
    LogFilter(SmartPtr<LogCallInterface> log, LogEntryCallInterface::EntrySeverities minimum);
    ~LogFilter() override;

    void EntryAdded(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryClosed(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryCancelled(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryChanged(SmartPtr<LogEntryCallInterface> entry, EntryChanges change) override;

private:
    struct ByAddress {
        bool operator()(const SmartPtr<LogEntryCallInterface>& a, const SmartPtr<LogEntryCallInterface>& b) const
        {
            return a.Get() < b.Get();
        }
    };

    bool Passes(const LogEntryCallInterface& entry) const;
    // Forgets the entry and passes the end event on, when it passes.
    void Ended(const SmartPtr<LogEntryCallInterface>& entry, bool closed);

    LogEntryCallInterface::EntrySeverities m_Minimum;
    std::set<SmartPtr<LogEntryCallInterface>, ByAddress> m_Passed;
    VorskThread::CriticalSection m_Lock{4000};
};

} // namespace Vorsk
