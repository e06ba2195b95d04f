/*
 * Models who may pass a set of file permissions as sorted lists of allowed and denied identities.
 * Of builds the lists from one access list, Narrow combines them with another's, and the SID lists
 * or Fingerprint give the result to callers. AccountGroups supplies group membership, which Narrow
 * needs when a group meets a user or another group. It reads the account database once, at the
 * first question.
 */
#include <Platform/KernelReaders.h>

#include <Platform/Accounts.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace Platform {

// ---- AccountGroups ----

AccountGroups::AccountGroups() = default;
AccountGroups::~AccountGroups() = default;

void AccountGroups::Load()
{
    std::vector<UserAccount> users;
    std::vector<GroupAccount> groups;
    // Half a database would make members of some groups only: nobody is.
    if (ListUsers(users) != 0 || ListGroups(groups) != 0)
        return;
    std::map<std::string, std::uint32_t> byName;
    std::map<std::uint32_t, std::set<std::uint32_t>> members;
    for (const UserAccount& user : users) {
        // emplace keeps the first uid if a name occurs twice.
        byName.emplace(user.name, user.uid);
        // A user's primary group comes from the user record, since the group's own member list
        // need not name that user.
        members[user.gid].insert(user.uid);
    }
    for (const GroupAccount& group : groups) {
        std::set<std::uint32_t>& held = members[group.gid];
        for (const std::string& name : group.members)
            if (const auto found = byName.find(name); found != byName.end())
                held.insert(found->second);
    }
    // The sets hand over ascending uids without repeats, the order that binary_search in IsMember
    // and set_intersection in Meet need.
    for (auto& [gid, uids] : members)
        m_Members[gid].assign(uids.begin(), uids.end());
}

// The database is loaded once even with several threads calling, and the lists do not change
// afterwards. An unknown gid gets the shared empty list, as does each gid after a failed load,
// which is not tried again.
const std::vector<std::uint32_t>& AccountGroups::Members(std::uint32_t gid)
{
    static const std::vector<std::uint32_t> NONE;
    std::call_once(m_Loaded, [this] { Load(); });
    const auto found = m_Members.find(gid);
    return found != m_Members.end() ? found->second : NONE;
}

bool AccountGroups::IsMember(std::uint32_t uid, std::uint32_t gid)
{
    const std::vector<std::uint32_t>& members = Members(gid);
    return std::binary_search(members.begin(), members.end(), uid);
}

// ---- KernelReaders ----

KernelReaders::KernelReaders() : m_Allowed{Identity{Kind::EVERYONE, 0}} {}

// A default object lets Everyone through; without its allowed list it lets nobody through.
KernelReaders KernelReaders::Nobody()
{
    KernelReaders readers;
    readers.m_Allowed.clear();
    return readers;
}

// Accepts three forms: Everyone, a Unix user and a Unix group. For anything else it returns false
// and leaves identity as it was.
bool KernelReaders::Parse(const SidBytes& sid, Identity& identity)
{
    if (!IsValidSid(sid))
        return false;
    const std::uint64_t authority = SidAuthority(sid.data());
    const std::size_t count = SidSubAuthorityCount(sid.data());
    if (authority == SID_AUTHORITY_WORLD && count == 1 && SidSubAuthority(sid.data(), 0) == 0) {
        identity = {Kind::EVERYONE, 0};
        return true;
    }
    if (authority != SID_AUTHORITY_UNIX || count != 2)
        return false;
    const std::uint32_t kind = SidSubAuthority(sid.data(), 0);
    if (kind != SID_UNIX_USER && kind != SID_UNIX_GROUP)
        return false;
    identity = {kind == SID_UNIX_USER ? Kind::USER : Kind::GROUP, SidSubAuthority(sid.data(), 1)};
    return true;
}

SidBytes KernelReaders::SidOf(const Identity& identity)
{
    switch (identity.kind) {
    case Kind::USER: return UserSid(identity.id);
    case Kind::GROUP: return GroupSid(identity.id);
    default: return MakeSid(SID_AUTHORITY_WORLD, {0});
    }
}

// Both lists must pass through here after a change: HoldsEveryone looks only at the first element,
// and Fingerprint depends on the order.
void KernelReaders::Sort(std::vector<Identity>& identities)
{
    std::sort(identities.begin(), identities.end());
    identities.erase(std::unique(identities.begin(), identities.end()), identities.end());
}

bool KernelReaders::HoldsEveryone(const std::vector<Identity>& identities)
{
    // Everyone sorts first.
    return !identities.empty() && identities.front().kind == Kind::EVERYONE;
}

KernelReaders KernelReaders::Of(const FileAccessList& list, std::uint16_t permission)
{
    // The bits of the right's access mask that no other right's mask holds
    // (the masks share bits: reading and searching both read attributes).
    const std::uint32_t own = AccessMask(permission) & ~AccessMask(static_cast<std::uint16_t>(7 & ~permission));
    KernelReaders readers;
    readers.m_Allowed.clear();
    for (const AccessEntry& entry : MapAccessList(list)) {
        Identity identity;
        // Skips entries that do not touch this right, such as one for writing when reading is
        // asked about.
        if ((entry.mask & own) == 0 || !Parse(entry.sid, identity))
            continue;
        (entry.allowed ? readers.m_Allowed : readers.m_Denied).push_back(identity);
    }
    Sort(readers.m_Allowed);
    Sort(readers.m_Denied);
    return readers;
}

// Appends the identities covered by both a and b. Everyone gives way to the other side, a user and
// a group give the user if it is a member, and two different users give nothing.
void KernelReaders::Meet(const Identity& a, const Identity& b, AccountGroups& groups, std::vector<Identity>& out)
{
    if (a == b) {
        out.push_back(a);
        return;
    }
    if (a.kind == Kind::EVERYONE || b.kind == Kind::EVERYONE) {
        out.push_back(a.kind == Kind::EVERYONE ? b : a);
        return;
    }
    if (a.kind == Kind::USER && b.kind == Kind::USER)
        return;
    // No single SID stands for the overlap of two groups, so it is spelled out as users: members
    // {1, 2, 5} and {2, 5, 9} give users 2 and 5.
    if (a.kind == Kind::GROUP && b.kind == Kind::GROUP) {
        const std::vector<std::uint32_t>& first = groups.Members(a.id);
        const std::vector<std::uint32_t>& second = groups.Members(b.id);
        std::vector<std::uint32_t> both;
        std::set_intersection(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(both));
        for (std::uint32_t uid : both)
            out.push_back({Kind::USER, uid});
        return;
    }
    const Identity& user = a.kind == Kind::USER ? a : b;
    const Identity& group = a.kind == Kind::USER ? b : a;
    if (groups.IsMember(user.id, group.id))
        out.push_back(user);
}

// Leaves only those whom both objects let through: a denial on either side holds, so the denied
// lists are joined, while the allowed lists are intersected.
void KernelReaders::Narrow(const KernelReaders& other, AccountGroups& groups)
{
    m_Denied.insert(m_Denied.end(), other.m_Denied.begin(), other.m_Denied.end());
    Sort(m_Denied);
    // Everyone on one side: the other side's identities are what both let
    // through (whatever else the first side names, they hold Everyone).
    if (HoldsEveryone(other.m_Allowed))
        return;
    if (HoldsEveryone(m_Allowed)) {
        m_Allowed = other.m_Allowed;
        return;
    }
    std::vector<Identity> both;
    for (const Identity& a : m_Allowed)
        for (const Identity& b : other.m_Allowed)
            Meet(a, b, groups, both);
    // Different pairs can yield the same user, for example when that user belongs to two of the
    // groups. An empty result lets nobody through.
    Sort(both);
    m_Allowed = std::move(both);
}

bool KernelReaders::LetsEveryoneThrough() const
{
    // A single denied identity is enough to make this false, even with Everyone allowed.
    return m_Denied.empty() && HoldsEveryone(m_Allowed);
}

std::vector<SidBytes> KernelReaders::AllowedSids() const
{
    std::vector<SidBytes> sids;
    sids.reserve(m_Allowed.size());
    for (const Identity& identity : m_Allowed)
        sids.push_back(SidOf(identity));
    return sids;
}

std::vector<SidBytes> KernelReaders::DeniedSids() const
{
    std::vector<SidBytes> sids;
    sids.reserve(m_Denied.size());
    for (const Identity& identity : m_Denied)
        sids.push_back(SidOf(identity));
    return sids;
}

// Since both lists are kept sorted and free of repeats, equal sets give equal values whatever
// order they were built in. Different sets can still collide, so a match is a strong hint and not
// proof.
std::uint64_t KernelReaders::Fingerprint() const
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    const auto add = [&hash](std::uint64_t value) {
        // Feeds the value from its lowest byte up by shifting, so the result does not depend on
        // the host's byte order.
        for (int shift = 0; shift < 64; shift += 8)
            hash = (hash ^ ((value >> shift) & 0xFF)) * 0x100000001B3ull;
    };
    for (const std::vector<Identity>* side : {&m_Allowed, &m_Denied}) {
        // The length marks where one list ends; without it, an identity moved from allowed to
        // denied could leave the hash unchanged.
        add(side->size());
        for (const Identity& identity : *side)
            add(static_cast<std::uint64_t>(identity.kind) << 32 | identity.id);
    }
    return hash;
}

} // namespace Platform
