#pragma once
// A source's status record with the list of its current refresh runs, from
// which it computes the source's status. The list holds shared references:
// copies of a SourceInfo share the refresh objects.
//
// Stream form: the SourceInfoData form, the number of current refreshes as
// u32, then each refresh's form in list order.

#include <CrawlersEngine/CrawlersEngineExport.h>
#include <CrawlersEngine/RefreshInfo.h>
#include <CrawlersEngine/SourceInfoData.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskRefCount.h>

namespace Tolvan {

using RefreshInfoVector = Vorsk::RefCountVector<RefreshInfo>;

class CRAWLERSENGINE_EXPORT SourceInfo : public SourceInfoData {
public:
    SourceInfo() = default;
    SourceInfo(const SourceInfo&) = default;
    SourceInfo& operator=(const SourceInfo&) = default;
    // Takes the status data and empties the refresh list.
    SourceInfo& operator=(const SourceInfoData& data);
    ~SourceInfo() override;

    // From the statuses of the list: SOURCE_NO_REFRESH when it is empty; the
    // first running run gives SOURCE_REFRESHING and the first paused one
    // SOURCE_PAUSED; otherwise SOURCE_WAITING when every run is waiting
    // (pending, interrupted) or finished (stopped, ended) and at least one
    // waits, and SOURCE_IDLE in every other case.
    SourceStatus GetSourceStatus() const override;

    void AddRefreshInfo(const RefreshInfoPtr& info) { m_CurrentRefresh.push_back(info); }
    const RefreshInfoVector& CurrentRefresh() const { return m_CurrentRefresh; }

private:
    RefreshInfoVector m_CurrentRefresh;

    friend CRAWLERSENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SourceInfo& info);
};

CRAWLERSENGINE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const SourceInfo& info);
CRAWLERSENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SourceInfo& info);

} // namespace Tolvan
