#pragma once
// The URI store's record tree and files, shared by the store's sources.

#include <KeywordIndexEngine/KIECFileURIDocument.h>

#include <VorskBTree/VorskBTreeMap.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskFile/VorskLockingCFileGrow.h>
#include <VorskFile/VorskPersistentEmptyList.h>

#include <cstring>
#include <string>

namespace Tolvan::Detail {

// The key of a record: a source key and a UTF-8 address.
struct URIRecordKey {
    SourceKey Source;
    std::string Address;
};

// Stored key: physical index, collection, source (u16 each), the u16
// address length, the address bytes; little-endian.
struct URIRecordKeyTraits {
    static constexpr std::uint32_t FIXED_SIZE = 8;

    static std::uint32_t Size(const URIRecordKey& key)
    {
        return FIXED_SIZE + static_cast<std::uint32_t>(key.Address.size());
    }
    static void Write(const URIRecordKey& key, std::uint8_t* buffer, std::uint32_t);
    static std::uint32_t Read(URIRecordKey& key, const std::uint8_t* data, std::uint32_t size);
};

struct URIRecordValueTraits {
    using Value = KIECFileURIDocument::KIECURIValueStruct;
    static std::uint32_t Size(const Value&) { return Value::STORED_SIZE; }
    static void Write(const Value& value, std::uint8_t* buffer, std::uint32_t) { value.Store(buffer); }
    static std::uint32_t Read(Value& value, const std::uint8_t* data, std::uint32_t size);
};

// The three ids as unsigned numbers, then the address bytes unsigned,
// a prefix first.
struct URIRecordKeyLess {
    bool operator()(const VorskBTree::Record& a, const VorskBTree::Record& b) const;
};

class URIRecordTree
    : public VorskBTree::BTreeMap<URIRecordKey, KIECFileURIDocument::KIECURIValueStruct, URIRecordKeyLess, 0,
                                  URIRecordKeyTraits, URIRecordValueTraits> {
public:
    // Variable keys, fixed 31-byte values, 64 KiB pages. Addresses mostly
    // arrive in key order (a crawl walks its folders in order, compaction
    // copies in order) before the counter record, which stays last: append
    // splits keep the pages full.
    URIRecordTree(const std::string& fileName, std::uint32_t cacheSize, bool readOnly)
        : BTreeMap(fileName, false, true, 65536, cacheSize, readOnly, false)
    {
        SetAppendSplits(true);
    }

    // The value of the key's record, decoded alone (the point lookups need
    // no copy of the address); false when there is none.
    bool FindValue(const URIRecordKey& key, KIECFileURIDocument::KIECURIValueStruct& value) const
    {
        const std::uint32_t size = URIRecordKeyTraits::Size(key);
        if (size > GetMaxRecordSize())
            return false;
        auto& self = const_cast<URIRecordTree&>(*this);
        URIRecordKeyTraits::Write(key, self.KeyBuffer(), size);
        const CacheOperation scope(*this);
        const VorskBTree::BTreeIterator found = self.BTree::Find(VorskBTree::Record{self.KeyBuffer(), size});
        if (found.IsEnd())
            return false;
        const VorskBTree::Record record = GetRecord(found.GetCurrentPage(), found.GetCurrentRecord());
        URIRecordValueTraits::Read(value, record.Value, record.ValueSize);
        return true;
    }
};

// The extended-information file and its free list.
struct URIStoreFiles {
    URIStoreFiles(const std::string& base, std::uint32_t growSize)
        : Info(base + ".info", growSize), FreeList(base + ".pty", 0xFFFFFFFF, 0xFFFFFFFF)
    {
    }

    VorskFile::LockingCFileGrowT<unsigned int> Info;
    VorskFile::PersistentEmptyListT<std::uint32_t> FreeList;
};

// Compresses extended-information blocks one after another with one zlib
// stream that is reset between blocks, instead of set up anew for each:
// the same bytes as CachedExtendedInfo::Save, a fraction of the cost.
class URIBlockWriter {
public:
    static constexpr std::uint32_t BLOCK_SIZE = 65536;

    URIBlockWriter() : m_Compressor(1, 8, 15), m_Writer(&m_Output, &m_Compressor, BLOCK_SIZE), m_Stream(m_Writer) {}

    // The stored form of `info` (CachedExtendedInfo's).
    const std::string& Compress(const URIStoreRecords::CachedExtendedInfo& info)
    {
        m_Output.Clear();
        m_Stream << info.ETag << info.DocumentURI << info.URICaption << info.Access;
        m_Writer.EndRun();
        return m_Output.Bytes();
    }

private:
    Vorsk::ByteStreamBuf m_Output;
    VorskCompression::ZLib m_Compressor;
    VorskCompression::OCompressedBufferT<unsigned int> m_Writer;
    Vorsk::BinaryStream m_Stream;
};

// The UTF-8 address of a URI: ASCII directly, anything else through the
// documents' own conversion.
inline std::string URIStoreAddress(const std::u16string& uri)
{
    std::string address(uri.size(), '\0');
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] >= 0x80) {
            address.clear();
            ConvertUriInString(uri, address);
            return address;
        }
        address[i] = static_cast<char>(uri[i]);
    }
    return address;
}

// The counter record's key.
inline URIRecordKey CounterRecordKey()
{
    return URIRecordKey{SourceKey(), std::string()};
}
inline bool IsCounterRecord(const URIRecordKey& key)
{
    return key.Address.empty() && key.Source == SourceKey();
}

// "KIECURI-DocInfo" in `folder`.
inline std::string URIStoreBaseName(const std::string& folder)
{
    return folder + "/" + KIECFileURIDocument::FILE_PREFIX;
}

} // namespace Tolvan::Detail
