#include <VorskMAPI/VorskMessageStoreObserver.h>

#include <VorskMAPI/VorskMAPIExceptions.h>
#include <VorskMAPI/VorskMessageStore.h>

#include <PlatformMAPI/MAPIDefs.h>

#include <cstring>
#include <vector>

namespace VorskMAPI {

namespace {

// The deepest climb through parents: a store whose parents loop would
// otherwise be climbed for ever.
constexpr int MAXIMUM_FOLDER_DEPTH = 256;

bool SameIdentifierBytes(const EntryID& a, const EntryID& b)
{
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.GetEntryID(), b.GetEntryID(), a.Size()) == 0);
}

} // namespace

MessageStoreObserver::MessageStoreObserver(const EntryID& objectToWatch, bool recursive)
    : m_ObjectToWatch(objectToWatch), m_Recursive(recursive)
{
}

MessageStoreObserver::MessageStoreObserver(const MessageStoreObserver& other)
    : Vorsk::RefCounted(), m_ObjectToWatch(other.m_ObjectToWatch), m_Recursive(other.m_Recursive),
      m_Store(other.m_Store)
{
}

MessageStoreObserver& MessageStoreObserver::operator=(const MessageStoreObserver& other)
{
    m_ObjectToWatch = other.m_ObjectToWatch;
    m_Recursive = other.m_Recursive;
    m_Store = other.m_Store;
    return *this;
}

MessageStoreObserver::~MessageStoreObserver() = default;

bool MessageStoreObserver::ValidEvent(const EntryID& entry, const EntryID& parent, std::uint32_t objectType) const
{
    if (m_ObjectToWatch.IsEmpty())
        return true;
    if (m_Store == nullptr)
        return false;
    try {
        const Session& session = *m_Store->GetSession();
        const auto watched = [&](const EntryID& id) { return !id.IsEmpty() && session.CompareEntryIDs(id, m_ObjectToWatch); };
        EntryID folder;
        if (objectType == Platform::MAPI_MESSAGE) {
            if (watched(entry))
                return true;
            EntryID holder = parent;
            if (holder.IsEmpty())
                m_Store->OpenDirectMessage(entry).GetParentEntryID(holder);
            if (watched(holder))
                return true;
            if (!m_Recursive || holder.IsEmpty())
                return false;
            m_Store->OpenDirectFolder(holder).GetParentEntryID(folder);
        } else if (objectType == Platform::MAPI_FOLDER) {
            if (watched(entry))
                return true;
            if (!m_Recursive)
                return false;
            folder = parent;
            if (folder.IsEmpty())
                m_Store->OpenDirectFolder(entry).GetParentEntryID(folder);
        } else {
            return false;
        }
        std::vector<EntryID> climbed;
        for (int level = 0; level < MAXIMUM_FOLDER_DEPTH && !folder.IsEmpty(); ++level) {
            if (watched(folder))
                return true;
            for (const EntryID& seen : climbed)
                if (SameIdentifierBytes(seen, folder))
                    return false;
            climbed.push_back(folder);
            EntryID above;
            m_Store->OpenDirectFolder(folder).GetParentEntryID(above);
            // The top of the tree is its own parent.
            if (above.IsEmpty() || SameIdentifierBytes(above, folder) || session.CompareEntryIDs(above, folder))
                return false;
            folder = above;
        }
        return false;
    } catch (const MAPICOMException&) {
        return false;
    } catch (const MAPIException&) {
        return false;
    }
}

} // namespace VorskMAPI
