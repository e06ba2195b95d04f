#pragma once
// One opened message store of a session: where a crawl starts, and where
// store observers are attached (VorskMessageStoreObserver.h).
//
// A store keeps a counted reference to its session, so the session
// outlives its stores. Its destructor first ends every observation still
// active, waiting until the platform has let go of each advise sink, and
// only then releases the platform store and the session.

#include <VorskMAPI/VorskMAPIExport.h>
#include <VorskMAPI/VorskEntryID.h>
#include <VorskMAPI/VorskFolder.h>
#include <VorskMAPI/VorskMessage.h>
#include <VorskMAPI/VorskSession.h>

#include <PlatformMAPI/MAPIInterfaces.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskSecurity/VorskSecurityID.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace VorskThread {
class EventSemaphore;
}

namespace VorskMAPI {

class MessageStoreObserver;

class VORSKMAPI_EXPORT MessageStore : public Vorsk::RefCounted {
public:
    // Observing modes: not known yet, registrations per object only, one
    // registration for the whole store.
    enum ObservingMode : std::int32_t { ObservingUnknown = 0, ObservingPerObject = 1, ObservingWholeStore = 2 };

    MessageStore(const Vorsk::SmartPtr<Platform::IMsgStore>& store, const SessionPtr& session);
    ~MessageStore() override;
    MessageStore(const MessageStore&) = delete;
    MessageStore& operator=(const MessageStore&) = delete;

    // The top folder of messages; MAPICOMException when the store names none.
    Folder GetIPMRootFolder() const;
    Folder OpenDirectFolder(const EntryID& entryId) const;
    Message OpenDirectMessage(const EntryID& entryId) const;
    void GetEntryID(EntryID& entryId) const;
    void GetEntryID(std::u16string& text) const;
    const SessionPtr& GetSession() const { return m_Session; }
    // The display name the session's stores table gives this store; the
    // text is left as it was when no row names it.
    void GetName(std::u16string& name) const;
    bool IsRTFSupported() const;
    bool IsOffline() const;
    // The Windows account of the mailbox's owner; empty for a store without
    // owner (a personal store), without asking the address book.
    VorskSecurity::SecurityIDPtr GetMailboxOwner() const;

    // ---- Observers ----
    // Attaches an observer under a number the caller chooses. On a store
    // that cannot be watched whole, a recursive observer, or one attached
    // without `perObjectAllowed`, raises MAPIException (VorskMAPI, 0).
    // One thread at a time attaches or detaches a store's observers.
    void AttachObserver(const Vorsk::SmartPtr<MessageStoreObserver>& observer, std::uint32_t number,
                        bool perObjectAllowed);
    // Detaches the observer of that number (an unknown number changes
    // nothing); returns once no notification can reach it any more. Never
    // called from inside an observer's callback: it would wait for its own
    // sink.
    void DetachObserver(std::uint32_t number);
    ObservingMode GetObservingMode() const { return m_ObservingMode; }

    const Vorsk::SmartPtr<Platform::IMsgStore>& Get() const { return m_Store; }

    class MessageStoreAdviseSink;

private:
    void TestLineSpeed() const;
    // Advises a new sink holding the observer; per object unless whole.
    MessageStoreAdviseSink* NewSink(const Vorsk::SmartPtr<MessageStoreObserver>& observer, std::uint32_t number);
    void RegisterSink(MessageStoreAdviseSink* sink, std::uint32_t connection);
    void EndObservation(MessageStoreAdviseSink* sink, bool checked);
    void AdviseSinkCreated(std::uint32_t connection);
    void AdviseSinkDeleted(std::uint32_t connection);
    void WaitUntilAdviseSinkDeleted(std::uint32_t connection);

    Vorsk::SmartPtr<Platform::IMsgStore> m_Store;
    SessionPtr m_Session;
    // Each sink held by one reference of the list.
    std::list<MessageStoreAdviseSink*> m_Sinks;
    ObservingMode m_ObservingMode = ObservingUnknown;
    // Connection number -> the event its sink signals when it is gone.
    std::map<std::uint32_t, std::unique_ptr<VorskThread::EventSemaphore>> m_Connections;
    mutable VorskThread::ReadWriteSemaphore m_Lock;
};

} // namespace VorskMAPI
