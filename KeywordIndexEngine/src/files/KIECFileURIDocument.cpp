// The URI store: its files, transactions, id counter, additions and the
// extended information with its cache.

#include "KIECFileURIRecordTree.h"
#include "KIECrashPoints.h"

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskPath.h>

#include <cstring>

namespace Tolvan {

namespace Detail {

namespace {

// Key bytes carry no alignment promise, so numbers go in and out through memcpy. The byte order is
// the machine's own, the same in StoreU16 and LoadU16.
void StoreU16(std::uint8_t* at, std::uint16_t value)
{
    std::memcpy(at, &value, 2);
}
std::uint16_t LoadU16(const std::uint8_t* at)
{
    std::uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

} // namespace

// Lays a key out as three 16-bit ids at offsets 0, 2 and 4, the address length at 6 and the
// address bytes from FIXED_SIZE on. The buffer size passed is not looked at: the caller provides
// FIXED_SIZE plus the address length.
void URIRecordKeyTraits::Write(const URIRecordKey& key, std::uint8_t* buffer, std::uint32_t)
{
    StoreU16(buffer, key.Source.GetPhysicalIndexID());
    StoreU16(buffer + 2, key.Source.GetCollectionID());
    StoreU16(buffer + 4, key.Source.GetSourceID());
    // The length field has 16 bits, so an address must stay below 65536 bytes to be read back
    // whole.
    StoreU16(buffer + 6, static_cast<std::uint16_t>(key.Address.size()));
    if (!key.Address.empty())
        std::memcpy(buffer + FIXED_SIZE, key.Address.data(), key.Address.size());
}

// Returns the bytes consumed, so that the caller can find what follows the key. Both the fixed
// part and the address are checked against `size` before they are read; a key that is cut short
// throws.
std::uint32_t URIRecordKeyTraits::Read(URIRecordKey& key, const std::uint8_t* data, std::uint32_t size)
{
    if (size < FIXED_SIZE)
        VorskBTree::Detail::ThrowEndOfData();
    const std::uint16_t length = LoadU16(data + 6);
    // The subtraction cannot wrap, since the check above has shown that `size` is at least
    // FIXED_SIZE.
    if (size - FIXED_SIZE < length)
        VorskBTree::Detail::ThrowEndOfData();
    key.Source = SourceKey(LoadU16(data), LoadU16(data + 2), LoadU16(data + 4));
    key.Address.assign(reinterpret_cast<const char*>(data + FIXED_SIZE), length);
    return FIXED_SIZE + length;
}

std::uint32_t URIRecordValueTraits::Read(Value& value, const std::uint8_t* data, std::uint32_t size)
{
    if (size < Value::STORED_SIZE)
        VorskBTree::Detail::ThrowEndOfData();
    value.Load(data);
    return Value::STORED_SIZE;
}

// Orders by physical index, collection and source, then by address bytes. The records of one
// source therefore lie together, and within it those that share an address prefix; the listings
// and deletions stop at the first record outside their range because of this.
bool URIRecordKeyLess::operator()(const VorskBTree::Record& a, const VorskBTree::Record& b) const
{
    // Keys shorter than their fixed part come from damaged pages only; they
    // order first, never read past.
    if (a.KeySize < URIRecordKeyTraits::FIXED_SIZE || b.KeySize < URIRecordKeyTraits::FIXED_SIZE)
        return a.KeySize < b.KeySize;
    // The ids are compared as numbers, not as bytes: on a little-endian machine 256 is stored as
    // 00 01 and would sort before 1, stored as 01 00.
    for (std::uint32_t at = 0; at < 6; at += 2) {
        const std::uint16_t x = LoadU16(a.Key + at);
        const std::uint16_t y = LoadU16(b.Key + at);
        if (x != y)
            return x < y;
    }
    // The stored length is capped by the bytes the key really has, so a damaged length cannot lead
    // the comparison past the key.
    const std::uint32_t x = std::min<std::uint32_t>(LoadU16(a.Key + 6), a.KeySize - URIRecordKeyTraits::FIXED_SIZE);
    const std::uint32_t y = std::min<std::uint32_t>(LoadU16(b.Key + 6), b.KeySize - URIRecordKeyTraits::FIXED_SIZE);
    const int order = std::memcmp(a.Key + URIRecordKeyTraits::FIXED_SIZE, b.Key + URIRecordKeyTraits::FIXED_SIZE,
                                  std::min(x, y));
    // When one address is a prefix of the other, the shorter comes first: "d/c" before "d/c/x".
    return order != 0 ? order < 0 : x < y;
}

} // namespace Detail

namespace {

// The bytes an entry of the extended-information cache counts for.
std::uint64_t MeasuredCacheSize(const URIStoreRecords::CachedExtendedInfo& info)
{
    // The same sum is added when an entry goes into the cache and subtracted when it is dropped,
    // so an entry must not change while it is cached, or m_CacheBytes drifts. Strings count by
    // their length in characters.
    std::uint64_t size = 4 + info.ETag.size() + info.DocumentURI.size() + info.URICaption.size();
    for (const VorskSecurity::NetworkID& identity : info.Access.Allowed)
        size += identity.GetStreamedSize();
    for (const VorskSecurity::NetworkID& identity : info.Access.Denied)
        size += identity.GetStreamedSize();
    return size;
}

// Holds the configuration's read lock for a scope, so that it is released also when reading a
// setting or building from it throws. Only a reference is kept: the configuration must outlive the
// lock.
class ConfigReadLock {
public:
    explicit ConfigReadLock(const KeywordIndexEngineContainerConfig& config) : m_Config(config) { config.ReadLock(); }
    ~ConfigReadLock() { m_Config.ReadUnlock(); }
    ConfigReadLock(const ConfigReadLock&) = delete;
    ConfigReadLock& operator=(const ConfigReadLock&) = delete;

private:
    const KeywordIndexEngineContainerConfig& m_Config;
};

using InfoFileLock = VorskThread::CriticalSectionLock;

// A file that does not exist counts as 0, so that callers may add up names that are there only at
// times.
std::uint64_t URIStoreFileSize(const std::string& name)
{
    const VorskFile::PathT<char> path(name);
    return path.IsFile() ? path.Size() : 0;
}

} // namespace

// ---- Values --------------------------------------------------------------------

void KIECFileURIDocument::KIECURIValueStruct::Store(std::uint8_t* bytes) const
{
    // The fields are copied one by one to fixed offsets, 31 bytes in all (seven of 4 bytes, one of
    // 2, one of 1), so no padding reaches the disk. Tree records and log records share this
    // layout, and Load must mirror it offset by offset.
    std::memcpy(bytes, &DocID, 4);
    std::memcpy(bytes + 4, &InfoPosition, 4);
    std::memcpy(bytes + 8, &InfoSize, 4);
    std::memcpy(bytes + 12, &ModifiedDate, 4);
    std::memcpy(bytes + 16, &CRC, 4);
    std::memcpy(bytes + 20, &Depth, 4);
    std::memcpy(bytes + 24, &RetrievedDate, 4);
    std::memcpy(bytes + 28, &DeleteCount, 2);
    bytes[30] = Flags;
}

void KIECFileURIDocument::KIECURIValueStruct::Load(const std::uint8_t* bytes)
{
    std::memcpy(&DocID, bytes, 4);
    std::memcpy(&InfoPosition, bytes + 4, 4);
    std::memcpy(&InfoSize, bytes + 8, 4);
    std::memcpy(&ModifiedDate, bytes + 12, 4);
    std::memcpy(&CRC, bytes + 16, 4);
    std::memcpy(&Depth, bytes + 20, 4);
    std::memcpy(&RetrievedDate, bytes + 24, 4);
    std::memcpy(&DeleteCount, bytes + 28, 2);
    Flags = bytes[30];
}

// ---- Opening --------------------------------------------------------------------

KIECFileURIDocument::KIECFileURIDocument(const KeywordIndexEngineContainerConfig& config, bool readOnly)
    : m_Config(config), m_ReadOnly(readOnly)
{
    std::uint32_t growSize;
    {
        // Paths and sizes are read under one lock, so that they belong to the same state of the
        // configuration. The id counter is not read here: m_CurrentDocID is set by RecoveryDone,
        // once the tree has its final content.
        const ConfigReadLock lock(config);
        m_BaseName = Detail::URIStoreBaseName(config.GetIndexFilesPathAsString());
        growSize = config.GetURIInfoGrowSize();
        m_CacheLimit = config.GetURIInfoCacheSize();
        m_Tree = std::make_unique<Detail::URIRecordTree>(m_BaseName + ".uri", config.GetURICacheSize(), readOnly);
    }
    m_Files = std::make_unique<Detail::URIStoreFiles>(m_BaseName, growSize);
    m_Log = std::make_unique<KIETransaction>(m_BaseName + ".trn", true);
    m_BlockWriter = std::make_unique<Detail::URIBlockWriter>();
    VorskFile::LockingCFileGrowT<unsigned int>& info = m_Files->Info;
    if (readOnly) {
        // Opening for reading needs an existing file, so a missing ".info" is first opened for
        // writing and closed again.
        if (!VorskFile::PathT<char>(info.GetFileName()).IsFile()) {
            info.Open(VorskFile::CFileBase::MODE_READ_WRITE);
            info.Close();
        }
        info.Open(VorskFile::CFileBase::MODE_READ);
    } else {
        info.Open(VorskFile::CFileBase::MODE_READ_WRITE);
    }
}

KIECFileURIDocument::~KIECFileURIDocument() = default;

std::int32_t KIECFileURIDocument::Release() const noexcept
{
    // The count is kept in a local because no member may be touched once the object has deleted
    // itself.
    const std::int32_t count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

void KIECFileURIDocument::CheckWritable() const
{
    if (m_ReadOnly)
        throw KIEIndexReadOnly();
}

// ---- Counter --------------------------------------------------------------------

void KIECFileURIDocument::RetrieveCurrentDocID()
{
    // The counter is an ordinary tree record under a reserved key whose DocID is the next id to
    // hand out. A store without it starts at 0 and gets the record at once. The caller holds
    // m_MainLock.
    const auto found = m_Tree->Find(Detail::CounterRecordKey());
    if (found.IsEnd()) {
        m_CurrentDocID = 0;
        KIECURIValueStruct counter;
        counter.DocID = 0;
        m_Tree->Insert({Detail::CounterRecordKey(), counter});
        return;
    }
    m_CurrentDocID = found->second.DocID;
}

void KIECFileURIDocument::SaveCurrentDocID()
{
    const auto found = m_Tree->Find(Detail::CounterRecordKey());
    KIECURIValueStruct counter;
    if (found.IsEnd()) {
        counter.DocID = m_CurrentDocID;
        m_Tree->Insert({Detail::CounterRecordKey(), counter});
        return;
    }
    // The stored record is taken over and only its DocID replaced, so its other fields stay as
    // they were.
    counter = found->second;
    counter.DocID = m_CurrentDocID;
    m_Tree->Update(found, {Detail::CounterRecordKey(), counter});
}

void KIECFileURIDocument::RecoveryDone()
{
    // Retrieving the counter may insert its record, which a read-only store must not do.
    if (m_ReadOnly)
        return;
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    RetrieveCurrentDocID();
}

// ---- Transactions ---------------------------------------------------------------

void KIECFileURIDocument::BeginTransaction()
{
    CheckWritable();
    m_Log->Open(false);
    const InfoFileLock lock(m_Files->Info.GetCriticalSection());
    // The log starts with the size ".info" has now. ReplayLog cuts the file back to it, which lets
    // a replay that was interrupted begin again from the same state.
    m_Log->GetStream() << static_cast<std::uint32_t>(m_Files->Info.Size());
    Testing::ReachKIECrashPoint(Testing::KIECrashPoint::URI_STORE_BEGUN);
}

void KIECFileURIDocument::PreCommit()
{
    CheckWritable();
    // A commit that follows another one while the container stops finds no
    // transaction begun (the container begins none once it is stopping):
    // an empty one is begun, so that the log is written, not the closed
    // replay's reading stream.
    if (!m_Log->IsOpen())
        BeginTransaction();
    {
        // The counter goes into the tree before the tree's own pre-commit, so that the ids handed
        // out and the records that use them are committed together.
        const VorskThread::CriticalSectionLock lock(m_MainLock);
        SaveCurrentDocID();
        m_Tree->PreCommit();
    }
    Testing::ReachKIECrashPoint(Testing::KIECrashPoint::URI_STORE_TREE_PRECOMMITTED);
    Vorsk::BinaryStream& stream = m_Log->GetStream();
    // The end mark separates the records from the free list: ReplayLog reads records until it
    // meets the mark and takes what follows as the list.
    stream << std::uint32_t(LOG_END);
    stream << static_cast<const VorskFile::EmptyListT<std::uint32_t>&>(m_Files->FreeList);
    m_Log->Close();
    Testing::ReachKIECrashPoint(Testing::KIECrashPoint::URI_STORE_PRECOMMITTED);
}

// Carries the logged blocks over into ".info", then saves the free list and deletes the log. It
// can be repeated from the start until the log is gone: the file is cut back first, and each block
// goes to the position stored in its value.
void KIECFileURIDocument::ReplayLog()
{
    VorskFile::LockingCFileGrowT<unsigned int>& info = m_Files->Info;
    m_Log->Open(true);
    Vorsk::BinaryStream& stream = m_Log->GetStream();
    std::uint32_t startSize;
    stream >> startSize;
    {
        const InfoFileLock lock(info.GetCriticalSection());
        // Blocks an interrupted replay wrote past the start are dropped.
        if (info.Size() != startSize)
            info.Resize(startSize, true);
    }
    // Blocks handed out one after the other lie one after the other: they
    // are gathered and written in one call.
    std::string run;
    std::uint32_t runStart = 0;
    const auto writeRun = [&] {
        if (run.empty())
            return;
        const InfoFileLock lock(info.GetCriticalSection());
        info.Seek(runStart, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
        info.Write(run.data(), 1, static_cast<std::uint32_t>(run.size()));
        run.clear();
    };
    std::uint8_t valueBytes[KIECURIValueStruct::STORED_SIZE];
    std::string block;
    for (;;) {
        std::uint32_t tag;
        stream >> tag;
        if (tag == LOG_END)
            break;
        if (tag != LOG_RECORD)
            continue; // an unknown word is skipped
        stream.Read(valueBytes, sizeof valueBytes);
        KIECURIValueStruct value;
        value.Load(valueBytes);
        std::uint32_t length;
        stream >> length;
        // The length comes from a file, so it is checked before the block is sized by it.
        m_Log->CheckBytesLeft(length);
        block.resize(length);
        if (length != 0)
            stream.Read(block.data(), length);
        // Additions that are not indexed are logged without a block and have nothing to write to
        // ".info".
        if (length == 0)
            continue;
        // A block joins the run only if it starts where the run ends. With a run of 100 bytes at
        // 500, a block at 600 is appended; one at 900 first has the run written and then starts
        // its own. The sum is taken in 64 bits so that it cannot wrap.
        if (run.empty() || std::uint64_t(runStart) + run.size() != value.InfoPosition) {
            writeRun();
            runStart = value.InfoPosition;
        }
        run += block;
        // Bounds the memory a long run takes. The next block finds the run empty and sets runStart
        // anew, even if it follows directly.
        if (run.size() >= REPLAY_RUN_SIZE)
            writeRun();
    }
    writeRun();
    Testing::ReachKIECrashPoint(Testing::KIECrashPoint::URI_STORE_REPLAYED);
    stream >> static_cast<VorskFile::EmptyListT<std::uint32_t>&>(m_Files->FreeList);
    const InfoFileLock lock(info.GetCriticalSection());
    // ".info" reaches the disk before the log that could rewrite it goes.
    info.Flush();
    m_Files->FreeList.Save();
    Testing::ReachKIECrashPoint(Testing::KIECrashPoint::URI_STORE_FREE_LIST_SAVED);
    // The log goes last: as long as it exists, Commit replays it in full.
    m_Log->Close();
    m_Log->Clear();
    Testing::ReachKIECrashPoint(Testing::KIECrashPoint::URI_STORE_LOG_DELETED);
}

void KIECFileURIDocument::Commit()
{
    CheckWritable();
    // The log may be gone already when an earlier commit was cut short after the replay; then only
    // the tree is left to commit.
    if (m_Log->Exists())
        ReplayLog();
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    m_Tree->Commit();
    // Until here the pending entries answer LoadExtendedInfo. They may go only now that ".info"
    // holds their blocks.
    m_Pending.clear();
}

void KIECFileURIDocument::DiscardLog()
{
    m_Log->Clear();
}

void KIECFileURIDocument::Rollback()
{
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    {
        // The cache is searched by document id alone, so entries from the abandoned state must not
        // stay. The locks are taken in the order LoadExtendedInfo uses, m_MainLock before
        // m_CacheLock.
        const VorskThread::CriticalSectionLock cacheLock(m_CacheLock);
        m_Cache.Clear();
        m_CacheBytes = 0;
    }
    m_Pending.clear();
    if (m_ReadOnly)
        return;
    m_Tree->Rollback();
    Testing::ReachKIECrashPoint(Testing::KIECrashPoint::URI_STORE_ROLLED_BACK);
    // Loading the saved list undoes the allocations and releases made in memory since.
    // m_CurrentDocID is not set back here; RecoveryDone reads it from the tree.
    m_Files->FreeList.Load();
    DiscardLog();
}

// ---- Adding -----------------------------------------------------------------------

void KIECFileURIDocument::AddURI(const std::u16string& uri, const SourceKey& key, const DocumentConstPtr& document,
                                 std::uint32_t& documentID, bool indexed)
{
    CheckWritable();
    // An addition belongs to a transaction: its block exists only in the
    // log until Commit.
    if (!m_Log->IsOpen())
        throw KIEIndexNotStarted();
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    // NO_DOCUMENT stands for "no id" in the lookups and can never be given to a document, so the
    // counter stops there.
    if (m_CurrentDocID == NO_DOCUMENT)
        throw KIETooManyDocuments(KIE_MESSAGE(KIEMessages::TOO_MANY_DOCUMENTS));
    if (m_Tree->GetMaxRecordSize() < uri.size() + 37)
        throw KIECannotAddDocumentToFileURI(KIE_MESSAGE(KIEMessages::URL_TOO_LONG, uri));
    const Detail::URIRecordKey recordKey{key, Detail::URIStoreAddress(uri)};

    const Document& source = *document;
    KIECURIValueStruct value;
    value.DocID = m_CurrentDocID;
    documentID = value.DocID;
    // The counter moves on at once: an addition that fails further down leaves its id unused.
    ++m_CurrentDocID;
    value.ModifiedDate = source.ModifiedDate().UTCTime();
    value.CRC = source.CRC();
    value.Depth = source.Depth();
    value.RetrievedDate = source.RetrievedDate().UTCTime();
    value.DeleteCount = source.DeleteCount();
    value.Set(KIECURIValueStruct::IS_ATTACHMENT, source.IsAttachment());
    value.Set(KIECURIValueStruct::IS_REFERENCE, source.IsReference());
    value.Set(KIECURIValueStruct::CONVERSION_FAILED, source.ConversionFailed());
    value.Set(KIECURIValueStruct::IS_FIXED_RESULT, source.IsFixedResult());
    value.Set(KIECURIValueStruct::INDEXED, indexed);

    Vorsk::SmartPtr<CachedExtendedInfo> info;
    std::string block;
    if (indexed) {
        info = new CachedExtendedInfo;
        info->DocumentID = value.DocID;
        info->ETag = source.ETag();
        // The URI arrives as the source is keyed (folded for a source that
        // ignores case); the document keeps the crawler's spelling.
        if (source.URI() != uri)
            info->DocumentURI = source.URI();
        info->URICaption = source.URICaption();
        info->Access = source.DocumentSecurity();
        block = m_BlockWriter->Compress(*info);
        std::uint32_t size = static_cast<std::uint32_t>(block.size());
        std::uint32_t position = 0;
        // This only reserves the place. The bytes go to the log below and reach ".info" in
        // ReplayLog.
        if (!m_Files->FreeList.Allocate(size, position, size))
            throw KIENoSpaceLeft(KIE_MESSAGE(KIEMessages::NO_SPACE_LEFT));
        value.InfoPosition = position;
        value.InfoSize = size;
    }

    std::uint8_t valueBytes[KIECURIValueStruct::STORED_SIZE];
    value.Store(valueBytes);
    Vorsk::BinaryStream& stream = m_Log->GetStream();
    // The order is tag, value, block length, block, as ReplayLog reads it. The length is written
    // even when it is 0, or the reader would take the next tag for it.
    stream << std::uint32_t(LOG_RECORD);
    stream.Write(valueBytes, sizeof valueBytes);
    stream << static_cast<std::uint32_t>(block.size());
    if (!block.empty())
        stream.Write(block.data(), static_cast<std::uint32_t>(block.size()));

    m_Tree->Insert({recordKey, value});
    // The block cannot be read from ".info" before the commit, so the entry is kept in memory for
    // LoadExtendedInfo.
    if (indexed)
        m_Pending[value.DocID] = info;
}

// ---- Extended information -------------------------------------------------------

Vorsk::SmartPtr<KIECFileURIDocument::CachedExtendedInfo>
KIECFileURIDocument::LoadExtendedInfo(const KIECURIValueStruct& value) const
{
    // The lookups call this with m_MainLock already held, so the same thread takes that lock a
    // second time here. The order is main, info, cache.
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    VorskFile::LockingCFileGrowT<unsigned int>& info = m_Files->Info;
    const InfoFileLock infoLock(info.GetCriticalSection());
    const VorskThread::CriticalSectionLock cacheLock(m_CacheLock);

    // Pending entries are asked first, because their position in ".info" does not hold their block
    // yet. The caller gets a copy; a cached entry, by contrast, is shared with the cache and must
    // only be read.
    const auto pending = m_Pending.find(value.DocID);
    if (pending != m_Pending.end())
        return Vorsk::SmartPtr<CachedExtendedInfo>(new CachedExtendedInfo(*pending->second));

    if (Vorsk::SmartPtr<CachedExtendedInfo> cached = m_Cache.Find(value.DocID))
        return cached;

    std::string block(value.InfoSize, '\0');
    info.Seek(value.InfoPosition, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
    if (value.InfoSize != 0)
        info.Read(block.data(), 1, value.InfoSize, true);
    Vorsk::SmartPtr<CachedExtendedInfo> loaded(new CachedExtendedInfo);
    loaded->Load(block);
    // Set before the insertion: the cache is handed nothing but the entry, and finds it by this id
    // later.
    loaded->DocumentID = value.DocID;

    // Room is made here, so that the cache's own count limit never drops
    // an entry this store does not account for.
    if (m_Cache.Size() >= m_Cache.Capacity()) {
        if (const auto oldest = m_Cache.DropLeastRecentlyUsed())
            m_CacheBytes -= MeasuredCacheSize(*oldest);
    }
    m_Cache.Insert(loaded);
    m_CacheBytes += MeasuredCacheSize(*loaded);
    // This may drop the new entry too: with a limit of 1000, one that measures 1200 empties the
    // cache. The returned pointer keeps it alive for the caller.
    ManageCacheSize(m_CacheLimit);
    return loaded;
}

void KIECFileURIDocument::ManageCacheSize(std::uint32_t limit) const
{
    while (m_CacheBytes > limit || m_Cache.Size() > CACHE_MAXIMUM_COUNT) {
        const auto oldest = m_Cache.DropLeastRecentlyUsed();
        // An empty cache ends the loop even if the byte count is off; setting it to 0 brings both
        // back in step. The caller holds m_CacheLock.
        if (!oldest) {
            m_CacheBytes = 0;
            break;
        }
        m_CacheBytes -= MeasuredCacheSize(*oldest);
    }
}

void KIECFileURIDocument::DeleteExtendedInfo(const KIECURIValueStruct& value)
{
    m_Pending.erase(value.DocID);
    // A fixed result kept as a placeholder has given its block back already, and freeing it twice
    // would hand the same space to two documents.
    if (value.InfoPosition == NO_POSITION)
        return;
    // The cache keeps its entry: ids are not handed out twice while the
    // store is open, so it is never asked for again.
    m_Files->FreeList.Free(value.InfoSize, value.InfoPosition);
}

// ---- Size ---------------------------------------------------------------------------

std::uint32_t KIECFileURIDocument::GetNumberOfDocumentsInIndex() const
{
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    const std::uint32_t records = m_Tree->Size();
    // The counter record is not a document. Without the test for 0, an empty tree would give
    // 4294967295.
    return records == 0 ? 0 : records - 1;
}

std::uint64_t KIECFileURIDocument::GetDiskSpaceUsed() const
{
    const VorskThread::CriticalSectionLock lock(m_MainLock);
    std::uint64_t total = m_Tree->GetDiskSpaceUsed();
    {
        const InfoFileLock infoLock(m_Files->Info.GetCriticalSection());
        total += m_Files->Info.Size();
    }
    const std::string pty = m_BaseName + ".pty";
    // The ".new" and ".tmp" names need not exist and then add nothing.
    total += URIStoreFileSize(pty) + URIStoreFileSize(pty + ".new") + URIStoreFileSize(pty + ".tmp");
    total += URIStoreFileSize(m_BaseName + ".trn");
    return total;
}

} // namespace Tolvan
