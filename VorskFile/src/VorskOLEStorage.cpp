/*
 * Opens an OLE structured storage document and gives access to its storages, streams and property
 * sets. The RootStorage constructor validates the header and loads both allocation tables;
 * directory entries and stream data are then fetched on demand through those tables. Each Storage
 * lists its direct children when it is constructed and shares one RootStorage, and therefore one
 * source stream and its read position, with the storages opened from it. Data that ends early is
 * mostly tolerated and gives shorter tables or streams, while a chain or storage tree that loops
 * back on itself raises CorruptedStorageOLEException.
 */
#include <VorskFile/VorskOLEStorage.h>

#include <VorskFile/VorskDiskBuffer.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskOLEExceptions.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskString.h>
#include "VorskOLEBytes.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace VorskFile::OLE {

const std::u16string Storage::RootStorage::ROOT_STORAGE_NAME = u"Root Entry";

namespace {

using Bytes::BYTE_ORDER_MARK;
using Bytes::LoadU16;
using Bytes::LoadU32;

// Header fields.
constexpr std::uint32_t HEADER_BYTE_ORDER = 28;
constexpr std::uint32_t HEADER_SECTOR_SHIFT = 30;
constexpr std::uint32_t HEADER_MINI_SECTOR_SHIFT = 32;
constexpr std::uint32_t HEADER_FAT_SECTORS = 44;
constexpr std::uint32_t HEADER_FIRST_DIRECTORY_SECTOR = 48;
constexpr std::uint32_t HEADER_MINI_STREAM_CUTOFF = 56;
constexpr std::uint32_t HEADER_FIRST_MINI_FAT_SECTOR = 60;
constexpr std::uint32_t HEADER_MINI_FAT_SECTORS = 64;
constexpr std::uint32_t HEADER_FIRST_DIFAT_SECTOR = 68;
constexpr std::uint32_t HEADER_DIFAT = 76;
// A count, unlike the offsets above: 109 four-byte entries starting at offset 76 end exactly at
// byte 512.
constexpr std::uint32_t HEADER_DIFAT_ENTRIES = 109;

constexpr std::uint16_t MIN_SECTOR_SHIFT = 9;  // 512 bytes
constexpr std::uint16_t MAX_SECTOR_SHIFT = 12; // 4096 bytes
constexpr std::uint16_t MIN_MINI_SECTOR_SHIFT = 6; // 64 bytes
constexpr std::uint16_t MAX_MINI_SECTOR_SHIFT = 9; // 512 bytes

// The short-sector stream and the property streams are read into
// disk-spilling buffers of these sizes.
constexpr std::uint32_t SPILL_CHUNK_SIZE = 32768;
constexpr std::uint32_t SPILL_MEMORY_LIMIT = 262144;

// The empty check must come first because name[0] is inspected next. The CONTENTS comparison
// ignores case.
bool IsPropertyStreamName(const std::u16string& name)
{
    return (!name.empty() && name[0] == PropertyStorage::W_NAME_PREFIX) || Vorsk::WNoCase::IsEqual(name, u"CONTENTS");
}

} // namespace

// ---- Directory entries ----------------------------------------------------------------------

std::uint32_t Storage::RootStorage::DirectoryEntry::U32(std::uint32_t offset) const
{
    return LoadU32(m_Bytes + offset);
}

std::u16string Storage::RootStorage::DirectoryEntry::Name() const
{
    // The length field counts bytes, so it is halved to get UTF-16 units, and the cap of 32 keeps
    // the loop inside the 64 bytes that precede the field. A stored length of 10 gives 5 units:
    // four characters and a terminator.
    const std::size_t units = std::min<std::size_t>(LoadU16(m_Bytes + 64) / 2, 32);
    std::u16string name(units, u'\0');
    for (std::size_t i = 0; i < units; ++i)
        name[i] = static_cast<char16_t>(LoadU16(m_Bytes + 2 * i));
    // Strips the terminator that the stored length includes, plus further trailing nulls. A name
    // made up of nulls becomes empty, and GetChild then leaves the entry out.
    while (!name.empty() && name.back() == u'\0')
        name.pop_back();
    return name;
}

// ---- Opening --------------------------------------------------------------------------------

Storage::RootStorage::RootStorage(const std::string& tempPath, Vorsk::BinaryStreamBuf& source)
    : m_TempPath(tempPath), m_Source(source), m_SourceSize(source.Size())
{
    if (m_SourceSize < HEADER_SIZE)
        throw NotAStorageOLEException();
    // The header is read where the caller stands; every later read seeks to
    // an absolute offset.
    m_Source.Read(m_Header, HEADER_SIZE);
    if (!IsStructuredStorage(m_Header))
        throw NotAStorageOLEException();
    if (LoadU16(m_Header + HEADER_BYTE_ORDER) != BYTE_ORDER_MARK)
        throw CorruptedStorageOLEException();

    const std::uint16_t sectorShift = LoadU16(m_Header + HEADER_SECTOR_SHIFT);
    const std::uint16_t miniSectorShift = LoadU16(m_Header + HEADER_MINI_SECTOR_SHIFT);
    // These bounds must hold before the shifts are used: they keep both sizes powers of two and
    // the divisors below nonzero. A sector shift of 9 gives 512-byte sectors with 128 table
    // entries each.
    if (sectorShift < MIN_SECTOR_SHIFT || sectorShift > MAX_SECTOR_SHIFT ||
        miniSectorShift < MIN_MINI_SECTOR_SHIFT || miniSectorShift > MAX_MINI_SECTOR_SHIFT)
        throw CorruptedStorageOLEException();
    m_SectorSize = 1u << sectorShift;
    m_MiniSectorSize = 1u << miniSectorShift;
    m_DirEntriesPerSector = m_SectorSize / DirectoryEntry::SIZE;
    m_TableEntriesPerSector = m_SectorSize / 4;
    m_MiniStreamCutoff = HeaderU32(HEADER_MINI_STREAM_CUTOFF);
    // Sector 0 follows the header's sector; a last sector cut short counts.
    m_DataSectors = (m_SourceSize - std::min<std::uint64_t>(m_SourceSize, m_SectorSize) + m_SectorSize - 1) /
                    m_SectorSize;
    // One sector of working space shared by ReadFATSector and ReadMiniFAT. Its content lasts only
    // until the next read into it.
    m_Scratch = std::make_unique_for_overwrite<std::uint8_t[]>(m_SectorSize);

    // The order matters: the mini FAT is itself stored as a chain of sectors, and ReadMiniFAT
    // follows that chain through m_FAT.
    ReadFAT();
    ReadMiniFAT();
}

Storage::RootStorage::~RootStorage() = default;

// Accepts either of two signatures. The caller must supply at least OLE_SIG_SIZE readable bytes.
bool Storage::RootStorage::IsStructuredStorage(const std::uint8_t* header)
{
    return std::memcmp(header, OLE_SIG, OLE_SIG_SIZE) == 0 || std::memcmp(header, OLE_SIG_BETA_2, OLE_SIG_SIZE) == 0;
}

std::uint32_t Storage::RootStorage::HeaderU32(std::uint32_t offset) const
{
    return LoadU32(m_Header + offset);
}

// Reads one whole sector or reports false, so a last sector that is cut short fails here.
// ReadStreamInternal does not use this method and can still copy the bytes such a sector has.
// After a failure the destination may be partly overwritten.
bool Storage::RootStorage::ReadSector(std::uint32_t sector, std::uint8_t* destination) const
{
    const std::uint64_t offset = GetSectorOffset(sector);
    if (offset + m_SectorSize > m_SourceSize)
        return false;
    try {
        m_Source.SeekG(static_cast<std::uint32_t>(offset));
        m_Source.Read(destination, m_SectorSize);
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
        return false;
    } catch (const SeekOutOfRangeException&) {
        return false;
    }
    return true;
}

// Appends the sector's entries to m_FAT, whose index is the sector number. Sectors must therefore
// be added in the order in which they are listed. Nothing is appended when the read fails.
bool Storage::RootStorage::ReadFATSector(std::uint32_t sector)
{
    if (!ReadSector(sector, m_Scratch.get()))
        return false;
    for (std::uint32_t i = 0; i < m_TableEntriesPerSector; ++i)
        m_FAT.push_back(LoadU32(m_Scratch.get() + 4 * i));
    return true;
}

// Builds m_FAT from the sector list in the header, then from the extension sectors. The table may
// end up shorter than the header claims, so code that follows a chain has to compare the index
// with m_FAT.size() first.
void Storage::RootStorage::ReadFAT()
{
    const std::uint32_t tableSectors = std::min(HeaderU32(HEADER_FAT_SECTORS), MAX_TABLE_SECTORS);
    // Entries for sectors beyond the data describe nothing: the table stops
    // growing once it covers the data, however many sectors the header
    // claims (and however often the same sector is listed).
    const auto covered = [&] { return m_FAT.size() >= m_DataSectors; };
    // Coverage is tested between sectors, so the table can overshoot the data by less than one
    // sector of entries. With 1000 data sectors and 128 entries per sector, growth stops after 8
    // sectors, at 1024 entries.
    m_FAT.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(std::uint64_t(tableSectors) * m_TableEntriesPerSector,
                                m_DataSectors + m_TableEntriesPerSector)));

    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < HEADER_DIFAT_ENTRIES && count < tableSectors && !covered(); ++i) {
        const std::uint32_t sector = HeaderU32(HEADER_DIFAT + 4 * i);
        // An unreadable sector ends the table instead of being skipped, because skipping it would
        // shift the later entries to wrong sector numbers.
        if (sector == FREE_SECT || !ReadFATSector(sector))
            return;
        ++count;
    }

    // The rest of the list lives in a chain of extension sectors, each
    // ending with the index of the next one.
    std::uint32_t extension = HeaderU32(HEADER_FIRST_DIFAT_SECTOR);
    std::unordered_set<std::uint32_t> visited;
    // The list needs a buffer of its own: ReadFATSector overwrites m_Scratch while this list is
    // still being walked.
    std::vector<std::uint8_t> listed(m_SectorSize);
    while (extension != END_OF_CHAIN && count < tableSectors && !covered()) {
        // Meeting an extension sector a second time means the list loops, which is treated as
        // corruption, whereas an unreadable extension just ends the table.
        if (!visited.insert(extension).second)
            throw CorruptedStorageOLEException();
        if (!ReadSector(extension, listed.data()))
            return;
        // The last slot is left out because it holds the link to the next extension. With 512-byte
        // sectors, slots 0 to 126 list table sectors and slot 127 is the link.
        for (std::uint32_t i = 0; i + 1 < m_TableEntriesPerSector && count < tableSectors && !covered(); ++i) {
            const std::uint32_t sector = LoadU32(listed.data() + 4 * i);
            if (sector == FREE_SECT || !ReadFATSector(sector))
                return;
            ++count;
        }
        extension = LoadU32(listed.data() + 4 * (m_TableEntriesPerSector - 1));
    }
}

void Storage::RootStorage::ReadMiniFAT()
{
    std::uint32_t sector = HeaderU32(HEADER_FIRST_MINI_FAT_SECTOR);
    if (sector == END_OF_CHAIN)
        return;
    // The claimed count serves only to size the reservation, limited by the data present. The
    // length of the table is decided by the chain itself.
    const std::uint32_t claimed = std::min(HeaderU32(HEADER_MINI_FAT_SECTORS), MAX_TABLE_SECTORS);
    m_MiniFAT.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(claimed, m_DataSectors)) *
                      m_TableEntriesPerSector);

    std::unordered_set<std::uint32_t> visited;
    while (sector != END_OF_CHAIN) {
        if (!visited.insert(sector).second)
            throw CorruptedStorageOLEException();
        if (!ReadSector(sector, m_Scratch.get()))
            return;
        for (std::uint32_t i = 0; i < m_TableEntriesPerSector; ++i)
            m_MiniFAT.push_back(LoadU32(m_Scratch.get() + 4 * i));
        // A sector number outside m_FAT has no known successor, so the chain ends there and the
        // entries read so far are kept.
        sector = sector < m_FAT.size() ? m_FAT[sector] : END_OF_CHAIN;
    }
}

// ---- Directory ------------------------------------------------------------------------------

bool Storage::RootStorage::DirectorySector(std::uint32_t step, std::uint32_t& sector) const
{
    // The chain of directory sectors is remembered and extended only as far as a lookup needs, so
    // later lookups do not follow it from the start again. The set beside it holds the same
    // sectors for the loop check.
    if (m_DirChain.empty()) {
        m_DirChain.push_back(HeaderU32(HEADER_FIRST_DIRECTORY_SECTOR));
        m_DirChainSectors.insert(m_DirChain.back());
    }
    // The END_OF_CHAIN marker is stored as the final element. For a chain 5, 9, step 2 therefore
    // yields the marker and step 3 returns false. The caller checks the offset it computes against
    // the source size.
    while (m_DirChain.size() <= step) {
        const std::uint32_t last = m_DirChain.back();
        if (last == END_OF_CHAIN || last >= m_FAT.size())
            return false;
        const std::uint32_t next = m_FAT[last];
        if (next != END_OF_CHAIN && !m_DirChainSectors.insert(next).second)
            throw CorruptedStorageOLEException();
        m_DirChain.push_back(next);
    }
    sector = m_DirChain[step];
    return true;
}

bool Storage::RootStorage::GetDirEntry(std::uint32_t index, DirectoryEntry& entry) const
{
    // Only entries that were read and accepted are cached, so a failed index is tried again on the
    // next call.
    const auto cached = m_DirCache.find(index);
    if (cached != m_DirCache.end()) {
        entry = cached->second;
        return true;
    }

    std::uint32_t sector;
    // The quotient picks the directory sector and the remainder the slot within it. With four
    // entries per sector, index 10 is slot 2 of the sector at step 2.
    if (!DirectorySector(index / m_DirEntriesPerSector, sector))
        return false;
    const std::uint64_t offset =
        GetSectorOffset(sector) + std::uint64_t(index % m_DirEntriesPerSector) * DirectoryEntry::SIZE;
    if (offset + DirectoryEntry::SIZE > m_SourceSize)
        return false;
    try {
        m_Source.SeekG(static_cast<std::uint32_t>(offset));
        // The bytes go straight into the caller's entry, so its content must not be used when this
        // method returns false.
        m_Source.Read(entry.m_Bytes, DirectoryEntry::SIZE);
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
        return false;
    } catch (const SeekOutOfRangeException&) {
        return false;
    }
    const std::uint8_t type = entry.ObjectType();
    // Types outside this range are refused before caching, which also ends the sibling walk at
    // such an entry. Values inside the range that are neither storage nor stream pass here and are
    // dropped by GetChild, after their siblings have been followed.
    if (type < DirectoryEntry::STORAGE || type > DirectoryEntry::ROOT)
        return false;
    m_DirCache[index] = entry;
    return true;
}

void Storage::RootStorage::GetStorageEntries(std::uint32_t index,
                                             std::map<std::uint32_t, DirectoryEntry>& entries) const
{
    DirectoryEntry parent;
    if (!GetDirEntry(index, parent))
        return;
    const std::uint32_t child = parent.Child();
    if (child == FREE_SECT || child == END_OF_CHAIN)
        return;

    // The children form one tree of siblings; a damaged tree that comes back
    // to an entry is walked once. Only this level is listed.
    std::vector<std::uint32_t> pending{child};
    std::unordered_set<std::uint32_t> visited;
    while (!pending.empty()) {
        const std::uint32_t current = pending.back();
        pending.pop_back();
        if (!visited.insert(current).second)
            continue;
        DirectoryEntry entry;
        if (!GetDirEntry(current, entry))
            continue;
        entries[current] = entry;
        if (entry.LeftSibling() != FREE_SECT)
            pending.push_back(entry.LeftSibling());
        if (entry.RightSibling() != FREE_SECT)
            pending.push_back(entry.RightSibling());
    }
}

// Appends the direct children to the two lists. A storage is given size 0; a stream carries the
// size from its entry, which Storage::Properties tests against its byte budget.
void Storage::RootStorage::GetChild(std::uint32_t index, Items& storages, Items& streams) const
{
    std::map<std::uint32_t, DirectoryEntry> entries;
    GetStorageEntries(index, entries);
    for (const auto& [childIndex, entry] : entries) {
        const std::uint8_t type = entry.ObjectType();
        if (type != DirectoryEntry::STORAGE && type != DirectoryEntry::STREAM)
            continue;
        std::u16string name = entry.Name();
        if (name.empty())
            continue;
        if (type == DirectoryEntry::STORAGE)
            storages.push_back(Item{childIndex, std::move(name), 0});
        else
            streams.push_back(Item{childIndex, std::move(name), entry.StreamSize()});
    }
}

// ---- Streams --------------------------------------------------------------------------------

void Storage::RootStorage::ReadStream(std::uint32_t index, Vorsk::BinaryStreamBuf& destination) const
{
    DirectoryEntry entry;
    // A missing entry and an empty stream both leave the destination untouched, without an error.
    if (!GetDirEntry(index, entry) || entry.StreamSize() == 0)
        return;
    ReadStreamInternal(entry.StartSector(), entry.StreamSize(), true, destination);
}

// Loads the root entry's stream, the container of the mini sectors, into a buffer that can spill
// to disk. ReadStreamInternal calls this when the first short stream is requested.
void Storage::RootStorage::ReadMiniStream() const
{
    Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> stream(new DiskBuffer(m_TempPath, SPILL_CHUNK_SIZE, SPILL_MEMORY_LIMIT));
    DirectoryEntry root;
    if (GetDirEntry(ROOT_STORAGE_ID, root) && root.StreamSize() != 0) {
        // Short handling must be off here: a container smaller than the cutoff would otherwise be
        // looked up in m_MiniStream, which is still null, and the two methods would call each
        // other without end.
        ReadStreamInternal(root.StartSector(), root.StreamSize(), false, *stream);
        stream->ClearEnd();
    }
    // Assigned even when the buffer stayed empty, so the load is not repeated for every short
    // stream.
    m_MiniStream = stream;
}

// Counts how many sectors from the given one lie next to each other in the chain, up to limit. If
// entry 4 holds 5, 5 holds 6 and 6 holds 20, starting at 4 with limit 10 returns 3. The starting
// sector must be inside the table and limit at least 1.
std::uint32_t Storage::RootStorage::GetContigousSectCount(const Table& table, std::uint32_t sector,
                                                          std::uint32_t limit,
                                                          std::unordered_set<std::uint32_t>& visited)
{
    std::uint32_t count = 0;
    for (;;) {
        if (!visited.insert(sector).second)
            throw CorruptedStorageOLEException();
        if (++count == limit)
            return count;
        const std::uint32_t next = table[sector];
        if (next != sector + 1 || next >= table.size())
            return count;
        sector = next;
    }
}

// Copies up to size bytes of a chain into the destination, appending run after run. With a cutoff
// of 4096, a stream of 4095 bytes is taken from the mini stream through the mini FAT, and one of
// 4096 bytes from the source through the FAT.
void Storage::RootStorage::ReadStreamInternal(std::uint32_t sector, std::uint32_t size, bool allowShort,
                                              Vorsk::BinaryStreamBuf& destination) const
{
    const bool isShort = allowShort && size < m_MiniStreamCutoff;
    if (isShort && m_MiniStream.IsNull())
        ReadMiniStream();
    Vorsk::BinaryStreamBuf& source = isShort ? *m_MiniStream : m_Source;
    const Table& table = isShort ? m_MiniFAT : m_FAT;
    const std::uint32_t unit = isShort ? m_MiniSectorSize : m_SectorSize;
    const std::uint64_t sourceSize = isShort ? std::uint64_t(source.Size()) : m_SourceSize;

    std::uint32_t remaining = size;
    // Shared by all runs of this stream, so a chain that returns to a sector copied in an earlier
    // run is detected as well.
    std::unordered_set<std::uint32_t> visited;
    try {
        while (remaining != 0 && sector != END_OF_CHAIN && sector < table.size()) {
            // A run of consecutive sectors is copied in one piece; it never
            // reaches further than the stream needs.
            const std::uint32_t needed = static_cast<std::uint32_t>((std::uint64_t(remaining) + unit - 1) / unit);
            const std::uint32_t run = GetContigousSectCount(table, sector, needed, visited);
            const std::uint64_t offset = isShort ? GetMiniSectorOffset(sector) : GetSectorOffset(sector);
            if (offset >= sourceSize)
                return;
            // The final sector is usually only partly used. For 1000 remaining bytes and 512-byte
            // units, two sectors are needed, and a run of 2 is clipped from 1024 to 1000 bytes.
            const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(run) * unit, remaining));
            source.SeekG(static_cast<std::uint32_t>(offset));
            const std::uint32_t copied = source.Copy(destination, wanted);
            remaining -= copied;
            // A short copy means the source ended inside the run. Going on would place later bytes
            // at the wrong position in the stream.
            if (copied < wanted)
                return;
            // The link out of the run is in its last sector's entry, which GetContigousSectCount
            // has kept inside the table.
            sector = table[sector + run - 1];
        }
    } catch (const SeekOutOfRangeException&) {
        // The chain left the data: the bytes copied so far stay.
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
    }
}

// ---- Storages -------------------------------------------------------------------------------

Storage::Storage(const std::string& tempPath, Vorsk::BinaryStreamBuf& source)
    : m_Root(new RootStorage(tempPath, source)), m_Index(RootStorage::ROOT_STORAGE_ID),
      m_Name(RootStorage::ROOT_STORAGE_NAME), m_Path{RootStorage::ROOT_STORAGE_ID}
{
    m_Root->GetChild(m_Index, m_Storages, m_Streams);
}

Storage::Storage(const Vorsk::SmartPtr<RootStorage>& root, std::uint32_t index, const std::u16string& name,
                 std::vector<std::uint32_t> path)
    : m_Root(root), m_Index(index), m_Name(name), m_Path(std::move(path))
{
    // The path lists the indexes from the root down to and including this storage. Storage 7
    // opened from storage 3 below the root has the path root, 3, 7.
    m_Path.push_back(index);
    m_Root->GetChild(m_Index, m_Storages, m_Streams);
}

Storage::~Storage() = default;

// Refuses a child that is this storage or one of its ancestors, and nesting beyond MAX_DEPTH. Both
// tests precede construction, because constructing a Storage already reads its children.
Vorsk::SmartPtr<Storage> Storage::OpenChild(const Item& item) const
{
    if (std::find(m_Path.begin(), m_Path.end(), item.m_Index) != m_Path.end() || m_Path.size() > MAX_DEPTH)
        throw CorruptedStorageOLEException();
    return Vorsk::SmartPtr<Storage>(new Storage(m_Root, item.m_Index, item.m_Name, m_Path));
}

// Searches the direct children only; an index that belongs to a deeper storage counts as not
// found.
Vorsk::SmartPtr<Storage> Storage::OpenStorage(std::uint32_t index) const
{
    for (const Item& item : m_Storages)
        if (item.m_Index == index)
            return OpenChild(item);
    throw StorageNotFoundOLEException();
}

// The comparison is exact, including case, and the first of several children with the same name is
// opened.
Vorsk::SmartPtr<Storage> Storage::OpenStorage(const std::u16string& name) const
{
    for (const Item& item : m_Storages)
        if (item.m_Name == name)
            return OpenChild(item);
    throw StorageNotFoundOLEException();
}

// The index is not checked against m_Streams, so an unknown one gives no output instead of the
// exception thrown by the overload taking a name.
void Storage::ReadStream(std::uint32_t index, Vorsk::BinaryStreamBuf& destination) const
{
    m_Root->ReadStream(index, destination);
}

void Storage::ReadStream(const std::u16string& name, Vorsk::BinaryStreamBuf& destination) const
{
    for (const Item& item : m_Streams) {
        if (item.m_Name == name) {
            m_Root->ReadStream(item.m_Index, destination);
            return;
        }
    }
    throw StreamNotFoundOLEException();
}

// Walks this storage and those below it breadth first and gathers the properties of their property
// streams in the two maps.
void Storage::Properties(PropertyStorage::PropertyMap& known, PropertyStorage::NamedPropertyMap& named) const
{
    DiskBuffer buffer(m_Root->TempPath(), SPILL_CHUNK_SIZE, SPILL_MEMORY_LIMIT);

    // Storages still to visit, opened only when their turn comes.
    struct Pending {
        std::uint32_t index;
        std::u16string name;
        // The parent's path without this storage's own index, which the Storage constructor
        // appends.
        std::vector<std::uint32_t> parentPath;
    };
    std::deque<Pending> queue;
    // In a sound document every storage has one parent: meeting one again
    // means a cycle (or a shared subtree, which could multiply the walk).
    std::unordered_set<std::uint32_t> storagesSeen{m_Index};
    // The same stream entry listed twice gives the same properties again.
    std::unordered_set<std::uint32_t> streamsRead;
    // Shared by the whole walk. A stream whose listed size exceeds what is left is skipped, but
    // smaller ones met later can still be read.
    std::uint32_t budget = MAX_PROPERTY_BYTES;

    const auto visit = [&](const Storage& storage) {
        for (const Item& item : storage.m_Storages) {
            if (!storagesSeen.insert(item.m_Index).second || storage.m_Path.size() > MAX_DEPTH)
                throw CorruptedStorageOLEException();
            queue.push_back(Pending{item.m_Index, item.m_Name, storage.m_Path});
        }
        for (const Item& item : storage.m_Streams) {
            // The name is tested first so that only property streams are recorded in streamsRead.
            if (!IsPropertyStreamName(item.m_Name) || !streamsRead.insert(item.m_Index).second ||
                item.m_Size > budget)
                continue;
            buffer.Clear();
            m_Root->ReadStream(item.m_Index, buffer);
            // Charges the bytes actually read, which can be fewer than the listed size. Taking the
            // minimum keeps the unsigned budget from wrapping below zero.
            budget -= std::min(budget, buffer.Size());
            if (buffer.Size() != 0) {
                buffer.SeekG(0);
                try {
                    PropertyStorage properties(buffer);
                    properties.ExtractPropertiesFromBuffer(known, named);
                } catch (const OLEException&) {
                    // Not a property set after all: skipped.
                }
            }
            buffer.Clear();
        }
    };

    visit(*this);
    while (!queue.empty()) {
        const Pending next = std::move(queue.front());
        queue.pop_front();
        // Constructed directly and not through OpenChild, since visit checked for repeats and
        // depth before queueing the entry.
        const Vorsk::SmartPtr<Storage> storage(new Storage(m_Root, next.index, next.name, next.parentPath));
        visit(*storage);
    }
}

// Collects into two temporary maps with the overload above, then merges both into the caller's
// multimap.
void Storage::Properties(PropertyStorage::PropertyMultiMap& properties) const
{
    PropertyStorage::PropertyMap known;
    PropertyStorage::NamedPropertyMap named;
    Properties(known, named);
    PropertyStorage::MergePropertyMap(known, named, properties);
}

} // namespace VorskFile::OLE
