/*
 * Turns who may use a file into a vector of AccessRights entries, each holding an identifier, an
 * allow or deny flag and an access mask. Entries come either from the file's own access list or
 * from the readers the platform works out for the path. Both ways narrow the path, call a platform
 * function that returns an error code, and hand a nonzero code to Throw.
 */
#include <VorskSecurity/VorskFileAccessRights.h>

#include <VorskSecurity/VorskSecurityExceptions.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/FileAccessList.h>
#include <Platform/KernelReaders.h>
#include <Platform/WalkedFolder.h>
#include <Platform/Utf8.h>

#include <cerrno>

namespace VorskSecurity {

void FileAccessRights::Throw(int errorCode)
{
    // Gets its own exception type, so a caller can tell an unsupported call from a failed one.
    if (errorCode == EOPNOTSUPP)
        throw SecurityCallNotSupportedException();
    VORSK_THROW_PROCESS_INFORMATION_ERROR(errorCode);
}

void FileAccessRights::GetFileAccessRights(const std::u16string& path, std::vector<AccessRights>& rights)
{
    Platform::FileAccessList list;
    if (const int error = Platform::ReadFileAccessList(Platform::NarrowFileName(path), list))
        Throw(error);
    const std::vector<Platform::AccessEntry> entries = Platform::MapAccessList(list);
    // Cleared only after the read has succeeded, so a failed read throws with the caller's entries
    // untouched.
    rights.clear();
    rights.reserve(entries.size());
    const std::u16string& machine = SecurityID::GetComputerName();
    for (const Platform::AccessEntry& entry : entries)
        rights.push_back({SecurityIDCache::CreateSecurityIDFromPSID(entry.sid.data(), entry.sid.size(), machine),
                          entry.allowed, entry.mask});
}

void FileAccessRights::GetReaderRights(const Platform::KernelReaders& readers, std::vector<AccessRights>& rights)
{
    rights.clear();
    const std::u16string& machine = SecurityID::GetComputerName();
    // Allowed readers go in before denied ones, and both kinds carry the read mask, so only the
    // flag tells them apart.
    for (const bool allowed : {true, false}) {
        for (const Platform::SidBytes& sid : allowed ? readers.AllowedSids() : readers.DeniedSids())
            rights.push_back({SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size(), machine), allowed,
                              Platform::ACCESS_READ});
    }
}

void FileAccessRights::GetFileReaderRights(const std::u16string& path, std::vector<AccessRights>& rights)
{
    Platform::AccountGroups groups;
    Platform::KernelReaders readers;
    if (const int error = Platform::WalkedFolder::ReadersOfPath(Platform::NarrowFileName(path), groups, readers))
        Throw(error);
    GetReaderRights(readers, rights);
}

} // namespace VorskSecurity
