#include "VorskAdviseSink.h"

#include <VorskMAPI/VorskMAPIExceptions.h>

#include <PlatformMAPI/MAPICodes.h>

namespace VorskMAPI {

namespace {

bool IsObjectEvent(std::uint32_t event)
{
    return event == Platform::fnevObjectCreated || event == Platform::fnevObjectDeleted ||
           event == Platform::fnevObjectModified || event == Platform::fnevObjectMoved ||
           event == Platform::fnevObjectCopied;
}

// Calls the observer for one notification about a message or a folder.
void NotifyObserver(MessageStoreObserver& observer, std::uint32_t event, std::uint32_t type, const EntryID& entry,
                    const EntryID& parent, const EntryID& oldEntry, const EntryID& oldParent,
                    const MessageStoreObserver::Tags& tags)
{
    const bool message = type == Platform::MAPI_MESSAGE;
    if (!message && type != Platform::MAPI_FOLDER)
        return;
    switch (event) {
    case Platform::fnevNewMail:
        if (observer.ValidEvent(entry, parent, Platform::MAPI_MESSAGE))
            observer.NewMail(entry, parent);
        return;
    case Platform::fnevObjectCreated:
        if (observer.ValidEvent(entry, parent, type))
            message ? observer.MessageCreated(entry, parent, tags) : observer.FolderCreated(entry, parent, tags);
        return;
    case Platform::fnevObjectDeleted:
        if (observer.ValidEvent(entry, parent, type))
            message ? observer.MessageDeleted(entry, parent, tags) : observer.FolderDeleted(entry, parent, tags);
        return;
    case Platform::fnevObjectModified:
        if (observer.ValidEvent(entry, parent, type))
            message ? observer.MessageModified(entry, parent, tags) : observer.FolderModified(entry, parent, tags);
        return;
    case Platform::fnevObjectMoved:
    case Platform::fnevObjectCopied: {
        const bool moved = event == Platform::fnevObjectMoved;
        const bool newSide = observer.ValidEvent(entry, parent, type);
        const bool oldSide = observer.ValidEvent(oldEntry, oldParent, type);
        if (newSide && oldSide) {
            if (message)
                moved ? observer.MessageMoved(oldEntry, oldParent, entry, parent, tags)
                      : observer.MessageCopied(oldEntry, oldParent, entry, parent, tags);
            else
                moved ? observer.FolderMoved(oldEntry, oldParent, entry, parent, tags)
                      : observer.FolderCopied(oldEntry, oldParent, entry, parent, tags);
        } else if (newSide) {
            message ? observer.MessageCreated(entry, parent, tags) : observer.FolderCreated(entry, parent, tags);
        } else if (oldSide && moved) {
            // Moved out of the watched objects: gone from them.
            message ? observer.MessageDeleted(oldEntry, oldParent, tags)
                    : observer.FolderDeleted(oldEntry, oldParent, tags);
        }
        return;
    }
    default:
        return;
    }
}

} // namespace

MessageStore::MessageStoreAdviseSink::~MessageStoreAdviseSink() = default;

Platform::HRESULT MessageStore::MessageStoreAdviseSink::QueryInterface(Platform::REFIID iid, void** object)
{
    if (object == nullptr)
        return Platform::E_POINTER;
    *object = nullptr;
    if (iid != Platform::IID_IUnknown && iid != Platform::IID_IMAPIAdviseSink)
        return Platform::E_NOINTERFACE;
    AddRef();
    *object = static_cast<Platform::IMAPIAdviseSink*>(this);
    return Platform::S_OK;
}

std::uint32_t MessageStore::MessageStoreAdviseSink::Release()
{
    const std::uint32_t count = --m_References;
    if (count == 0) {
        // Gone: whoever waits for this connection may go on.
        MessageStore& store = m_Store;
        const std::uint32_t connection = m_Connection;
        delete this;
        store.AdviseSinkDeleted(connection);
    }
    return count;
}

void MessageStore::MessageStoreAdviseSink::Add(std::uint32_t number, const MessageStoreObserverPtr& observer)
{
    VorskThread::WriteLockScope lock(m_Lock);
    m_Observers[number] = observer;
}

bool MessageStore::MessageStoreAdviseSink::RemoveAndIsEmpty(std::uint32_t number)
{
    VorskThread::WriteLockScope lock(m_Lock);
    m_Observers.erase(number);
    return m_Observers.empty();
}

std::uint32_t MessageStore::MessageStoreAdviseSink::OnNotify(std::uint32_t count,
                                                             Platform::NOTIFICATION* notifications)
{
    for (std::uint32_t index = 0; notifications != nullptr && index < count; ++index) {
        try {
            Deliver(notifications[index]);
        } catch (...) {
            // An error ends this notification's delivery and goes no further.
        }
    }
    return 0;
}

void MessageStore::MessageStoreAdviseSink::Deliver(const Platform::NOTIFICATION& notification)
{
    const std::uint32_t event = notification.ulEventType;
    MessageStoreObserver::Tags tags;
    if (IsObjectEvent(event) && notification.info.obj.lpPropTagArray != nullptr) {
        const Platform::SPropTagArray& listed = *notification.info.obj.lpPropTagArray;
        tags.assign(listed.aulPropTag, listed.aulPropTag + listed.cValues);
    }
    VorskThread::ReadLockScope lock(m_Lock);
    EntryID entry, parent, oldEntry, oldParent;
    std::uint32_t type = Platform::MAPI_MESSAGE;
    if (event == Platform::fnevNewMail) {
        const Platform::NEWMAIL_NOTIFICATION& mail = notification.info.newmail;
        entry.SetEntryID(mail.cbEntryID, mail.lpEntryID);
        parent.SetEntryID(mail.cbParentID, mail.lpParentID);
    } else if (IsObjectEvent(event)) {
        const Platform::OBJECT_NOTIFICATION& object = notification.info.obj;
        entry.SetEntryID(object.cbEntryID, object.lpEntryID);
        parent.SetEntryID(object.cbParentID, object.lpParentID);
        oldEntry.SetEntryID(object.cbOldID, object.lpOldID);
        oldParent.SetEntryID(object.cbOldParentID, object.lpOldParentID);
        type = object.ulObjType;
    } else {
        return;
    }
    for (const auto& [number, observer] : m_Observers)
        NotifyObserver(*observer, event, type, entry, parent, oldEntry, oldParent, tags);
}

} // namespace VorskMAPI
