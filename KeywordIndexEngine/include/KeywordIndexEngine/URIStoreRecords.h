#pragma once
// What travels out of the container's URI store and around it: the record
// that its deletions report per deleted document, the extended information
// of a document with its stored form and its cache, and the two ordering
// rules of its listing and deletion operations. The store names the
// extended information KIECFileURIDocument::CachedExtendedInfo.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <Tolvan/SecurityAccess.h>
#include <Tolvan/SourceKey.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tolvan {

// One deleted document, as the URI store's deletions report it (in the
// store's key order). The container passes the id with the source key's
// collection to the slices.
struct KEYWORDINDEXENGINE_EXPORT DocumentCollectionSourceURI {
    std::uint32_t DocumentID = 0;
    SourceKey Key;
    // UTF-8.
    std::string URI;

    bool operator==(const DocumentCollectionSourceURI&) const = default;
};

namespace URIStoreRecords {

// The extended information of one document, shared by count: holders keep
// it alive after it leaves the cache.
struct KEYWORDINDEXENGINE_EXPORT CachedExtendedInfo : Vorsk::RefCounted {
    static constexpr std::uint32_t NOT_LOADED = 0xFFFFFFFF;

    std::uint32_t DocumentID = NOT_LOADED;
    std::string ETag;
    // The document's own URI when it differs from the address the store
    // keeps it under; empty otherwise.
    std::u16string DocumentURI;
    std::u16string URICaption;
    SecurityAccess Access;

    // The stored form: one zlib stream (level 1) of the ETag (narrow
    // string), the document URI and the caption (wide strings), then the
    // allowed and the denied identities (a count, then the identities).
    std::string Save() const;
    // Replaces everything but the document id with the stored form's
    // content. Identity counts are bounded by the bytes left; damaged data
    // ends in BinaryStreamGetEOFException (or, for a cut zlib stream,
    // CompressionCorruptedStreamException).
    void Load(const std::string& stored);

    bool SameContent(const CachedExtendedInfo& other) const;
};

// The extended information of the most recently used documents. Inserting
// an entry or finding one makes it the most recently used; an insertion
// past the capacity drops the least recently used entry.
class KEYWORDINDEXENGINE_EXPORT ExtendedInfoCache {
public:
    static constexpr std::uint32_t DEFAULT_CAPACITY = 65535;

    explicit ExtendedInfoCache(std::uint32_t capacity = DEFAULT_CAPACITY) : m_Capacity(capacity) {}

    // Inserts or replaces the entry of `info`'s document id.
    void Insert(const Vorsk::SmartPtr<CachedExtendedInfo>& info);
    // The entry of the document, or null.
    Vorsk::SmartPtr<CachedExtendedInfo> Find(std::uint32_t documentID);
    void Erase(std::uint32_t documentID);
    // Drops the least recently used entry (for the store's byte budget);
    // returns it, or null when the cache is empty.
    Vorsk::SmartPtr<CachedExtendedInfo> DropLeastRecentlyUsed();
    void Clear();

    std::uint32_t Size() const { return static_cast<std::uint32_t>(m_Index.size()); }
    std::uint32_t Capacity() const { return m_Capacity; }

private:
    using Entries = std::list<Vorsk::SmartPtr<CachedExtendedInfo>>;

    std::uint32_t m_Capacity;
    // Most recently used first.
    Entries m_Entries;
    std::unordered_map<std::uint32_t, Entries::iterator> m_Index;
};

// Whether `address` (UTF-8) lies directly in `folder`: the folder with a
// trailing "/" added when it has none must begin the address, and the rest,
// up to its first "?", holds no "/".
KEYWORDINDEXENGINE_EXPORT bool IsDirectChild(const std::string& folder, const std::string& address);

// Sorts child directory names ascending by their UTF-16 code units.
KEYWORDINDEXENGINE_EXPORT void SortChildDirectories(std::vector<std::u16string>& names);

} // namespace URIStoreRecords

} // namespace Tolvan
