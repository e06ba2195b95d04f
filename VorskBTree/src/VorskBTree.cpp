// The tree file: construction, opening and creation, settings, operation
// scopes, growth of the file and of the page index.

#include <VorskBTree/VorskBTree.h>

#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>
#include <VorskFile/VorskPath.h>

#include "VorskBTreeCrashPoints.h"
#include "VorskBTreeErrors.h"
#include "VorskBTreePageFences.h"
#include "VorskBTreeGranules.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace VorskBTree {

namespace {

using VorskFile::MemoryMapFile;

constexpr std::uint32_t RECORD_SLOTS_PER_PAGE = 5;

} // namespace

// ---- Construction ------------------------------------------------------------

BTree::BTree(const std::string& fileName, bool allowDuplicates, bool fixedKeySize, bool hasValue, bool fixedValueSize,
             std::uint32_t pageSize, std::uint32_t cacheSize, bool readOnly, bool deleteOnClose)
    : m_FileName(fileName),
      m_File(fileName),
      m_AllowDuplicates(allowDuplicates),
      m_FixedKeySize(fixedKeySize),
      m_HasValue(hasValue),
      m_FixedValueSize(fixedValueSize),
      m_ReadOnly(readOnly),
      m_DeleteOnClose(deleteOnClose),
      m_Granularity(MemoryMapFile::GRANULARITY),
      m_FreeRegions(NONE, 0),
            m_First(0, 1, this),
      m_End(NONE, 0, this),
      m_ConstFirst(0, 1, this),
      m_ConstEnd(NONE, 0, this)
{
    // The requested size is rounded to a whole fraction of the granularity;
    // sizes that cannot give a page (0, or more than a granule) are refused
    // before any division.
    m_PageSize = pageSize == 0 || pageSize > m_Granularity ? 0 : m_Granularity / (m_Granularity / pageSize);
    m_MaxCachedViews = std::max<std::uint32_t>(1, cacheSize / m_Granularity);
    m_Fences = std::make_unique<BTreePageFences>(BTreePageFences::PAGES_PER_VIEW * m_MaxCachedViews,
                                                 std::size_t(m_MaxCachedViews) * m_Granularity);
    m_EntriesPerIndexBlock = m_Granularity / 8;
    // Every region gets its disk blocks when it is taken (TakeRegion), so
    // the file's growth stays sparse at any size: a large tree takes the
    // room of the pages it uses, not of its length.
    m_File.SetBackedOnDemand(true);
    m_UnderflowThreshold = (PAGE_SIZE - PAGE_HEADER_SIZE) / 2;
    // Five records with their leaf slots always fit in one page, so a full
    // page can always be split.
    m_MaxRecordSize = (PAGE_SIZE - RECORD_SLOTS_PER_PAGE * m_LeafSlotSize - PAGE_HEADER_SIZE) / RECORD_SLOTS_PER_PAGE;
    if (!m_FixedKeySize)
        m_MaxRecordSize -= 4;
    if (m_HasValue && !m_FixedValueSize)
        m_MaxRecordSize -= 4;
    m_KeyBuffer = std::make_unique<std::uint8_t[]>(SCRATCH_BUFFER_SIZE);
    m_ValueBuffer = std::make_unique<std::uint8_t[]>(SCRATCH_BUFFER_SIZE);
    if (m_PageSize != PAGE_SIZE)
        throw BTreeException(VORSK_BTREE_MESSAGE(BTreeMessages::INVALID_PAGE_SIZE, m_FileName));

    if (Exist())
        Load();
    else
        Create();
}

BTree::~BTree()
{
    try {
        ReleaseAllViews();
        if (m_DeleteOnClose)
            m_File.Delete();
        else
            m_File.Close();
    } catch (...) {
        // Nothing can be reported from a destructor; the next open sees the
        // last committed tree either way.
    }
}

void BTree::ThrowRecordTooLargeException(const std::string& fileName)
{
    throw BTreeRecordTooLargeException(VORSK_BTREE_MESSAGE(BTreeMessages::RECORD_TOO_LARGE, fileName));
}

void BTree::ThrowInvalidFile() const
{
    throw BTreeException(VORSK_BTREE_MESSAGE(BTreeMessages::INVALID_FILE, m_FileName));
}

void BTree::CheckWritable() const
{
    if (m_ReadOnly)
        throw BTreeReadOnlyException(VORSK_BTREE_MESSAGE(BTreeMessages::READ_ONLY, m_FileName));
}

// ---- Opening -----------------------------------------------------------------

bool BTree::Exist() const
{
    struct stat status;
    if (::stat(m_FileName.c_str(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return false;
        auto info = Vorsk::MakeMessage(VorskFile::FileMessages::MODULE, VorskFile::FileMessages::CANNOT_OPEN_READ,
                                       __FILE__, __LINE__, m_FileName);
        info->SetLastError(static_cast<std::uint32_t>(error));
        throw VorskFile::FileCannotOpenException(info);
    }
    // Something else than a file is never replaced by a tree.
    if (!S_ISREG(status.st_mode))
        ThrowInvalidFile();
    // Too short to hold a header: creation stopped before writing one.
    if (static_cast<std::uint64_t>(status.st_size) <= HEADER_FIXED_SIZE)
        return false;
    // Read errors (a sharing violation, a refused access, a device error)
    // propagate: only a header read in full can say "not created".
    VorskFile::CFileT<std::uint64_t> file(m_FileName);
    file.Open(VorskFile::CFileBase::MODE_READ);
    BTreeInfo header;
    file.Read(&header, 1, sizeof header, true);
    return header.Created != 0;
}

void BTree::Init()
{
    ReleaseAllViews();
    m_Fences->Clear();
    m_RootPage = 0;
    m_RecordCount = 0;
    m_NextPageNumber = 1;
    m_FreePageNumbers.clear();
    m_FreeRegions.RemoveAll();
    m_IndexBlockOffsets.clear();
    m_PendingPageOffsets.clear();
    RetirePendingPages();
    m_FreedPages.clear();
    m_WrittenPageGaps.clear();
    m_CommitStage = CommitStage::NONE;
    m_CommittedBlockOffset = NONE;
    m_CommittedBlockSize = 0;
    m_PreparedLocations.clear();
    m_HeaderLoaded = false;
}

// A new file is written so that a crash at any step leaves either a file
// that fails the recognition test (Created still 0, or no header at all)
// and is created again at the next open, or a complete empty tree:
//   1. the file is created and grown; its directory entry made durable;
//   2. the header with Created = 0 is written and flushed;
//   3. the root page and its index entry are written, and the whole file
//      (its length included) flushed;
//   4. Created = 1 is written and flushed.
void BTree::Create()
{
    Init();
    // A file held (Clear) is emptied in place, its lock kept.
    m_File.Reopen(MemoryMapFile::MODE_CREATE);
    m_FreeRegions.Free(m_File.Size(), 0);
    Grow();
    CreateSystemBlock();

    *GetStablePageOffset(0) = NONE;
    const std::uint64_t location = TakeRegion(m_PageSize);
    auto* root = reinterpret_cast<PageHeader*>(PageBytes(location));
    std::memset(root, 0, sizeof(PageHeader));
    root->PageNumber = 0;
    root->PreviousPage = NONE;
    root->NextPage = NONE;
    root->RecordCount = 0;
    root->DataSize = 0;
    root->DataEnd = PAGE_HEADER_SIZE;
    root->DirectorySize = 0;
    root->IsLeaf = 1;
    *GetStablePageOffset(0) = location;
    // Everything, the file's length included, is on the device before the
    // file says it is complete. (The flush unmaps every view.)
    m_File.Flush();
    ReleaseAllViews();

    Header()->Created = 1;
    FlushHeader(HEADER_FIXED_SIZE);
    m_HeaderLoaded = true;

    if (m_ReadOnly) {
        ReleaseAllViews();
        m_File.Reopen(MemoryMapFile::MODE_READ);
    }
}

void BTree::CreateSystemBlock()
{
    BTreeInfo* header = Header();
    std::memset(header, 0, HeaderSize(1));
    header->Version = FORMAT_VERSION;
    header->PageSize = m_PageSize;
    header->CommittedRecordCount = 0;
    header->CommittedRootPage = 0;
    header->CommittedNextPageNumber = 1;
    header->PendingRecordCount = 0;
    header->PendingRootPage = NONE;
    header->PendingNextPageNumber = NONE;
    header->IndexBlockCount = 1;
    header->CommittedBlockOffset = NONE;
    header->CommitPrepared = 0;
    header->CommitApplying = 0;
    header->Created = 0;
    header->IndexBlockOffsets()[0] = G;
    FlushHeader(HeaderSize(1));

    m_FreeRegions.Reserve(G, 0);
    m_FreeRegions.Reserve(G, G);
    m_IndexBlockOffsets.push_back(G);
}

void BTree::LoadPageIndexBlock(const BTreeInfo& header)
{
    const std::uint64_t next = header.CommittedNextPageNumber;
    // Numbers listed already (a finished commit lists the ones it freed).
    std::vector<std::uint64_t> listed(m_FreePageNumbers.begin(), m_FreePageNumbers.end());
    std::sort(listed.begin(), listed.end());

    for (std::size_t k = 0; k < m_IndexBlockOffsets.size(); ++k) {
        const std::uint64_t first = std::uint64_t(k) * m_EntriesPerIndexBlock;
        if (first >= next)
            break;
        const std::uint64_t blockOffset = m_IndexBlockOffsets[k];
        const auto* entries = static_cast<const std::uint64_t*>(m_File.GetView(blockOffset, 0));
        const std::uint64_t count = std::min<std::uint64_t>(m_EntriesPerIndexBlock, next - first);
        for (std::uint64_t j = 0; j < count; ++j) {
            const std::uint64_t page = first + j;
            const std::uint64_t location = entries[j];
            if (location != NONE) {
                if (location % G != 0)
                    ThrowInvalidFile();
                m_FreeRegions.Reserve(m_PageSize, location);
            } else if (page == m_RootPage) {
                ThrowInvalidFile();
            } else if (!std::binary_search(listed.begin(), listed.end(), page)) {
                m_FreePageNumbers.push_back(page);
            }
        }
        ReleaseFileView(blockOffset);
    }
}

// ---- Settings ----------------------------------------------------------------

void BTree::ReadOnly(bool readOnly)
{
    if (readOnly == m_ReadOnly)
        return;
    const auto previous = m_ReadOnly ? MemoryMapFile::MODE_READ : MemoryMapFile::MODE_READ_WRITE;
    ReleaseAllViews();
    try {
        // The file held changes its access without letting its lock go.
        m_File.Reopen(readOnly ? MemoryMapFile::MODE_READ : MemoryMapFile::MODE_READ_WRITE);
    } catch (...) {
        // Back to the mode the tree had, so that it stays usable.
        try {
            if (!m_File.IsOpen())
                m_File.Open(previous);
        } catch (...) {
        }
        throw;
    }
    m_ReadOnly = readOnly;
}

void BTree::SetEnoughSpaceCheckInterval(std::uint32_t interval)
{
    if (interval == 0)
        throw std::invalid_argument("BTree::SetEnoughSpaceCheckInterval: the interval must be at least 1");
    m_EnoughSpaceCheckInterval = interval;
}

void BTree::CheckEnoughDiskSpace() const
{
    if (m_RecordCount % m_EnoughSpaceCheckInterval != 0)
        return;
    // The volume of the tree's folder; a volume that cannot be asked counts
    // as full.
    const VorskFile::PathT<char> folder(VorskFile::PathT<char>(m_FileName).Directory());
    if (folder.GetAvailableDiskSpace() < MIN_FREE_DISK_SPACE)
        throw BTreeNotEnoughDiskSpaceException(VORSK_BTREE_MESSAGE(BTreeMessages::NOT_ENOUGH_DISK_SPACE, m_FileName));
}

// ---- Operation scopes --------------------------------------------------------

void BTree::MakeRoom()
{
    // A read-only tree cannot make room (and needs none); while a commit
    // is prepared its committed block lies in space counted as free, and
    // nothing may be placed there before the commit has read it.
    if (m_ReadOnly || !m_File.IsOpen() || m_CommitStage != CommitStage::NONE)
        return;

    // Page numbers: an index block more when fewer than ROOM_PAGES numbers
    // are left in the blocks.
    const std::uint64_t capacity = std::uint64_t(m_IndexBlockOffsets.size()) * m_EntriesPerIndexBlock;
    if (m_NextPageNumber + ROOM_PAGES >= capacity)
        AddIndexBlock();

    // Page locations: an estimate of the granules still free, from the
    // file's size less the index blocks and the pages in use.
    const std::uint64_t blocks = m_NextPageNumber / m_EntriesPerIndexBlock + 1;
    const std::uint64_t size = m_File.Size();
    const std::int64_t estimate = static_cast<std::int64_t>((size - std::min(size, blocks * G)) / m_PageSize) +
                                  static_cast<std::int64_t>(m_FreePageNumbers.size()) -
                                  static_cast<std::int64_t>(m_PendingPageOffsets.size()) -
                                  static_cast<std::int64_t>(m_NextPageNumber);
    if (estimate < static_cast<std::int64_t>(ROOM_PAGES))
        Grow();
}

// ---- Space -------------------------------------------------------------------

std::uint64_t BTree::GrownSize(std::uint64_t size)
{
    // Ten percent of the file, rounded down twice; room for 20 pages and
    // one more granule; never fewer than 10 granules.
    const std::uint64_t tenth = size / 100 * 10 / G;
    const std::uint64_t least = 20ull * PAGE_SIZE / G + 1;
    const std::uint64_t granules = std::max<std::uint64_t>({tenth, least, 10});
    constexpr std::uint64_t LIMIT = std::numeric_limits<std::int64_t>::max();
    if (size > LIMIT || granules > (LIMIT - size) / G)
        return NONE;
    return size + granules * G;
}

void BTree::Grow()
{
    // The file's mode, not the tree's flag: creating a read-only tree
    // writes its new file before reopening it for reading.
    if (m_File.GetOpenMode() == MemoryMapFile::MODE_READ)
        throw BTreeReadOnlyException(VORSK_BTREE_MESSAGE(BTreeMessages::READ_ONLY, m_FileName));
    const std::uint64_t size = m_File.Size();
    const std::uint64_t grown = GrownSize(size);
    if (grown == NONE)
        throw BTreeException(VORSK_BTREE_MESSAGE(BTreeMessages::FILE_SIZE_LIMIT, m_FileName));
    // The new granules are checked against the volume's room (sparse:
    // TakeRegion backs each region before anything is written there);
    // the views in use stay mapped.
    try {
        m_File.Extend(grown);
    } catch (const VorskFile::FileNotEnoughFreeSpace&) {
        throw BTreeNotEnoughDiskSpaceException(VORSK_BTREE_MESSAGE(BTreeMessages::NOT_ENOUGH_DISK_SPACE, m_FileName));
    }
    m_FreeRegions.Free(grown - size, size);
    Testing::ReachCrashPoint(Testing::CrashPoint::FILE_GROWN);
    if ((grown - size) / m_PageSize < ROOM_PAGES)
        throw BTreeException(VORSK_BTREE_MESSAGE(BTreeMessages::FILE_SIZE_LIMIT, m_FileName));
}

std::uint64_t BTree::TakeRegion(std::uint64_t bytes)
{
    for (;;) {
        std::uint64_t size = bytes;
        std::uint64_t offset = 0;
        if (m_FreeRegions.Allocate(size, offset, bytes)) {
            // Granule 0 is the header and never free; a region elsewhere
            // is whole granules.
            if (offset == 0 || offset % G != 0)
                ThrowInvalidFile();
            // A free region may be a hole (grown sparse, or given back to
            // the volume after a commit replaced its pages): it gets its
            // disk blocks before anything is written there.
            try {
                m_File.Back(offset, bytes);
            } catch (const VorskFile::FileNotEnoughFreeSpace&) {
                m_FreeRegions.Free(bytes, offset);
                throw BTreeNotEnoughDiskSpaceException(
                    VORSK_BTREE_MESSAGE(BTreeMessages::NOT_ENOUGH_DISK_SPACE, m_FileName));
            }
            return offset;
        }
        Grow();
    }
}

std::uint64_t BTree::GetFreeDataSpace(std::uint64_t bytes)
{
    CheckChangeable();
    const std::uint64_t pages = std::max<std::uint64_t>(1, bytes / m_PageSize + (bytes % m_PageSize != 0));
    return TakeRegion(pages * m_PageSize);
}

// A new index block is recorded in the header at once, outside the commit
// protocol: its granule was free, so no committed structure refers to it,
// and its entries mean nothing until CommittedNextPageNumber reaches them.
// The offset is written and flushed before the count, so that a crash
// between the two leaves the header as it was.
void BTree::AddIndexBlock()
{
    CheckWritable();
    const auto count = static_cast<std::uint32_t>(m_IndexBlockOffsets.size());
    if (count >= MAX_INDEX_BLOCKS)
        throw BTreeException(VORSK_BTREE_MESSAGE(BTreeMessages::FILE_SIZE_LIMIT, m_FileName));

    // Two granules, of which the one at the first granule boundary above
    // the region's start becomes the block.
    const std::uint64_t region = TakeRegion(2 * G);
    const std::uint64_t block = region + G;
    m_FreeRegions.Free(G, region);

    BTreeInfo* header = Header();
    try {
        // The block's granule may lie in space the file just grew by: it is
        // flushed first, so that the file reaches the block on the device
        // once the header names it.
        m_File.GetView(block, 0);
        m_File.FlushView(block, 0);
        ReleaseFileView(block);
        header->IndexBlockOffsets()[count] = block;
        FlushHeader(HeaderSize(count + 1));
        m_IndexBlockOffsets.push_back(block);
    } catch (...) {
        m_FreeRegions.Free(G, block);
        throw;
    }
    Testing::ReachCrashPoint(Testing::CrashPoint::INDEX_BLOCK_OFFSET);
    header->IndexBlockCount = count + 1;
    FlushHeader(HEADER_FIXED_SIZE);
    Testing::ReachCrashPoint(Testing::CrashPoint::INDEX_BLOCK_COUNT);
}

// ---- Header ------------------------------------------------------------------

BTreeInfo* BTree::Header() const
{
    return static_cast<BTreeInfo*>(m_File.GetView(0, 0));
}

void BTree::FlushHeader(std::uint32_t bytes) const
{
    m_File.FlushView(0, bytes);
}

} // namespace VorskBTree
