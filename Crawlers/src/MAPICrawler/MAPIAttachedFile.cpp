#include "MAPIAttachedFile.h"

#include <Platform/Accounts.h>
#include <Platform/FileAccessList.h>
#include <Platform/SecurityIdentifier.h>
#include <Platform/Utf8.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>
#include <VorskSecurity/VorskFileAccessRights.h>
#include <VorskSecurity/VorskSecurityExceptions.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace Tolvan {

namespace {

using Platform::SidBytes;

// The rights of the access masks that decide: reading a file's data,
// passing through a folder.
constexpr std::uint32_t READ_DATA = 0x00000001;
constexpr std::uint32_t TRAVERSE = 0x00000020;

[[noreturn]] void Refuse(const std::string& path, int error)
{
    const auto info = Vorsk::MakeMessage(VorskFile::FileMessages::MODULE, VorskFile::FileMessages::CANNOT_OPEN_READ,
                                         "Crawlers/src/MAPICrawler", __LINE__, path);
    info->SetLastError(static_cast<std::uint32_t>(error));
    throw VorskFile::FileCannotOpenException(info);
}

// The identifiers the owner's access is decided by: its account, the
// groups of a Linux account, and Everyone (the others of an access list).
// Empty when the store names no owner.
std::vector<SidBytes> OwnerIdentities(const VorskSecurity::SecurityIDPtr& owner)
{
    std::vector<SidBytes> identities;
    if (!owner || owner->Empty())
        return identities;
    const SidBytes sid(owner->GetBuffer(), owner->GetBuffer() + owner->GetSize());
    identities.push_back(sid);
    if (Platform::IsValidSid(sid) && Platform::SidAuthority(sid.data()) == Platform::SID_AUTHORITY_UNIX &&
        Platform::SidSubAuthorityCount(sid.data()) == 2 &&
        Platform::SidSubAuthority(sid.data(), 0) == Platform::SID_UNIX_USER) {
        Platform::UserAccount account;
        std::vector<std::uint32_t> groups;
        if (Platform::FindUser(Platform::SidSubAuthority(sid.data(), 1), account) == 0 &&
            Platform::UserGroupIds(account.name, account.gid, groups) == 0) {
            for (const std::uint32_t gid : groups)
                identities.push_back(Platform::GroupSid(gid));
        }
    }
    identities.push_back(Platform::MakeSid(Platform::SID_AUTHORITY_WORLD, {0}));
    return identities;
}

// Whether the access list of `path` gives `right` to one of the
// identities and denies it to none (denials win, as the list is built).
bool Grants(const std::string& path, const std::vector<SidBytes>& identities, std::uint32_t right)
{
    std::vector<VorskSecurity::FileAccessRights::AccessRights> entries;
    try {
        VorskSecurity::FileAccessRights::GetFileAccessRights(Platform::WidenUtf8(path), entries);
    } catch (const VorskSecurity::SecurityException&) {
        return false;
    }
    bool granted = false;
    for (const auto& entry : entries) {
        if ((entry.m_AccessMask & right) == 0 || !entry.m_SID)
            continue;
        const SidBytes sid(entry.m_SID->GetBuffer(), entry.m_SID->GetBuffer() + entry.m_SID->GetSize());
        if (std::find(identities.begin(), identities.end(), sid) == identities.end())
            continue;
        if (!entry.m_Allowed)
            return false;
        granted = true;
    }
    return granted;
}

// The absolute path the kernel gives an open file.
bool PathOfDescriptor(const std::string& link, std::string& path)
{
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size() || target.front() != '/')
        return false;
    target.resize(static_cast<std::size_t>(length));
    path = std::move(target);
    return true;
}

} // namespace

MAPIAttachedFile::MAPIAttachedFile(const std::string& path, const VorskSecurity::SecurityIDPtr& owner)
{
    const std::vector<SidBytes> identities = OwnerIdentities(owner);
    if (identities.empty())
        Refuse(path, EACCES);
    // Nothing but a regular file is opened: opening a device may act on
    // it, and reading a FIFO would wait for a writer.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0)
        Refuse(path, errno);
    if (!S_ISREG(named.st_mode))
        Refuse(path, EACCES);
    m_Descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_Descriptor < 0)
        Refuse(path, errno);
    try {
        struct stat opened {};
        if (::fstat(m_Descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
            opened.st_ino != named.st_ino)
            Refuse(path, EACCES);
        m_OpenPath = "/proc/self/fd/" + std::to_string(m_Descriptor);
        std::string real;
        if (!PathOfDescriptor(m_OpenPath, real) || !Grants(m_OpenPath, identities, READ_DATA))
            Refuse(path, EACCES);
        // Every folder above it must let the owner through.
        for (std::size_t slash = real.rfind('/'); slash != std::string::npos && slash != 0;
             slash = real.rfind('/', slash - 1)) {
            if (!Grants(real.substr(0, slash), identities, TRAVERSE))
                Refuse(path, EACCES);
        }
        if (!Grants("/", identities, TRAVERSE))
            Refuse(path, EACCES);
    } catch (...) {
        ::close(m_Descriptor);
        throw;
    }
}

MAPIAttachedFile::~MAPIAttachedFile()
{
    ::close(m_Descriptor);
}

} // namespace Tolvan
