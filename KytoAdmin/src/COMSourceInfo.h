#pragma once
// COMSourceInfo: a snapshot of one source's crawl status, made anew by
// every read of the source's SourceInfo from the instance's answer to
// code 15: the refresh runs in progress, the last run (none for a source
// never refreshed), and the source's status. It never changes afterwards.

#include "COMRefreshInfos.h"

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <CrawlersEngine/SourceInfo.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMSourceInfo : public VorskCOM::DispatchObject<COMSourceInfo, SourceInfo, ISourceInfo, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    // Fills the snapshot: the runs in progress, the last run when its start
    // date is set, and the status (the record's 0, 1, 2, 3, 4 shown as 0,
    // 4, 3, 2, 1).
    void Initialize(const Tolvan::SourceInfo& info);

    Platform::HRESULT get_CurrentRefreshes(IRefreshInfos** refreshes) override;
    Platform::HRESULT get_LastRefresh(IRefreshInfo** refresh) override;
    Platform::HRESULT get_Status(std::int32_t* status) override;

private:
    Vorsk::SmartPtr<COMRefreshInfos> m_RefreshInfos;
    Vorsk::SmartPtr<COMRefreshInfo> m_LastRefreshInfo;
    std::int32_t m_State = 0;
};

// The source information in the bytes of an answer to code 15 (read from
// their start), through the crawlers' own reader, which takes runs and
// events only as their bytes arrive: data that ends early raises
// Vorsk::BinaryStreamGetEOFException.
KYTOADMIN_EXPORT Tolvan::SourceInfo ReadSourceInfo(VorskFile::MemoryBuffer& streamed);
// A new filled snapshot of `info`, with one reference held.
KYTOADMIN_EXPORT Vorsk::SmartPtr<COMSourceInfo> MakeSourceInfoSnapshot(const Tolvan::SourceInfo& info);

} // namespace KytoAdmin
