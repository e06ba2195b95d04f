#pragma once
// The three files of the container's security cache and their key orders.
//
// The cache (FileSecurityCache.h) stores which identities are members of
// the machine-local groups and mail-server distribution lists that
// documents name. Files, in the container's index files folder:
//
//   SecurityCache-Grp.idx       group set: pairs (group, member) ordered by
//                               SecurityCacheGroupSIDSort
//   SecurityCache-Usr.idx       member set: the same pairs ordered by
//                               SecurityCacheUserSIDSort
//   SecurityCache-ToExpand.idx  expansion queue: groups waiting for a new
//                               expansion, ordered by NetworkID::operator<
//
// Records are keys only. A NetworkID key is the identity's stream form; a
// pair key is the group's stream form followed at once by the member's, with
// no length or separator between them. A pair (G, G), the group marker, says
// that G has been expanded and still exists.
//
// Orders. Keys compare as the NetworkIDs they encode (NetworkID::operator<
// and operator==), read in place without building the identities. An
// identity is empty when it is neither a mail-server identity nor holds a
// non-empty identifier. The group order compares groups first; when the
// groups are equal, the members decide only if both are non-empty,
// otherwise the keys are equal. The member order is the same with the roles
// swapped. An empty identity in the second place is thus a wildcard: the
// key (G, empty) equals every pair of group G in the group set, (empty, M)
// every pair of member M in the member set, so that a lower bound and an
// upper bound on such a key bound all of them.
//
// The stored bytes are never trusted to be well formed: a key that ends
// early compares as if its missing fields were absent, and comparing never
// throws.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBTree/VorskBTreeSet.h>
#include <VorskSecurity/VorskNetworkID.h>

#include <cstdint>
#include <string>
#include <utility>

namespace Tolvan {

using SecurityCachePair = std::pair<VorskSecurity::NetworkID, VorskSecurity::NetworkID>;

// The expansion queue's order: the identities' own.
class KEYWORDINDEXENGINE_EXPORT SecurityCacheNetworkIDSort {
public:
    bool operator()(const VorskBTree::Record& a, const VorskBTree::Record& b) const noexcept;
};

// The group set's order: group, then member (members only when both are
// non-empty).
class KEYWORDINDEXENGINE_EXPORT SecurityCacheGroupSIDSort {
public:
    bool operator()(const VorskBTree::Record& a, const VorskBTree::Record& b) const noexcept;
};

// The member set's order: member, then group (groups only when both are
// non-empty).
class KEYWORDINDEXENGINE_EXPORT SecurityCacheUserSIDSort {
public:
    bool operator()(const VorskBTree::Record& a, const VorskBTree::Record& b) const noexcept;
};

// Tree settings of all three files.
inline constexpr std::uint32_t SECURITY_CACHE_PAGE_SIZE = 65536;
inline constexpr std::uint32_t SECURITY_CACHE_CACHE_SIZE = 3145728;

// File names: folder + "/" + base name + suffix.
inline constexpr const char* SECURITY_CACHE_BASE_NAME = "SecurityCache";
inline constexpr const char* SECURITY_CACHE_GROUP_SUFFIX = "-Grp.idx";
inline constexpr const char* SECURITY_CACHE_MEMBER_SUFFIX = "-Usr.idx";
inline constexpr const char* SECURITY_CACHE_QUEUE_SUFFIX = "-ToExpand.idx";

KEYWORDINDEXENGINE_EXPORT std::string SecurityCacheFileName(const std::string& folder, const char* suffix);

// Variable-size keys, no values, the settings above.
// The pair sets are trees of equal keys: a wildcard key is equal to many
// records, and only such a tree's bounds walk a whole run of equal keys.
// Stored pairs are distinct all the same: the cache inserts only pairs
// that are absent.
class KEYWORDINDEXENGINE_EXPORT SecurityCacheGroupSet
    : public VorskBTree::BTreeSet<SecurityCachePair, SecurityCacheGroupSIDSort, 1> {
public:
    SecurityCacheGroupSet(const std::string& folder, bool readOnly);

    // BTreeRecordTooLargeException, naming this file, when a record of
    // `size` bytes exceeds `largest`.
    void CheckRecordFits(std::uint32_t size, std::uint32_t largest) const;
};

class KEYWORDINDEXENGINE_EXPORT SecurityCacheMemberSet
    : public VorskBTree::BTreeSet<SecurityCachePair, SecurityCacheUserSIDSort, 1> {
public:
    SecurityCacheMemberSet(const std::string& folder, bool readOnly);
};

class KEYWORDINDEXENGINE_EXPORT SecurityCacheExpansionQueue
    : public VorskBTree::BTreeSet<VorskSecurity::NetworkID, SecurityCacheNetworkIDSort> {
public:
    SecurityCacheExpansionQueue(const std::string& folder, bool readOnly);
};

} // namespace Tolvan
