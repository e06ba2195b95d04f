#pragma once
// Who the kernel lets use a file through the folders above it, in the form
// documents store their readers: identities allowed (an account holding one
// of them passes) and identities denied (an account holding one of them is
// refused, whatever it holds besides).
//
// Reading a file takes the read right on the file and the search right on
// every folder from the file system's root down to it. Each of those rights
// is decided by the object's access list or mode bits, first matching class
// first (MapAccessList, with the losses it states); the readers of a file
// are the accounts that pass every one of them. One object's right maps to
// its entries exactly; narrowing by another object's right keeps the
// accounts that pass both:
//
// - the denied identities of both are denied;
// - an allowed side that holds Everyone lets the other side's allowed
//   identities through unchanged (so a file below folders every account
//   may search keeps the entries of its own list, as before);
// - otherwise each pair of allowed identities, one of each side, gives the
//   identities that hold both: the same identity itself; a user and a
//   group the user, when it is a member of the group; two groups the users
//   that are members of both; two users nothing.
//
// Narrowing never widens: an account let through holds an allowed identity
// of every object and none of their denied ones. Group membership is the
// account database's (AccountGroups): the groups a login of the account
// holds. A process that dropped a supplementary group is not told apart
// from its account, and an account made a member after the snapshot was
// taken passes only once the readers are decided again.
//
// Root is named by no entry for being root (see FileAccessList.h): whoever
// checks an account against readers lets root through on top.

#include <Platform/FileAccessList.h>
#include <Platform/PlatformExport.h>
#include <Platform/SecurityIdentifier.h>

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Platform {

// The users of each group as the account database lists them (a user whose
// primary group it is, or whom the group lists by name), read once, the
// first time a question needs them (under a once flag: threads may share
// it, and read it unchanged from then on).
class PLATFORM_EXPORT AccountGroups {
public:
    AccountGroups();
    ~AccountGroups();
    AccountGroups(const AccountGroups&) = delete;
    AccountGroups& operator=(const AccountGroups&) = delete;

    // Whether the user is a member of the group. A database that cannot be
    // read makes nobody a member of anything: readers are narrowed more,
    // never widened.
    bool IsMember(std::uint32_t uid, std::uint32_t gid);
    // The users of the group, ascending.
    const std::vector<std::uint32_t>& Members(std::uint32_t gid);

private:
    void Load();

    std::once_flag m_Loaded;
    std::map<std::uint32_t, std::vector<std::uint32_t>> m_Members;
};

class PLATFORM_EXPORT KernelReaders {
public:
    // The right of `permission` (4 read, 1 search) on an object of `list`.
    static KernelReaders Of(const FileAccessList& list, std::uint16_t permission);

    // Everyone allowed, nobody denied: what no object has narrowed yet.
    KernelReaders();
    // Nobody allowed (root alone reads).
    static KernelReaders Nobody();

    // Keeps the accounts that `other` lets through too.
    void Narrow(const KernelReaders& other, AccountGroups& groups);

    // Everyone allowed and nobody denied.
    bool LetsEveryoneThrough() const;

    std::vector<SidBytes> AllowedSids() const;
    std::vector<SidBytes> DeniedSids() const;

    // A number that tells readers apart (64-bit FNV-1a over the identities
    // in order), the same from run to run: what a stored stamp compares.
    std::uint64_t Fingerprint() const;

    bool operator==(const KernelReaders&) const = default;

private:
    enum class Kind : std::uint8_t { EVERYONE, USER, GROUP };
    struct Identity {
        Kind kind = Kind::EVERYONE;
        std::uint32_t id = 0;
        auto operator<=>(const Identity&) const = default;
    };

    static bool Parse(const SidBytes& sid, Identity& identity);
    static SidBytes SidOf(const Identity& identity);
    static void Meet(const Identity& a, const Identity& b, AccountGroups& groups, std::vector<Identity>& out);
    static void Sort(std::vector<Identity>& identities);
    static bool HoldsEveryone(const std::vector<Identity>& identities);

    // Sorted, each once.
    std::vector<Identity> m_Allowed;
    std::vector<Identity> m_Denied;
};

} // namespace Platform
