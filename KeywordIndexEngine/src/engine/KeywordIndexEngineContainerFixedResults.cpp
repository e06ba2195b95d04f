// Pinned results at the container: the URI store marks their records (a
// placeholder record stands for an address not indexed yet, so that the
// document is pinned as soon as it is added), and every slice of their
// physical index learns which documents are pinned for which query texts.

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>

#include "KIECTransactionState.h"
#include "KIECTreeLocks.h"

#include <Tolvan/Document.h>
#include <Tolvan/SourceKey.h>
#include <VorskBase/VorskString.h>

namespace Tolvan {

namespace KIECFixedResults {

// The address under which the URI store files the key's document: the
// sources that ignore case file their addresses lower-cased.
std::u16string LookupAddress(const FixedResultDocumentKey& key)
{
    return key.CaseSensitive ? key.URI : Vorsk::ToLower(key.URI);
}

} // namespace KIECFixedResults

void KeywordIndexEngineContainer::UpdateFixedResults(bool clearFirst)
{
    // The records change as document operations change them: never during
    // a commit (CommitLock), nor beside a swap of the store (URIStoreLock,
    // taken around each look-up and change).
    VorskThread::ReadLockScope state(m_StateLock);
    VorskThread::ReadLockScope commit(m_Transaction->CommitLock);
    VorskThread::ReadLockScope structure(m_StructureLock);
    if (m_URIStore.IsNull())
        return;
    for (const auto& [physicalID, index] : m_PhysicalIndexes) {
        std::vector<KeywordIndexEngineCallInterface*> slices;
        ForEachSlice(index, [&](KeywordIndexEngineCallInterface& slice) {
            if (clearFirst)
                slice.ClearFixedResults();
            slices.push_back(&slice);
        });

        // A copy, so that neither the URI store nor the slices are called
        // under the settings' lock. A physical index the setting does not
        // name has no pinned results.
        std::vector<KeywordIndexEngineContainerConfig::FixedResult> entries;
        m_Config.ReadLock();
        try {
            const auto& pinned = m_Config.GetFixedResults();
            const auto found = pinned.find(physicalID);
            if (found != pinned.end())
                entries = found->second;
        } catch (...) {
            m_Config.ReadUnlock();
            throw;
        }
        m_Config.ReadUnlock();

        for (const auto& [queries, keys] : entries) {
            for (const FixedResultDocumentKey& key : keys) {
                const SourceKey source(physicalID, key.CollectionID, key.SourceID);
                const std::u16string address = KIECFixedResults::LookupAddress(key);
                const std::uint32_t documentID = PinRecord(key, source, address);
                for (const std::u16string& query : queries)
                    for (KeywordIndexEngineCallInterface* slice : slices)
                        slice->AddFixedResult(query, address, key.Rank, documentID, key.CollectionID, key.SourceID);
            }
        }
    }
}

std::uint32_t KeywordIndexEngineContainer::PinRecord(const FixedResultDocumentKey& key, const SourceKey& source,
                                                     const std::u16string& address)
{
    VorskThread::ReadLockScope records(m_Transaction->URIStoreLock);
    std::uint32_t documentID = KIECFileURIDocument::NO_DOCUMENT;
    const auto [indexed, pinned] = m_URIStore->DocumentIsIndexed(address, source, documentID);
    if (pinned || m_ReadOnly)
        return documentID;
    if (indexed) {
        m_URIStore->UpdateIsFixedResult(address, source, true);
    } else {
        // The placeholder's document keeps the address as the setting
        // writes it; the slices still learn that no document is there (id
        // all ones).
        DocumentPtr placeholder(new Document());
        placeholder->URI(key.URI);
        placeholder->IsFixedResult(true);
        std::uint32_t placeholderID = KIECFileURIDocument::NO_DOCUMENT;
        m_URIStore->AddURI(address, source, DocumentConstPtr(placeholder.Get()), placeholderID, false);
    }
    return documentID;
}

void KeywordIndexEngineContainer::RemoveFixedResult(std::uint16_t physicalID,
                                                    const std::vector<FixedResultDocumentKey>& keys)
{
    VorskThread::ReadLockScope state(m_StateLock);
    VorskThread::ReadLockScope commit(m_Transaction->CommitLock);
    if (m_URIStore.IsNull())
        return;
    VorskThread::ReadLockScope records(m_Transaction->URIStoreLock);
    for (const FixedResultDocumentKey& key : keys) {
        const SourceKey source(physicalID, key.CollectionID, key.SourceID);
        const std::u16string address = KIECFixedResults::LookupAddress(key);
        std::uint32_t documentID = KIECFileURIDocument::NO_DOCUMENT;
        const auto [indexed, pinned] = m_URIStore->DocumentIsIndexed(address, source, documentID);
        if (!pinned)
            continue;
        if (indexed) {
            m_URIStore->UpdateIsFixedResult(address, source, false);
        } else {
            KIECFileURIDocument::DeletedList removed;
            m_URIStore->DeleteURIs(address, source, true, false, removed, true);
        }
    }
}

} // namespace Tolvan
