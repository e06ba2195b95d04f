#include <Platform/Credentials.h>

#include <Platform/Accounts.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Platform {

namespace CredentialsDetail {

thread_local bool t_Impersonates = false;

// The effective id (the second number) of a status line "Uid:\t0\t0\t0\t0".
bool ReadEffective(const std::string& values, std::uint32_t& id)
{
    std::istringstream numbers(values);
    std::uint32_t real, effective;
    if (!(numbers >> real >> effective))
        return false;
    id = effective;
    return true;
}

} // namespace CredentialsDetail

std::string AdminGroupName()
{
    const char* name = std::getenv("KYTO_ADMIN_GROUP");
    return name != nullptr && *name != '\0' ? name : "kyto-admin";
}

bool IsAdministrator(const Credentials& credentials)
{
    if (credentials.uid == 0)
        return true;
    GroupAccount admin;
    if (FindGroup(AdminGroupName(), admin) != 0)
        return false;
    return credentials.gid == admin.gid ||
           std::find(credentials.groups.begin(), credentials.groups.end(), admin.gid) != credentials.groups.end();
}

SidBytes CredentialsUserSid(const Credentials& credentials)
{
    return UserSid(credentials.uid);
}

std::vector<SidBytes> CredentialsGroupSids(const Credentials& credentials)
{
    std::vector<std::uint32_t> gids{credentials.gid};
    for (std::uint32_t gid : credentials.groups)
        if (std::find(gids.begin(), gids.end(), gid) == gids.end())
            gids.push_back(gid);
    std::vector<SidBytes> sids;
    for (std::uint32_t gid : gids)
        sids.push_back(GroupSid(gid));
    for (SidBytes& sid : EveryAccountSids())
        sids.push_back(std::move(sid));
    if (IsAdministrator(credentials))
        sids.push_back(MakeSid(SID_AUTHORITY_NT, {SID_BUILTIN_DOMAIN, 544}));
    if (credentials.uid == 0)
        sids.push_back(MakeSid(SID_AUTHORITY_NT, {18}));
    return sids;
}

std::vector<SidBytes> EveryAccountSids()
{
    return {MakeSid(SID_AUTHORITY_WORLD, {0}), MakeSid(SID_AUTHORITY_LOCAL, {0}), MakeSid(SID_AUTHORITY_NT, {11}),
            MakeSid(SID_AUTHORITY_NT, {SID_BUILTIN_DOMAIN, 545})};
}

bool InFirstUserNamespace()
{
    // The first namespace's map is the one line "0 0 4294967295"; a
    // namespace made inside it maps a part of its ids at most.
    std::ifstream map("/proc/self/uid_map");
    std::uint64_t inside = 0, outside = 0, count = 0;
    if (!(map >> inside >> outside >> count))
        return false;
    std::uint64_t more = 0;
    return inside == 0 && outside == 0 && count == 4294967295ull && !(map >> more);
}

int OpenProcessToken(int& descriptor)
{
    descriptor = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    return descriptor >= 0 ? 0 : errno;
}

int OpenThreadToken(int& descriptor)
{
    if (!CredentialsDetail::t_Impersonates)
        return ENODATA;
    descriptor = ::open("/proc/thread-self/status", O_RDONLY | O_CLOEXEC);
    return descriptor >= 0 ? 0 : errno;
}

int ReadToken(int descriptor, Credentials& credentials)
{
    std::string text;
    char buffer[4096];
    for (off_t offset = 0;;) {
        const ssize_t count = ::pread(descriptor, buffer, sizeof buffer, offset);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (count == 0 || text.size() > (1 << 20))
            break;
        text.append(buffer, static_cast<std::size_t>(count));
        offset += count;
    }
    Credentials read;
    bool uid = false, gid = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = line.substr(0, colon);
        const std::string values = line.substr(colon + 1);
        if (key == "Uid")
            uid = CredentialsDetail::ReadEffective(values, read.uid);
        else if (key == "Gid")
            gid = CredentialsDetail::ReadEffective(values, read.gid);
        else if (key == "Groups") {
            std::istringstream numbers(values);
            for (std::uint32_t group; numbers >> group;)
                read.groups.push_back(group);
        }
    }
    if (!uid || !gid)
        return EINVAL;
    credentials = std::move(read);
    return 0;
}

bool ThreadImpersonates() noexcept
{
    return CredentialsDetail::t_Impersonates;
}

void SetThreadImpersonates(bool impersonates) noexcept
{
    CredentialsDetail::t_Impersonates = impersonates;
}

} // namespace Platform
