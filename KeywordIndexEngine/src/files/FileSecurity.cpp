/*
 * Keeps for each identity the documents it is allowed and those it is denied, and works out which
 * documents a group of identities may see. A tree maps an identity to a block of the data file
 * that holds two snapshots followed by increments. After BeginTransaction, changes gather in
 * memory through AddDocument; PreCommit turns them into journal records, and Commit applies the
 * journal to the data file and the tree. Queries use a cache of decoded sets under its own lock.
 * Where locks nest, the index lock comes before the data lock or the cache lock.
 */
#include <KeywordIndexEngine/FileSecurity.h>

#include "DocumentSetBlocks.h"
#include "DocumentSetFiles.h"
#include "KIECrashPoints.h"

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include <VorskBTree/VorskBTreeMap.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <Platform/FileAccessList.h>
#include <Platform/SecurityIdentifier.h>
#include <Platform/Utf8.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace Tolvan {

// The field order must match the reader below, because WriteRecord journals a record this way and
// ApplyRecord takes it out again.
Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const FileSecurity::IndexFileStruct& record)
{
    return stream << record.BlockOffset << record.LastAllowedID << record.LastDeniedID << record.EndOfData
                  << record.BlockSize;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, FileSecurity::IndexFileStruct& record)
{
    return stream >> record.BlockOffset >> record.LastAllowedID >> record.LastDeniedID >> record.EndOfData >>
           record.BlockSize;
}

namespace {

using Testing::KIECrashPoint;
using Testing::ReachKIECrashPoint;

constexpr std::uint32_t SECURITY_RECORD_IDENTITY = 0;
constexpr std::uint32_t SECURITY_RECORD_END = 1;
constexpr std::uint32_t SECURITY_PAGE_SIZE = 65536;
constexpr std::uint32_t SECURITY_BATCH = 10000;
constexpr int SECURITY_MEMORY_LEVEL = 6;

using SecurityDataGuard = DocumentSets::FileLock<VorskFile::LockingCFileGrowT<std::uint32_t>>;

std::uint64_t SecuritySetsBytes(const VorskSecurity::NetworkID& identity, const FileSecurity::Sets& sets)
{
    return std::uint64_t(identity.GetStreamedSize()) + sets.Allowed.sizeInBytes() + sets.Denied.sizeInBytes();
}

// Sets the bits of `ids` in `bits`, first growing it to `size` bits.
void SecuritySetIDs(Vorsk::BitVector& bits, std::uint32_t size, const FileSecurity::IDList& ids)
{
    // The vector only grows here. The size passed must exceed the largest id, as PreCommit ensures
    // by passing the last id plus one.
    if (bits.size() < size)
        bits.resize(size, false);
    for (std::uint32_t id : ids)
        bits.set(id, true);
}

} // namespace

// Tree from identity to index value, kept in the .six file; its users hold m_IndexLock around
// lookups and changes.
class FileSecurity::IndexTree
    : public VorskBTree::BTreeMap<VorskSecurity::NetworkID, FileSecurity::IndexFileStruct,
                                  VorskBTree::Less<VorskSecurity::NetworkID>> {
public:
    IndexTree(const std::string& fileName, std::uint32_t cacheSize, bool readOnly)
        : BTreeMap(fileName, false, true, SECURITY_PAGE_SIZE, cacheSize, readOnly)
    {
    }
};

// Four files share one base name: .sin for the data, .six for the tree, .pty for the free list and
// .str for the journal. m_SavedFreeList starts as a copy of the free list, so that Commit can tell
// whether the list has changed. A journal left behind is not applied here; that takes a call of
// Commit.
FileSecurity::FileSecurity(const KeywordIndexEngineInternalConfig& config, bool readOnly)
    : m_ReadOnly(readOnly),
      m_Config(config),
      m_BaseName(DocumentSets::StoreBaseName(config, "Security")),
      m_DataFile(m_BaseName + ".sin", config.GetSecurityInfoGrowSize()),
      m_FreeList(m_BaseName + ".pty", 0xFFFFFFFF, 0xFFFFFFFF),
      m_SavedFreeList(m_FreeList),
      m_Transaction(m_BaseName + ".str", true),
      m_Snapshots(std::make_unique<DocumentSets::SnapshotWriter>(SECURITY_MEMORY_LEVEL))
{
    OpenData();
    OpenIndex();
}

FileSecurity::~FileSecurity() = default;

std::int32_t FileSecurity::Release() const noexcept
{
    const std::int32_t count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

void FileSecurity::OpenData()
{
    DocumentSets::OpenStoreFile(m_DataFile, m_ReadOnly);
}

void FileSecurity::OpenIndex()
{
    m_Config.ReadLock();
    const std::uint32_t cacheSize = m_Config.GetSecurityIndexCacheSize();
    m_Config.ReadUnlock();
    m_Index = std::make_unique<IndexTree>(m_BaseName + ".six", cacheSize, m_ReadOnly);
}

void FileSecurity::ResetTransactionState()
{
    m_Pending.clear();
    m_FreedBlocks.clear();
    m_Scratch.clear();
}

// ---- Reading ----------------------------------------------------------------------

bool FileSecurity::FindRecord(const VorskSecurity::NetworkID& identity, IndexFileStruct& record) const
{
    // Takes the index lock itself, which is why LoadSets, already holding it, does its own lookup.
    std::lock_guard index(m_IndexLock);
    const auto found = std::as_const(*m_Index).Find(identity);
    if (found.IsEnd())
        return false;
    record = found->second;
    return true;
}

bool FileSecurity::GetIndexRecord(const VorskSecurity::NetworkID& identity, IndexFileStruct& record) const
{
    return FindRecord(identity, record);
}

std::uint32_t FileSecurity::GetIdentityCount() const
{
    std::lock_guard index(m_IndexLock);
    return m_Index->Size();
}

// Decodes one block into sets, replacing what they held. The caller holds the index lock, so that
// no commit changes the block between lookup and read. The block holds the allowed snapshot, the
// denied snapshot, then increments up to EndOfData, each a flag byte and the id lists its flags
// announce.
void FileSecurity::ReadSets(const IndexFileStruct& record, Sets& sets) const
{
    const std::string& name = m_DataFile.GetFileName();
    DocumentSets::CheckLastDocumentID(record.LastAllowedID, name);
    DocumentSets::CheckLastDocumentID(record.LastDeniedID, name);
    if (record.BlockOffset == NO_BLOCK)
        DocumentSets::ThrowDamaged(name, "an identity has no block");
    // The length is worked out in 64 bits: an EndOfData below BlockOffset wraps to a huge number
    // and cannot pass for a small length.
    DocumentSets::CheckInsideBlock(record.BlockOffset, record.BlockSize, record.BlockOffset,
                                   std::uint64_t(record.EndOfData) - record.BlockOffset, name);
    std::vector<std::uint8_t> block;
    {
        SecurityDataGuard data(m_DataFile);
        if (record.EndOfData > m_DataFile.Size())
            DocumentSets::ThrowDamaged(name, "an identity's data lies beyond the end of the file");
        block.resize(record.EndOfData - record.BlockOffset);
        if (!block.empty()) {
            m_DataFile.Seek(record.BlockOffset, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
            m_DataFile.Read(block.data(), 1, static_cast<std::uint32_t>(block.size()), true);
        }
    }
    // Ids count from 0, so a last id of 41 needs 42 bits. Fresh vectors let Shrink reuse one Sets
    // across identities.
    sets.Allowed = Vorsk::BitVector(record.LastAllowedID + 1, false);
    sets.Denied = Vorsk::BitVector(record.LastDeniedID + 1, false);
    std::size_t position = DocumentSets::ReadSnapshot(block.data(), block.size(), 0, sets.Allowed, name);
    position = DocumentSets::ReadSnapshot(block.data(), block.size(), position, sets.Denied, name);
    while (position < block.size()) {
        const std::uint8_t flags = block[position++];
        if ((flags & ~(DocumentSets::DELTA_ADDED | DocumentSets::DELTA_REMOVED)) != 0)
            DocumentSets::ThrowDamaged(name, "an increment has an unknown flag");
        if ((flags & DocumentSets::DELTA_ADDED) != 0)
            position = DocumentSets::ApplyIDList(block.data(), block.size(), position, sets.Allowed, true, name);
        // Both flags set bits. DELTA_REMOVED marks ids to add to the denied set, not ids to take
        // out of the allowed one, and its list comes second, as PreCommit writes it.
        if ((flags & DocumentSets::DELTA_REMOVED) != 0)
            position = DocumentSets::ApplyIDList(block.data(), block.size(), position, sets.Denied, true, name);
    }
}

// Returns an identity's sets from the cache or decoded from the file, or null when the tree does
// not hold it. The cache lock is let go before the index lock is taken, because ApplyRecord nests
// them the other way round.
FileSecurity::SharedSets FileSecurity::LoadSets(const VorskSecurity::NetworkID& identity, bool fillCache) const
{
    std::uint64_t epoch;
    {
        std::lock_guard cache(m_CacheLock);
        const auto found = m_Cache.find(identity);
        if (found != m_Cache.end()) {
            m_CacheUse.splice(m_CacheUse.begin(), m_CacheUse, found->second.Use);
            return found->second.Value;
        }
        // Remembers the cache's state before decoding without its lock. If a commit drops or
        // clears entries meanwhile, the epoch differs afterwards, and the sets, perhaps already
        // old, are returned but not cached.
        epoch = m_CacheEpoch;
    }
    auto sets = std::make_shared<Sets>();
    {
        // The index lock stays held while the block is read, so the bytes
        // read belong to the index value looked up.
        std::lock_guard index(m_IndexLock);
        IndexFileStruct record;
        const auto found = std::as_const(*m_Index).Find(identity);
        if (found.IsEnd())
            return nullptr;
        record = found->second;
        ReadSets(record, *sets);
    }
    if (!fillCache)
        return sets;
    ReachKIECrashPoint(KIECrashPoint::STORE_SET_DECODED);
    std::lock_guard cache(m_CacheLock);
    // The count test covers two readers that decoded the same identity at once: the second must
    // not add another use entry or charge the bytes twice.
    if (epoch != m_CacheEpoch || m_Cache.count(identity) != 0)
        return sets;
    const std::uint64_t bytes = SecuritySetsBytes(identity, *sets);
    m_CacheUse.push_front(identity);
    m_Cache.emplace(identity, CacheEntry{sets, bytes, m_CacheUse.begin()});
    m_CachedBytes += bytes;
    // One insertion exceeds the count by one at most, so one eviction is enough; the byte limit
    // below may need several.
    if (m_Cache.size() > MAX_CACHE_ENTRIES) {
        const auto oldest = m_Cache.find(m_CacheUse.back());
        m_CachedBytes -= oldest->second.Bytes;
        m_Cache.erase(oldest);
        m_CacheUse.pop_back();
    }
    m_Config.ReadLock();
    const std::uint64_t limit = m_Config.GetSecurityInfoCacheSize();
    m_Config.ReadUnlock();
    // The oldest entries go first: with a limit of 100 and entries of 60 and 70 bytes, the older
    // 60 goes and 70 stays. A new entry that alone exceeds the limit is evicted too, but the
    // shared pointer keeps the result alive for the caller.
    while (m_CachedBytes > limit && !m_Cache.empty()) {
        const auto oldest = m_Cache.find(m_CacheUse.back());
        m_CachedBytes -= oldest->second.Bytes;
        m_Cache.erase(oldest);
        m_CacheUse.pop_back();
    }
    return sets;
}

bool FileSecurity::GetSets(const VorskSecurity::NetworkID& identity, Sets& sets) const
{
    const SharedSets found = LoadSets(identity, false);
    if (!found)
        return false;
    sets = *found;
    return true;
}

// Adds to valid the documents allowed to at least one identity, then takes out those denied to
// any. Denials are gathered over all identities first, so a denial for one outweighs an allowance
// for another whatever their order. Bits already set in valid stay unless denied, and unknown
// identities add nothing.
void FileSecurity::GetValidDocuments(const Identities& identities, Vorsk::BitVector& valid) const
{
    Vorsk::BitVector denied;
    for (const VorskSecurity::NetworkID& identity : identities) {
        const SharedSets sets = LoadSets(identity, true);
        if (!sets)
            continue;
        valid |= sets->Allowed;
        denied |= sets->Denied;
    }
    if (denied.empty())
        return;
    denied.invert();
    // Makes the lengths equal before the final and. Ids past the end of denied were not denied, so
    // they are filled with true. With valid covering ids 0 to 4 and only id 2 denied, 001 is
    // inverted to 110 and grows to 11011.
    if (denied.size() < valid.size())
        denied.resize(valid.size(), true);
    else if (denied.size() > valid.size())
        valid.resize(denied.size(), false);
    valid &= denied;
}

bool FileSecurity::ReadsEveryDocument(const Identities& identities)
{
    // An empty list gives false. Exchange identities are passed over, and the identifier is tested
    // before its buffer is used.
    return std::ranges::any_of(identities, [](const VorskSecurity::NetworkID& identity) {
        const VorskSecurity::SecurityIDPtr& identifier = identity.GetSIDSP();
        return !identity.IsExchangeNetworkID() && identifier &&
               Platform::ReadsEveryFile(identifier->GetBuffer(), identifier->GetSize());
    });
}

bool FileSecurity::CountsEveryDocument(const Identities& identities)
{
    // The built-in Administrators group, S-1-5-32-544, counts here in addition to what
    // ReadsEveryDocument accepts. Sizes are compared first, because std::equal reads as many bytes
    // from the buffer as this value has.
    static const Platform::SidBytes administrators =
        Platform::MakeSid(Platform::SID_AUTHORITY_NT, {Platform::SID_BUILTIN_DOMAIN, 544});
    return ReadsEveryDocument(identities) || std::ranges::any_of(identities, [](const VorskSecurity::NetworkID& identity) {
               const VorskSecurity::SecurityIDPtr& identifier = identity.GetSIDSP();
               return !identity.IsExchangeNetworkID() && identifier &&
                      identifier->GetSize() == administrators.size() &&
                      std::equal(administrators.begin(), administrators.end(), identifier->GetBuffer());
           });
}

std::size_t FileSecurity::GetCachedIdentityCount() const
{
    std::lock_guard cache(m_CacheLock);
    return m_Cache.size();
}

void FileSecurity::ClearCache() const
{
    std::lock_guard cache(m_CacheLock);
    // Advanced even when the cache is empty, since a reader may be decoding old sets right now and
    // would otherwise cache them.
    ++m_CacheEpoch;
    m_Cache.clear();
    m_CacheUse.clear();
    m_CachedBytes = 0;
}

void FileSecurity::DropFromCache(const VorskSecurity::NetworkID& identity) const
{
    std::lock_guard cache(m_CacheLock);
    // Moves before the lookup, because the identity may be missing from the cache only while a
    // reader is still decoding it.
    ++m_CacheEpoch;
    const auto found = m_Cache.find(identity);
    if (found == m_Cache.end())
        return;
    m_CachedBytes -= found->second.Bytes;
    m_CacheUse.erase(found->second.Use);
    m_Cache.erase(found);
}

// ---- Transactions -----------------------------------------------------------------

void FileSecurity::AddDocument(std::uint32_t documentID, const SecurityAccess& access)
{
    // Checked before anything is queued, so a refused document leaves no id behind. The ids stay
    // in memory until PreCommit.
    if (documentID > DocumentSets::MAX_DOCUMENT_ID)
        throw std::out_of_range("document id beyond 24 bits");
    for (const VorskSecurity::NetworkID& identity : access.Allowed)
        m_Pending[identity].first.push_back(documentID);
    for (const VorskSecurity::NetworkID& identity : access.Denied)
        m_Pending[identity].second.push_back(documentID);
}

// Discards pending ids, so it must come before the first AddDocument. The journal begins with the
// data file's present size, to which Commit returns the file before it applies any record.
void FileSecurity::BeginTransaction()
{
    m_Transaction.Open(false);
    ResetTransactionState();
    SecurityDataGuard data(m_DataFile);
    m_Transaction.GetStream() << m_DataFile.Size();
}

// Expects the encoded bytes in m_Scratch. The record's EndOfData is still the place where they are
// to go; ApplyRecord adds their count later.
void FileSecurity::WriteRecord(const VorskSecurity::NetworkID& identity, const IndexFileStruct& record)
{
    Vorsk::BinaryStream& stream = m_Transaction.GetStream();
    stream << SECURITY_RECORD_IDENTITY << identity << record << static_cast<std::uint32_t>(m_Scratch.size());
    stream.Write(m_Scratch.data(), static_cast<std::uint32_t>(m_Scratch.size()));
}

// Turns pending ids into journal records without changing the data file or the tree. An identity
// gets a short increment if its block has room, otherwise a full snapshot in a new block. The free
// list in memory does change, which is why Rollback and ForceQuit load it again.
void FileSecurity::PreCommit(const std::atomic<bool>& stop)
{
    for (auto& [identity, pending] : m_Pending) {
        if (stop.load(std::memory_order_relaxed))
            break;
        // Documents come in increasing order; sorting keeps the gap lists
        // codable whatever the caller did.
        std::sort(pending.first.begin(), pending.first.end());
        std::sort(pending.second.begin(), pending.second.end());
        const IDList& allowed = pending.first;
        const IDList& denied = pending.second;
        m_Scratch.clear();
        IndexFileStruct record;
        const bool known = FindRecord(identity, record);
        Sets sets;
        // The full sets are decoded even if an increment will do, because a full block is replaced
        // by a snapshot of everything.
        if (known) {
            std::lock_guard index(m_IndexLock);
            ReadSets(record, sets);
        }
        if (!allowed.empty()) {
            // The list is sorted, so its last id is the largest. The maximum keeps the bound from
            // falling: with a last id of 90, a new 40 leaves it at 90.
            record.LastAllowedID = std::max(record.LastAllowedID, allowed.back());
            SecuritySetIDs(sets.Allowed, record.LastAllowedID + 1, allowed);
        }
        if (!denied.empty()) {
            record.LastDeniedID = std::max(record.LastDeniedID, denied.back());
            SecuritySetIDs(sets.Denied, record.LastDeniedID + 1, denied);
        }
        bool fits = false;
        if (known) {
            std::uint8_t flags = 0;
            if (!allowed.empty())
                flags |= DocumentSets::DELTA_ADDED;
            if (!denied.empty())
                flags |= DocumentSets::DELTA_REMOVED;
            m_Scratch.push_back(static_cast<char>(flags));
            if (!allowed.empty())
                DocumentSets::AppendIDList(m_Scratch, allowed);
            if (!denied.empty())
                DocumentSets::AppendIDList(m_Scratch, denied);
            // Room left in the block: with offset 1000, size 400 and data up to 1300, 100 bytes
            // remain, so an increment of 60 fits and one of 120 does not.
            fits = std::uint64_t(record.BlockOffset) + record.BlockSize - record.EndOfData >= m_Scratch.size();
            if (!fits) {
                // The old block is only noted, not returned to the list Allocate draws on. The
                // tree points at it until the commit, so an identity later in this loop must not
                // be given its space.
                m_FreedBlocks.push_back({record.BlockSize, record.BlockOffset});
                m_Scratch.clear();
            }
        }
        if (!fits) {
            m_Snapshots->Append(m_Scratch, sets.Allowed, true);
            m_Snapshots->Append(m_Scratch, sets.Denied, true);
            std::uint32_t size = DocumentSets::BlockReservation(static_cast<std::uint32_t>(m_Scratch.size()));
            std::uint32_t offset = 0;
            if (!m_FreeList.Allocate(size, offset, size + DocumentSets::BLOCK_SLACK))
                throw KIENoSpaceLeft(KIE_MESSAGE(KIEMessages::NO_SPACE_LEFT));
            record.BlockOffset = offset;
            record.BlockSize = size;
            // Nothing is in the new block yet, so its data ends where it starts; ApplyRecord moves
            // the end past the snapshots.
            record.EndOfData = offset;
        }
        WriteRecord(identity, record);
    }
    Vorsk::BinaryStream& stream = m_Transaction.GetStream();
    // The end record carries the free list, so Commit can run in an object that did not run
    // PreCommit itself.
    stream << SECURITY_RECORD_END << DocumentSets::EndRecordFreeList(m_FreeList, m_FreedBlocks);
    m_Transaction.Close();
    m_Pending.clear();
    m_Scratch.clear();
}

// Commit has already read the record's code. The bytes go into the block first, then the tree gets
// the new end. The write position comes from the journal, not the tree, so applying a record again
// puts the same bytes in the same place. The index lock, held throughout, lets LoadSets see the
// identity only before or after the change.
void FileSecurity::ApplyRecord(Vorsk::BinaryStream& stream)
{
    VorskSecurity::NetworkID identity;
    IndexFileStruct record;
    std::uint32_t count;
    stream >> identity >> record >> count;
    std::lock_guard index(m_IndexLock);
    DocumentSets::CopyIntoBlock(m_Transaction, m_DataFile, record.BlockOffset, record.BlockSize, record.EndOfData,
                                count);
    record.EndOfData += count;
    const auto found = m_Index->Find(identity);
    if (found.IsEnd())
        m_Index->Insert({identity, record});
    else
        m_Index->Update(found, {identity, record});
    // Done while the index lock is held, so no reader can pick up the new epoch and then the old
    // index value.
    DropFromCache(identity);
}

// Applies the journal from its start and can be repeated: after a stop, the next call returns the
// data file to its journalled size and the tree to its last committed state, then begins again.
// Without a journal it does nothing.
void FileSecurity::Commit(const std::atomic<bool>& stop)
{
    if (!m_Transaction.Exists())
        return;
    m_Transaction.Open(true);
    Vorsk::BinaryStream& stream = m_Transaction.GetStream();
    std::uint32_t dataSize;
    stream >> dataSize;
    {
        SecurityDataGuard data(m_DataFile);
        if (m_DataFile.Size() != dataSize)
            m_DataFile.Resize(dataSize);
    }
    {
        std::lock_guard index(m_IndexLock);
        m_Index->Rollback();
    }
    ClearCache();
    bool ended = false;
    while (!ended && !stop.load(std::memory_order_relaxed)) {
        std::uint32_t code;
        stream >> code;
        if (code == SECURITY_RECORD_IDENTITY)
            ApplyRecord(stream);
        else if (code == SECURITY_RECORD_END)
            ended = true;
        else
            DocumentSets::ThrowDamaged(m_Transaction.GetFileName(), "an unknown record");
        ReachKIECrashPoint(KIECrashPoint::STORE_RECORD_APPLIED);
    }
    if (!ended) {
        // Closed but not cleared, because the next Commit starts from this journal.
        m_Transaction.Close();
        return;
    }
    ClearCache();
    {
        std::lock_guard index(m_IndexLock);
        SecurityDataGuard data(m_DataFile);
        stream >> m_FreeList;
        DocumentSets::SaveFreeListIfChanged(m_FreeList, m_SavedFreeList);
        ReachKIECrashPoint(KIECrashPoint::STORE_FREE_LIST_SAVED);
        // The data is flushed before the tree commits, or a committed index value could point at
        // bytes that were not yet written.
        m_DataFile.Flush();
        ReachKIECrashPoint(KIECrashPoint::STORE_FILES_FLUSHED);
        m_Index->PreCommit();
        m_Index->Commit();
    }
    // Cleared last, so that an interruption before this point can be made good by another Commit.
    m_Transaction.Clear();
    ResetTransactionState();
    // Clearing keeps the capacity, which may have grown to the size of a large snapshot, so the
    // memory is given back here.
    m_Scratch.shrink_to_fit();
}

// Abandons the transaction: the tree returns to its last committed state, loading the free list
// undoes PreCommit's allocations, and without a journal a later Commit does nothing. Bytes already
// copied into the data file are not erased; the restored records do not reach them.
void FileSecurity::Rollback()
{
    ClearCache();
    std::lock_guard index(m_IndexLock);
    m_Index->Rollback();
    m_FreeList.Load();
    m_SavedFreeList = m_FreeList;
    m_Transaction.Clear();
    ResetTransactionState();
}

// Undoes only the changes to the free list in memory; unlike Rollback, it leaves the journal, the
// tree and the cache as they are.
void FileSecurity::ForceQuit()
{
    m_FreeList.Load();
    m_SavedFreeList = m_FreeList;
    m_FreedBlocks.clear();
}

std::uint64_t FileSecurity::GetDiskSpaceUsed() const
{
    // Takes the index lock before the data lock, as Commit and Shrink do.
    std::lock_guard index(m_IndexLock);
    SecurityDataGuard data(m_DataFile);
    return m_Index->GetDiskSpaceUsed() + m_DataFile.Allocated() +
           DocumentSets::FreeListAndJournalSpace(m_BaseName + ".pty", m_BaseName + ".str");
}

// ---- Compaction -------------------------------------------------------------------

void FileSecurity::Shrink(const std::u16string& folder, const IDList& removed, const IDPairs&,
                          const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                          const std::atomic<bool>& stop)
{
    // Writes a copy of the store to the folder without the removed documents. With none to remove,
    // the files are copied as they stand; otherwise a second store is opened there and filled
    // through transactions of its own.
    const std::string target = Platform::NarrowToUtf8(folder);

    if (removed.empty()) {
        // The index lock, then the data lock, for the whole close, copy and
        // reopen: no query meets a closed tree or file.
        std::lock_guard index(m_IndexLock);
        SecurityDataGuard data(m_DataFile);
        m_Index.reset();
        m_DataFile.Close();
        try {
            DocumentSets::CopyStoreFiles(m_BaseName, "Security", target);
        } catch (...) {
            // The store must be open again before the error reaches the caller, since queries go
            // on using this object.
            OpenData();
            OpenIndex();
            throw;
        }
        OpenData();
        OpenIndex();
        ClearCache();
        DocumentSets::ReportProgress(progress, 1.0);
        return;
    }

    const KeywordIndexEngineInternalConfig copy = DocumentSets::ConfigForFolder(m_Config, folder);

    FileSecurity compacted(copy, false);
    compacted.BeginTransaction();
    bool stopped = false;
    {
        std::unique_lock index(m_IndexLock);
        const std::uint32_t count = m_Index->Size();
        // Progress is reported about every twentieth of the identities: 250 give a step of 12.
        // Below 20 the product truncates to 0, and the minimum of 1 keeps the modulo from dividing
        // by zero.
        std::uint32_t step = static_cast<std::uint32_t>(count * 0.05);
        if (step < 1)
            step = 1;
        std::uint32_t at = 0;
        Sets sets;
        for (auto record = std::as_const(*m_Index).Begin(); !record.IsEnd(); ++record, ++at) {
            if (stop.load(std::memory_order_relaxed)) {
                stopped = true;
                break;
            }
            // Other users get in between identities.
            index.unlock();
            index.lock();
            if (at % step == 0)
                DocumentSets::ReportProgress(progress, static_cast<double>(at) / count);
            const VorskSecurity::NetworkID identity = record->first;
            ReadSets(record->second, sets);
            auto& pending = compacted.m_Pending[identity];
            DocumentSets::AppendRenumbered(sets.Allowed, removed, pending.first);
            DocumentSets::AppendRenumbered(sets.Denied, removed, pending.second);
            // An identity left with no document has no record in the copy.
            if (pending.first.empty() && pending.second.empty())
                compacted.m_Pending.erase(identity);
            // Committing in batches bounds the pending ids held in memory. The test for 0 keeps
            // the first identity from forming a batch alone. The index lock is released while the
            // copy commits, so queries on this store can go on.
            if (at > 0 && at % SECURITY_BATCH == 0) {
                index.unlock();
                if (!stop.load(std::memory_order_relaxed)) {
                    compacted.PreCommit(stop);
                    compacted.Commit(stop);
                    compacted.BeginTransaction();
                }
                index.lock();
            }
        }
    }
    if (!stopped && !stop.load(std::memory_order_relaxed)) {
        compacted.PreCommit(stop);
        compacted.Commit(stop);
    }
    // Only the open transaction is undone. Batches committed earlier stay in the copy, so after a
    // stop the folder may hold just part of the store.
    if (stopped || stop.load(std::memory_order_relaxed))
        compacted.Rollback();
    ClearCache();
    DocumentSets::ReportProgress(progress, 1.0);
}

} // namespace Tolvan
