/*
 * Maps the progress of partial tasks onto one wrapped entry. One wrapper scales a task into a
 * slice of the whole; the other two work as a pair, where each distinct wrapper reports under its
 * id and the average wrapper combines the reports.
 */
#include <VorskCore/VorskLogProgressWrappers.h>

#include <algorithm>
#include <cmath>

namespace Vorsk {

LogEntryProgressWrapper::LogEntryProgressWrapper(SmartPtr<LogEntryCallInterface> entry, double offset, double span)
    : BaseLogEntryWrapper(std::move(entry)), m_Offset(offset), m_Span(span)
{
}

void LogEntryProgressWrapper::SetProgress(double progress)
{
    // With offset 0.5 and span 0.25, a progress of 0.4 is set as 0.6.
    GetEntry()->SetProgress(progress * m_Span + m_Offset);
}

double LogEntryProgressWrapper::GetProgress() const
{
    // A span of 0 divides by zero: 0/0 is NaN and gives 0, while a positive difference gives
    // infinity and is cut to 1.
    const double inSlice = (GetEntry()->GetProgress() - m_Offset) / m_Span;
    if (std::isnan(inSlice) || inSlice < 0.0)
        return 0.0;
    return std::min(inSlice, 1.0);
}

// A count of 0 is raised to 1, as it is the divisor of the average.
LogEntryAverageProgressWrapper::LogEntryAverageProgressWrapper(SmartPtr<LogEntryCallInterface> entry,
                                                               std::uint32_t count)
    : BaseLogEntryWrapper(std::move(entry)), m_Count(std::max<std::uint32_t>(count, 1))
{
}

LogEntryAverageProgressWrapper::~LogEntryAverageProgressWrapper() = default;

void LogEntryAverageProgressWrapper::SetProgressForID(std::uint32_t id, double progress)
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    m_Reported[id] = progress;
    double sum = 0.0;
    for (const auto& reported : m_Reported)
        sum += reported.second;
    // Ids that have not reported count as 0: with m_Count 4 and reports of 1.0 and 0.5, the entry
    // gets 0.375.
    GetEntry()->SetProgress(sum / static_cast<double>(m_Count));
}

LogEntryDistinctProgressWrapper::LogEntryDistinctProgressWrapper(SmartPtr<LogEntryAverageProgressWrapper> average,
                                                                 std::uint32_t id)
    : BaseLogEntryWrapper(SmartPtr<LogEntryCallInterface>(average)), m_Average(std::move(average)), m_Id(id)
{
}

void LogEntryDistinctProgressWrapper::SetProgress(double progress)
{
    m_Progress = progress;
    m_Average->SetProgressForID(m_Id, progress);
}

// Returns this part's own progress, not the average held by the shared entry.
double LogEntryDistinctProgressWrapper::GetProgress() const
{
    return m_Progress;
}

} // namespace Vorsk
