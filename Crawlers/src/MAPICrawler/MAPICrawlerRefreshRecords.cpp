// The mail-store crawler's refresh records in the source-information
// database: creating them with their custom data.

#include <Crawlers/MAPICrawler.h>

#include <Crawlers/CrawlerException.h>
#include <Crawlers/MAPIRefreshCommand.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <vector>

namespace Tolvan {

namespace {

// Holds the database lock of a record (and so of its whole database).
class DatabaseLock {
public:
    explicit DatabaseLock(SourceInfoDBLock& lock) : m_Lock(lock) { m_Lock.LockDB(); }
    ~DatabaseLock() { m_Lock.UnlockDB(); }
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

private:
    SourceInfoDBLock& m_Lock;
};

// The chunk size of the custom data's buffers.
constexpr std::uint32_t CUSTOM_DATA_CHUNK = 1024;

} // namespace

SourceInfoDB::RefreshInfoRecordPtr MAPICrawler::AddRefreshInfo(const MAPIInformationSource& source,
                                                              RefreshInfo::RefreshType type)
{
    const SourceInfoDB::SourceInfoRecordPtr& information = source.GetSourceInfo();
    // The crawlers engine gives every source its record before it hands it over.
    if (information.IsNull())
        throw InvalidInformationSourceException();
    DatabaseLock lock(*information);
    SourceInfoDB::RefreshInfoRecords records;
    information->GetRefreshInfoRecords(records);
    std::vector<std::uint32_t> finished;
    for (const SourceInfoDB::RefreshInfoRecordPtr& record : records) {
        if (record->GetStatus() != RefreshInfo::REFRESH_ENDED)
            continue;
        finished.push_back(record->ID());
        const RefreshInfo::RefreshType kind = record->GetRefreshType();
        if (kind == RefreshInfo::REFRESH_SOURCE || kind == RefreshInfo::REFRESH_SOURCE_FORCED)
            information->SetLastRefreshInfo(*record);
    }
    for (const std::uint32_t number : finished)
        information->RemoveRefreshInfoRecord(number);
    // Created pending, dated 0, with one event "created" dated now.
    RefreshInfo info;
    info.SetRefreshType(type);
    return information->AddRefreshInfoRecord(info);
}

void MAPICrawler::RemoveRefreshInfo(const MAPIInformationSource& source,
                                    const SourceInfoDB::RefreshInfoRecordPtr& record)
{
    DatabaseLock lock(*source.GetSourceInfo());
    source.GetSourceInfo()->RemoveRefreshInfoRecord(record->ID());
}

void MAPICrawler::AddRefreshInfoCustomData(const SourceInfoDB::RefreshInfoRecordPtr& record,
                                           const std::u16string& uri, const std::u16string& startingURI,
                                           bool recursive, bool forceRefresh)
{
    DatabaseLock lock(*record);
    MAPIRefreshCommand::RefreshCustomData data;
    data.URI = uri;
    data.StartingURI = startingURI;
    data.Recursive = recursive;
    data.ForceRefresh = forceRefresh;
    VorskFile::MemoryBuffer buffer(CUSTOM_DATA_CHUNK);
    Vorsk::BinaryStream stream(buffer);
    data.Write(stream);
    buffer.SeekG(0);
    record->SetCustomData(buffer);
    record->Update(true);
}

} // namespace Tolvan
