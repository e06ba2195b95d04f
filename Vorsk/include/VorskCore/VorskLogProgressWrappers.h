#pragma once
// Entry wrappers that map the progress of a part onto a shared entry. Every
// other operation goes to the wrapped entry unchanged, so closing or
// cancelling through a wrapper ends the shared entry itself.
//
//   LogEntryProgressWrapper         the part's 0..1 is a slice of the
//                                   entry's progress: p * span + offset.
//   LogEntryAverageProgressWrapper  the entry's progress is the average of
//                                   the values reported per id, over a
//                                   fixed count of participants (an id not
//                                   heard from counts 0).
//   LogEntryDistinctProgressWrapper one participant of an average: its own
//                                   progress feeds its id.
//
// Whether the sink hears of a new value is still decided by the entry's own
// reporting rule.

#include <VorskCore/VorskCoreExport.h>
#include <VorskCore/VorskLogWrapper.h>
#include <VorskMem/VorskCriticalSection.h>

#include <cstdint>
#include <map>

namespace Vorsk {

class VORSKCORE_EXPORT LogEntryProgressWrapper : public BaseLogEntryWrapper {
public:
    LogEntryProgressWrapper(SmartPtr<LogEntryCallInterface> entry, double offset, double span);

    // Sets p * span + offset on the entry, without clamping.
    void SetProgress(double progress) override;
    // Where the entry's progress lies in the slice, clamped to 0..1 (0 when
    // it is not a number).
    double GetProgress() const override;

private:
    double m_Offset;
    double m_Span;
};

class VORSKCORE_EXPORT LogEntryAverageProgressWrapper : public BaseLogEntryWrapper {
public:
    // `count` is the divisor of the average; 0 is taken as 1.
    LogEntryAverageProgressWrapper(SmartPtr<LogEntryCallInterface> entry, std::uint32_t count);
    ~LogEntryAverageProgressWrapper() override;

    // Records `progress` for `id` and sets the entry's progress to the sum
    // of the recorded values divided by the count. Ids beyond the count are
    // summed like any other. Reports of parallel workers reach the entry one
    // at a time: the wrapper's lock is held while the entry is called.
    void SetProgressForID(std::uint32_t id, double progress);

private:
    VorskThread::CriticalSection m_Lock{4000};
    std::uint32_t m_Count;
    std::map<std::uint32_t, double> m_Reported;
};

class VORSKCORE_EXPORT LogEntryDistinctProgressWrapper : public BaseLogEntryWrapper {
public:
    LogEntryDistinctProgressWrapper(SmartPtr<LogEntryAverageProgressWrapper> average, std::uint32_t id);

    // Keeps the value as its own, then reports it for its id.
    void SetProgress(double progress) override;
    // Its own value, 0 until set. Meant for the one worker that owns the
    // wrapper: it has no lock.
    double GetProgress() const override;

private:
    SmartPtr<LogEntryAverageProgressWrapper> m_Average;
    double m_Progress = 0.0;
    std::uint32_t m_Id;
};

} // namespace Vorsk
