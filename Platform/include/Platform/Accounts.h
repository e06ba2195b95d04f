#pragma once
// Accounts: the users and groups of this computer, and the resolution of
// security identifiers to account names and back (what the design asked
// of the platform's account lookups).
//
// The account database is NSS (getpwuid_r, getgrnam_r, getgrouplist...),
// so local files, LDAP or any other configured source answer alike. When
// the environment variable KYTO_ACCOUNT_FILES names a directory, its
// "passwd" and "group" files (in the format of /etc/passwd and /etc/group)
// replace NSS: tests describe the accounts they need without root. The
// variable is read at every call.
//
// Every function returns 0, ENOENT when no such account exists, or the
// errno value of a failed read of the database.

#include <Platform/PlatformExport.h>
#include <Platform/SecurityIdentifier.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct PLATFORM_EXPORT UserAccount {
    std::string name;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;  // the primary group
};

struct PLATFORM_EXPORT GroupAccount {
    std::string name;
    std::uint32_t gid = 0;
    std::vector<std::string> members;  // the users the group lists
};

PLATFORM_EXPORT int FindUser(std::uint32_t uid, UserAccount& user);
PLATFORM_EXPORT int FindUser(const std::string& name, UserAccount& user);
PLATFORM_EXPORT int FindGroup(std::uint32_t gid, GroupAccount& group);
PLATFORM_EXPORT int FindGroup(const std::string& name, GroupAccount& group);

// Every user or group of the database, in its order.
PLATFORM_EXPORT int ListUsers(std::vector<UserAccount>& users);
PLATFORM_EXPORT int ListGroups(std::vector<GroupAccount>& groups);

// The groups of `user`: `primaryGid` first, then every group that lists
// the user as a member, each once.
PLATFORM_EXPORT int UserGroupIds(const std::string& user, std::uint32_t primaryGid, std::vector<std::uint32_t>& gids);

// ---- Resolution between identifiers and names ---------------------------------

// Account kinds, numbered as the design's lookups answer them.
enum AccountType : std::int32_t {
    ACCOUNT_USER = 1,
    ACCOUNT_GROUP = 2,
    ACCOUNT_DOMAIN = 3,
    ACCOUNT_ALIAS = 4,  // a group of this machine
    ACCOUNT_WELL_KNOWN_GROUP = 5,
    ACCOUNT_DELETED = 6,
    ACCOUNT_INVALID = 7,
    ACCOUNT_UNKNOWN = 8,
    ACCOUNT_COMPUTER = 9,
};

struct PLATFORM_EXPORT AccountInfo {
    std::u16string name;
    std::u16string domain;
    AccountType type = ACCOUNT_INVALID;
};

// Whether `machine` names this computer: empty, ".", "localhost" or the
// computer name (ComputerName, any case), with or without two leading
// backslashes. No other machine answers account lookups here.
PLATFORM_EXPORT bool IsLocalMachine(std::u16string_view machine);

// The identifier of this machine's account domain, S-1-5-21-a-b-c, with
// a, b and c the first 96 bits of /etc/machine-id (of the host name when
// the system has no machine id). It names the machine that owns the
// built-in groups (Administrators, Users...).
PLATFORM_EXPORT const SidBytes& MachineSid();

// The account of a SID, as seen from `machine`:
//   well-known identifiers   their usual names: "Everyone", "NT AUTHORITY"
//                            \ "SYSTEM", "BUILTIN" \ "Administrators"...
//   S-1-22-1-<uid>           the user, domain the computer name, ACCOUNT_USER
//   S-1-22-2-<gid>           the group, domain the computer name, ACCOUNT_ALIAS
//   MachineSid()             the computer name, ACCOUNT_DOMAIN
// Returns 0; EINVAL for bytes that are no valid SID; ENOENT when nobody
// maps the SID; EHOSTUNREACH when `machine` is not this computer; another
// errno value when the account database cannot be read.
PLATFORM_EXPORT int LookupAccountBySid(std::u16string_view machine, const std::uint8_t* sid, std::size_t size,
                                       AccountInfo& account);

// The SID of an account name, "name" or "domain\name", as seen from
// `machine`. The domain may be this computer (or "."), "BUILTIN" or
// "NT AUTHORITY", in any case. An unqualified name is, in this order: the
// computer name (the machine's SID), a user, a group (a name that is both
// is the user), a well-known name (any case). User and group names are
// tried as given, then lower-cased. Returns 0 with `sid` and `account`
// set; ENOENT when no such account (a name of another domain included);
// EHOSTUNREACH when `machine` is another machine; another errno value when
// the account database cannot be read.
PLATFORM_EXPORT int LookupAccountByName(std::u16string_view machine, std::u16string_view name, SidBytes& sid,
                                        AccountInfo& account);

} // namespace Platform
