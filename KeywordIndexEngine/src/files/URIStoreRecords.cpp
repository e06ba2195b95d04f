/*
 * Turns a document's cached details into a compressed string and back, and keeps such details in a
 * bounded cache that drops the least recently used one. The cache pairs a list, ordered from most
 * to least recently used, with an index from document ID to list position, and each change has to
 * keep the two in step. Two free functions help with folder listings: one tests whether an address
 * lies directly in a folder, the other sorts names.
 */
#include <KeywordIndexEngine/URIStoreRecords.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskCompression/VorskZLib.h>

#include <algorithm>

namespace Tolvan::URIStoreRecords {

namespace {

void WriteExtendedIdentities(Vorsk::BinaryStream& stream, const SecurityAccess::IdentitySet& identities)
{
    stream << static_cast<std::uint32_t>(identities.size());
    for (const VorskSecurity::NetworkID& identity : identities)
        stream << identity;
}

// Each identity takes more than one byte, so a count above the bytes left
// cannot be right.
void ReadExtendedIdentities(Vorsk::BinaryStream& stream, const Vorsk::ByteStreamBuf& buffer,
                            SecurityAccess::IdentitySet& identities)
{
    std::uint32_t count;
    stream >> count;
    // `buffer` must be the one `stream` reads from, since the bytes left are measured there.
    if (count > buffer.Size() - buffer.TellG())
        throw Vorsk::BinaryStreamGetEOFException();
    identities.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        VorskSecurity::NetworkID identity;
        stream >> identity;
        identities.insert(std::move(identity));
    }
}

} // namespace

// The field order is the format, and Load reads it back in the same order. DocumentID is not part
// of the string, so whoever loads it has to set the ID separately.
std::string CachedExtendedInfo::Save() const
{
    Vorsk::ByteStreamBuf content;
    Vorsk::BinaryStream stream(content);
    stream << ETag << DocumentURI << URICaption;
    WriteExtendedIdentities(stream, Access.Allowed);
    WriteExtendedIdentities(stream, Access.Denied);
    Vorsk::ByteStreamBuf input(content.Bytes());
    Vorsk::ByteStreamBuf output;
    VorskCompression::ZLib(input, output, 1, 8, 15).Compress();
    return output.Bytes();
}

// Fields are overwritten as they are read, so an exception on damaged data can leave the object
// partly changed.
void CachedExtendedInfo::Load(const std::string& stored)
{
    Vorsk::ByteStreamBuf input(stored);
    Vorsk::ByteStreamBuf content;
    VorskCompression::ZLib(input, content, 1, 8, 15).Decompress();
    content.SeekG(0);
    Vorsk::BinaryStream stream(content);
    stream >> ETag >> DocumentURI >> URICaption;
    ReadExtendedIdentities(stream, content, Access.Allowed);
    ReadExtendedIdentities(stream, content, Access.Denied);
}

bool CachedExtendedInfo::SameContent(const CachedExtendedInfo& other) const
{
    return ETag == other.ETag && DocumentURI == other.DocumentURI && URICaption == other.URICaption &&
           Access == other.Access;
}

// An entry with the same ID is replaced in place and moved to the front. Otherwise the new one may
// push out the oldest: with a capacity of 2 and entries 7, 5, inserting 9 leaves 9, 7.
void ExtendedInfoCache::Insert(const Vorsk::SmartPtr<CachedExtendedInfo>& info)
{
    const auto found = m_Index.find(info->DocumentID);
    if (found != m_Index.end()) {
        *found->second = info;
        // splice relinks the node without copying it, so the iterators held in m_Index stay valid.
        m_Entries.splice(m_Entries.begin(), m_Entries, found->second);
        return;
    }
    m_Entries.push_front(info);
    m_Index.emplace(info->DocumentID, m_Entries.begin());
    if (m_Index.size() > m_Capacity)
        DropLeastRecentlyUsed();
}

Vorsk::SmartPtr<CachedExtendedInfo> ExtendedInfoCache::Find(std::uint32_t documentID)
{
    const auto found = m_Index.find(documentID);
    if (found == m_Index.end())
        return {};
    m_Entries.splice(m_Entries.begin(), m_Entries, found->second);
    return *found->second;
}

void ExtendedInfoCache::Erase(std::uint32_t documentID)
{
    const auto found = m_Index.find(documentID);
    if (found == m_Index.end())
        return;
    m_Entries.erase(found->second);
    m_Index.erase(found);
}

Vorsk::SmartPtr<CachedExtendedInfo> ExtendedInfoCache::DropLeastRecentlyUsed()
{
    if (m_Entries.empty())
        return {};
    Vorsk::SmartPtr<CachedExtendedInfo> oldest = std::move(m_Entries.back());
    m_Entries.pop_back();
    // The index entry is found through the object's own DocumentID, so that ID must not change
    // while the object is cached.
    m_Index.erase(oldest->DocumentID);
    return oldest;
}

void ExtendedInfoCache::Clear()
{
    m_Index.clear();
    m_Entries.clear();
}

// For the folder "/docs", "/docs/a.txt" is a direct child, while "/docs/sub/a.txt" and
// "/docs/sub/" are not. Slashes in the query don't count, so "/docs/a?x=/y" is one too.
bool IsDirectChild(const std::string& folder, const std::string& address)
{
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    if (address.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::size_t query = address.find('?', prefix.size());
    const std::size_t end = query == std::string::npos ? address.size() : query;
    // With no further slash, find returns npos, which is never below `end`.
    return address.find('/', prefix.size()) >= end;
}

// Orders by UTF-16 code unit, not by language rules, so "Z" comes before "a".
void SortChildDirectories(std::vector<std::u16string>& names)
{
    std::sort(names.begin(), names.end());
}

} // namespace Tolvan::URIStoreRecords
