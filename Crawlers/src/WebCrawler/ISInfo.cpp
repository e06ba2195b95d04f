/*
 * Holds one source's state, refresh record and settings, and gives scoped holders for its two
 * locks: a shared or exclusive hold on the state and a separate one for the refresh. Each holder
 * keeps its own pointer to the info, so the lock cannot vanish while held, and each constructor
 * needs a non-null pointer.
 */
#include <Crawlers/ISInfo.h>

namespace Tolvan {

ISInfo::ISInfo(std::uint32_t initialState, const SourceInfoDB::RefreshInfoRecordPtr& record,
               const WebCrawlerInformationSourcePtr& webSource)
    : state(initialState), refreshRecord(record), source(webSource)
{
}

ISInfo::~ISInfo() = default;

ISInfoReadLocker::ISInfoReadLocker(const ISInfoPtr& info) : m_Info(info)
{
    m_Info->lock.ReadLock();
}

ISInfoReadLocker::~ISInfoReadLocker()
{
    Clear();
}

// Takes the new lock before letting go of the old one, so both are held for a moment. Resetting to
// the same info does nothing, which avoids a nested read lock. After Clear it can be used again,
// but the new pointer must not be null.
void ISInfoReadLocker::Reset(const ISInfoPtr& info)
{
    if (info.Get() == m_Info.Get())
        return;
    info->lock.ReadLock();
    if (!m_Info.IsNull())
        m_Info->lock.ReadUnlock();
    m_Info = info;
}

void ISInfoReadLocker::Clear()
{
    if (m_Info.IsNull())
        return;
    // Unlocking comes first, since dropping the pointer may destroy the info along with its lock.
    m_Info->lock.ReadUnlock();
    m_Info = ISInfoPtr();
}

ISInfoWriteLocker::ISInfoWriteLocker(const ISInfoPtr& info) : m_Info(info)
{
    m_Info->lock.WriteLock();
}

ISInfoWriteLocker::~ISInfoWriteLocker()
{
    m_Info->lock.WriteUnlock();
}

ISInfoRefreshLocker::ISInfoRefreshLocker(const ISInfoPtr& info) : m_Info(info)
{
    m_Info->refreshLock.Enter();
}

ISInfoRefreshLocker::~ISInfoRefreshLocker()
{
    m_Info->refreshLock.Leave();
}

} // namespace Tolvan
