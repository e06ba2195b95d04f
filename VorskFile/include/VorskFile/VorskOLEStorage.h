#pragma once
// The reader of OLE compound documents (structured storage): the container
// format of word-processing, spreadsheet, presentation and drawing documents
// of the office suites, and of installer databases.
//
// A document is a small file system inside a file: sectors of 512 to 4096
// bytes chained through a sector allocation table, a directory of 128-byte
// entries (storages, which are folders, and streams, which are files) kept
// as one binary tree of siblings per storage, and a short-sector stream
// holding the streams smaller than the header's cutoff in 64-byte units.
//
// The reader is read-only and works over any binary stream buffer that holds
// the whole document; the buffer belongs to the caller, who keeps it alive
// and unchanged while any storage of the document lives. Reading moves the
// buffer's read position, so all storages of one document are used by one
// thread at a time (their counts are atomic: they may be released anywhere).
//
// Damage is handled in two ways. What only shortens the data is absorbed: a
// table whose sectors lie beyond the data is cut where the data ends, a
// directory index that leads nowhere gives no entry, a stream chain that
// ends early or leaves the data gives a short stream. What would make
// reading endless or unbounded raises CorruptedStorageOLEException: a sector
// chain (of a stream, the directory, the tables) that comes back to a
// sector it has passed, a storage that contains itself or one above it, and
// storages nested deeper than MAX_DEPTH.
//
// Sector s starts at byte (s + 1) x sector size; offsets are computed in 64
// bits and checked against the data's size before any seek.

#include <VorskFile/VorskFileExport.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskFile/VorskOLEPropertyStorage.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace VorskFile::OLE {

class VORSKFILE_EXPORT Storage : public Vorsk::RefCounted {
public:
    // One child of a storage.
    struct Item {
        std::uint32_t m_Index; // directory index
        std::u16string m_Name;
        std::uint32_t m_Size; // bytes of a stream; 0 for a storage
    };
    using Items = std::vector<Item>;

    class RootStorage;

    // How deep storages may nest below the root.
    static constexpr std::uint32_t MAX_DEPTH = 128;
    // The most property-stream bytes that one Properties call reads.
    static constexpr std::uint32_t MAX_PROPERTY_BYTES = 64 * 1024 * 1024;

    // Opens the document in `source` (positioned at its start) and lists
    // the root's children. `tempPath` is where the reader's disk-spilling
    // buffers put their files (UTF-8; empty: the user's private temporary
    // directory). The root's exceptions pass through.
    Storage(const std::string& tempPath, Vorsk::BinaryStreamBuf& source);
    ~Storage() override;

    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    const std::u16string& Name() const { return m_Name; }
    // The child storages and streams, in directory-index order.
    const Items& Storages() const { return m_Storages; }
    const Items& Streams() const { return m_Streams; }

    // The first child storage with that index, or whose name is exactly
    // `name` (no case folding); StorageNotFoundOLEException when there is
    // none. A child that is this storage or one above it, or one beyond
    // MAX_DEPTH, throws CorruptedStorageOLEException.
    Vorsk::SmartPtr<Storage> OpenStorage(std::uint32_t index) const;
    Vorsk::SmartPtr<Storage> OpenStorage(const std::u16string& name) const;

    // Appends the stream of directory index `index` (which need not be a
    // child of this storage) to `destination`, as RootStorage::ReadStream.
    void ReadStream(std::uint32_t index, Vorsk::BinaryStreamBuf& destination) const;
    // Appends the first child stream named exactly `name`;
    // StreamNotFoundOLEException when there is none.
    void ReadStream(const std::u16string& name, Vorsk::BinaryStreamBuf& destination) const;

    // Collects the summary properties of this storage and of every storage
    // below it, breadth first: the property-set streams of each storage
    // (names starting with the code unit 5, or "CONTENTS" in any case) in
    // directory-index order, this storage's before those of the storages
    // below it. Streams that are no property set are skipped; the first
    // value of a property wins. A storage met twice in the walk (a cycle,
    // or a storage listed by two parents) throws
    // CorruptedStorageOLEException.
    void Properties(PropertyStorage::PropertyMap& known, PropertyStorage::NamedPropertyMap& named) const;
    void Properties(PropertyStorage::PropertyMultiMap& properties) const;

private:
    // A sub-storage sharing `root`. `path` holds the directory indexes from
    // the root down to the new storage's parent.
    Storage(const Vorsk::SmartPtr<RootStorage>& root, std::uint32_t index, const std::u16string& name,
            std::vector<std::uint32_t> path);

    Vorsk::SmartPtr<Storage> OpenChild(const Item& item) const;

    Vorsk::SmartPtr<RootStorage> m_Root;
    std::uint32_t m_Index;
    std::u16string m_Name;
    // Directory indexes from the root down to this storage, both included.
    std::vector<std::uint32_t> m_Path;
    Items m_Storages;
    Items m_Streams;
};

// The document itself: header, both allocation tables and the directory,
// shared by every Storage of the document.
class VORSKFILE_EXPORT Storage::RootStorage : public Vorsk::RefCounted {
public:
    static constexpr std::uint8_t OLE_SIG[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // The signature of early beta files.
    static constexpr std::uint8_t OLE_SIG_BETA_2[8] = {0x0E, 0x11, 0xFC, 0x0D, 0xD0, 0xCF, 0x11, 0xE0};
    static constexpr std::uint32_t OLE_SIG_SIZE = 8;
    static constexpr std::uint32_t END_OF_CHAIN = 0xFFFFFFFE;
    // A free sector; also a missing sibling or child in the directory.
    static constexpr std::uint32_t FREE_SECT = 0xFFFFFFFF;
    static constexpr std::uint32_t ROOT_STORAGE_ID = 0;
    static const std::u16string ROOT_STORAGE_NAME; // "Root Entry"

    static constexpr std::uint32_t HEADER_SIZE = 512;
    static constexpr std::uint32_t MAX_TABLE_SECTORS = 65536;

    // One 128-byte directory record, kept whole.
    struct DirectoryEntry {
        enum Type : std::uint8_t { EMPTY = 0, STORAGE = 1, STREAM = 2, LOCK_BYTES = 3, PROPERTY = 4, ROOT = 5 };
        static constexpr std::uint32_t SIZE = 128;

        std::uint8_t m_Bytes[SIZE];

        // The name: at most 32 code units, as the length field says, trailing
        // zero units removed.
        std::u16string Name() const;
        std::uint8_t ObjectType() const { return m_Bytes[66]; }
        std::uint32_t LeftSibling() const { return U32(68); }
        std::uint32_t RightSibling() const { return U32(72); }
        std::uint32_t Child() const { return U32(76); }
        std::uint32_t StartSector() const { return U32(116); }
        // The low half of the size (the high half is not used).
        std::uint32_t StreamSize() const { return U32(120); }

    private:
        std::uint32_t U32(std::uint32_t offset) const;
    };

    // Reads the header and both allocation tables. Throws
    // NotAStorageOLEException for data below 512 bytes or without a
    // signature, CorruptedStorageOLEException for a wrong byte order, a
    // sector size outside 512..4096 or a short-sector size outside 64..512,
    // or a table chain that loops. A header that cannot be read in full from
    // the current read position lets BinaryStreamGetEOFException out.
    RootStorage(const std::string& tempPath, Vorsk::BinaryStreamBuf& source);
    ~RootStorage() override;

    RootStorage(const RootStorage&) = delete;
    RootStorage& operator=(const RootStorage&) = delete;

    const std::string& TempPath() const { return m_TempPath; }

    // Appends the stream of entry `index` to `destination`: nothing for an
    // index that names no valid entry or for an empty stream; a short stream
    // where the chain ends early or leaves the data. The entry's type is not
    // checked.
    void ReadStream(std::uint32_t index, Vorsk::BinaryStreamBuf& destination) const;
    // Appends the storages and streams among the children of entry `index`
    // (in index order, unnamed ones left out) to the two lists, which are
    // not cleared first. Nothing for an entry without children.
    void GetChild(std::uint32_t index, Items& storages, Items& streams) const;

    std::uint32_t SectorSize() const { return m_SectorSize; }
    std::uint32_t MiniSectorSize() const { return m_MiniSectorSize; }

private:
    using Table = std::vector<std::uint32_t>;

    void ReadFAT();
    // Reads sector `sector` and appends its entries to the sector allocation
    // table; false when the sector lies beyond the data.
    bool ReadFATSector(std::uint32_t sector);
    void ReadMiniFAT();
    // Builds the short-sector stream from the root entry's chain.
    void ReadMiniStream() const;
    static bool IsStructuredStorage(const std::uint8_t* header);
    std::uint64_t GetSectorOffset(std::uint32_t sector) const { return (std::uint64_t(sector) + 1) * m_SectorSize; }
    std::uint64_t GetMiniSectorOffset(std::uint32_t sector) const { return std::uint64_t(sector) * m_MiniSectorSize; }
    // Reads one whole sector into `destination`; false beyond the data.
    bool ReadSector(std::uint32_t sector, std::uint8_t* destination) const;
    // The entry of `index`; false when the index leads to no valid entry.
    bool GetDirEntry(std::uint32_t index, DirectoryEntry& entry) const;
    // The sector of the directory chain at position `step`; false when the
    // chain ends before it.
    bool DirectorySector(std::uint32_t step, std::uint32_t& sector) const;
    // The children of entry `index`, by index.
    void GetStorageEntries(std::uint32_t index, std::map<std::uint32_t, DirectoryEntry>& entries) const;
    void ReadStreamInternal(std::uint32_t sector, std::uint32_t size, bool allowShort,
                            Vorsk::BinaryStreamBuf& destination) const;
    // The number of consecutive sectors from `sector` on, at most `limit`,
    // marking them visited; throws when `sector` was visited before.
    static std::uint32_t GetContigousSectCount(const Table& table, std::uint32_t sector, std::uint32_t limit,
                                               std::unordered_set<std::uint32_t>& visited);
    std::uint32_t HeaderU32(std::uint32_t offset) const;

    std::string m_TempPath;
    Vorsk::BinaryStreamBuf& m_Source;
    std::uint64_t m_SourceSize;
    // The sectors the data holds, whatever the header claims.
    std::uint64_t m_DataSectors = 0;
    std::uint8_t m_Header[HEADER_SIZE];
    std::uint32_t m_SectorSize = 0;
    std::uint32_t m_MiniSectorSize = 0;
    std::uint32_t m_DirEntriesPerSector = 0;
    std::uint32_t m_TableEntriesPerSector = 0;
    std::uint32_t m_MiniStreamCutoff = 0;
    // Entry i: the sector that follows sector i.
    Table m_FAT;
    Table m_MiniFAT;
    mutable std::map<std::uint32_t, DirectoryEntry> m_DirCache;
    // The directory chain as far as it has been walked, and its sectors.
    mutable Table m_DirChain;
    mutable std::unordered_set<std::uint32_t> m_DirChainSectors;
    // Built at the first short stream read.
    mutable Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> m_MiniStream;
    std::unique_ptr<std::uint8_t[]> m_Scratch;
};

} // namespace VorskFile::OLE
