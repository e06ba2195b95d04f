// The container's document changes: additions routed to one slice of
// every mirror, and the deletions, which reach every slice of the physical
// index. The URI store hands out the ids and reports what it removed; the
// documents manager keeps the cached copies, the link graph the links, the
// security cache learns the identities, and the commit scheduler hears of
// the work queued for each slice.

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>
#include <KeywordIndexEngine/KeywordIndexEngineOperation.h>

#include "KIECTransactionState.h"
#include "OperationFailures.h"

#include <Platform/Utf8.h>
#include <Tolvan/Document.h>

#include <VorskBase/VorskFnvHash.h>

#include <algorithm>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace Tolvan {

namespace KIECDocuments {

constexpr std::uint32_t SLICE_HASH_MODULUS = 2000000000;
// The size a deletion counts for each mirror holding a slice of the id.
constexpr std::uint32_t DELETION_SIZE_PER_MIRROR = 16;

std::u16string CachedCopyKey(const SourceKey& key)
{
    return Platform::WidenUtf8(std::to_string(key.GetPhysicalIndexID()) + ";" + std::to_string(key.GetCollectionID()) +
                               ";" + std::to_string(key.GetSourceID()));
}

// The slice of a mirror that an address goes to.
KeywordIndexEngineCallInterface* ChooseSlice(const MirrorIndex& mirror, const std::string& address)
{
    const MirrorIndex::Slices& slices = mirror.GetSlices();
    auto chosen = slices.begin();
    if (slices.size() > 1) {
        const std::uint32_t hash = Vorsk::Fnv1Hash(address.data(), address.size()) % SLICE_HASH_MODULUS;
        std::advance(chosen, static_cast<std::ptrdiff_t>(hash % slices.size()));
    }
    return chosen->second;
}

// Records a deletion that found nothing (or failed) as a document processed
// and not added: the document's own fields, else the address and key with
// the current date.
void RecordNotAdded(KIECTransactionState& state, const std::u16string& uri, const SourceKey& key,
                    const Document* document)
{
    ProcessedDocument record = document != nullptr
                                   ? ProcessedDocument(document->GetSourceKey(), document->URI(),
                                                       document->URICaption(), document->Depth(),
                                                       document->RetrievedDate(), document->CRC(), false)
                                   : ProcessedDocument(key, uri, u"", 0, Vorsk::DateTime::GetCurrentDateTime(), 0,
                                                       false);
    VorskThread::CriticalSectionLock processed(state.ProcessedLock);
    state.ProcessedDocuments.insert(std::move(record));
}

} // namespace KIECDocuments

KIECFileURIDocument& KeywordIndexEngineContainer::StartedURIStore() const
{
    if (m_URIStore.IsNull())
        throw KIEIndexNotStarted();
    return *m_URIStore;
}

// ---- Adding ----------------------------------------------------------------------------------------

Vorsk::SmartPtrToConst<PreparedDocument> KeywordIndexEngineContainer::PrepareDocument(const Document& document)
{
    if (document.State() != Document::CONVERTED || document.PreProcessedData().Size() == 0)
        return Vorsk::SmartPtrToConst<PreparedDocument>();
    return PreparedDocument::Read(document);
}

std::int32_t KeywordIndexEngineContainer::AddDocument(const std::u16string& uri, const SourceKey& key,
                                                      const Vorsk::SmartPtr<Document>& document)
{
    return AddDocument(uri, key, document, Vorsk::SmartPtrToConst<PreparedDocument>());
}

std::int32_t KeywordIndexEngineContainer::AddDocument(const std::u16string& uri, const SourceKey& key,
                                                      const Vorsk::SmartPtr<Document>& document,
                                                      const Vorsk::SmartPtrToConst<PreparedDocument>& prepared)
{
    std::vector<DocumentAddition> additions(1);
    DocumentAddition& addition = additions.front();
    addition.URI = uri;
    addition.Key = key;
    addition.Added = document;
    addition.Prepared = prepared;
    AddDocuments(additions);
    if (addition.State == DocumentAddition::FAILED)
        std::rethrow_exception(addition.Error);
    return addition.Result;
}

// The additions whose stores' part is done, in order, each with the slices
// it goes to and the size queued for each slice id.
struct KeywordIndexEngineContainer::QueuedAdditions {
    struct Queued {
        DocumentAddition* Addition;
        std::uint32_t DocumentID;
        KeywordIndexEngineSlices Targets;
        std::map<std::uint16_t, std::uint32_t> Sizes;
    };
    std::vector<Queued> Additions;
};

void KeywordIndexEngineContainer::AdditionFailed(DocumentAddition& addition)
{
    KIECTransactionState& state = *m_Transaction;
    const auto recordNotAdded = [&] {
        try {
            AddDocumentToProcessedList(addition.Added, false);
        } catch (...) {
            // The failure that brought us here is the one to report.
        }
    };
    addition.State = DocumentAddition::FAILED;
    addition.Error = std::current_exception();
    try {
        throw;
    } catch (const KIECannotAddDocumentToFileURI&) {
        recordNotAdded();
    } catch (const KIETooManyDocuments&) {
        for (const auto& wrapper : state.CommitWrappers)
            wrapper->Pause();
    } catch (const Vorsk::BaseException&) {
        recordNotAdded();
        OperationFailures::LogCurrentException(m_Log.Get(), u" : KeywordIndexEngineContainer::AddDocument");
    } catch (...) {
        OperationFailures::LogCurrentException(m_Log.Get(), u" : KeywordIndexEngineContainer::AddDocument");
    }
}

void KeywordIndexEngineContainer::StoreAddition(DocumentAddition& addition, QueuedAdditions& queued)
{
    KIECTransactionState& state = *m_Transaction;
    const std::u16string& uri = addition.URI;
    const SourceKey& key = addition.Key;
    const Vorsk::SmartPtr<Document>& document = addition.Added;
    KIECFileURIDocument& store = StartedURIStore();
    const std::uint16_t physicalID = document->GetPhysicalIndexID();
    // No store is touched for a document that no slice could receive.
    {
        VorskThread::ReadLockScope structure(m_StructureLock);
        if (FindPhysicalIndex(physicalID).Mirrors.empty())
            throw KIEInvalidPhysicalIndexID(KIE_MESSAGE(KIEMessages::INDEX_DOES_NOT_EXIST, physicalID));
    }

    std::int32_t result = 1;
    std::uint32_t documentID = KIECFileURIDocument::NO_DOCUMENT;
    const auto [indexed, pinned] = store.DocumentIsIndexed(uri, key, documentID);
    if (indexed || pinned) {
        // The earlier version goes, after what is queued reached its
        // slices (it may be queued itself); a pinned one hands its state
        // on.
        if (!queued.Additions.empty() && !ApplyQueuedAdditions(queued))
            return;
        result = 1 - static_cast<std::int32_t>(DeleteOneDocument(uri, key, document.Get(), pinned, false));
        if (pinned)
            document->IsFixedResult(true);
    }
    store.AddURI(uri, key, document, documentID, true);

    // The copy is found again by the address and key the store knows
    // (deletions and loads use them); the links are the document's own.
    const SourceKey documentKey = document->GetSourceKey();
    if (state.CachedDocuments && document->DataToStore().Size() != 0)
        state.CachedDocuments->AddOrUpdate(document->DataToStore(), uri, KIECDocuments::CachedCopyKey(key),
                                           document->ModifiedDate(), false);
    if (state.LinkGraph && !document->ForwardLinks().empty()) {
        state.LinkGraph->AddLink(document->URI(), document->ForwardLinks(), documentKey.GetPhysicalIndexID(),
                                 documentKey.GetCollectionID(), documentKey.GetSourceID());
        // The address the document was reached from links to the one it
        // is stored under.
        if (!document->OriginalURI().empty() && document->OriginalURI() != document->URI()) {
            document->ForwardLinks().push_back(document->URI());
            state.LinkGraph->AddLink(document->OriginalURI(), document->ForwardLinks(),
                                     documentKey.GetPhysicalIndexID(), documentKey.GetCollectionID(),
                                     documentKey.GetSourceID());
        }
    }
    document->DataToStore().ClearMemory();

    if (!m_SecurityCache.IsNull()) {
        m_SecurityCache->AddNetworkIDs(document->DocumentSecurity().Allowed);
        m_SecurityCache->AddNetworkIDs(document->DocumentSecurity().Denied);
    }
    AddDocumentToProcessedList(document, true);
    addition.Result = result;

    QueuedAdditions::Queued entry{&addition, documentID, {}, {}};
    {
        VorskThread::ReadLockScope structure(m_StructureLock);
        const PhysicalIndex& index = FindPhysicalIndex(physicalID);
        const std::string address = Platform::NarrowToUtf8(document->URI());
        const std::uint32_t size = document->StreamedSize();
        for (const auto& [mirrorID, mirror] : index.Mirrors) {
            KeywordIndexEngineCallInterface* slice = KIECDocuments::ChooseSlice(mirror, address);
            entry.Targets.insert(slice);
            for (const auto& [sliceID, candidate] : mirror.GetSlices())
                if (candidate == slice)
                    entry.Sizes[sliceID] = size;
        }
    }
    queued.Additions.push_back(std::move(entry));
}

bool KeywordIndexEngineContainer::ApplyQueuedAdditions(QueuedAdditions& queued)
{
    KIECTransactionState& state = *m_Transaction;
    std::vector<QueuedAdditions::Queued> additions = std::move(queued.Additions);
    queued.Additions.clear();
    // The documents going to the same slices travel together, one job per
    // slice; the groups go one after the other.
    std::vector<bool> sent(additions.size(), false);
    bool failed = false;
    for (std::size_t first = 0; first < additions.size() && !failed; ++first) {
        if (sent[first])
            continue;
        const KeywordIndexEngineSlices& targets = additions[first].Targets;
        std::vector<std::size_t> group;
        KIEAddDocumentsOperation::Entries entries;
        for (std::size_t i = first; i < additions.size(); ++i) {
            if (sent[i] || additions[i].Targets != targets)
                continue;
            sent[i] = true;
            group.push_back(i);
            const DocumentAddition& addition = *additions[i].Addition;
            entries.push_back({Vorsk::SmartPtrToConst<Document>(addition.Added), additions[i].DocumentID,
                               addition.Prepared});
        }
        Vorsk::RefCount<KeywordIndexEngineOperation> operation(new KIEAddDocumentsOperation(&entries));
        std::size_t applied = group.size();
        try {
            VorskThread::ReadLockScope structure(m_StructureLock);
            RunOperationOnSlices(state.OperationPool, operation, targets);
        } catch (...) {
            // The document a slice failed on fails; a fan-out that failed
            // before any slice did fails its first document. The rest of
            // the group and the groups after it are left to the caller.
            const std::size_t position = static_cast<const KIEAddDocumentsOperation&>(*operation).FirstFailure();
            applied = position < group.size() ? position : 0;
            failed = true;
            AdditionFailed(*additions[group[applied]].Addition);
        }
        // The documents after the failed one never reached their slices:
        // the URI store forgets them until they are added again.
        for (std::size_t g = applied + 1; failed && g < group.size(); ++g)
            UnstoreAddition(*additions[group[g]].Addition);
        for (std::size_t g = 0; g < applied; ++g) {
            DocumentAddition& done = *additions[group[g]].Addition;
            done.State = DocumentAddition::APPLIED;
            try {
                for (const auto& [sliceID, size] : additions[group[g]].Sizes)
                    if (CommitIfNeeded(sliceID, size, true, false))
                        break;
            } catch (...) {
                // Applied, and reported as the failure it met, as a single
                // AddDocument does.
                AdditionFailed(done);
                failed = true;
            }
        }
    }
    for (std::size_t i = 0; i < additions.size(); ++i)
        if (!sent[i])
            UnstoreAddition(*additions[i].Addition);
    return !failed;
}

void KeywordIndexEngineContainer::UnstoreAddition(const DocumentAddition& addition)
{
    try {
        KIECFileURIDocument::DeletedList removed;
        StartedURIStore().DeleteURIs(addition.URI, addition.Key, true, false, removed, false);
        // A slice of another mirror may have taken it before the failure.
        InternalDeleteDocument(addition.Key, removed);
    } catch (...) {
        // Adding the document again replaces what is left.
    }
}

void KeywordIndexEngineContainer::AddDocuments(std::vector<DocumentAddition>& additions)
{
    if (additions.empty())
        return;
    KIECTransactionState& state = *m_Transaction;
    try {
        VorskThread::ReadLockScope stateLock(m_StateLock);
        VorskThread::ReadLockScope commitLock(state.CommitLock);
        QueuedAdditions queued;
        for (DocumentAddition& addition : additions) {
            try {
                StoreAddition(addition, queued);
            } catch (...) {
                AdditionFailed(addition);
            }
            if (addition.State == DocumentAddition::FAILED)
                break;
            // A failure while earlier documents went to their slices.
            if (addition.State == DocumentAddition::NOT_APPLIED && queued.Additions.empty())
                break;
        }
        if (!queued.Additions.empty())
            ApplyQueuedAdditions(queued);
    } catch (...) {
        // Taking the locks failed: the first document not applied reports
        // it.
        for (DocumentAddition& addition : additions) {
            if (addition.State == DocumentAddition::NOT_APPLIED) {
                AdditionFailed(addition);
                break;
            }
        }
    }
}

// ---- Deleting -------------------------------------------------------------------------------------------

std::uint32_t KeywordIndexEngineContainer::DeleteOneDocument(const std::u16string& uri, const SourceKey& key,
                                                             const Document* document, bool removePinned,
                                                             bool recordMiss)
{
    KIECFileURIDocument::DeletedList removed;
    StartedURIStore().DeleteURIs(uri, key, true, false, removed, removePinned);
    if (removed.empty()) {
        if (recordMiss)
            KIECDocuments::RecordNotAdded(*m_Transaction, uri, key, document);
        return 0;
    }
    InternalDeleteDocument(key, removed);
    return static_cast<std::uint32_t>(removed.size());
}

std::uint32_t KeywordIndexEngineContainer::DeleteDocument(const std::u16string& uri, const SourceKey& key)
{
    return DeleteDocument(uri, key, Vorsk::SmartPtrToConst<Document>(), false);
}

std::uint32_t KeywordIndexEngineContainer::DeleteDocument(const std::u16string& uri, const SourceKey& key,
                                                          const Vorsk::SmartPtrToConst<Document>& document,
                                                          bool removePinned)
{
    return OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::DeleteDocument", [&] {
        try {
            VorskThread::ReadLockScope stateLock(m_StateLock);
            VorskThread::ReadLockScope commitLock(m_Transaction->CommitLock);
            return DeleteOneDocument(uri, key, document.Get(), removePinned, true);
        } catch (const Vorsk::BaseException&) {
            try {
                KIECDocuments::RecordNotAdded(*m_Transaction, uri, key, document.Get());
            } catch (...) {
                // The deletion's own failure is the one reported.
            }
            throw;
        }
    });
}

namespace KIECDocuments {

// Runs one deletion of the URI store under the locks of a document change,
// then removes what it reported.
template <class Remove>
std::uint32_t DeleteReported(VorskThread::ReadWriteSemaphore& stateLock, VorskThread::ReadWriteSemaphore& commitLock,
                             Remove&& remove)
{
    VorskThread::ReadLockScope state(stateLock);
    VorskThread::ReadLockScope commit(commitLock);
    return remove();
}

} // namespace KIECDocuments

std::uint32_t KeywordIndexEngineContainer::DeleteDocuments(const SourceKey& key)
{
    return OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::DeleteDocuments", [&] {
        return KIECDocuments::DeleteReported(m_StateLock, m_Transaction->CommitLock, [&] {
            KIECFileURIDocument::DeletedList removed;
            StartedURIStore().DeleteDocuments(key, removed);
            InternalDeleteDocument(key, removed);
            return static_cast<std::uint32_t>(removed.size());
        });
    });
}

std::uint32_t KeywordIndexEngineContainer::DeleteDocuments(std::uint16_t physicalID, std::uint16_t collectionID)
{
    return OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::DeleteDocuments", [&] {
        return KIECDocuments::DeleteReported(m_StateLock, m_Transaction->CommitLock, [&] {
            KIECFileURIDocument::DeletedList removed;
            StartedURIStore().DeleteDocuments(physicalID, collectionID, removed);
            InternalDeleteDocument(SourceKey(physicalID, collectionID, 65535), removed);
            return static_cast<std::uint32_t>(removed.size());
        });
    });
}

std::uint32_t KeywordIndexEngineContainer::DeleteDocumentsOlderThan(const Vorsk::DateTime& date, const SourceKey& key)
{
    return OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::DeleteDocumentsOlderThan", [&] {
        return KIECDocuments::DeleteReported(m_StateLock, m_Transaction->CommitLock, [&] {
            KIECFileURIDocument::DeletedList removed;
            StartedURIStore().DeleteDocumentsOlderThan(date, key, removed);
            InternalDeleteDocument(key, removed);
            return static_cast<std::uint32_t>(removed.size());
        });
    });
}

std::uint32_t KeywordIndexEngineContainer::DeleteURIs(const std::u16string& uri, const SourceKey& key, bool wholeTree)
{
    return OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::DeleteURIs", [&] {
        return KIECDocuments::DeleteReported(m_StateLock, m_Transaction->CommitLock, [&] {
            KIECFileURIDocument::DeletedList removed;
            StartedURIStore().DeleteURIs(uri, key, false, wholeTree, removed, false);
            InternalDeleteDocument(key, removed);
            return static_cast<std::uint32_t>(removed.size());
        });
    });
}

void KeywordIndexEngineContainer::InternalDeleteDocument(const SourceKey& key,
                                                         const std::vector<DocumentCollectionSourceURI>& removed)
{
    if (removed.empty())
        return;
    KIECTransactionState& state = *m_Transaction;
    KeywordIndexEngineCallInterface::DocumentDeletions deletions;
    deletions.reserve(removed.size());
    for (const DocumentCollectionSourceURI& document : removed) {
        if (state.CachedDocuments)
            state.CachedDocuments->Delete(Platform::WidenUtf8(document.URI), KIECDocuments::CachedCopyKey(document.Key));
        deletions.emplace_back(document.DocumentID, document.Key.GetCollectionID());
    }

    // Slice id -> the mirrors holding a slice of that id.
    std::map<std::uint16_t, std::uint32_t> mirrors;
    {
        VorskThread::ReadLockScope structure(m_StructureLock);
        const auto index = m_PhysicalIndexes.find(key.GetPhysicalIndexID());
        // A physical index removed since its documents were added has no
        // slice left to tell.
        if (index == m_PhysicalIndexes.end())
            return;
        KeywordIndexEngineSlices targets;
        for (const auto& [mirrorID, mirror] : index->second.Mirrors) {
            for (const auto& [sliceID, slice] : mirror.GetSlices()) {
                targets.insert(slice);
                ++mirrors[sliceID];
            }
        }
        RunOperationOnSlices(state.OperationPool,
                             Vorsk::RefCount<KeywordIndexEngineOperation>(new KIEDeleteDocumentOperation(&deletions)),
                             targets);
    }
    for (const auto& [sliceID, count] : mirrors)
        if (CommitIfNeeded(sliceID, KIECDocuments::DELETION_SIZE_PER_MIRROR * count, false, false))
            break;
}

void KeywordIndexEngineContainer::UpdateDocumentInformation(const std::u16string& uri, const SourceKey& key,
                                                            std::uint16_t deleteCount,
                                                            const Vorsk::DateTime& modifiedDate)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::UpdateDocumentInfo", [&] {
        VorskThread::ReadLockScope stateLock(m_StateLock);
        VorskThread::ReadLockScope commitLock(m_Transaction->CommitLock);
        StartedURIStore().UpdateDocumentInformation(uri, key, deleteCount, modifiedDate);
    });
}

} // namespace Tolvan
