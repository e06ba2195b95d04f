#include <Crawlers/RefreshCommand.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <CommandDispatcher/DeleteCommands.h>

namespace Tolvan {

namespace {

RefreshCommand::CommandStatus StatusOfRecord(RefreshInfo::RefreshStatus status)
{
    switch (status) {
    case RefreshInfo::REFRESH_PENDING:
        return RefreshCommand::STATUS_WAITING;
    case RefreshInfo::REFRESH_PAUSED:
        return RefreshCommand::STATUS_PAUSED;
    default:
        return RefreshCommand::STATUS_INTERRUPTED;
    }
}

RefreshInfo::RefreshStatus RecordStatusOf(RefreshCommand::CommandStatus status)
{
    switch (status) {
    case RefreshCommand::STATUS_WAITING:
        return RefreshInfo::REFRESH_PENDING;
    case RefreshCommand::STATUS_RUNNING:
        return RefreshInfo::REFRESH_RUNNING;
    case RefreshCommand::STATUS_PAUSED:
        return RefreshInfo::REFRESH_PAUSED;
    case RefreshCommand::STATUS_INTERRUPTED:
        return RefreshInfo::REFRESH_INTERRUPTED;
    case RefreshCommand::STATUS_FINISHED:
        break;
    }
    return RefreshInfo::REFRESH_ENDED;
}

// Holds the database lock of a record (refresh or source status: locking
// either locks the whole database).
class RefreshRecordLock {
public:
    explicit RefreshRecordLock(SourceInfoDBLock& record) : m_Record(record) { m_Record.LockDB(); }
    ~RefreshRecordLock() { m_Record.UnlockDB(); }
    RefreshRecordLock(const RefreshRecordLock&) = delete;
    RefreshRecordLock& operator=(const RefreshRecordLock&) = delete;

private:
    SourceInfoDBLock& m_Record;
};

} // namespace

RefreshCommand::RefreshCommand(CommandType type, const SourceKey& key, const std::u16string& uri,
                               std::uint32_t depth, std::uint32_t nbDocsToLoad,
                               const std::vector<std::u16string>& otherStartingURIs, bool recursive,
                               bool forceRefresh, bool commitAfterRefresh, CommandPriority priority,
                               CommandDispatcherCallInterface* dispatcher, const RecordPtr& record,
                               std::int32_t lastDocumentWriteInterval, std::int32_t customDataWriteInterval,
                               bool caseSensitive)
    : m_SourceKey(key), m_Type(type), m_Priority(priority), m_LastDocumentWriteInterval(lastDocumentWriteInterval),
      m_CustomDataWriteInterval(customDataWriteInterval), m_Dispatcher(dispatcher), m_Recursive(recursive),
      m_ForceRefresh(forceRefresh), m_CommitAfterRefresh(commitAfterRefresh), m_URI(uri), m_Depth(depth),
      m_OtherStartingURIs(otherStartingURIs), m_NbDocsToLoad(nbDocsToLoad), m_CaseSensitive(caseSensitive),
      m_Record(record)
{
    RefreshRecordLock lock(*m_Record);
    m_Status = StatusOfRecord(m_Record->GetStatus());
    m_LastRefreshedDocument = m_Record->GetLastRefreshedDocument();
}

RefreshCommand::~RefreshCommand() = default;

void RefreshCommand::WorkFailed(const std::exception_ptr&) noexcept {}

Vorsk::DateTime RefreshCommand::CurrentDateTime() const
{
    return Vorsk::DateTime::GetCurrentDateTime();
}

SourceInfoDB::SourceInfoRecordPtr RefreshCommand::SourceRecord()
{
    return {};
}

void RefreshCommand::Discard()
{
    const SourceInfoDB::SourceInfoRecordPtr source = SourceRecord();
    if (source.IsNull())
        return;
    RefreshRecordLock lock(*source);
    source->RemoveRefreshInfoRecord(m_Record->ID());
}

RefreshCommand::CommandPriority RefreshCommand::Priority() const
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    return m_Priority;
}

void RefreshCommand::Priority(CommandPriority priority)
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    m_Priority = priority;
}

RefreshCommand::CommandStatus RefreshCommand::Status() const
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    return m_Status;
}

void RefreshCommand::Status(CommandStatus status)
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    m_Status = status;
    RefreshRecordLock recordLock(*m_Record);
    m_Record->SetStatus(RecordStatusOf(status));
    m_Record->Update(true);
}

std::uint32_t RefreshCommand::OrderID() const
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    return m_OrderID;
}

void RefreshCommand::OrderID(std::uint32_t id)
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    m_OrderID = id;
}

RefreshCommand::ExecutionOrder RefreshCommand::GetExecutionOrder() const
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    return ExecutionOrder{m_Priority, m_Status, m_OrderID};
}

std::u16string RefreshCommand::LastRefreshedDocument() const
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    return m_LastRefreshedDocument;
}

void RefreshCommand::LastRefreshedDocument(const std::u16string& uri)
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    m_LastRefreshedDocument = uri;
    RefreshRecordLock recordLock(*m_Record);
    m_Record->SetLastRefreshedDocument(uri);
    if (WriteIsDue(m_NextLastDocumentWrite, m_LastDocumentWriteInterval))
        m_Record->Update(true);
}

void RefreshCommand::AddEvent(const CommandEventInfo& event)
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    RefreshRecordLock recordLock(*m_Record);
    m_Record->AddEvent(event);
    m_Record->Update(true);
}

void RefreshCommand::AddEvent(CommandEventInfo::EventType type)
{
    AddEvent(CommandEventInfo{type, CurrentDateTime()});
}

void RefreshCommand::StartDate(const Vorsk::DateTime& date)
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    RefreshRecordLock recordLock(*m_Record);
    m_Record->SetStartDate(date);
    m_Record->Update(true);
}

void RefreshCommand::EndDate(const Vorsk::DateTime& date)
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    RefreshRecordLock recordLock(*m_Record);
    m_Record->SetEndDate(date);
    m_Record->Update(true);
}

void RefreshCommand::GetCustomData(Vorsk::BinaryStreamBufT<unsigned int>& buffer) const
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    RefreshRecordLock recordLock(*m_Record);
    m_Record->GetCustomData(buffer);
}

void RefreshCommand::SetCustomData(Vorsk::BinaryStreamBufT<unsigned int>& buffer)
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    RefreshRecordLock recordLock(*m_Record);
    m_Record->SetCustomData(buffer);
    if (WriteIsDue(m_NextCustomDataWrite, m_CustomDataWriteInterval))
        m_Record->Update(true);
}

bool RefreshCommand::WriteIsDue(Vorsk::DateTime& next, std::int32_t interval)
{
    const Vorsk::DateTime now = CurrentDateTime();
    if (now < next)
        return false;
    next = now + interval;
    return true;
}

void RefreshCommand::Pause()
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    m_StopRequested = true;
    Status(STATUS_PAUSED);
    AddEvent(CommandEventInfo::EVENT_PAUSED);
}

void RefreshCommand::Interrupt()
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    m_StopRequested = true;
    if (m_Status == STATUS_RUNNING) {
        Status(STATUS_INTERRUPTED);
        AddEvent(CommandEventInfo::EVENT_INTERRUPTED);
    }
}

void RefreshCommand::Cancel()
{
    VorskThread::CriticalSectionLock lock(m_StateLock);
    m_StopRequested = true;
    AddEvent(CommandEventInfo::EVENT_CANCELLED);
}

void RefreshCommand::Initialize()
{
    m_StopRequested = false;
}

void RefreshCommand::AskForSettledCommit()
{
    if (m_CommitOnceSettled.exchange(false))
        m_Dispatcher->CommitCurrentTransaction();
}

void RefreshCommand::RemoveDocument(const std::u16string& uri, const SourceKey& key) const
{
    m_Dispatcher->AddCommand(Vorsk::SmartPtr<Command>(new RemoveDocumentCommand(key, uri, m_CaseSensitive, {})));
}

void RefreshCommand::GetIndexedFolders(const std::u16string& uri, const SourceKey& key,
                                       const std::atomic<bool>& stop, std::vector<std::u16string>& folders) const
{
    std::u16string next;
    m_Dispatcher->GetChildDirectoriesFromURI(key, std::u16string(), m_CaseSensitive, stop, 0, uri, next, folders);
}

} // namespace Tolvan
