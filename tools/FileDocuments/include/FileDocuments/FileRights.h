#pragma once
// Who may read a file, as the file crawler records it in the file's
// document: the identities the kernel lets read it (the read right of the
// file's access list, its POSIX access list else its owner, group and mode,
// and the search right of every folder above it); and
// the identities of the calling process, as the index compares them with
// those rights when it filters a query's results.

#include <Platform/Credentials.h>
#include <Platform/KernelReaders.h>
#include <Platform/WalkedFolder.h>
#include <Platform/SecurityIdentifier.h>
#include <Platform/Utf8.h>

#include <Tolvan/SecurityAccess.h>

#include <VorskSecurity/VorskFileAccessRights.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityExceptions.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace FileDocuments {

// The read bit of an access mask, as the crawler tests it.
inline constexpr std::uint32_t READ_RIGHT = 0x1;

// The stored rights of readers the kernel lets through a file and the
// folders above it (Platform/KernelReaders.h).
inline Tolvan::SecurityAccess RightsOfReaders(const Platform::KernelReaders& readers)
{
    Tolvan::SecurityAccess rights;
    std::vector<VorskSecurity::FileAccessRights::AccessRights> entries;
    VorskSecurity::FileAccessRights::GetReaderRights(readers, entries);
    for (const auto& entry : entries) {
        if ((entry.m_AccessMask & READ_RIGHT) == 0)
            continue;
        try {
            const VorskSecurity::NetworkID identity(entry.m_SID, std::u16string());
            (entry.m_Allowed ? rights.Allowed : rights.Denied).insert(identity);
        } catch (const VorskSecurity::SecurityException&) {
            // An identity this computer cannot name grants nothing.
        }
    }
    return rights;
}

// The rights of the file at `path`, for a caller that has only its path
// (its folder opened as a starting folder, the file without following a
// link). A file whose rights cannot be read raises what the security
// library raises (the system's reason).
inline Tolvan::SecurityAccess ReadFileRights(const std::filesystem::path& path)
{
    Platform::AccountGroups groups;
    Platform::KernelReaders readers;
    if (const int error = Platform::WalkedFolder::ReadersOfPath(path.native(), groups, readers))
        VORSK_THROW_PROCESS_INFORMATION_ERROR(error);
    return RightsOfReaders(readers);
}

// The identities of `sids` this computer can name (a built-in group
// without a machine account is left out: no file grants it).
inline std::vector<VorskSecurity::NetworkID> NameableIdentities(const std::vector<Platform::SidBytes>& sids)
{
    std::vector<VorskSecurity::NetworkID> identities;
    for (const Platform::SidBytes& sid : sids) {
        try {
            identities.emplace_back(VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size()),
                                    std::u16string());
        } catch (const VorskSecurity::SecurityException&) {
            // Not nameable here: no file's rights hold it.
        }
    }
    return identities;
}

// The identities every local account holds (Everyone among them): what a
// caller whose account cannot be told is let read.
inline std::vector<VorskSecurity::NetworkID> EveryAccountIdentities()
{
    return NameableIdentities(Platform::EveryAccountSids());
}

// The identities of the calling process: its user, its groups and the
// groups every local user is in (Everyone among them), those this computer
// can name.
inline std::vector<VorskSecurity::NetworkID> CallerIdentities()
{
    int descriptor = -1;
    if (const int error = Platform::OpenProcessToken(descriptor); error != 0)
        throw std::system_error(error, std::generic_category(), "cannot read this process's identity");
    Platform::Credentials credentials;
    const int read = Platform::ReadToken(descriptor, credentials);
    ::close(descriptor);
    if (read != 0)
        throw std::system_error(read, std::generic_category(), "cannot read this process's identity");
    std::vector<Platform::SidBytes> sids{Platform::CredentialsUserSid(credentials)};
    for (Platform::SidBytes& sid : Platform::CredentialsGroupSids(credentials))
        sids.push_back(std::move(sid));
    return NameableIdentities(sids);
}

} // namespace FileDocuments
