#include "DocumentsManagerFiles.h"

#include "DocumentsManagerBlockReader.h"
#include "DocumentsManagerErrors.h"

#include <VorskFile/VorskPath.h>

#include <cstring>
#include <limits>

namespace DocumentsManagerNS {

namespace {

constexpr std::uint64_t NO_BLOCK_LIMIT = std::numeric_limits<std::uint64_t>::max();

std::uint64_t FileSize(const std::string& name)
{
    const VorskFile::PathT<char> path(name);
    return path.IsFile() ? path.Size() : 0;
}

} // namespace

DocumentStoreFiles::DocumentStoreFiles(const DocumentsManagerConfig& config, bool checkFreeList) : m_Config(config)
{
    Open(checkFreeList);
}

DocumentStoreFiles::~DocumentStoreFiles() = default;

void DocumentStoreFiles::Open(bool checkFreeList)
{
    auto tree = std::make_unique<RecordTree>(m_Config.FileName("Info"), m_Config.GetCacheSizeInBytes(),
                                             m_Config.GetReadOnly());
    auto data = std::make_unique<DataFile>(m_Config.FileName(".dat"), std::uint64_t(m_Config.GetGrowChunkInBytes()));
    auto freeList = std::make_unique<FreeList>(m_Config.FileName(".pel"), NO_BLOCK_LIMIT, 0);
    if (!VorskFile::PathT<char>(data->GetFileName()).IsFile()) {
        data->Open(VorskFile::CFileBase::MODE_READ_WRITE);
        data->Close();
    }
    data->Open(VorskFile::CFileBase::MODE_READ);

    m_Tree = std::move(tree);
    m_DataFile = std::move(data);
    m_FreeList = std::move(freeList);
    m_AppendPosition = m_DataFile->Size();
    try {
        if (checkFreeList)
            CheckFreeList();
    } catch (...) {
        Close();
        throw;
    }
}

void DocumentStoreFiles::Close()
{
    m_Tree.reset();
    m_FreeList.reset();
    m_DataFile.reset();
}

Block DocumentStoreFiles::TakeBlock(std::uint32_t length)
{
    Block block;
    std::uint64_t size = length;
    // A block handed out whole must still fit BlockSize's 32 bits.
    const std::uint64_t limit = std::min<std::uint64_t>(std::uint64_t(length) + BLOCK_SLACK,
                                                        std::numeric_limits<std::uint32_t>::max());
    if (m_FreeList->Allocate(size, block.Offset, limit)) {
        block.Size = static_cast<std::uint32_t>(size);
        return block;
    }
    m_DataFile->Enter();
    block.Offset = m_AppendPosition;
    m_AppendPosition += length;
    m_DataFile->Leave();
    block.Size = length;
    block.Appended = true;
    return block;
}

void DocumentStoreFiles::GiveBack(const Block& block)
{
    if (block.Appended) {
        m_DataFile->Enter();
        m_AppendPosition -= block.Size;
        m_DataFile->Leave();
    } else {
        m_FreeList->Free(block.Size, block.Offset);
    }
}

void DocumentStoreFiles::ReturnBlock(std::uint64_t offset, std::uint32_t size)
{
    m_FreeList->Free(size, offset);
}

void DocumentStoreFiles::ReloadFreeList()
{
    m_FreeList->Load();
    CheckFreeList();
}

void DocumentStoreFiles::ReopenData(bool writable)
{
    m_DataFile->Close();
    m_DataFile->Open(writable ? VorskFile::CFileBase::MODE_READ_WRITE : VorskFile::CFileBase::MODE_READ);
}

DocumentStoreFiles::ReadResult DocumentStoreFiles::ReadBlock(const DocumentRecord& record, BlockReader& reader,
                                   Vorsk::BinaryStreamBufT<unsigned int>& out)
{
    CheckOpen();
    VorskThread::CriticalSectionLock lock(m_DataFile->GetCriticalSection());
    if (record.Length < MARKER_SIZE || record.Offset > m_DataFile->Size() ||
        m_DataFile->Size() - record.Offset < record.Length)
        return ReadResult::BEYOND_END;
    m_DataFile->Seek(record.Offset, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
    std::uint8_t marker[MARKER_SIZE];
    m_DataFile->Read(marker, 1, MARKER_SIZE, true);
    std::uint32_t value;
    std::memcpy(&value, marker, sizeof value);
    if (value != BLOCK_MARKER)
        return ReadResult::NO_MARKER;
    reader.Append(*m_DataFile, record.Length - MARKER_SIZE, record.Compressed, out);
    return ReadResult::READ;
}

std::uint64_t DocumentStoreFiles::GetSizeInBytes() const
{
    CheckOpen();
    VorskThread::CriticalSectionLock lock(m_DataFile->GetCriticalSection());
    return FileSize(m_Config.FileName(".pel")) + m_Tree->GetDiskSpaceUsed() + m_DataFile->Size();
}

void DocumentStoreFiles::ThrowClosed()
{
    DOCUMENTS_MANAGER_THROW(Messages::SWAP_PENDING);
}

void DocumentStoreFiles::CheckFreeList() const
{
    if (!m_FreeList->LiesWithin(m_DataFile->Size()))
        ThrowFileDamaged(m_FreeList->GetFileName(), u"a free block lies beyond the data file");
}

} // namespace DocumentsManagerNS
