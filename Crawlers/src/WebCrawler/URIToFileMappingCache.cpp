/*
 * Maps a document's web address to a file path and reads from that file who may read the document.
 * SetMappings normalises and keeps prefix pairs per source; GetDocumentSecurity picks a matching
 * pair, builds the path below its folder and adds the file's readers to the caller's lists. The
 * mappings are guarded by a read-write lock that is held for choosing and building the path but
 * not for the file access.
 */
#include <Crawlers/URIToFileMappingCache.h>

#include <VorskBase/VorskString.h>
#include <VorskSecurity/VorskFileAccessRights.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityExceptions.h>
#include <VorskSecurity/VorskSecurityID.h>

#include <algorithm>
#include <string_view>

namespace Tolvan {

namespace {

// Counts dots, plain or escaped, and gives up at any other character. "..", "%2E." and "%2e%2e"
// match; "..." counts three and does not, and "%252e" stops at the 5.
bool IsDotDot(std::u16string_view segment)
{
    // One level of escapes, as the web server decodes them: "%2e" is a dot.
    std::size_t dots = 0;
    for (std::size_t i = 0; i < segment.size(); ++dots) {
        if (segment[i] == u'.') {
            ++i;
        } else if (segment.size() - i >= 3 && segment[i] == u'%' && segment[i + 1] == u'2' &&
                   (segment[i + 2] == u'e' || segment[i + 2] == u'E')) {
            i += 3;
        } else {
            return false;
        }
    }
    return dots == 2;
}

// Appends the segments of `rest` to `path`, without empty and "."
// segments. False when a segment is "..", which would climb out of the
// mapping's prefix.
bool AppendBelow(std::u16string_view rest, std::u16string& path)
{
    bool first = true;
    while (!rest.empty()) {
        // Backslashes separate segments too, so "a\..\b" is caught like "a/../b".
        const std::size_t end = rest.find_first_of(u"/\\");
        const std::u16string_view segment = rest.substr(0, end);
        rest.remove_prefix(end == std::u16string_view::npos ? rest.size() : end + 1);
        if (segment.empty() || segment == u".")
            continue;
        if (IsDotDot(segment))
            return false;
        // The path comes in with its own closing separator, so one is added only between segments:
        // "a//./b" is appended as "a/b".
        if (!first)
            path.push_back(u'/');
        path.append(segment);
        first = false;
    }
    return true;
}

} // namespace

URIToFileMappingCache::URIToFileMappingCache() = default;

URIToFileMappingCache::~URIToFileMappingCache() = default;

// Replaces the source's whole list. Pairs with an empty side are dropped.
void URIToFileMappingCache::SetMappings(const SourceKey& key, const Mappings& mappings, bool caseSensitive)
{
    VorskThread::WriteLockScope lock(m_Lock);
    std::vector<Mapping>& kept = m_Mappings[key];
    kept.clear();
    for (const auto& [uriPrefix, filePrefix] : mappings) {
        if (uriPrefix.empty() || filePrefix.empty())
            continue;
        Mapping mapping{uriPrefix, filePrefix};
        if (mapping.uriPrefix.back() != u'/')
            mapping.uriPrefix.push_back(u'/');
        if (mapping.filePrefix.back() != u'/' && mapping.filePrefix.back() != u'\\')
            mapping.filePrefix.push_back(u'/');
        // For a source that ignores case the prefix is compared with the document's key URI, which
        // is lower-cased, so it must be as well.
        if (!caseSensitive)
            Vorsk::ToLowerInPlace(mapping.uriPrefix);
        kept.push_back(std::move(mapping));
    }
}

void URIToFileMappingCache::RemoveMappings(const SourceKey& key)
{
    VorskThread::WriteLockScope lock(m_Lock);
    m_Mappings.erase(key);
}

URIToFileMappingCache::Rights URIToFileMappingCache::GetDocumentSecurity(const WebDocument& document,
                                                                       SecurityAccess& access,
                                                                       std::u16string* reason) const
{
    const auto unreadable = [reason](const std::u16string& why) {
        if (reason != nullptr)
            *reason = why;
        return Rights::UNREADABLE;
    };
    std::u16string path;
    {
        VorskThread::ReadLockScope lock(m_Lock);
        const auto found = m_Mappings.find(document.GetSourceKey());
        if (found == m_Mappings.end())
            return Rights::NOT_MAPPED;
        const std::u16string& matched = document.CaseSensitive() ? document.URI() : document.KeyURI();
        const Mapping* mapping = nullptr;
        // Goes from the last mapping to the first, so when several prefixes match, the one given
        // last wins.
        for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
            if (std::u16string_view(matched).starts_with(it->uriPrefix)) {
                mapping = &*it;
                break;
            }
        }
        if (mapping == nullptr)
            return Rights::NOT_MAPPED;
        // The key URI is the URI lower-cased unit by unit: the rest lies at
        // the same place in both, and the file path takes the URI's case.
        const std::u16string& uri = document.URI().size() == matched.size() ? document.URI() : matched;
        std::u16string rest = uri.substr(mapping->uriPrefix.size()) + document.DefaultPageName();
        // Cuts the query off, as it is no part of a file name. Without a question mark, find gives
        // the largest value and the whole text stays.
        rest.resize(std::min(rest.size(), rest.find(u'?')));
        path = mapping->filePrefix;
        if (!AppendBelow(rest, path))
            return unreadable(u"the address climbs out of the folder " + mapping->filePrefix);
    }

    std::vector<VorskSecurity::FileAccessRights::AccessRights> rights;
    try {
        // Who the kernel lets read the file, the folders above it included.
        VorskSecurity::FileAccessRights::GetFileReaderRights(path, rights);
    } catch (const VorskSecurity::SecurityException& error) {
        return unreadable(u"the file " + path + u": " + error.What());
    }
    // A POSIX path names no server: local groups are this machine's.
    const std::u16string& machine = VorskSecurity::SecurityID::GetComputerName();
    // Identities are gathered apart and merged at the end, so the caller's lists change only when
    // the answer is READ.
    SecurityAccess found;
    for (const VorskSecurity::FileAccessRights::AccessRights& entry : rights) {
        constexpr std::uint32_t READ_DATA = 1;
        if ((entry.m_AccessMask & READ_DATA) == 0)
            continue;
        try {
            VorskSecurity::NetworkID identity(entry.m_SID, machine);
            (entry.m_Allowed ? found.Allowed : found.Denied).insert(std::move(identity));
        } catch (const VorskSecurity::SecurityInvalidUserOrGroup&) {
        } catch (const VorskSecurity::SecurityInvalidSID&) {
        }
    }
    access.Allowed.insert(found.Allowed.begin(), found.Allowed.end());
    access.Denied.insert(found.Denied.begin(), found.Denied.end());
    return Rights::READ;
}

} // namespace Tolvan
