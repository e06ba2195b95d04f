#pragma once
// Refresh commands for the refresh manager's tests: a scripted command
// whose work blocks until the test releases it (or its stop is requested),
// records in a real source-information database, and a clock the test sets.

#include "support/MemoryIndexDispatcher.h"

#include <Crawlers/RefreshCommand.h>
#include <CrawlersEngine/SourceInfoDB.h>

#include "VorskTestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tolvan::Testing {

// What a scripted command's work does.
struct Script {
    std::mutex Lock;
    std::condition_variable Changed;
    // Works started (Restart or Execute), and each one's kind.
    std::vector<std::string> Calls;
    // Commands whose work is between its start and its return.
    std::uint32_t Working = 0;
    // Released work returns at once.
    bool Released = false;
    // The next work throws.
    bool Fail = false;

    void Release()
    {
        std::lock_guard<std::mutex> lock(Lock);
        Released = true;
        Changed.notify_all();
    }
    // Waits until `count` works have started; false after 10 s.
    bool WaitForCalls(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(Lock);
        return Changed.wait_for(lock, std::chrono::seconds(10), [&] { return Calls.size() >= count; });
    }
    std::vector<std::string> CallsSoFar()
    {
        std::lock_guard<std::mutex> lock(Lock);
        return Calls;
    }
};

class ScriptedCommand : public RefreshCommand {
public:
    ScriptedCommand(Script& script, CommandType type, const SourceKey& key, const std::u16string& uri,
                    CommandPriority priority, const RecordPtr& record, MemoryIndexDispatcher* dispatcher,
                    bool recursive = true, bool force = false, std::int32_t lastDocumentInterval = 5,
                    std::int32_t customDataInterval = 5)
        : RefreshCommand(type, key, uri, 1, 500, {}, recursive, force, false, priority, dispatcher, record,
                         lastDocumentInterval, customDataInterval, true),
          m_Script(script)
    {
    }

    void Restart() override { Work("Restart"); }
    void Execute() override { Work("Execute"); }
    void UpdateSource() override { ++Updates; }
    bool IsReadyToStart() const override { return Ready; }
    void WorkFailed(const std::exception_ptr& error) noexcept override { Failure = error; }
    Vorsk::DateTime CurrentDateTime() const override { return Now != 0 ? Vorsk::DateTime(Now) : Vorsk::DateTime(1000); }
    // The source status record a test gives (none by default).
    SourceInfoDB::SourceInfoRecordPtr SourceRecord() override { return Source; }

    using RefreshCommand::LastRefreshedDocument;
    using RefreshCommand::SetCustomData;
    using RefreshCommand::Priority;

    std::atomic<std::int32_t> Now{0};
    std::atomic<bool> Ready{true};
    std::atomic<std::uint32_t> Updates{0};
    std::exception_ptr Failure;
    SourceInfoDB::SourceInfoRecordPtr Source;

private:
    void Work(const char* kind)
    {
        std::unique_lock<std::mutex> lock(m_Script.Lock);
        m_Script.Calls.push_back(std::string(kind) + " " + std::string(URI().begin(), URI().end()));
        ++m_Script.Working;
        m_Script.Changed.notify_all();
        if (m_Script.Fail) {
            m_Script.Fail = false;
            --m_Script.Working;
            throw std::runtime_error("scripted failure");
        }
        // Polled like a real walk between its items.
        while (!m_Script.Released && !StopRequested())
            m_Script.Changed.wait_for(lock, std::chrono::milliseconds(2));
        --m_Script.Working;
        m_Script.Changed.notify_all();
    }

    Script& m_Script;
};

// A real source-information database in a scratch folder.
class RecordStore {
public:
    RecordStore() : m_DB(m_Folder.Path() + "/") {}

    // A new refresh record of the source with the given status.
    SourceInfoDB::RefreshInfoRecordPtr NewRecord(const SourceKey& key,
                                                 RefreshInfo::RefreshStatus status = RefreshInfo::REFRESH_PENDING)
    {
        m_DB.LockDB();
        SourceInfoDB::SourceInfoRecordPtr source = m_DB.GetSourceInfo(key);
        if (source.IsNull())
            source = m_DB.CreateSourceInfo(key);
        RefreshInfo info;
        info.SetStatus(status);
        SourceInfoDB::RefreshInfoRecordPtr record = source->AddRefreshInfoRecord(info);
        m_DB.UnlockDB();
        return record;
    }

    // The stored value of the record.
    CustomDataRecord<RefreshInfo> Stored(const SourceInfoDB::RefreshInfoRecordPtr& record)
    {
        m_DB.LockDB();
        SourceInfoDB::SourceInfoRecordPtr source = m_DB.GetSourceInfo(record->GetSourceKey());
        SourceInfoDB::RefreshInfoRecordPtr stored = source->GetRefreshInfoRecord(record->ID());
        m_DB.UnlockDB();
        return stored.IsNull() ? CustomDataRecord<RefreshInfo>() : CustomDataRecord<RefreshInfo>(*stored);
    }

    // Whether the record is still stored.
    bool IsStored(const SourceInfoDB::RefreshInfoRecordPtr& record)
    {
        m_DB.LockDB();
        SourceInfoDB::SourceInfoRecordPtr source = m_DB.GetSourceInfo(record->GetSourceKey());
        const bool stored = !source.IsNull() && !source->GetRefreshInfoRecord(record->ID()).IsNull();
        m_DB.UnlockDB();
        return stored;
    }

    // The status record of the source (made with its first refresh record).
    SourceInfoDB::SourceInfoRecordPtr Source(const SourceKey& key)
    {
        m_DB.LockDB();
        SourceInfoDB::SourceInfoRecordPtr source = m_DB.GetSourceInfo(key);
        m_DB.UnlockDB();
        return source;
    }

    SourceInfoDB& DB() { return m_DB; }

private:
    Vorsk::Testing::ScratchDirectory m_Folder;
    SourceInfoDB m_DB;
};

// The event kinds of a refresh record, in order, without the creation one.
inline std::vector<std::uint32_t> EventKinds(const RefreshInfo& info)
{
    std::vector<std::uint32_t> kinds;
    for (const CommandEventInfo& event : info.GetEvents())
        if (event.Type != CommandEventInfo::EVENT_CREATED)
            kinds.push_back(event.Type);
    return kinds;
}

} // namespace Tolvan::Testing
