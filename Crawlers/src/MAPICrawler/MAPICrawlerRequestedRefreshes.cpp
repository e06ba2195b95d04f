// The mail-store crawler's refresh requests, kept in a file of their own
// until a commit holds their end: a process killed before the first commit
// after a refresh was asked for loses its refresh record with the
// uncommitted transaction, and the request brings it back at the next
// start.
//
// The file ("MAPICrawler.rrq" in the database directory) is replaced whole
// at each change: a count, then per request the source key, the refresh
// type, the record's identifier and the record's custom data. A file that
// cannot be read is taken as empty.

#include <Crawlers/MAPICrawler.h>

#include <Platform/Utf8.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskSafeReplace.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace Tolvan {

namespace {

// The chunk size of the custom data's buffers.
constexpr std::uint32_t REQUEST_DATA_CHUNK = 1024;
// Requests read from a file, at most (a damaged count reads no further).
constexpr std::uint32_t MAXIMUM_REQUESTS = 65536;

class RecordDatabaseLock {
public:
    explicit RecordDatabaseLock(SourceInfoDBLock& lock) : m_Lock(lock) { m_Lock.LockDB(); }
    ~RecordDatabaseLock() { m_Lock.UnlockDB(); }
    RecordDatabaseLock(const RecordDatabaseLock&) = delete;
    RecordDatabaseLock& operator=(const RecordDatabaseLock&) = delete;

private:
    SourceInfoDBLock& m_Lock;
};

std::string CustomDataOf(const SourceInfoDB::RefreshInfoRecord& record)
{
    VorskFile::MemoryBuffer buffer(REQUEST_DATA_CHUNK);
    record.GetCustomData(buffer);
    buffer.SeekG(0);
    std::string bytes;
    buffer.Copy(bytes, buffer.Size());
    return bytes;
}

} // namespace

void MAPICrawler::RememberRefresh(const SourceKey& key, const SourceInfoDB::RefreshInfoRecordPtr& record)
{
    RequestedRefresh request;
    request.key = key;
    request.id = record->ID();
    {
        RecordDatabaseLock lock(*record);
        request.type = static_cast<std::int32_t>(record->GetRefreshType());
        request.customData = CustomDataOf(*record);
    }
    request.record = record;
    std::lock_guard<std::mutex> lock(m_RequestsLock);
    m_Requests.push_back(std::move(request));
    WriteRequests();
}

void MAPICrawler::AttachRequestRecord(const SourceKey& key, const SourceInfoDB::RefreshInfoRecordPtr& record)
{
    for (RequestedRefresh& request : m_Requests)
        if (request.key == key && request.id == record->ID())
            request.record = record;
}

void MAPICrawler::RecoverRequestedRefreshes(const MAPIInformationSource& source)
{
    const SourceInfoDB::SourceInfoRecordPtr& information = source.GetSourceInfo();
    if (information.IsNull())
        return;
    const SourceKey key = source.GetSourceKey();
    std::vector<RequestedRefresh> lost;
    // The records first: a commit takes the database's lock before the
    // requests' lock, so the requests' lock is never held while waiting
    // for the database's.
    SourceInfoDB::RefreshInfoRecords records;
    {
        RecordDatabaseLock lock(*information);
        information->GetRefreshInfoRecords(records);
    }
    {
        std::lock_guard<std::mutex> requests(m_RequestsLock);
        bool changed = false;
        for (auto request = m_Requests.begin(); request != m_Requests.end();) {
            if (request->key != key) {
                ++request;
                continue;
            }
            const auto found = std::find_if(records.begin(), records.end(), [&](const auto& record) {
                return record->ID() == request->id;
            });
            if (found == records.end()) {
                // Lost with a transaction that was never committed.
                lost.push_back(*request);
            } else if ((*found)->GetStatus() != RefreshInfo::REFRESH_ENDED) {
                // RestartRefreshCommand takes it up as it is.
                ++request;
                continue;
            }
            request = m_Requests.erase(request);
            changed = true;
        }
        if (changed)
            WriteRequests();
    }
    for (const RequestedRefresh& request : lost) {
        const SourceInfoDB::RefreshInfoRecordPtr record =
            AddRefreshInfo(source, static_cast<RefreshInfo::RefreshType>(request.type));
        {
            RecordDatabaseLock lock(*record);
            VorskFile::MemoryBuffer buffer(REQUEST_DATA_CHUNK);
            buffer.Put(request.customData.data(), static_cast<std::uint32_t>(request.customData.size()));
            buffer.SeekG(0);
            record->SetCustomData(buffer);
            record->Update(true);
        }
        RememberRefresh(key, record);
    }
}

std::vector<std::pair<SourceKey, std::uint32_t>> MAPICrawler::RequestedRefreshes() const
{
    std::lock_guard<std::mutex> lock(m_RequestsLock);
    std::vector<std::pair<SourceKey, std::uint32_t>> requests;
    for (const RequestedRefresh& request : m_Requests)
        requests.emplace_back(request.key, request.id);
    return requests;
}

void MAPICrawler::WriteRequests() const
{
    Vorsk::ByteStreamBuf buffer;
    {
        Vorsk::BinaryStream stream(buffer);
        stream << static_cast<std::uint32_t>(m_Requests.size());
        for (const RequestedRefresh& request : m_Requests)
            stream << request.key.GetPhysicalIndexID() << request.key.GetCollectionID() << request.key.GetSourceID()
                   << request.type << request.id << request.customData;
    }
    if (VorskFile::SafeReplace::Replace(m_RequestsPath, buffer.Bytes()).Failed())
        LogError(u"MAPICrawler: the refresh requests cannot be written to " + Platform::WidenUtf8(m_RequestsPath),
                 Vorsk::LogEntryCallInterface::ERROR);
}

void MAPICrawler::ReadRequests()
{
    m_Requests.clear();
    VorskFile::SafeReplace::Promote(m_RequestsPath);
    std::ifstream in(m_RequestsPath, std::ios::binary);
    if (!in)
        return;
    std::ostringstream text;
    text << in.rdbuf();
    Vorsk::ByteStreamBuf buffer(text.str());
    Vorsk::BinaryStream stream(buffer);
    std::vector<RequestedRefresh> requests;
    try {
        std::uint32_t count = 0;
        stream >> count;
        for (std::uint32_t index = 0; index < std::min(count, MAXIMUM_REQUESTS); ++index) {
            std::uint16_t physical = 0;
            std::uint16_t collection = 0;
            std::uint16_t id = 0;
            RequestedRefresh request;
            stream >> physical >> collection >> id >> request.type >> request.id >> request.customData;
            request.key = SourceKey(physical, collection, id);
            requests.push_back(std::move(request));
        }
    } catch (const Vorsk::BinaryStreamException&) {
        // A damaged file: what was read before the damage is kept.
    }
    m_Requests = std::move(requests);
}

} // namespace Tolvan
