/*
 * Caps how many conversions of one owner's documents run at once, so that waiting owners get
 * threads too. GroupOf maps an owner to its group, Started and Ended keep the count of each group,
 * and MayStart holds that count against a limit taken from m_Threads.
 */
#include <CommandDispatcher/ConversionShares.h>

#include <Tolvan/Document.h>

#include <algorithm>

#include <unistd.h>

namespace Tolvan {

std::uint32_t ConversionShares::GroupOf(std::uint32_t owner)
{
    if (owner == Document::NO_OWNER || owner == 0 || owner == static_cast<std::uint32_t>(::geteuid()))
        return UNSHARED;
    return owner;
}

void ConversionShares::Started(const void* command, std::uint32_t group)
{
    // A command started twice counts once, so that its one Ended brings the group back to where it
    // was.
    if (m_Converting.emplace(command, group).second)
        ++m_InFlight[group];
}

void ConversionShares::Ended(const void* command)
{
    const auto found = m_Converting.find(command);
    if (found == m_Converting.end())
        return;
    const auto count = m_InFlight.find(found->second);
    if (count != m_InFlight.end() && --count->second == 0)
        m_InFlight.erase(count);
    m_Converting.erase(found);
}

std::uint32_t ConversionShares::InFlight(std::uint32_t group) const
{
    const auto found = m_InFlight.find(group);
    return found == m_InFlight.end() ? 0 : found->second;
}

std::uint32_t ConversionShares::Share() const
{
    return std::max<std::uint32_t>(1, m_Threads / 2);
}

std::uint32_t ConversionShares::Alone() const
{
    // With 8 threads Share is 4 and Alone 7; with 1 or 2 threads both are 1.
    return std::max<std::uint32_t>(Share(), m_Threads > 0 ? m_Threads - 1 : 0);
}

bool ConversionShares::MayStart(std::uint32_t group, bool othersWait) const
{
    if (group == UNSHARED)
        return true;
    return InFlight(group) < (othersWait ? Share() : Alone());
}

} // namespace Tolvan
