/*
 * Fixes the byte layout of the two record kinds and opens the files that hold them. Fields are
 * copied with memcpy in the machine's own byte order, so writer and reader must agree on the same
 * offsets. The tree calls the traits to store its values, while an id found there leads through
 * ReadIndexRecord to the page's link block. The constructor leaves "Links.idx" and "Links.dat"
 * open for reading; Reopen switches both together to writing and back.
 */
#include "LinksGraphFiles.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskPath.h>

#include <cstring>

namespace LinksRankingEngineNS {

void IndexRecord::Encode(std::uint8_t* bytes) const
{
    std::memcpy(bytes, &Offset, 4);
    std::memcpy(bytes + 4, &InitialValue, 4);
    std::memcpy(bytes + 8, &Size, 4);
}

IndexRecord IndexRecord::Decode(const std::uint8_t* bytes)
{
    IndexRecord record;
    std::memcpy(&record.Offset, bytes, 4);
    std::memcpy(&record.InitialValue, bytes + 4, 4);
    std::memcpy(&record.Size, bytes + 8, 4);
    return record;
}

std::uint32_t LinkIDRankTraits::Size(const LinkIDRank& value)
{
    // The fixed part is id, rank and key count at 4 bytes each; with two source keys the record
    // takes 12 + 12 = 24 bytes. Write fills exactly this many, so the two must change together.
    return 12 + 6 * static_cast<std::uint32_t>(value.SourceKeys.size());
}

void LinkIDRankTraits::Write(const LinkIDRank& value, std::uint8_t* buffer, std::uint32_t)
{
    const auto count = static_cast<std::uint32_t>(value.SourceKeys.size());
    std::memcpy(buffer, &value.Id, 4);
    std::memcpy(buffer + 4, &value.Rank, 4);
    std::memcpy(buffer + 8, &count, 4);
    std::uint8_t* at = buffer + 12;
    for (const LinkSourceKey& key : value.SourceKeys) {
        std::memcpy(at, &key.PhysicalIndex, 2);
        std::memcpy(at + 2, &key.Collection, 2);
        std::memcpy(at + 4, &key.Source, 2);
        at += 6;
    }
}

std::uint32_t LinkIDRankTraits::Read(LinkIDRank& value, const std::uint8_t* data, std::uint32_t size)
{
    std::uint32_t count = 0;
    // Must come before the subtraction below, which would wrap around for a size under 12.
    if (size < 12)
        VorskBTree::Detail::ThrowEndOfData();
    std::memcpy(&value.Id, data, 4);
    std::memcpy(&value.Rank, data + 4, 4);
    std::memcpy(&count, data + 8, 4);
    // Dividing the room left avoids the overflow that 6 x count could have. With size 24 there is
    // room for (24 - 12) / 6 = 2 keys, so a count of 3 is refused before anything is resized.
    if ((size - 12) / 6 < count)
        VorskBTree::Detail::ThrowEndOfData();
    value.SourceKeys.resize(count);
    const std::uint8_t* at = data + 12;
    for (LinkSourceKey& key : value.SourceKeys) {
        std::memcpy(&key.PhysicalIndex, at, 2);
        std::memcpy(&key.Collection, at + 2, 2);
        std::memcpy(&key.Source, at + 4, 2);
        at += 6;
    }
    return 12 + 6 * count;
}

LinkGraphFiles::LinkGraphFiles(const LinksRankingEngineConfig& config)
    : folder(config.GetFilesPath()), index(folder + "Links.idx"), data(folder + "Links.dat", DATA_GROW_CHUNK)
{
    freeList = std::make_unique<VorskFile::PersistentEmptyListT<std::uint32_t>>(Name("Links-PEL"), 0xFFFFFFFFu, 0);
    if (!folder.empty() && !VorskFile::PathT<char>(folder).IsDirectory())
        VorskFile::PathT<char>(folder).CreateDir();
    tree = std::make_unique<UriTree>(Name("Links-MAP"), false, false, TREE_PAGE_SIZE, TREE_CACHE,
                                     config.GetReadOnly());
    for (VorskFile::CFileT<std::uint32_t>* file : {&index, static_cast<VorskFile::CFileT<std::uint32_t>*>(&data)}) {
        // A missing file is created empty by one read-write open, so that the open for reading
        // finds it.
        if (!VorskFile::PathT<char>(file->GetFileName()).IsFile()) {
            file->Open(VorskFile::CFileBase::MODE_READ_WRITE);
            file->Close();
        }
        file->Open(VorskFile::CFileBase::MODE_READ);
    }
}

IndexRecord LinkGraphFiles::ReadIndexRecord(std::uint32_t id)
{
    std::uint8_t bytes[INDEX_RECORD_SIZE];
    // The id is the record's position: id 2 lies at byte 24.
    index.Seek(id * INDEX_RECORD_SIZE, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
    index.Read(bytes, 1, sizeof bytes, true);
    return IndexRecord::Decode(bytes);
}

void LinkGraphFiles::Reopen(bool writable)
{
    const auto mode = writable ? VorskFile::CFileBase::MODE_READ_WRITE : VorskFile::CFileBase::MODE_READ;
    if (index.IsOpen() && index.IsWritable())
        index.Flush();
    index.Close();
    data.Close();
    index.Open(mode);
    data.Open(mode);
}

std::uint64_t FileSize(const std::string& name)
{
    const VorskFile::PathT<char> path(name);
    return path.IsFile() ? path.Size() : 0;
}

} // namespace LinksRankingEngineNS
