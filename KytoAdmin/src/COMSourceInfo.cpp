#include "COMSourceInfo.h"

#include <KytoAdmin/AdminHelpers.h>

#include <VorskBase/VorskBinaryStream.h>

#include <mutex>

namespace KytoAdmin {

Tolvan::SourceInfo ReadSourceInfo(VorskFile::MemoryBuffer& streamed)
{
    streamed.SeekG(0);
    Vorsk::BinaryStream stream(streamed);
    Tolvan::SourceInfo info;
    stream >> info;
    return info;
}

Vorsk::SmartPtr<COMSourceInfo> MakeSourceInfoSnapshot(const Tolvan::SourceInfo& info)
{
    COMSourceInfo* created = nullptr;
    VorskCOM::Check(COMSourceInfo::CreateInstance(&created));
    Vorsk::SmartPtr<COMSourceInfo> snapshot(created, false);
    snapshot->Initialize(info);
    return snapshot;
}

const VorskCOM::DispatchTable& COMSourceInfo::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ISourceInfo::get_CurrentRefreshes>(u"CurrentRefreshes", 1),
        DispatchGet<&ISourceInfo::get_LastRefresh>(u"LastRefresh", 2),
        DispatchGet<&ISourceInfo::get_Status>(u"Status", 3),
    };
    return table;
}

void COMSourceInfo::Initialize(const Tolvan::SourceInfo& info)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    COMRefreshInfos* refreshes = nullptr;
    VorskCOM::Check(COMRefreshInfos::CreateInstance(&refreshes));
    m_RefreshInfos = Vorsk::SmartPtr<COMRefreshInfos>(refreshes, false);
    m_RefreshInfos->Initialize(info.CurrentRefresh());
    const Tolvan::RefreshInfo& last = info.GetLastRefreshInfo();
    if (last.GetStartDate().UTCTime() != 0) {
        COMRefreshInfo* created = nullptr;
        VorskCOM::Check(COMRefreshInfo::CreateInstance(&created));
        m_LastRefreshInfo = Vorsk::SmartPtr<COMRefreshInfo>(created, false);
        m_LastRefreshInfo->Initialize(last);
    } else {
        m_LastRefreshInfo.Reset();
    }
    switch (info.GetSourceStatus()) {
    case Tolvan::SourceInfoData::SOURCE_NO_REFRESH: m_State = 0; break;
    case Tolvan::SourceInfoData::SOURCE_REFRESHING: m_State = 4; break;
    case Tolvan::SourceInfoData::SOURCE_WAITING: m_State = 3; break;
    case Tolvan::SourceInfoData::SOURCE_PAUSED: m_State = 2; break;
    case Tolvan::SourceInfoData::SOURCE_IDLE: m_State = 1; break;
    }
}

Platform::HRESULT COMSourceInfo::get_CurrentRefreshes(IRefreshInfos** refreshes)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(refreshes);
        *refreshes = nullptr;
        if (!m_RefreshInfos.IsNull()) {
            IRefreshInfos* face = m_RefreshInfos.Get();
            face->AddRef();
            *refreshes = face;
        }
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSourceInfo::get_LastRefresh(IRefreshInfo** refresh)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(refresh);
        *refresh = nullptr;
        if (!m_LastRefreshInfo.IsNull()) {
            IRefreshInfo* face = m_LastRefreshInfo.Get();
            face->AddRef();
            *refresh = face;
        }
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSourceInfo::get_Status(std::int32_t* status)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(status);
        *status = m_State;
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
