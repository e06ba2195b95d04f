// The URI store's lookups, listings, updates and deletions.

#include "KIECFileURIRecordTree.h"

#include <KeywordIndexEngine/KIEException.h>

#include <algorithm>
#include <string_view>

namespace Tolvan {

namespace {

using URIValue = KIECFileURIDocument::KIECURIValueStruct;
using URITreeIterator = Detail::URIRecordTree::iterator;

// Outputs are given room for at most this many entries ahead: a count
// passed by a caller does not decide an allocation.
constexpr std::size_t URI_LISTING_RESERVE_LIMIT = 1024;

// The URI of a UTF-8 address: ASCII directly, anything else through the
// documents' own conversion.
std::u16string URIStoreURI(const std::string& address)
{
    // The result is sized for pure ASCII, one character for each byte. The first byte of 0x80 or
    // more discards what was filled in, and the whole address is converted instead: for the bytes
    // 61 2F C3 A9 that happens at index 2.
    std::u16string uri(address.size(), u'\0');
    for (std::size_t i = 0; i < address.size(); ++i) {
        const auto byte = static_cast<unsigned char>(address[i]);
        if (byte >= 0x80) {
            uri.clear();
            ConvertStringInURI(address, uri);
            return uri;
        }
        uri[i] = byte;
    }
    return uri;
}

// An empty prefix matches any text, so an empty folder or address does not narrow a listing.
bool BeginsWith(const std::string& text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::string_view(text).substr(0, prefix.size()) == prefix;
}

// A longer address is treated as one the store does not have: lookups answer "not found", and
// updates and deletions return without a change.
bool URIStoreStorable(const std::string& address)
{
    return address.size() <= KIECFileURIDocument::MAX_ADDRESS_LENGTH;
}

// The end of `address` without its query part: its first "?" at or after
// `from`, or its length.
std::size_t URIQueryStart(const std::string& address, std::size_t from)
{
    // For "d/f?x/y" and `from` 2 the result is 3, so slashes inside a query part are not taken for
    // folders. The result is never below `from` as long as `from` lies within the address.
    const std::size_t query = address.find('?', from);
    return query == std::string::npos ? address.size() : query;
}

// Needs `from` <= `end` <= the address length, which holds for an `end` that URIQueryStart gave
// for the same `from`.
std::size_t URISlashesBetween(const std::string& address, std::size_t from, std::size_t end)
{
    return static_cast<std::size_t>(std::count(address.begin() + static_cast<std::ptrdiff_t>(from),
                                               address.begin() + static_cast<std::ptrdiff_t>(end), '/'));
}

// The page's end: of M > 0, a match found beyond M goes back as the
// continuation.
void FinishURIPage(std::vector<std::u16string>& addresses, std::size_t before, std::uint32_t maximum,
                   std::u16string& continuation)
{
    // The listings collect up to maximum + 1 matches. With a maximum of 3 and 4 found, the fourth
    // becomes the continuation and 3 stay; with 3 found the continuation stays empty, which tells
    // the caller that there is no further page. `before` leaves out entries the caller's vector
    // held already.
    if (maximum != 0 && addresses.size() - before > maximum) {
        continuation = std::move(addresses.back());
        addresses.pop_back();
    }
}

void ReserveURIListing(std::vector<std::u16string>& addresses, std::uint32_t maximum)
{
    // A maximum of 0 (no limit) reserves nothing extra and 5000 reserves 1024; the vector grows by
    // itself beyond that.
    addresses.reserve(addresses.size() + std::min<std::size_t>(maximum, URI_LISTING_RESERVE_LIMIT));
}

} // namespace

// ---- Point lookups -------------------------------------------------------------------

std::pair<bool, bool> KIECFileURIDocument::DocumentIsIndexed(const std::u16string& uri, const SourceKey& key,
                                                             std::uint32_t& documentID) const
{
    // Set first, so that each early return leaves a defined id. A fixed result kept as a
    // placeholder gives {false, true} and NO_DOCUMENT: the record is there, the document is not.
    documentID = NO_DOCUMENT;
    Detail::URIRecordKey recordKey{key, Detail::URIStoreAddress(uri)};
    if (!URIStoreStorable(recordKey.Address))
        return {false, false};
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    URIValue value;
    if (!m_Tree->FindValue(recordKey, value))
        return {false, false};
    if (value.IsIndexed())
        documentID = value.DocID;
    return {value.IsIndexed(), value.Has(URIValue::IS_FIXED_RESULT)};
}

// Takes the address as it is stored, in UTF-8, and does not convert it as the lookups by URI do.
std::uint32_t KIECFileURIDocument::GetDocumentId(const std::string& address, const SourceKey& key) const
{
    if (!URIStoreStorable(address))
        return NO_DOCUMENT;
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    URIValue value;
    if (!m_Tree->FindValue(Detail::URIRecordKey{key, address}, value) || !value.IsIndexed())
        return NO_DOCUMENT;
    return value.DocID;
}

bool KIECFileURIDocument::GetDocumentInformation(const std::u16string& uri, const SourceKey& key, bool withSecurity,
                                                 DocumentInformation& information) const
{
    Detail::URIRecordKey recordKey{key, Detail::URIStoreAddress(uri)};
    if (!URIStoreStorable(recordKey.Address))
        return false;
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    URIValue value;
    // A record that is not indexed counts as missing: its extended information may have been
    // freed, so LoadExtendedInfo must not be reached for it.
    if (!m_Tree->FindValue(recordKey, value) || !value.IsIndexed())
        return false;
    information.SetModifiedDate(Vorsk::DateTime(value.ModifiedDate));
    information.SetRetrievedDate(Vorsk::DateTime(value.RetrievedDate));
    information.SetIsReference(value.Has(URIValue::IS_REFERENCE));
    information.SetConversionFailed(value.Has(URIValue::CONVERSION_FAILED));
    information.SetDeleteCount(value.DeleteCount);
    information.SetDepth(value.Depth);
    information.SetCRC(value.CRC);
    const auto info = LoadExtendedInfo(value);
    information.SetETag(info->ETag);
    information.SetURICaption(info->URICaption);
    // The spelling is stored only where it differs from the key's URI, so an empty one means the
    // URI asked for.
    information.SetOriginalCasingURI(info->DocumentURI.empty() ? uri : info->DocumentURI);
    if (withSecurity)
        information.SetSecurityAccess(info->Access);
    return true;
}

void KIECFileURIDocument::GetDocumentSecurityAccess(const std::u16string& uri, const SourceKey& key,
                                                    SecurityAccess& access) const
{
    Detail::URIRecordKey recordKey{key, Detail::URIStoreAddress(uri)};
    // An address too long, an unknown one and a record that is not indexed all end in the
    // exception below; `access` is changed only on success.
    if (URIStoreStorable(recordKey.Address)) {
        const VorskThread::CriticalSectionLock lock(m_MainLock);
        URIValue value;
        if (m_Tree->FindValue(recordKey, value) && value.IsIndexed()) {
            const auto info = LoadExtendedInfo(value);
            access.Allowed = info->Access.Allowed;
            access.Denied = info->Access.Denied;
            return;
        }
    }
    throw KIEDocumentNotFound(KIE_MESSAGE(KIEMessages::DOCUMENT_NOT_FOUND, uri));
}

IndexedDocumentType KIECFileURIDocument::GetIndexedDocumentType(const std::u16string& uri,
                                                                const SourceKey& key) const
{
    Detail::URIRecordKey recordKey{key, Detail::URIStoreAddress(uri)};
    if (!URIStoreStorable(recordKey.Address))
        return NOT_INDEXED;
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    // One search decides: the first record at or after the address is the only one looked at. For
    // "d", a first record "d/a" makes it a directory, while "d" itself or "d?1" makes it a file;
    // "d.txt" merely shares the prefix and gives NOT_INDEXED.
    const auto position = m_Tree->LowerBound(recordKey);
    if (position.IsEnd())
        return NOT_INDEXED;
    const auto& [found, value] = *position;
    const std::string& address = recordKey.Address;
    if (!(found.Source == key) || !value.IsIndexed() || !BeginsWith(found.Address, address))
        return NOT_INDEXED;
    const std::size_t length = address.size();
    // The length is tested before the character, since the record found may be the address itself.
    if (found.Address.size() > length && found.Address[length] == '/')
        return INDEXED_DIRECTORY;
    // True if the address found ends at `length` or has its "?" right there, which is the document
    // itself or a record with a query part.
    if (URIQueryStart(found.Address, length) == length)
        return INDEXED_FILE;
    return NOT_INDEXED;
}

bool KIECFileURIDocument::HasChildren(const std::u16string& uri, const SourceKey& key, bool anyDepth) const
{
    Detail::URIRecordKey recordKey{key, Detail::URIStoreAddress(uri)};
    if (!URIStoreStorable(recordKey.Address))
        return false;
    const std::string& address = recordKey.Address;
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    auto position = m_Tree->LowerBound(recordKey);
    // At any depth the first record at or after the address is enough, as records sharing a prefix
    // lie together. The address is matched as given, with no slash added, and a record equal to it
    // counts too.
    if (anyDepth) {
        if (position.IsEnd())
            return false;
        const auto& [found, value] = *position;
        return found.Source == key && value.IsIndexed() && BeginsWith(found.Address, address);
    }
    for (; !position.IsEnd(); ++position) {
        const auto& [found, value] = *position;
        if (!(found.Source == key))
            return false;
        // Placeholders are passed over before the prefix is looked at, so the walk ends at an
        // indexed record outside the prefix or at the end of the source.
        if (!value.IsIndexed())
            continue;
        if (!BeginsWith(found.Address, address))
            return false;
        // No further slash means a direct child: for "d/", the record "d/c" answers true, while
        // "d/a/b" lets the walk go on.
        if (found.Address.find('/', address.size()) == std::string::npos)
            return true;
    }
    return false;
}

// ---- Updates -----------------------------------------------------------------------------

void KIECFileURIDocument::UpdateIsFixedResult(const std::u16string& uri, const SourceKey& key, bool isFixedResult)
{
    CheckWritable();
    Detail::URIRecordKey recordKey{key, Detail::URIStoreAddress(uri)};
    if (!URIStoreStorable(recordKey.Address))
        return;
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    const auto found = m_Tree->Find(recordKey);
    if (found.IsEnd())
        return;
    // The tree stores whole values, so the record is copied, one flag changed and all of it
    // written back. An unknown URI is ignored without an error. The change goes to the tree only,
    // not to the log.
    URIValue value = found->second;
    value.Set(URIValue::IS_FIXED_RESULT, isFixedResult);
    m_Tree->Update(found, {recordKey, value});
}

void KIECFileURIDocument::UpdateDocumentInformation(const std::u16string& uri, const SourceKey& key,
                                                    std::uint16_t deleteCount, const Vorsk::DateTime& modifiedDate)
{
    CheckWritable();
    Detail::URIRecordKey recordKey{key, Detail::URIStoreAddress(uri)};
    if (!URIStoreStorable(recordKey.Address))
        return;
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    const auto found = m_Tree->Find(recordKey);
    if (found.IsEnd())
        return;
    URIValue value = found->second;
    // Equal values return early, which spares the tree a needless change.
    if (value.DeleteCount == deleteCount && value.ModifiedDate == modifiedDate.UTCTime())
        return;
    value.DeleteCount = deleteCount;
    value.ModifiedDate = modifiedDate.UTCTime();
    m_Tree->Update(found, {recordKey, value});
}

// ---- Listings ------------------------------------------------------------------------------

void KIECFileURIDocument::GetDocuments(const std::u16string& start, const SourceKey& key, std::uint32_t count,
                                       bool withAttachments, std::u16string& continuation,
                                       DocumentList& documents) const
{
    // The start may be the continuation itself.
    Detail::URIRecordKey recordKey{key, Detail::URIStoreAddress(start)};
    continuation.clear();
    if (!URIStoreStorable(recordKey.Address))
        return;
    // `count` comes from the caller, so it is capped here; a larger list just grows as it fills.
    documents.reserve(documents.size() + std::min<std::size_t>(count, URI_LISTING_RESERVE_LIMIT));
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    const VorskBTree::BTree::CacheOperation scope(*m_Tree);
    auto position = m_Tree->LowerBound(recordKey);
    // Only documents handed out count towards `count`; skipped placeholders and attachments do
    // not. As the step to the next record follows the increment, `position` has moved past the
    // last document returned when the loop ends.
    for (std::uint32_t returned = 0; returned < count && !position.IsEnd(); ++position) {
        const auto& [found, value] = *position;
        if (!(found.Source == key))
            break;
        if (!value.IsIndexed() || (value.Has(URIValue::IS_ATTACHMENT) && !withAttachments))
            continue;
        DocumentPtr document(new Document(true));
        // This is the URI as the store keys it. The crawler's own spelling is given by
        // GetDocumentInformation.
        document->URI(URIStoreURI(found.Address));
        document->SetSourceKey(found.Source);
        document->ModifiedDate(Vorsk::DateTime(value.ModifiedDate));
        document->DeleteCount(value.DeleteCount);
        document->CRC(value.CRC);
        document->Depth(value.Depth);
        document->RetrievedDate(Vorsk::DateTime(value.RetrievedDate));
        document->IsAttachment(value.Has(URIValue::IS_ATTACHMENT));
        document->IsReference(value.Has(URIValue::IS_REFERENCE));
        document->ConversionFailed(value.Has(URIValue::CONVERSION_FAILED));
        document->IsFixedResult(value.Has(URIValue::IS_FIXED_RESULT));
        const auto info = LoadExtendedInfo(value);
        document->ETag(info->ETag);
        document->URICaption(info->URICaption);
        document->DocumentSecurity(info->Access);
        documents.push_back(DocumentConstPtr(document));
        ++returned;
    }
    // The record where the walk stopped starts the next page. It may itself be one that is
    // skipped: the continuation is a place to start from, not a promise of another document. At
    // the end of the source it stays empty.
    if (!position.IsEnd() && position->first.Source == key)
        continuation = URIStoreURI(position->first.Address);
}

void KIECFileURIDocument::GetURIsFromSource(const SourceKey& key, const std::u16string& start, bool withAttachments,
                                            const std::atomic<bool>& stop, std::uint32_t maximum,
                                            std::u16string& continuation,
                                            std::vector<std::u16string>& addresses) const
{
    // The start may be the continuation itself.
    Detail::URIRecordKey recordKey{key, Detail::URIStoreAddress(start)};
    continuation.clear();
    if (!URIStoreStorable(recordKey.Address))
        return;
    ReserveURIListing(addresses, maximum);
    // Entries already in the vector belong to the caller, and the page is counted from here.
    const std::size_t before = addresses.size();
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    const VorskBTree::BTree::CacheOperation scope(*m_Tree);
    std::uint64_t counted = 0;
    // One match more than the maximum is looked for, to learn whether another page follows: for 2
    // the walk ends at the third match. The sum is taken in 64 bits, because 0xFFFFFFFF + 1 would
    // be 0 in 32 bits and nothing would be listed.
    for (auto position = m_Tree->LowerBound(recordKey);
         (maximum == 0 || counted < std::uint64_t(maximum) + 1) && !position.IsEnd(); ++position) {
        const auto& [found, value] = *position;
        // The stop flag ends the listing quietly: the matches so far are kept and no error is
        // raised. Relaxed order is enough, since no other data is read on the strength of the
        // flag.
        if (!(found.Source == key) || stop.load(std::memory_order_relaxed))
            break;
        if (value.IsIndexed() && (!value.Has(URIValue::IS_ATTACHMENT) || withAttachments)) {
            addresses.push_back(URIStoreURI(found.Address));
            ++counted;
        }
    }
    FinishURIPage(addresses, before, maximum, continuation);
}

void KIECFileURIDocument::GetChildFilesFromURI(const std::u16string& start, const SourceKey& key,
                                               bool withAttachments, const std::atomic<bool>& stop,
                                               std::uint32_t maximum, const std::u16string& parent,
                                               std::u16string& continuation,
                                               std::vector<std::u16string>& addresses) const
{
    // The start or the parent may be the continuation itself.
    Detail::URIRecordKey recordKey{key, Detail::URIStoreAddress(start)};
    // The first page passes the folder as the start and no parent. A later page passes the
    // continuation as the start, so the folder has to come as the parent; otherwise the
    // continuation would be taken for the folder.
    const std::string folder = parent.empty() ? recordKey.Address : Detail::URIStoreAddress(parent);
    continuation.clear();
    if (!URIStoreStorable(recordKey.Address))
        return;
    const bool endsWithSlash = !folder.empty() && folder.back() == '/';
    ReserveURIListing(addresses, maximum);
    const std::size_t before = addresses.size();
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    const VorskBTree::BTree::CacheOperation scope(*m_Tree);
    std::uint64_t counted = 0;
    for (auto position = m_Tree->LowerBound(recordKey);
         (maximum == 0 || counted < std::uint64_t(maximum) + 1) && !position.IsEnd(); ++position) {
        const auto& [found, value] = *position;
        const std::string& address = found.Address;
        // Addresses that begin with the folder lie in one stretch, so the first one outside ends
        // the walk. A start outside the folder therefore lists nothing.
        if (!(found.Source == key) || !BeginsWith(address, folder) || stop.load(std::memory_order_relaxed))
            break;
        if (!value.IsIndexed() || (value.Has(URIValue::IS_ATTACHMENT) && !withAttachments))
            continue;
        // Without its closing slash the folder "d" is also a prefix of "dx/a" and "d.txt"; only
        // records with a slash right after it lie inside. They are skipped, not taken as the end,
        // since records of the folder may still follow.
        if (!endsWithSlash && (address.size() <= folder.size() || address[folder.size()] != '/'))
            continue;
        const std::size_t slashes = URISlashesBetween(address, folder.size(), URIQueryStart(address, folder.size()));
        // The count starts at the folder's end, so the separating slash is part of it only if the
        // folder lacks its own: "d/f" has one slash counted from "d" and none counted from "d/".
        // Anything more lies deeper.
        if (slashes == (endsWithSlash ? 0u : 1u)) {
            addresses.push_back(URIStoreURI(address));
            ++counted;
        }
    }
    FinishURIPage(addresses, before, maximum, continuation);
}

void KIECFileURIDocument::GetChildDirectoriesFromURI(const std::u16string& start, const SourceKey& key,
                                                     const std::atomic<bool>& stop, std::uint32_t maximum,
                                                     const std::u16string& parent, std::u16string& continuation,
                                                     std::vector<std::u16string>& addresses) const
{
    // The start or the parent may be the continuation itself.
    Detail::URIRecordKey recordKey{key, Detail::URIStoreAddress(start)};
    const std::string folder = parent.empty() ? recordKey.Address : Detail::URIStoreAddress(parent);
    continuation.clear();
    if (!URIStoreStorable(recordKey.Address))
        return;
    // A later page starts at the directory handed back: at its records,
    // which follow the neighbours that share its name as a prefix
    // ("d/c-x/..." and "d/c.txt" come before "d/c/..."), already listed.
    if (!parent.empty() && recordKey.Address.size() > folder.size() && recordKey.Address.back() != '/')
        recordKey.Address += '/';
    const bool endsWithSlash = !folder.empty() && folder.back() == '/';
    ReserveURIListing(addresses, maximum);
    const std::size_t before = addresses.size();
    // Remembers a stop for the sort at the end: a listing broken off is returned in the order
    // found.
    bool stopped = false;
    {
        // The lock's scope ends before the sort, so that other threads do not wait for it.
        const VorskThread::CriticalSectionLock lock(m_MainLock);
        const VorskBTree::BTree::CacheOperation scope(*m_Tree);
        std::uint64_t counted = 0;
        // The directory added last. Records of one directory follow each other in the tree, so
        // comparing with this one is enough to list it once, however many documents it holds.
        std::string last;
        for (auto position = m_Tree->LowerBound(recordKey);
             (maximum == 0 || counted < std::uint64_t(maximum) + 1) && !position.IsEnd(); ++position) {
            const auto& [found, value] = *position;
            const std::string& address = found.Address;
            if (!(found.Source == key) || !BeginsWith(address, folder))
                break;
            if (stop.load(std::memory_order_relaxed)) {
                stopped = true;
                break;
            }
            if (!value.IsIndexed())
                continue;
            if (!endsWithSlash && (address.size() <= folder.size() || address[folder.size()] != '/'))
                continue;
            const std::size_t slashes =
                URISlashesBetween(address, folder.size(), URIQueryStart(address, folder.size()));
            // Without a closing slash on the folder the first slash only separates, and a second
            // one shows a directory; with it, one is enough.
            if (slashes > 1 || (endsWithSlash && slashes > 0)) {
                // For the folder "d" and the record "d/c/x" the search starts at 2, after the
                // separator, finds the slash at 3 and gives "d/c". A directory exists here only
                // through the records below it, so its name is cut out of theirs.
                const std::size_t from = endsWithSlash ? folder.size() : folder.size() + 1;
                const std::string directory = address.substr(0, address.find('/', from));
                // The size test makes sure that `last` holds a directory of this page before it is
                // compared.
                if (addresses.size() > before && directory == last)
                    continue;
                last = directory;
                addresses.push_back(URIStoreURI(directory));
                ++counted;
            }
        }
    }
    // The match held back is the one found last: the next page starts at
    // its records, whatever the sort below does to this page.
    FinishURIPage(addresses, before, maximum, continuation);
    // The records come in the order of their full addresses, where "d/c-x/..." precedes "d/c/...";
    // the directory names alone sort the other way round. Only the entries of this call are
    // sorted.
    if (!stopped)
        std::sort(addresses.begin() + static_cast<std::ptrdiff_t>(before), addresses.end());
}

// ---- Deletions -----------------------------------------------------------------------------------

namespace {

// The room a deletion reserves for its entries: bounded whatever the
// record count.
void ReserveDeleted(KIECFileURIDocument::DeletedList& deleted, std::uint32_t records)
{
    deleted.reserve(deleted.size() + std::min<std::size_t>(records, URI_LISTING_RESERVE_LIMIT));
}

} // namespace

// Deletes one record at `position` and returns the position of the next
// one: an indexed record is reported and its block freed; a fixed result
// kept becomes a placeholder.
struct KIECFileURIDocument::RecordWalk {
    // As a nested struct it may use the store's private members, although its signature names an
    // iterator type local to this source file.
    static URITreeIterator DeleteRecord(KIECFileURIDocument& store, const URITreeIterator& position,
                                        DeletedList& deleted, bool keepFixedResults);
};

// The caller holds m_MainLock, passes a position that is not the end and goes on from the one
// returned. A placeholder that is not indexed is not reported, since its document was reported
// when it was deleted.
URITreeIterator KIECFileURIDocument::RecordWalk::DeleteRecord(KIECFileURIDocument& store,
                                                              const URITreeIterator& position, DeletedList& deleted,
                                                              bool keepFixedResults)
{
    Detail::URIRecordTree& tree = *store.m_Tree;
    // Key and value are copied, because the record behind `position` is changed or erased below.
    auto [recordKey, value] = *position;
    if (value.IsIndexed()) {
        deleted.push_back(DocumentCollectionSourceURI{value.DocID, recordKey.Source, recordKey.Address});
        store.DeleteExtendedInfo(value);
    }
    // The block was freed above, so the placeholder must lose its position: a later deletion would
    // otherwise free the same space again. Its other fields, such as the dates, stay.
    if (keepFixedResults && value.Has(URIValue::IS_FIXED_RESULT)) {
        value.InfoSize = 0;
        value.InfoPosition = NO_POSITION;
        value.Set(URIValue::INDEXED, false);
        // Update returns the position of the record it wrote. The step past it is what lets the
        // callers' loops advance, as the placeholder still lies in their range.
        auto next = tree.Update(position, {recordKey, value});
        return ++next;
    }
    return tree.Erase(position);
}

// Deletes in three passes: the address itself, its attachments ("d?...") and, unless `addressOnly`
// is set, its children ("d/..."). One pass over the prefix would not do, since strangers such as
// "d.txt" and "d0" also begin with "d" and sort among them.
void KIECFileURIDocument::DeleteURIs(const std::u16string& uri, const SourceKey& key, bool addressOnly, bool anyDepth,
                                     DeletedList& deleted, bool deleteFixedResults)
{
    CheckWritable();
    const std::string address = Detail::URIStoreAddress(uri);
    if (!URIStoreStorable(address))
        return;
    const bool keepFixed = !deleteFixedResults;
    const VorskThread::CriticalSectionLock lock(m_MainLock);

    // LowerBound gives the next record when there is no exact match, so source and address are
    // compared. The counter record is left out, since losing it would restart the ids at 0.
    auto position = m_Tree->LowerBound(Detail::URIRecordKey{key, address});
    if (!position.IsEnd() && position->first.Source == key && position->first.Address == address &&
        !Detail::IsCounterRecord(position->first))
        RecordWalk::DeleteRecord(*this, position, deleted, keepFixed);

    const std::string attachments = address + "?";
    // Each pass searches anew, so no position is carried over a deletion made by the pass before.
    position = m_Tree->LowerBound(Detail::URIRecordKey{key, attachments});
    while (!position.IsEnd() && position->first.Source == key && BeginsWith(position->first.Address, attachments)) {
        // A record with a query part need not be an attachment; a document of its own stays.
        if (position->second.Has(URIValue::IS_ATTACHMENT))
            position = RecordWalk::DeleteRecord(*this, position, deleted, keepFixed);
        else
            ++position;
    }

    if (addressOnly)
        return;
    // The slash is added only where it is missing: "d" and "d/" both give "d/".
    const std::string children = !address.empty() && address.back() == '/' ? address : address + "/";
    position = m_Tree->LowerBound(Detail::URIRecordKey{key, children});
    while (!position.IsEnd() && position->first.Source == key && BeginsWith(position->first.Address, children)) {
        // A reference into the record at `position`, not to be used once DeleteRecord has run.
        const std::string& child = position->first.Address;
        // Keeps what lies deeper if only direct children are wanted. "d/a/b" has its slash at 3,
        // before the end at 5, and is passed over. "d/a?x/y" has its "?" at 3 and its slash at 5,
        // and is deleted. With no slash at all, npos is larger than any length, so the record is
        // deleted too.
        if (!anyDepth && child.find('/', children.size()) < URIQueryStart(child, children.size()))
            ++position;
        else
            position = RecordWalk::DeleteRecord(*this, position, deleted, keepFixed);
    }
}

void KIECFileURIDocument::DeleteDocuments(const SourceKey& key, DeletedList& deleted)
{
    CheckWritable();
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    // The empty address sorts before all others, so this is the first record of the source.
    auto position = m_Tree->LowerBound(Detail::URIRecordKey{key, std::string()});
    // The records of the source lie before the next source's first one; the
    // last source id has no next one and reserves nothing.
    if (key.GetSourceID() != 0xFFFF) {
        const SourceKey next(key.GetPhysicalIndexID(), key.GetCollectionID(),
                             static_cast<std::uint16_t>(key.GetSourceID() + 1));
        // The distance between the two positions is the number of records in the source. It only
        // sizes the reservation; the loop checks the source of each record itself.
        ReserveDeleted(deleted, m_Tree->LowerBound(Detail::URIRecordKey{next, std::string()}) - position);
    }
    while (!position.IsEnd() && position->first.Source == key) {
        // The counter record lives in the same tree and has to survive, whatever source is
        // emptied.
        if (Detail::IsCounterRecord(position->first)) {
            ++position;
            continue;
        }
        // Copied, as both are still needed while the record is erased. Unlike
        // RecordWalk::DeleteRecord, this loop keeps no fixed results and reports placeholders as
        // well.
        const auto [recordKey, value] = *position;
        deleted.push_back(DocumentCollectionSourceURI{value.DocID, recordKey.Source, recordKey.Address});
        // For a placeholder this frees nothing, because its position is NO_POSITION.
        DeleteExtendedInfo(value);
        position = m_Tree->Erase(position);
    }
}

void KIECFileURIDocument::DeleteDocuments(std::uint16_t physicalIndexID, std::uint16_t collectionID,
                                          DeletedList& deleted)
{
    CheckWritable();
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    // Source 0 with an empty address is the lowest key of the collection. The loop compares only
    // physical index and collection, so it runs through all source ids up to 0xFFFF.
    auto position = m_Tree->LowerBound(Detail::URIRecordKey{SourceKey(physicalIndexID, collectionID, 0), std::string()});
    while (!position.IsEnd() && position->first.Source.GetPhysicalIndexID() == physicalIndexID &&
           position->first.Source.GetCollectionID() == collectionID) {
        if (Detail::IsCounterRecord(position->first)) {
            ++position;
            continue;
        }
        const auto [recordKey, value] = *position;
        deleted.push_back(DocumentCollectionSourceURI{value.DocID, recordKey.Source, recordKey.Address});
        DeleteExtendedInfo(value);
        position = m_Tree->Erase(position);
    }
}

void KIECFileURIDocument::DeleteDocumentsOlderThan(const Vorsk::DateTime& date, const SourceKey& key,
                                                   DeletedList& deleted)
{
    CheckWritable();
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    auto position = m_Tree->LowerBound(Detail::URIRecordKey{key, std::string()});
    while (!position.IsEnd() && position->first.Source == key) {
        // A document retrieved exactly at `date` is kept; only earlier ones go. Fixed results
        // always stay as placeholders here. Those keep their old retrieval date, so a later call
        // meets them again, but does not report them a second time.
        if (Detail::IsCounterRecord(position->first) || position->second.RetrievedDate >= date.UTCTime())
            ++position;
        else
            position = RecordWalk::DeleteRecord(*this, position, deleted, true);
    }
}

} // namespace Tolvan
