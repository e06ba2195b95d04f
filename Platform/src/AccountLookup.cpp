// Resolution between security identifiers and account names.

#include <Platform/Accounts.h>

#include <Platform/ComputerName.h>
#include <Platform/Utf8.h>

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace Platform {

namespace AccountLookup {

// The identifiers every machine knows, with the names and kinds the design's
// account lookups gave them.
struct WellKnownAccount {
    const char16_t* domain;
    const char16_t* name;
    AccountType type;
    std::uint64_t authority;
    std::uint32_t subAuthorities[2];
    std::size_t count;
};

constexpr WellKnownAccount WELL_KNOWN_ACCOUNTS[] = {
    {u"", u"NULL SID", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_NULL, {0}, 1},
    {u"", u"Everyone", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_WORLD, {0}, 1},
    {u"", u"LOCAL", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_LOCAL, {0}, 1},
    {u"", u"CREATOR OWNER", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_CREATOR, {0}, 1},
    {u"", u"CREATOR GROUP", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_CREATOR, {1}, 1},
    {u"", u"CREATOR OWNER SERVER", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_CREATOR, {2}, 1},
    {u"", u"CREATOR GROUP SERVER", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_CREATOR, {3}, 1},
    {u"NT AUTHORITY", u"NT AUTHORITY", ACCOUNT_DOMAIN, SID_AUTHORITY_NT, {0}, 0},
    {u"NT AUTHORITY", u"DIALUP", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_NT, {1}, 1},
    {u"NT AUTHORITY", u"NETWORK", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_NT, {2}, 1},
    {u"NT AUTHORITY", u"BATCH", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_NT, {3}, 1},
    {u"NT AUTHORITY", u"INTERACTIVE", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_NT, {4}, 1},
    {u"NT AUTHORITY", u"SERVICE", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_NT, {6}, 1},
    {u"NT AUTHORITY", u"ANONYMOUS LOGON", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_NT, {7}, 1},
    {u"NT AUTHORITY", u"PROXY", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_NT, {8}, 1},
    {u"NT AUTHORITY", u"SELF", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_NT, {10}, 1},
    {u"NT AUTHORITY", u"Authenticated Users", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_NT, {11}, 1},
    {u"NT AUTHORITY", u"RESTRICTED", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_NT, {12}, 1},
    {u"NT AUTHORITY", u"TERMINAL SERVER USER", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_NT, {13}, 1},
    {u"NT AUTHORITY", u"SYSTEM", ACCOUNT_WELL_KNOWN_GROUP, SID_AUTHORITY_NT, {18}, 1},
    {u"BUILTIN", u"BUILTIN", ACCOUNT_DOMAIN, SID_AUTHORITY_NT, {SID_BUILTIN_DOMAIN}, 1},
    {u"BUILTIN", u"Administrators", ACCOUNT_ALIAS, SID_AUTHORITY_NT, {SID_BUILTIN_DOMAIN, 544}, 2},
    {u"BUILTIN", u"Users", ACCOUNT_ALIAS, SID_AUTHORITY_NT, {SID_BUILTIN_DOMAIN, 545}, 2},
    {u"BUILTIN", u"Guests", ACCOUNT_ALIAS, SID_AUTHORITY_NT, {SID_BUILTIN_DOMAIN, 546}, 2},
    {u"BUILTIN", u"Power Users", ACCOUNT_ALIAS, SID_AUTHORITY_NT, {SID_BUILTIN_DOMAIN, 547}, 2},
    {u"BUILTIN", u"Account Operators", ACCOUNT_ALIAS, SID_AUTHORITY_NT, {SID_BUILTIN_DOMAIN, 548}, 2},
    {u"BUILTIN", u"Server Operators", ACCOUNT_ALIAS, SID_AUTHORITY_NT, {SID_BUILTIN_DOMAIN, 549}, 2},
    {u"BUILTIN", u"Print Operators", ACCOUNT_ALIAS, SID_AUTHORITY_NT, {SID_BUILTIN_DOMAIN, 550}, 2},
    {u"BUILTIN", u"Backup Operators", ACCOUNT_ALIAS, SID_AUTHORITY_NT, {SID_BUILTIN_DOMAIN, 551}, 2},
    {u"BUILTIN", u"Replicator", ACCOUNT_ALIAS, SID_AUTHORITY_NT, {SID_BUILTIN_DOMAIN, 552}, 2},
    {u"BUILTIN", u"Pre-Windows 2000 Compatible Access", ACCOUNT_ALIAS, SID_AUTHORITY_NT, {SID_BUILTIN_DOMAIN, 554}, 2},
};

char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// Account and machine names compare without regard to ASCII case.
bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

std::u16string_view WithoutLeadingBackslashes(std::u16string_view machine)
{
    while (!machine.empty() && machine.front() == u'\\')
        machine.remove_prefix(1);
    return machine;
}

bool IsLocalDomain(std::u16string_view domain)
{
    return domain.empty() || domain == u"." || EqualNoCase(domain, ComputerName());
}

bool Matches(const WellKnownAccount& account, const std::uint8_t* sid)
{
    if (SidAuthority(sid) != account.authority || SidSubAuthorityCount(sid) != account.count)
        return false;
    for (std::size_t i = 0; i < account.count; ++i)
        if (SidSubAuthority(sid, i) != account.subAuthorities[i])
            return false;
    return true;
}

// The first 96 bits of a machine id (32 hexadecimal digits), else of a hash
// of the host name.
SidBytes BuildMachineSid()
{
    std::uint32_t parts[3] = {0, 0, 0};
    bool found = false;
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream file(path);
        std::string id;
        if (!(file >> id) || id.size() < 24)
            continue;
        bool hex = true;
        for (std::size_t i = 0; i < 24 && hex; ++i)
            hex = std::isxdigit(static_cast<unsigned char>(id[i])) != 0;
        if (!hex)
            continue;
        for (int i = 0; i < 3; ++i)
            parts[i] = static_cast<std::uint32_t>(std::stoul(id.substr(8 * i, 8), nullptr, 16));
        found = true;
        break;
    }
    if (!found) {
        // FNV-1a over the host name, three rounds with different seeds.
        const std::string host = NarrowToUtf8(ComputerName());
        for (int i = 0; i < 3; ++i) {
            std::uint32_t hash = 2166136261u ^ static_cast<std::uint32_t>(i);
            for (unsigned char c : host)
                hash = (hash ^ c) * 16777619u;
            parts[i] = hash;
        }
    }
    return MakeSid(SID_AUTHORITY_NT, {21, parts[0], parts[1], parts[2]});
}

void Set(AccountInfo& account, std::u16string name, std::u16string domain, AccountType type)
{
    account.name = std::move(name);
    account.domain = std::move(domain);
    account.type = type;
}

bool LookupWellKnownName(std::u16string_view domain, std::u16string_view name, SidBytes& sid, AccountInfo& account)
{
    for (const WellKnownAccount& entry : WELL_KNOWN_ACCOUNTS) {
        if (!EqualNoCase(name, entry.name))
            continue;
        if (!domain.empty() && !EqualNoCase(domain, entry.domain))
            continue;
        sid = MakeSid(entry.authority, entry.subAuthorities, entry.count);
        Set(account, entry.name, entry.domain, entry.type);
        return true;
    }
    return false;
}

// A user, else a group, of the exact name. 0, ENOENT or a read error.
int LookupLocalName(const std::string& name, SidBytes& sid, AccountInfo& account)
{
    UserAccount user;
    int error = FindUser(name, user);
    if (error == 0) {
        sid = UserSid(user.uid);
        Set(account, WidenUtf8(user.name), ComputerName(), ACCOUNT_USER);
        return 0;
    }
    if (error != ENOENT)
        return error;
    GroupAccount group;
    error = FindGroup(name, group);
    if (error == 0) {
        sid = GroupSid(group.gid);
        Set(account, WidenUtf8(group.name), ComputerName(), ACCOUNT_ALIAS);
        return 0;
    }
    return error;
}

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return text;
}

} // namespace AccountLookup

bool IsLocalMachine(std::u16string_view machine)
{
    machine = AccountLookup::WithoutLeadingBackslashes(machine);
    return AccountLookup::IsLocalDomain(machine) || AccountLookup::EqualNoCase(machine, u"localhost");
}

const SidBytes& MachineSid()
{
    static const SidBytes sid = AccountLookup::BuildMachineSid();
    return sid;
}

int LookupAccountBySid(std::u16string_view machine, const std::uint8_t* sid, std::size_t size, AccountInfo& account)
{
    using namespace AccountLookup;
    if (!IsValidSid(sid, size))
        return EINVAL;
    if (!IsLocalMachine(machine))
        return EHOSTUNREACH;
    for (const WellKnownAccount& entry : WELL_KNOWN_ACCOUNTS) {
        if (Matches(entry, sid)) {
            Set(account, entry.name, entry.domain, entry.type);
            return 0;
        }
    }
    if (SidAuthority(sid) == SID_AUTHORITY_UNIX && SidSubAuthorityCount(sid) == 2) {
        const std::uint32_t id = SidSubAuthority(sid, 1);
        if (SidSubAuthority(sid, 0) == SID_UNIX_USER) {
            UserAccount user;
            if (const int error = FindUser(id, user))
                return error;
            Set(account, WidenUtf8(user.name), ComputerName(), ACCOUNT_USER);
            return 0;
        }
        if (SidSubAuthority(sid, 0) == SID_UNIX_GROUP) {
            GroupAccount group;
            if (const int error = FindGroup(id, group))
                return error;
            Set(account, WidenUtf8(group.name), ComputerName(), ACCOUNT_ALIAS);
            return 0;
        }
    }
    const SidBytes& machineSid = MachineSid();
    if (size == machineSid.size() && std::memcmp(sid, machineSid.data(), size) == 0) {
        const std::u16string computer = ComputerName();
        Set(account, computer, computer, ACCOUNT_DOMAIN);
        return 0;
    }
    return ENOENT;
}

int LookupAccountByName(std::u16string_view machine, std::u16string_view name, SidBytes& sid,
                        AccountInfo& account)
{
    using namespace AccountLookup;
    if (!IsLocalMachine(machine))
        return EHOSTUNREACH;
    std::u16string_view domain;
    if (const std::size_t slash = name.find(u'\\'); slash != std::u16string_view::npos) {
        domain = name.substr(0, slash);
        name = name.substr(slash + 1);
    }
    if (name.empty())
        return ENOENT;
    const bool qualified = !domain.empty();
    const std::u16string computer = ComputerName();
    if (!qualified || IsLocalDomain(domain)) {
        if (!qualified && !computer.empty() && EqualNoCase(name, computer)) {
            sid = MachineSid();
            Set(account, computer, computer, ACCOUNT_DOMAIN);
            return 0;
        }
        const std::string narrow = NarrowToUtf8(name);
        int error = LookupLocalName(narrow, sid, account);
        if (error == ENOENT) {
            const std::string lower = LowerAscii(narrow);
            if (lower != narrow)
                error = LookupLocalName(lower, sid, account);
        }
        if (error != ENOENT)
            return error;
        if (qualified)
            return ENOENT;
    }
    return LookupWellKnownName(domain, name, sid, account) ? 0 : ENOENT;
}

} // namespace Platform
