#pragma once
// What is stored for each source: whether its crawler watches it for live
// changes, and its last refresh run.
//
// Stream form: the live-indexing flag as one byte, then the last refresh's
// form (RefreshInfo.h).

#include <CrawlersEngine/CrawlersEngineExport.h>
#include <CrawlersEngine/RefreshInfo.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>

namespace Tolvan {

class CRAWLERSENGINE_EXPORT SourceInfoData {
public:
    enum SourceStatus : std::uint32_t {
        SOURCE_NO_REFRESH = 0,
        SOURCE_REFRESHING = 1,
        SOURCE_WAITING = 2,
        SOURCE_PAUSED = 3,
        SOURCE_IDLE = 4,
    };

    SourceInfoData() = default;
    SourceInfoData(const SourceInfoData&) = default;
    SourceInfoData& operator=(const SourceInfoData&) = default;
    virtual ~SourceInfoData();

    virtual const RefreshInfo& GetLastRefreshInfo() const { return m_LastRefreshInfo; }
    // Copies the data fields (not the count) of `info`.
    virtual void SetLastRefreshInfo(const RefreshInfo& info) { m_LastRefreshInfo = info; }
    // SOURCE_IDLE: a plain status record holds no refresh list.
    virtual SourceStatus GetSourceStatus() const { return SOURCE_IDLE; }
    virtual void IsLiveIndexingEnabled(bool enabled) { m_LiveIndexing = enabled; }
    virtual bool IsLiveIndexingEnabled() const { return m_LiveIndexing; }

    bool SameData(const SourceInfoData& other) const
    {
        return m_LiveIndexing == other.m_LiveIndexing && m_LastRefreshInfo.SameData(other.m_LastRefreshInfo);
    }

private:
    bool m_LiveIndexing = false;
    RefreshInfo m_LastRefreshInfo;

    friend CRAWLERSENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SourceInfoData& data);
};

CRAWLERSENGINE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const SourceInfoData& data);
CRAWLERSENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SourceInfoData& data);

} // namespace Tolvan
