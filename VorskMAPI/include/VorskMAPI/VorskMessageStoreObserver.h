#pragma once
// Store observers: told when messages and folders of a store appear,
// change, move or disappear, or when new mail arrives.
//
// An observer watches one folder or message (alone, or with everything
// below it when recursive) or, with an empty identifier, the whole store.
// Callbacks run on the platform's notification thread, under the read lock
// of the observer's sink: an observer must not attach or detach observers
// from inside a callback. An exception a callback raises ends the delivery
// of that notification to later observers and is dropped.
//
// Which notifications concern an observer (ValidEvent) is decided with the
// session's identifier comparison: a message is admitted when it, or its
// folder, is the watched object; with recursion, folders are climbed
// through their parents up to the store's top, at most 256 levels and
// never through a folder met twice.

#include <VorskMAPI/VorskMAPIExport.h>
#include <VorskMAPI/VorskEntryID.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <vector>

namespace VorskMAPI {

class MessageStore;

class VORSKMAPI_EXPORT MessageStoreObserver : public Vorsk::RefCounted {
public:
    using Tags = std::vector<std::uint32_t>;

    MessageStoreObserver(const EntryID& objectToWatch, bool recursive);
    MessageStoreObserver(const MessageStoreObserver& other);
    MessageStoreObserver& operator=(const MessageStoreObserver& other);
    ~MessageStoreObserver() override;

    const EntryID& GetObjectToWatch() const { return m_ObjectToWatch; }
    bool GetRecursive() const { return m_Recursive; }
    MessageStore* GetMsgStorePtr() const { return m_Store; }

    // Whether a notification about the object (entry, parent, object type)
    // concerns this observer. Objects that cannot be opened are not admitted.
    bool ValidEvent(const EntryID& entry, const EntryID& parent, std::uint32_t objectType) const;

    virtual void NewMail(const EntryID& entry, const EntryID& parent) = 0;
    virtual void MessageModified(const EntryID& entry, const EntryID& parent, const Tags& tags) = 0;
    virtual void MessageCreated(const EntryID& entry, const EntryID& parent, const Tags& tags) = 0;
    virtual void MessageDeleted(const EntryID& entry, const EntryID& parent, const Tags& tags) = 0;
    virtual void MessageCopied(const EntryID& oldEntry, const EntryID& oldParent, const EntryID& entry,
                               const EntryID& parent, const Tags& tags) = 0;
    virtual void MessageMoved(const EntryID& oldEntry, const EntryID& oldParent, const EntryID& entry,
                              const EntryID& parent, const Tags& tags) = 0;
    virtual void FolderCreated(const EntryID& entry, const EntryID& parent, const Tags& tags) = 0;
    virtual void FolderModified(const EntryID& entry, const EntryID& parent, const Tags& tags) = 0;
    virtual void FolderDeleted(const EntryID& entry, const EntryID& parent, const Tags& tags) = 0;
    virtual void FolderCopied(const EntryID& oldEntry, const EntryID& oldParent, const EntryID& entry,
                              const EntryID& parent, const Tags& tags) = 0;
    virtual void FolderMoved(const EntryID& oldEntry, const EntryID& oldParent, const EntryID& entry,
                             const EntryID& parent, const Tags& tags) = 0;

protected:
    void SetMsgStore(MessageStore* store) { m_Store = store; }

private:
    friend class MessageStore;

    EntryID m_ObjectToWatch;
    bool m_Recursive;
    MessageStore* m_Store = nullptr;
};

using MessageStoreObserverPtr = Vorsk::SmartPtr<MessageStoreObserver>;

} // namespace VorskMAPI
