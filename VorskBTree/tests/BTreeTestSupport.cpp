/*
 * Builds a B-tree over plain byte strings and gives tests direct reach into its internal state,
 * its file and its page layout. Strings go in through Put, which wraps them as a Record, and come
 * back as copies through KeyAt, ValueAt and Records. The access functions read or overwrite the
 * tree's private members directly, skipping its normal operations. The byte helpers open the file
 * by path on their own descriptor, apart from any tree. ScratchPage supplies a page in plain
 * memory, so layout operations can run without a file behind them.
 */
#include "BTreeTestSupport.h"

#include "../src/VorskBTreePageFences.h"


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace VorskBTree {

ByteTree::ByteTree(const std::string& fileName) : ByteTree(fileName, Options{}) {}

ByteTree::ByteTree(const std::string& fileName, const Options& options)
    : BTree(fileName, options.allowDuplicates, options.fixedKeySize, options.hasValue, options.fixedValueSize,
            options.pageSize, options.cacheSize, options.readOnly, options.deleteOnClose)
{
    // The base constructor receives only the fixed-size flags, so the lengths themselves are set
    // here, once the base exists.
    SetFixedKeyLength(options.fixedKeyLength);
    SetFixedValueLength(options.fixedValueLength);
}

bool ByteTree::Compare(const Record& a, const Record& b) const
{
    // Only the common prefix is compared, and length decides a tie: "ab" against "abc" matches
    // over 2 bytes, then 2 < 3 puts "ab" first. Equal keys give false both ways, as a strict
    // ordering requires.
    const int order = std::memcmp(a.Key, b.Key, std::min(a.KeySize, b.KeySize));
    return order < 0 || (order == 0 && a.KeySize < b.KeySize);
}

std::pair<BTreeIterator, bool> ByteTree::Put(const std::string& key, const std::string& value)
{
    return Insert(Testing::MakeRecord(key, value));
}

std::string ByteTree::KeyAt(const BTreeConstIterator& position) const
{
    // The scope outlives the return expression, so the key bytes are copied into the string before
    // it ends.
    const CacheOperation scope(*this);
    return Testing::KeyOf(GetRecord(position.GetCurrentPage(), position.GetCurrentRecord()));
}

std::string ByteTree::ValueAt(const BTreeConstIterator& position) const
{
    const CacheOperation scope(*this);
    return Testing::ValueOf(GetRecord(position.GetCurrentPage(), position.GetCurrentRecord()));
}

std::vector<std::pair<std::string, std::string>> ByteTree::Records() const
{
    std::vector<std::pair<std::string, std::string>> records;
    for (BTreeConstIterator at = Begin(); !at.IsEnd(); ++at)
        records.emplace_back(KeyAt(at), ValueAt(at));
    return records;
}

std::size_t BTreeTestAccess::FenceLeafBytes(const BTree& tree)
{
    return tree.m_Fences->LeafBytes();
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> BTreeTestAccess::FreeRegions(const BTree& tree)
{
    const auto& index = tree.m_FreeRegions.ByOffset();
    return {index.begin(), index.end()};
}

void BTreeTestAccess::SetFreePageNumbers(BTree& tree, const std::vector<std::uint64_t>& numbers)
{
    // Replaces the whole list and keeps the order given.
    tree.m_FreePageNumbers.clear();
    for (std::uint64_t number : numbers)
        tree.m_FreePageNumbers.push_back(number);
}

void BTreeTestAccess::FakeIndexBlocks(BTree& tree, std::uint32_t count)
{
    // Only ever appends: a tree that already has `count` or more blocks is left unchanged.
    while (tree.m_IndexBlockOffsets.size() < count)
        tree.m_IndexBlockOffsets.push_back(NONE - 1);
}


namespace Testing {

std::string ReadBytes(const std::string& path, std::uint64_t offset, std::size_t count)
{
    std::string bytes(count, '\0');
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    const ssize_t read = ::pread(descriptor, bytes.data(), count, static_cast<off_t>(offset));
    ::close(descriptor);
    // A read that reaches the end of the file returns fewer bytes: asking for 8 with 4 left gives
    // 4. A failed open or read gives an empty string.
    bytes.resize(read < 0 ? 0 : static_cast<std::size_t>(read));
    return bytes;
}

void WriteBytes(const std::string& path, std::uint64_t offset, const std::string& bytes)
{
    // Without O_CREAT or O_TRUNC the file must already exist, and bytes outside the written range
    // keep their contents.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw std::runtime_error("cannot open " + path);
    const ssize_t written = ::pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    ::close(descriptor);
    if (written != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot write " + path);
}

std::uint64_t FileSize(const std::string& path)
{
    struct stat status;
    // A missing file and an empty one both give 0.
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

std::string U32(std::uint32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string U64(std::uint64_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

Record MakeRecord(const std::string& key, const std::string& value)
{
    // The record only points into `key` and `value`, so both strings must outlive it and stay
    // unmodified.
    Record record;
    record.Key = reinterpret_cast<const std::uint8_t*>(key.data());
    record.KeySize = static_cast<std::uint32_t>(key.size());
    record.Value = reinterpret_cast<const std::uint8_t*>(value.data());
    record.ValueSize = static_cast<std::uint32_t>(value.size());
    return record;
}

std::string KeyOf(const Record& record)
{
    return std::string(reinterpret_cast<const char*>(record.Key), record.KeySize);
}

std::string ValueOf(const Record& record)
{
    return record.Value == nullptr ? std::string()
                                   : std::string(reinterpret_cast<const char*>(record.Value), record.ValueSize);
}

ScratchPage::ScratchPage(bool leaf)
{
    void* memory = ::operator new(PAGE_SIZE, std::align_val_t(4096));
    // Header fields not set below start at zero, as does the rest of the page.
    std::memset(memory, 0, PAGE_SIZE);
    m_Page = static_cast<PageHeader*>(memory);
    m_Page->PreviousPage = NONE;
    m_Page->NextPage = NONE;
    m_Page->DataEnd = PAGE_HEADER_SIZE;
    m_Page->DirectorySize = leaf ? 0 : 8;
    m_Page->IsLeaf = leaf ? 1 : 0;
}

ScratchPage::~ScratchPage()
{
    ::operator delete(m_Page, std::align_val_t(4096));
}

std::string ScratchPage::Bytes(std::uint32_t offset, std::uint32_t count) const
{
    // No bounds check: `offset + count` must stay within PAGE_SIZE.
    return std::string(reinterpret_cast<const char*>(m_Page) + offset, count);
}

} // namespace Testing

} // namespace VorskBTree
