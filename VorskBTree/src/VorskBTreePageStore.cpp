// The page store: page numbers to locations, mapped page views, copies
// made on first change, new and freed pages.

#include <VorskBTree/VorskBTree.h>

#include <VorskBTree/VorskBTreeExceptions.h>

#include "VorskBTreePageFences.h"

#include <cstring>

namespace VorskBTree {

// The tree's granularity is the file's, fixed: page lookups divide by the
// constant count of entries per index block.
static_assert(VorskFile::MemoryMapFile::GRANULARITY == GRANULE_SIZE);

// ---- Mapped file -------------------------------------------------------------

std::uint8_t* BTree::PageBytes(std::uint64_t location) const
{
    if (location < m_PagesSize && m_PagesSize - location >= m_PageSize)
        return m_Pages + location;
    // Not mapped when the tree last asked: the file has grown since, or
    // the location lies past the file (then the view refused names it).
    if (location >= m_File.Size() || m_File.Size() - location < m_PageSize) {
        m_File.GetView(location, m_PageSize);
        ThrowInvalidFile();
    }
    m_Pages = m_File.MapWhole();
    m_PagesSize = m_File.WholeSize();
    return m_Pages + location;
}

void BTree::ReleaseFileView(std::uint64_t offset) const
{
    m_File.ReleaseView(offset, false);
}

void BTree::ReleaseAllViews() const
{
    m_File.ReleaseWhole();
    m_Pages = nullptr;
    m_PagesSize = 0;
}

// ---- Page locations ----------------------------------------------------------

std::uint64_t* BTree::GetStablePageOffset(std::uint64_t page) const
{
    const std::uint64_t block = page / ENTRIES_PER_INDEX_BLOCK;
    if (block >= m_IndexBlockOffsets.size())
        ThrowInvalidFile();
    // An index block is one granule, like a page, and as aligned.
    auto* entries = reinterpret_cast<std::uint64_t*>(PageBytes(m_IndexBlockOffsets[block]));
    return entries + page % ENTRIES_PER_INDEX_BLOCK;
}

std::uint64_t BTree::GetPageOffset(std::uint64_t page) const
{
    if (!m_PendingPageOffsets.empty()) {
        const auto pending = m_PendingPageOffsets.find(page);
        if (pending != m_PendingPageOffsets.end())
            return pending->second;
    }
    return *GetStablePageOffset(page);
}

// ---- Pages -------------------------------------------------------------------

const PageHeader* BTree::LoadPage(std::uint64_t page, const BTreeFenceBlock** fences) const
{
    if (fences != nullptr)
        *fences = nullptr;
    // Numbers never handed out have no page; neither has a number whose
    // entry points at the header.
    if (page >= m_NextPageNumber)
        ThrowInvalidFile();
    if (!m_PendingPages.empty()) {
        const auto pending = m_PendingPages.find(page);
        if (pending != m_PendingPages.end())
            return reinterpret_cast<const PageHeader*>(pending->second.get());
    }
    const std::uint64_t offset = GetPageOffset(page);
    if (offset == NONE || offset < m_Granularity)
        ThrowInvalidFile();
    const auto* header = reinterpret_cast<const PageHeader*>(PageBytes(offset));
    // The fences are asked for before the header is read: both are
    // fetched at once.
    if (fences != nullptr)
        *fences = m_Fences->Find(offset);
    // A page knows its own number: another number here means the index or
    // a page reference is damaged.
    if (header->PageNumber != page)
        ThrowInvalidFile();
    return header;
}

PageHeader* BTree::LoadPageForUpdate(std::uint64_t page)
{
    CheckChangeable();
    if (const auto pending = m_PendingPages.find(page); pending != m_PendingPages.end())
        return reinterpret_cast<PageHeader*>(pending->second.get());
    if (m_PendingPageOffsets.contains(page))
        return const_cast<PageHeader*>(LoadPage(page));

    // First change in this transaction: the committed page stays as it is
    // and the change goes to a copy, which a free location will hold.
    const PageHeader* committed = LoadPage(page);
    std::unique_ptr<std::uint8_t[]> buffer = TakePageBuffer();
    CopyUsedBytes(buffer.get(), reinterpret_cast<const std::uint8_t*>(committed));
    const std::uint64_t location = TakeRegion(m_PageSize);
    try {
        auto* copy = reinterpret_cast<PageHeader*>(buffer.get());
        m_PendingPages.emplace(page, std::move(buffer));
        try {
            m_PendingPageOffsets.emplace(page, location);
        } catch (...) {
            m_PendingPages.erase(page);
            throw;
        }
        return copy;
    } catch (...) {
        m_FreeRegions.Free(m_PageSize, location);
        throw;
    }
}

PageHeader* BTree::NewPage(const PageHeader& header)
{
    CheckChangeable();
    const std::uint64_t location = TakeRegion(m_PageSize);
    try {
        std::unique_ptr<std::uint8_t[]> buffer = TakePageBuffer();
        auto* page = reinterpret_cast<PageHeader*>(buffer.get());
        const bool reused = !m_FreePageNumbers.empty();
        const std::uint64_t number = reused ? m_FreePageNumbers.back() : m_NextPageNumber;
        if (!reused) {
            // A number handed out for the first time: its entry may hold
            // anything, and says "no page" until a commit gives it one.
            if (number / m_EntriesPerIndexBlock >= m_IndexBlockOffsets.size())
                AddIndexBlock();
            *GetStablePageOffset(number) = NONE;
        }
        m_PendingPages.emplace(number, std::move(buffer));
        try {
            m_PendingPageOffsets.emplace(number, location);
        } catch (...) {
            m_PendingPages.erase(number);
            throw;
        }
        if (reused)
            m_FreePageNumbers.pop_back();
        else
            ++m_NextPageNumber;

        page->PageNumber = number;
        page->PreviousPage = header.PreviousPage;
        page->NextPage = header.NextPage;
        page->RecordCount = header.RecordCount;
        page->DataSize = header.DataSize;
        page->DataEnd = header.DataEnd;
        page->DirectorySize = header.DirectorySize;
        page->IsLeaf = header.IsLeaf;
        return page;
    } catch (...) {
        m_FreeRegions.Free(m_PageSize, location);
        throw;
    }
}

std::unique_ptr<std::uint8_t[]> BTree::TakePageBuffer()
{
    if (m_SparePageBuffers.empty())
        return std::make_unique<std::uint8_t[]>(m_PageSize);
    std::unique_ptr<std::uint8_t[]> buffer = std::move(m_SparePageBuffers.back());
    m_SparePageBuffers.pop_back();
    return buffer;
}

void BTree::RetirePendingPage(std::uint64_t page)
{
    const auto pending = m_PendingPages.find(page);
    if (pending == m_PendingPages.end())
        return;
    // Kept for the next transaction when the vector can take it; dropped
    // otherwise.
    try {
        m_SparePageBuffers.push_back(std::move(pending->second));
    } catch (...) {
    }
    m_PendingPages.erase(pending);
}

void BTree::RetirePendingPages()
{
    for (auto& [page, buffer] : m_PendingPages) {
        try {
            m_SparePageBuffers.push_back(std::move(buffer));
        } catch (...) {
        }
    }
    m_PendingPages.clear();
}

bool BTree::UsedBytes(const PageHeader* page, std::uint32_t& dataEnd, std::uint32_t& directory) const
{
    dataEnd = page->DataEnd;
    directory = page->DirectorySize;
    return directory <= m_PageSize && dataEnd >= PAGE_HEADER_SIZE && dataEnd <= m_PageSize - directory;
}

void BTree::CopyUsedBytes(std::uint8_t* to, const std::uint8_t* from) const
{
    std::uint32_t dataEnd;
    std::uint32_t directory;
    const auto* page = reinterpret_cast<const PageHeader*>(from);
    if (!UsedBytes(page, dataEnd, directory)) {
        std::memcpy(to, from, m_PageSize);
        return;
    }
    std::memcpy(to + (m_PageSize - directory), from + (m_PageSize - directory), directory);
    if (PackInKeyOrder(to, from, dataEnd, directory))
        return;
    // Records that overlap or leave the data area: copied as they lie.
    std::memcpy(to + (m_PageSize - directory), from + (m_PageSize - directory), directory);
    std::memcpy(to, from, dataEnd);
}

bool BTree::PackInKeyOrder(std::uint8_t* to, const std::uint8_t* from, std::uint32_t dataEnd,
                           std::uint32_t directory) const
{
    // A search's stretch of neighbouring slots and a scan then read
    // neighbouring lines of a few memory pages instead of lines scattered
    // over the whole page. Records already side by side in key order are
    // copied as one run: a page packed before and changed a little since
    // costs a few copies.
    const auto* page = reinterpret_cast<const PageHeader*>(from);
    const bool leaf = page->IsLeaf != 0;
    const std::uint32_t unit = leaf ? m_LeafSlotSize : m_InternalSlotSize;
    const std::uint32_t count = page->RecordCount;
    if (std::uint64_t(count) * unit > directory)
        return false;
    const bool withValue = leaf && m_HasValue;
    std::uint32_t write = PAGE_HEADER_SIZE;
    std::uint32_t runFrom = 0;
    std::uint32_t runTo = PAGE_HEADER_SIZE;
    std::uint32_t runLength = 0;
    for (std::uint32_t slot = 1; slot <= count; ++slot) {
        std::uint32_t at;
        std::memcpy(&at, from + m_PageSize - unit * slot, sizeof at);
        if (at < PAGE_HEADER_SIZE || at >= dataEnd)
            return false;
        // The record's end: its key, then on a leaf with values its value.
        std::uint64_t end = at;
        std::uint32_t size = m_FixedKeyLength;
        if (!m_FixedKeySize) {
            if (dataEnd - at < 4)
                return false;
            std::memcpy(&size, from + at, sizeof size);
            end += 4;
        }
        end += size;
        if (withValue) {
            size = m_FixedValueLength;
            if (!m_FixedValueSize) {
                if (end + 4 > dataEnd)
                    return false;
                std::memcpy(&size, from + end, sizeof size);
                end += 4;
            }
            end += size;
        }
        const std::uint64_t length = end - at;
        if (end > dataEnd || length > dataEnd - write)
            return false;
        if (at != runFrom + runLength) {
            if (runLength != 0)
                std::memcpy(to + runTo, from + runFrom, runLength);
            runFrom = at;
            runTo = write;
            runLength = 0;
        }
        runLength += static_cast<std::uint32_t>(length);
        std::memcpy(to + m_PageSize - unit * slot, &write, sizeof write);
        write += static_cast<std::uint32_t>(length);
    }
    if (runLength != 0)
        std::memcpy(to + runTo, from + runFrom, runLength);
    std::memcpy(to, from, PAGE_HEADER_SIZE);
    reinterpret_cast<PageHeader*>(to)->DataEnd = write;
    return true;
}

void BTree::WritePendingPages()
{
    m_WrittenPageGaps.clear();
    for (const auto& [page, buffer] : m_PendingPages) {
        const auto found = m_PendingPageOffsets.find(page);
        if (found == m_PendingPageOffsets.end())
            continue;
        const std::uint64_t location = found->second;
        m_Fences->Forget(location);
        // The header and record data, and the slot directory at the end; a
        // page whose sizes make no sense is written whole.
        std::uint32_t dataEnd;
        std::uint32_t directory;
        if (!UsedBytes(reinterpret_cast<const PageHeader*>(buffer.get()), dataEnd, directory)) {
            m_File.Write(location, buffer.get(), m_PageSize);
            continue;
        }
        m_File.Write(location, buffer.get(), dataEnd);
        if (directory != 0)
            m_File.Write(location + (m_PageSize - directory), buffer.get() + (m_PageSize - directory), directory);
        const std::uint64_t gapStart = (location + dataEnd + GAP_BLOCK - 1) / GAP_BLOCK * GAP_BLOCK;
        const std::uint64_t gapEnd = (location + m_PageSize - directory) / GAP_BLOCK * GAP_BLOCK;
        if (gapEnd > gapStart)
            m_WrittenPageGaps.emplace_back(gapStart, gapEnd - gapStart);
    }
}

void BTree::FreePage(const PageHeader* page)
{
    CheckChangeable();
    const std::uint64_t number = page->PageNumber;
    m_FreedPages.push_back(number);
    const auto pending = m_PendingPageOffsets.find(number);
    if (pending == m_PendingPageOffsets.end())
        return; // the committed location stays reserved until the commit
    try {
        m_FreeRegions.Free(m_PageSize, pending->second);
    } catch (...) {
        m_FreedPages.pop_back();
        throw;
    }
    m_PendingPageOffsets.erase(pending);
    RetirePendingPage(number);
}

} // namespace VorskBTree
