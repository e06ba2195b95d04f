// The container's reads of single documents: the URI store's answers under
// URIStoreLock (so that compaction never swaps the store under a lookup),
// and the loads of indexed documents and cached copies, checked against the
// caller's identities expanded through the security cache.

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/FileSecurityCache.h>
#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>

#include "KIECTransactionState.h"
#include "OperationFailures.h"

#include <Tolvan/Document.h>
#include <Tolvan/DocumentInformation.h>
#include <Tolvan/IndexedDocument.h>
#include <Tolvan/IndexedDocumentWeight.h>

namespace Tolvan {

namespace KIECLookups {

using NetworkIDs = std::vector<VorskSecurity::NetworkID>;

// The slice named by the three ids, or null.
KeywordIndexEngineCallInterface* FindSlice(const std::map<std::uint16_t, PhysicalIndex>& indexes,
                                           std::uint16_t physicalID, std::uint16_t mirrorID, std::uint16_t sliceID)
{
    // Each level is searched with find, so an id that names nothing ends in null and leaves the
    // tree as it was. A caller may therefore pass ids from an older answer whose slice has since
    // gone.
    const auto index = indexes.find(physicalID);
    if (index == indexes.end())
        return nullptr;
    // Mirror ids are looked up inside the physical index just found, so the same mirror id under
    // another physical index is a different mirror.
    const auto mirror = index->second.Mirrors.find(mirrorID);
    if (mirror == index->second.Mirrors.end())
        return nullptr;
    const auto slice = mirror->second.GetSlices().find(sliceID);
    // The pointer is borrowed from the tree. The loads below hold m_StructureLock for reading from
    // before this search until the slice has answered; a new caller must do the same.
    return slice == mirror->second.GetSlices().end() ? nullptr : slice->second;
}

// Whether the collection's descriptor allows the identities. A collection
// without a descriptor (one being removed: its descriptor goes before the
// deletions of its documents are committed, or one never configured)
// allows root alone, who reads every document.
bool CollectionAllows(const std::map<std::uint16_t, PhysicalIndex>& indexes, std::uint16_t physicalID,
                      std::uint16_t collectionID, const NetworkIDs& identities)
{
    const auto index = indexes.find(physicalID);
    if (index != indexes.end()) {
        const auto access = index->second.CollectionAccess.find(collectionID);
        // A descriptor that exists has the last word: the test for root at the end is not reached,
        // so root too gets the answer of IsAllowed here.
        if (access != index->second.CollectionAccess.end())
            return access->second->IsAllowed(identities);
    }
    // Reached both when the physical index is unknown and when it has no descriptor for the
    // collection, so an unknown id is refused to everyone but root.
    return FileSecurity::ReadsEveryDocument(identities);
}

// Loads through the slice named by the three ids with `load(slice)`, which
// returns the document the slice gave, then has `drop()` undo the load when
// the caller's expanded identities may not read that document's
// collection. Nothing happens when the slice is not there.
template <class Load, class Drop>
void LoadForCaller(const std::map<std::uint16_t, PhysicalIndex>& indexes, std::uint16_t physicalID,
                   std::uint16_t mirrorID, std::uint16_t sliceID, const NetworkIDs& identities, Load&& load,
                   Drop&& drop)
{
    const KeywordIndexEngineCallInterface* slice = FindSlice(indexes, physicalID, mirrorID, sliceID);
    // Neither callback has run at this point, so the caller's result keeps the value it had before
    // the call.
    if (slice == nullptr)
        return;
    // The load has to come before the check: the caller gives physical, mirror, slice and document
    // ids, and the collection is learned from the loaded document.
    const IndexedDocumentConstPtr document = load(*slice);
    // A null document has no collection to check, so drop is not called for it. For a refused
    // document drop runs before this function returns, and the callers below hand on their result
    // only after that.
    if (document && !CollectionAllows(indexes, physicalID, document->GetCollectionID(), identities))
        drop();
}

} // namespace KIECLookups

// Turns the identities a caller presents into the expanded list that the access checks and the
// slices take. The methods below call it after taking m_StructureLock and before they touch a
// slice or a right, and pass on the expanded list, not the one they were given.
void KeywordIndexEngineContainer::ExpandCallerIdentities(const std::vector<VorskSecurity::NetworkID>& identities,
                                                         std::vector<VorskSecurity::NetworkID>& expanded) const
{
    // Without the cache the call ends here with an exception, before a slice or a descriptor is
    // asked about identities that were not expanded.
    if (m_SecurityCache.IsNull())
        throw KIEIndexNotStarted();
    m_SecurityCache->RetrieveLocalNetworkIDs(identities, expanded);
}

// ---- The URI store's answers ----------------------------------------------------------------------

bool KeywordIndexEngineContainer::DocumentIsIndexed(const std::u16string& uri, const SourceKey& key) const
{
    return OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::DocumentIsIndexed", [&] {
        VorskThread::ReadLockScope uriLock(m_Transaction->URIStoreLock);
        // The store wants somewhere to write the document's id. This method has no use for it and
        // returns just the first half of the store's answer.
        std::uint32_t documentID = KIECFileURIDocument::NO_DOCUMENT;
        return StartedURIStore().DocumentIsIndexed(uri, key, documentID).first;
    });
}

void KeywordIndexEngineContainer::GetDocuments(
    const std::u16string& start, const SourceKey& key, std::uint32_t count, bool withAttachments, std::u16string& next,
    Vorsk::RefCountVector<Document, Vorsk::SmartPtrToConst<Document>>& documents) const
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::GetDocuments", [&] {
        // The lock covers one call, not a whole walk through the documents. Between two calls that
        // continue from one another the store may change, so a caller cannot count on the pages
        // forming one snapshot.
        VorskThread::ReadLockScope uriLock(m_Transaction->URIStoreLock);
        StartedURIStore().GetDocuments(start, key, count, withAttachments, next, documents);
    });
}

bool KeywordIndexEngineContainer::HasChildren(const std::u16string& uri, const SourceKey& key, bool anyDepth) const
{
    return OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::HasChildren", [&] {
        VorskThread::ReadLockScope uriLock(m_Transaction->URIStoreLock);
        return StartedURIStore().HasChildren(uri, key, anyDepth);
    });
}

IndexedDocumentType KeywordIndexEngineContainer::GetIndexedDocumentType(const std::u16string& uri,
                                                                        const SourceKey& key) const
{
    return OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::GetIndexedDocumentType", [&] {
        // m_StateLock is taken before CommitLock, the order RefreshLinksRanking uses as well. Keep
        // it: two paths taking these locks in opposite orders can block each other for good once
        // writers are waiting.
        VorskThread::ReadLockScope stateLock(m_StateLock);
        VorskThread::ReadLockScope commitLock(m_Transaction->CommitLock);
        return StartedURIStore().GetIndexedDocumentType(uri, key);
    });
}

void KeywordIndexEngineContainer::GetChildFilesFromURI(const std::u16string& start, const SourceKey& key,
                                                       bool withAttachments, const std::atomic<bool>& stop,
                                                       std::uint32_t count, const std::u16string& parent,
                                                       std::u16string& next,
                                                       std::vector<std::u16string>& addresses) const
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::GetChildFilesFromURI", [&] {
        // Held for the whole listing, so a writer of this lock waits until the store returns. A
        // smaller count shortens that wait at the price of more calls.
        VorskThread::ReadLockScope uriLock(m_Transaction->URIStoreLock);
        // The stop flag is passed by reference and is atomic, so a value set by another thread
        // while the listing runs can be seen by the store. A copy taken here would freeze it.
        StartedURIStore().GetChildFilesFromURI(start, key, withAttachments, stop, count, parent, next, addresses);
    });
}

void KeywordIndexEngineContainer::GetChildDirectoriesFromURI(const std::u16string& start, const SourceKey& key,
                                                             const std::atomic<bool>& stop, std::uint32_t count,
                                                             const std::u16string& parent, std::u16string& next,
                                                             std::vector<std::u16string>& addresses) const
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::GetChildDirectoriesFromURI", [&] {
        VorskThread::ReadLockScope uriLock(m_Transaction->URIStoreLock);
        // As with the files, next and addresses are the caller's own objects, handed straight to
        // the store; nothing is filtered or added here.
        StartedURIStore().GetChildDirectoriesFromURI(start, key, stop, count, parent, next, addresses);
    });
}

void KeywordIndexEngineContainer::GetURIsFromSource(const SourceKey& key, const std::u16string& start,
                                                    bool withAttachments, const std::atomic<bool>& stop,
                                                    std::uint32_t count, std::u16string& next,
                                                    std::vector<std::u16string>& addresses) const
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::GetURIsFromSource", [&] {
        VorskThread::ReadLockScope uriLock(m_Transaction->URIStoreLock);
        StartedURIStore().GetURIsFromSource(key, start, withAttachments, stop, count, next, addresses);
    });
}

bool KeywordIndexEngineContainer::GetDocumentInformation(const std::u16string& uri, const SourceKey& key,
                                                         bool withSecurity, DocumentInformation& information) const
{
    return OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::GetDocumentInformation", [&] {
        {
            VorskThread::ReadLockScope uriLock(m_Transaction->URIStoreLock);
            // The store's record wins: when it has one, the list of processed documents is not
            // consulted.
            if (StartedURIStore().GetDocumentInformation(uri, key, withSecurity, information))
                return true;
        }
        // A document handled since the last commit but not in the store (an
        // addition that failed, say) is known by its retrieval date.
        const ProcessedDocument probe(key, uri, u"", 0, Vorsk::DateTime(), 0, false);
        // The block above has already released URIStoreLock, so this method does not hold the two
        // locks together. This one must last until the date has been copied, because the iterator
        // points into a container that other threads may change.
        VorskThread::CriticalSectionLock processed(m_Transaction->ProcessedLock);
        // The probe carries a real source key and address and blank values elsewhere, so the match
        // has to rest on those two; the useful data is read from the entry found, not from the
        // probe.
        const auto found = m_Transaction->ProcessedDocuments.find(probe);
        if (found == m_Transaction->ProcessedDocuments.end())
            return false;
        // This is the one field set on this path, so a result of true does not promise a full
        // record.
        information.SetRetrievedDate(found->retrievedDate);
        return true;
    });
}

// ---- Loads --------------------------------------------------------------------------------------------

Vorsk::SmartPtrToConst<IndexedDocument> KeywordIndexEngineContainer::LoadDocument(
    std::uint16_t physicalID, std::uint16_t mirrorID, std::uint16_t sliceID, std::uint32_t documentID,
    const std::vector<VorskSecurity::NetworkID>& identities) const
{
    return OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::LoadDocument", [&] {
        // Taken first and kept to the end: the slice and the collection descriptors used below
        // both live in the tree this lock guards.
        VorskThread::ReadLockScope structure(m_StructureLock);
        KIECLookups::NetworkIDs expanded;
        ExpandCallerIdentities(identities, expanded);
        // Declared outside the callbacks because both work on it: the first fills it and the
        // second empties it.
        Vorsk::SmartPtrToConst<IndexedDocument> document;
        KIECLookups::LoadForCaller(
            m_PhysicalIndexes, physicalID, mirrorID, sliceID, expanded,
            [&](const KeywordIndexEngineCallInterface& slice) {
                // The assignment does two jobs: it keeps the document for the return below and
                // gives LoadForCaller the pointer whose collection it checks.
                return document = slice.LoadDocument(documentID, expanded, true);
            },
            [&] { document = Vorsk::SmartPtrToConst<IndexedDocument>(); });
        // Null stands for three cases the caller cannot tell apart: no such slice, no document
        // from the slice, or a collection the caller may not read.
        return document;
    });
}

void KeywordIndexEngineContainer::LoadDocumentAndHighlights(std::uint16_t physicalID, std::uint16_t mirrorID,
                                                            std::uint16_t sliceID, std::uint32_t documentID,
                                                            const std::vector<VorskSecurity::NetworkID>& identities,
                                                            const std::u16string& query, bool useWildcards,
                                                            IndexedDocumentWeight& weight) const
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::LoadDocumentAndHighlights", [&] {
        VorskThread::ReadLockScope structure(m_StructureLock);
        KIECLookups::NetworkIDs expanded;
        ExpandCallerIdentities(identities, expanded);
        // The result goes into the caller's own object, which is not reset first: if no slice has
        // these ids, weight comes back unchanged.
        KIECLookups::LoadForCaller(
            m_PhysicalIndexes, physicalID, mirrorID, sliceID, expanded,
            [&](const KeywordIndexEngineCallInterface& slice) {
                slice.LoadDocumentAndHighlights(documentID, expanded, true, query, useWildcards, weight);
                // Read after the slice has filled weight, so the collection check sees the
                // document just loaded and not one left from earlier use.
                return weight.GetDocument();
            },
            [&] { weight.SetDocument(IndexedDocumentConstPtr()); });
    });
}

// Reads a cached copy by address, without going through a slice, so the access checks are made
// here. A copy is loaded once three tests pass in turn: the store has a record, its rights admit
// the caller or the caller is root, and the collection admits the caller. A refusal returns false
// before buffer is touched.
bool KeywordIndexEngineContainer::LoadCachedDocument(const std::u16string& uri, const SourceKey& key,
                                                     const std::vector<VorskSecurity::NetworkID>& identities,
                                                     Vorsk::BinaryStreamBuf& buffer) const
{
    return OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::LoadCachedDocument", [&] {
        VorskThread::ReadLockScope structure(m_StructureLock);
        KIECLookups::NetworkIDs expanded;
        ExpandCallerIdentities(identities, expanded);
        SecurityAccess access;
        // Tells a missing record from a record whose lists of rights are empty; access alone would
        // look the same in both cases.
        bool recorded = false;
        {
            // The rights are written into a local object, so the lock can be released before they
            // are tested and before the copy is loaded.
            VorskThread::ReadLockScope uriLock(m_Transaction->URIStoreLock);
            try {
                StartedURIStore().GetDocumentSecurityAccess(uri, key, access);
                // Skipped when the line above throws, which leaves the flag false. Exceptions
                // other than the one caught here leave the method.
                recorded = true;
            } catch (const KIEDocumentNotFound&) {
                // No record: no rights, so nobody reads the copy.
            }
        }
        // Placed before the test for root, so even root gets false for an address without a
        // record.
        if (!recorded)
            return false;
        // Root reads every indexed document's copy, whatever its rights.
        if (!FileSecurity::ReadsEveryDocument(expanded)) {
            bool allowed = false;
            for (const VorskSecurity::NetworkID& identity : expanded) {
                // A denial beats a grant, whatever the order. With identities A and B, A allowed
                // and B denied, A sets allowed to true and B then returns false.
                if (access.Denied.count(identity) != 0)
                    return false;
                // The loop goes on after a match because a later identity may still be denied;
                // stopping at the first grant would make the result depend on the order of the
                // list.
                allowed = allowed || access.Allowed.count(identity) != 0;
            }
            // An empty list of identities, or a record that allows nobody, ends here with false.
            if (!allowed)
                return false;
        }
        // The collection's descriptor applies as it does to indexed
        // documents.
        if (!KIECLookups::CollectionAllows(m_PhysicalIndexes, key.GetPhysicalIndexID(), key.GetCollectionID(), expanded))
            return false;
        KIECTransactionState& state = *m_Transaction;
        // Checked after the access tests, so a refused caller gets false even when there is no
        // cache, and the exception reaches only a caller who would have been served.
        if (!state.CachedDocuments)
            throw KIEIndexNotStarted();
        // The copy is looked up under a key derived from the source key, not under the source key
        // itself; code that stores or removes copies has to derive it the same way.
        return state.CachedDocuments->Load(uri, KIECDocuments::CachedCopyKey(key), buffer);
    });
}

} // namespace Tolvan
