#include <VorskMAPI/VorskMessageStore.h>

#include <VorskMAPI/VorskAddressBook.h>
#include <VorskMAPI/VorskMAPIMessageIds.h>
#include <VorskMAPI/VorskMessageStoreObserver.h>

#include "VorskAdviseSink.h"

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPITags.h>

#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskThreadException.h>

namespace VorskMAPI {

namespace {

// New mail, objects created, deleted, modified, moved and copied.
constexpr std::uint32_t OBSERVED_EVENTS = Platform::fnevNewMail | Platform::fnevObjectCreated |
                                          Platform::fnevObjectDeleted | Platform::fnevObjectModified |
                                          Platform::fnevObjectMoved | Platform::fnevObjectCopied;

[[noreturn]] void ThrowObservingNotSupported()
{
    throw MAPIException(VORSK_MESSAGE(MAPIMessages::MODULE, MAPIMessages::STORE_OBSERVING_NOT_SUPPORTED));
}

} // namespace

MessageStore::MessageStore(const Vorsk::SmartPtr<Platform::IMsgStore>& store, const SessionPtr& session)
    : m_Store(store), m_Session(session)
{
}

MessageStore::~MessageStore()
{
    while (!m_Sinks.empty())
        EndObservation(m_Sinks.front(), false);
}

Folder MessageStore::GetIPMRootFolder() const
{
    MAPIUtils::PropValue value;
    MAPIUtils::GetPropW(m_Store.Get(), Platform::PR_IPM_SUBTREE_ENTRYID, 0, value);
    if (Platform::PROP_TYPE(value[0].ulPropTag) != Platform::PT_BINARY)
        throw MAPICOMException(Platform::PROP_TYPE(value[0].ulPropTag) == Platform::PT_ERROR
                                   ? static_cast<Platform::HRESULT>(value[0].Value.err)
                                   : Platform::MAPI_E_NOT_FOUND);
    return OpenDirectFolder(EntryID(value[0]));
}

Folder MessageStore::OpenDirectFolder(const EntryID& entryId) const
{
    Vorsk::SmartPtr<Platform::IUnknown> object;
    MAPIUtils::OpenEntry(m_Store, entryId, object);
    return Folder(QueryInterfaceOf<Platform::IMAPIFolder>(object.Get(), Platform::IID_IMAPIFolder));
}

Message MessageStore::OpenDirectMessage(const EntryID& entryId) const
{
    Vorsk::SmartPtr<Platform::IUnknown> object;
    MAPIUtils::OpenEntry(m_Store, entryId, object);
    return Message(QueryInterfaceOf<Platform::IMessage>(object.Get(), Platform::IID_IMessage));
}

void MessageStore::GetEntryID(EntryID& entryId) const
{
    MAPIUtils::GetEntryIDProperty(m_Store.Get(), Platform::PR_STORE_ENTRYID, entryId);
}

void MessageStore::GetEntryID(std::u16string& text) const
{
    EntryID entryId;
    GetEntryID(entryId);
    entryId.AsString(text);
}

void MessageStore::GetName(std::u16string& name) const
{
    EntryIDAndStringVector stores;
    m_Session->GetMsgStores(stores);
    EntryID self;
    GetEntryID(self);
    for (const auto& store : stores) {
        if (m_Session->CompareEntryIDs(store->first, self)) {
            name = store->second;
            return;
        }
    }
}

bool MessageStore::IsRTFSupported() const
{
    MAPIUtils::PropValue value;
    MAPIUtils::GetPropW(m_Store.Get(), Platform::PR_STORE_SUPPORT_MASK, 0, value);
    return Platform::PROP_TYPE(value[0].ulPropTag) == Platform::PT_LONG &&
           (static_cast<std::uint32_t>(value[0].Value.l) & Platform::STORE_RTF_OK) != 0;
}

bool MessageStore::IsOffline() const
{
    MAPIUtils::PropValue value;
    MAPIUtils::GetPropW(m_Store.Get(), Platform::PR_STORE_OFFLINE, 0, value);
    return Platform::PROP_TYPE(value[0].ulPropTag) == Platform::PT_BOOLEAN && value[0].Value.b != 0;
}

VorskSecurity::SecurityIDPtr MessageStore::GetMailboxOwner() const
{
    MAPIUtils::PropValue value;
    if (MAPIUtils::GetPropW(m_Store.Get(), Platform::PR_MAILBOX_OWNER_ENTRYID, 0, value) ==
        Platform::MAPI_W_ERRORS_RETURNED)
        return {};
    return m_Session->OpenAddressBook().GetMailUser(EntryID(value[0])).GetAssociatedNTAccount();
}

void MessageStore::TestLineSpeed() const
{
    MAPIUtils::PropValue value;
    MAPIUtils::GetPropW(m_Store.Get(), Platform::PR_TEST_LINE_SPEED, 0, value);
}

// ---- Observers -------------------------------------------------------------------

MessageStore::MessageStoreAdviseSink* MessageStore::NewSink(const MessageStoreObserverPtr& observer,
                                                            std::uint32_t number)
{
    auto* sink = new MessageStoreAdviseSink(*this);
    sink->AddRef();
    observer->SetMsgStore(this);
    sink->Add(number, observer);
    return sink;
}

void MessageStore::AttachObserver(const MessageStoreObserverPtr& observer, std::uint32_t number, bool perObjectAllowed)
{
    const bool perObjectRefused = !perObjectAllowed || observer->GetRecursive();
    if (m_ObservingMode == ObservingWholeStore && !m_Sinks.empty()) {
        observer->SetMsgStore(this);
        m_Sinks.front()->Add(number, observer);
        return;
    }
    if (m_ObservingMode == ObservingPerObject && perObjectRefused)
        ThrowObservingNotSupported();
    MessageStoreAdviseSink* sink = NewSink(observer, number);
    const EntryID& watched = observer->GetObjectToWatch();
    std::uint32_t connection = 0;
    Platform::HRESULT result = Platform::S_OK;
    if (m_ObservingMode == ObservingPerObject) {
        result = m_Store->Advise(watched.Size(), watched.GetEntryID(), OBSERVED_EVENTS, sink, &connection);
    } else {
        // Not known yet, or whole-store registration whose one sink was ended.
        result = m_Store->Advise(0, nullptr, OBSERVED_EVENTS, sink, &connection);
        if (result == Platform::MAPI_E_NO_SUPPORT) {
            m_ObservingMode = ObservingPerObject;
            if (perObjectRefused) {
                sink->Release();
                ThrowObservingNotSupported();
            }
            result = m_Store->Advise(watched.Size(), watched.GetEntryID(), OBSERVED_EVENTS, sink, &connection);
        } else if (Platform::SUCCEEDED(result)) {
            m_ObservingMode = ObservingWholeStore;
        }
    }
    if (Platform::FAILED(result)) {
        sink->Release();
        throw MAPICOMException(result);
    }
    RegisterSink(sink, connection);
}

void MessageStore::RegisterSink(MessageStoreAdviseSink* sink, std::uint32_t connection)
{
    sink->SetConnection(connection);
    // The list takes the operation's reference; the platform holds its own.
    m_Sinks.push_back(sink);
    AdviseSinkCreated(connection);
    TestLineSpeed();
}

void MessageStore::DetachObserver(std::uint32_t number)
{
    for (MessageStoreAdviseSink* sink : m_Sinks) {
        if (sink->RemoveAndIsEmpty(number)) {
            EndObservation(sink, true);
            return;
        }
    }
}

void MessageStore::EndObservation(MessageStoreAdviseSink* sink, bool checked)
{
    const std::uint32_t connection = sink->Connection();
    const Platform::HRESULT result = m_Store->Unadvise(connection);
    if (checked)
        CheckMAPI(result);
    m_Sinks.remove(sink);
    sink->Release();
    WaitUntilAdviseSinkDeleted(connection);
}

void MessageStore::AdviseSinkCreated(std::uint32_t connection)
{
    VorskThread::WriteLockScope lock(m_Lock);
    m_Connections[connection] = std::make_unique<VorskThread::EventSemaphore>(false, false);
}

void MessageStore::AdviseSinkDeleted(std::uint32_t connection)
{
    VorskThread::ReadLockScope lock(m_Lock);
    const auto found = m_Connections.find(connection);
    if (found != m_Connections.end())
        found->second->Post();
}

void MessageStore::WaitUntilAdviseSinkDeleted(std::uint32_t connection)
{
    {
        VorskThread::ReadLockScope lock(m_Lock);
        const auto found = m_Connections.find(connection);
        if (found == m_Connections.end())
            return;
        // Readers share the lock: the sink's last release can still signal.
        found->second->Wait();
    }
    VorskThread::WriteLockScope lock(m_Lock);
    m_Connections.erase(connection);
}

} // namespace VorskMAPI
