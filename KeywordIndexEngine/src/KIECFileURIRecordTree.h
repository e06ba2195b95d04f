#pragma once
// The URI store's record tree and files, shared by the store's sources.

#include <KeywordIndexEngine/KIECFileURIDocument.h>

#include <VorskBTree/VorskBTreeMap.h>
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
    // Variable keys, fixed 31-byte values, 64 KiB pages.
    URIRecordTree(const std::string& fileName, std::uint32_t cacheSize, bool readOnly)
        : BTreeMap(fileName, false, true, 65536, cacheSize, readOnly, false)
    {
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
