/*
 * Counts what the attachments of one crawled document have used, against bounds on depth, count
 * and bytes. Take checks and books under a single lock, so threads sharing the budget cannot
 * overrun it together. The Taken getters and Reported supply what the spool saves, and the second
 * constructor resumes from it.
 */
#include <CommandDispatcher/AttachmentBudget.h>

namespace Tolvan {

AttachmentBudget::AttachmentBudget(const Allowance& bounds) : m_Bounds(bounds) {}

AttachmentBudget::AttachmentBudget(const Allowance& bounds, std::uint32_t count, std::uint64_t bytes,
                                   std::uint8_t reported)
    : m_Bounds(bounds), m_Count(count), m_Bytes(bytes), m_Reported(reported)
{
}

AttachmentBudget::~AttachmentBudget() = default;

AttachmentBudget::Allowance AttachmentBudget::AllowanceAt(std::uint32_t level) const
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    Allowance allowance;
    // Stops at 0 instead of wrapping the unsigned difference: a depth bound of 3 leaves 2 at level
    // 1 and 0 at level 5.
    allowance.Depth = level < m_Bounds.Depth ? m_Bounds.Depth - level : 0;
    allowance.Count = m_Count < m_Bounds.Count ? m_Bounds.Count - m_Count : 0;
    allowance.Bytes = m_Bytes < m_Bounds.Bytes ? m_Bounds.Bytes - m_Bytes : 0;
    return allowance;
}

AttachmentBudget::Bound AttachmentBudget::Take(std::uint32_t level, std::uint64_t bytes)
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    // The bound itself is still allowed: with 3, level 3 passes and level 4 is refused.
    if (level > m_Bounds.Depth)
        return Allowance::DEPTH_BOUND;
    if (m_Count >= m_Bounds.Count)
        return Allowance::COUNT_BOUND;
    // A resumed budget may have taken more than bounds lowered since.
    if (m_Bytes > m_Bounds.Bytes || bytes > m_Bounds.Bytes - m_Bytes)
        return Allowance::BYTES_BOUND;
    // Booked only once all bounds have passed, so a refused attachment uses up nothing.
    ++m_Count;
    m_Bytes += bytes;
    return Allowance::NO_BOUND;
}

bool AttachmentBudget::FirstReport(Bound bound)
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    // One bit per bound: value 2 gives the mask 4, and a second report of that bound finds the bit
    // set and returns false.
    const auto bit = static_cast<std::uint8_t>(1u << bound);
    const bool first = (m_Reported & bit) == 0;
    m_Reported |= bit;
    return first;
}

std::uint32_t AttachmentBudget::TakenCount() const
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    return m_Count;
}

std::uint64_t AttachmentBudget::TakenBytes() const
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    return m_Bytes;
}

std::uint8_t AttachmentBudget::Reported() const
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    return m_Reported;
}

} // namespace Tolvan
