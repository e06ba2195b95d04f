/*
 * Sets the current refreshes of a source beside its stored data and sums up their states as one
 * source status. Assigning plain source data drops the refreshes, and the stream operators carry
 * the data first, then the number of refreshes and each of them.
 */
#include <CrawlersEngine/SourceInfo.h>

#include <VorskBase/VorskBinaryStream.h>

#include <cstdint>

namespace Tolvan {

SourceInfo& SourceInfo::operator=(const SourceInfoData& data)
{
    // Assigning an object's own data part to it must not clear its refreshes.
    if (&data != this) {
        SourceInfoData::operator=(data);
        m_CurrentRefresh.clear();
    }
    return *this;
}

SourceInfo::~SourceInfo() = default;

SourceInfoData::SourceStatus SourceInfo::GetSourceStatus() const
{
    if (m_CurrentRefresh.empty())
        return SOURCE_NO_REFRESH;
    std::size_t waiting = 0;
    std::size_t finished = 0;
    // The first running or paused refresh in the list decides: paused before running gives
    // SOURCE_PAUSED, the other way round SOURCE_REFRESHING.
    for (const RefreshInfoPtr& refresh : m_CurrentRefresh) {
        switch (refresh->GetStatus()) {
        case RefreshInfo::REFRESH_RUNNING:
            return SOURCE_REFRESHING;
        case RefreshInfo::REFRESH_PAUSED:
            return SOURCE_PAUSED;
        case RefreshInfo::REFRESH_PENDING:
        case RefreshInfo::REFRESH_INTERRUPTED:
            ++waiting;
            break;
        case RefreshInfo::REFRESH_STOPPED:
        case RefreshInfo::REFRESH_ENDED:
            ++finished;
            break;
        }
    }
    // One pending and two ended refreshes give 1 + 2 = 3, the whole list, so the source waits;
    // with none waiting it is idle. A status outside the cases above is counted nowhere and also
    // gives SOURCE_IDLE.
    return waiting != 0 && waiting + finished == m_CurrentRefresh.size() ? SOURCE_WAITING : SOURCE_IDLE;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const SourceInfo& info)
{
    stream << static_cast<const SourceInfoData&>(info) << static_cast<std::uint32_t>(info.CurrentRefresh().size());
    for (const RefreshInfoPtr& refresh : info.CurrentRefresh())
        stream << *refresh;
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SourceInfo& info)
{
    stream >> static_cast<SourceInfoData&>(info);
    std::uint32_t count = 0;
    stream >> count;
    info.m_CurrentRefresh.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        RefreshInfoPtr refresh(new RefreshInfo);
        stream >> *refresh;
        info.m_CurrentRefresh.push_back(refresh);
    }
    return stream;
}

} // namespace Tolvan
