#include "DocumentsManagerRecord.h"

#include <VorskBase/VorskBinaryStream.h>

#include <cstring>

namespace DocumentsManagerNS {

namespace {

template <class T>
void PutAt(std::uint8_t* buffer, std::uint32_t at, T value)
{
    std::memcpy(buffer + at, &value, sizeof value);
}

template <class T>
T GetAt(const std::uint8_t* data, std::uint32_t at)
{
    T value;
    std::memcpy(&value, data + at, sizeof value);
    return value;
}

} // namespace

void DocumentRecordTraits::Write(const DocumentRecord& record, std::uint8_t* buffer, std::uint32_t)
{
    std::memset(buffer, 0, SIZE);
    PutAt(buffer, 0, record.AddDate.UTCTime());
    PutAt(buffer, 4, record.UpdateDate.UTCTime());
    PutAt(buffer, 8, record.AccessDate.UTCTime());
    PutAt(buffer, 16, record.Offset);
    PutAt(buffer, 24, record.Length);
    PutAt(buffer, 28, record.BlockSize);
    buffer[32] = record.Compressed ? 1 : 0;
}

std::uint32_t DocumentRecordTraits::Read(DocumentRecord& record, const std::uint8_t* data, std::uint32_t size)
{
    if (size < SIZE)
        VorskBTree::Detail::ThrowEndOfData();
    record.AddDate = GetAt<std::int32_t>(data, 0);
    record.UpdateDate = GetAt<std::int32_t>(data, 4);
    record.AccessDate = GetAt<std::int32_t>(data, 8);
    record.Offset = GetAt<std::uint64_t>(data, 16);
    record.Length = GetAt<std::uint32_t>(data, 24);
    record.BlockSize = GetAt<std::uint32_t>(data, 28);
    record.Compressed = data[32] != 0;
    return SIZE;
}

RecordTree::RecordTree(const std::string& fileName, std::uint32_t cacheSize, bool readOnly)
    : BTreeMap(fileName, false, true, TREE_PAGE_SIZE, cacheSize < TREE_MIN_CACHE ? TREE_MIN_CACHE : cacheSize,
               readOnly)
{
}

bool RecordTree::KeyFits(std::size_t characters) const
{
    // Two counts of 2 bytes, 2 bytes a code unit, and the value.
    const std::uint64_t size = 4 + 2 * std::uint64_t(characters) + DocumentRecordTraits::SIZE;
    return size <= GetMaxRecordSize();
}

void RecordTree::CheckKeyFits(const std::u16string& uri, const std::u16string& key) const
{
    if (!KeyFits(uri.size() + key.size()))
        ThrowRecordTooLargeException(GetFileName());
}

RecordTree::iterator RecordTree::FirstOfUri(const std::u16string& uri)
{
    if (!KeyFits(uri.size()))
        return End();
    return LowerBound(DocumentKey(uri, std::u16string()));
}

std::u16string DescribeKey(const std::u16string& uri, const std::u16string& key)
{
    return uri + u' ' + key;
}

} // namespace DocumentsManagerNS
