#pragma once
// Who may use a file or directory: the entries of its access list as
// records of an identifier, allow or deny, and an access mask.
//
// The list is the file's POSIX access list, or its mode bits when it has
// none, mapped to allow and deny entries that keep POSIX's first-matching-
// class rule for every single right (see Platform/FileAccessList.h): read
// is 0x120089, write 0x120116, execute 0x1200A0. Others are Everyone.
// Identifiers are resolved on this computer: the ids of a mounted file
// system are those this machine's kernel checks.

#include <VorskSecurity/VorskSecurityExport.h>
#include <VorskSecurity/VorskSecurityID.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {
class KernelReaders;
}

namespace VorskSecurity {

class VORSKSECURITY_EXPORT FileAccessRights {
public:
    FileAccessRights() = delete;

    struct AccessRights {
        SecurityIDPtr m_SID;
        bool m_Allowed = true;
        std::uint32_t m_AccessMask = 0;
    };

    // Fills `rights` with the entries of `path`, in class order (owner,
    // named users, owning group, named groups, others). A file that cannot
    // be read raises SecurityException (entry 1, the system error), with
    // `rights` unchanged; EOPNOTSUPP raises SecurityCallNotSupportedException.
    static void GetFileAccessRights(const std::u16string& path, std::vector<AccessRights>& rights);

    // Fills `rights` with the entries of readers the kernel lets through a
    // file and the folders above it (Platform/KernelReaders.h): each
    // allowed and each denied identity with the read mask, 0x120089.
    static void GetReaderRights(const Platform::KernelReaders& readers, std::vector<AccessRights>& rights);
    // The same of the readers of the file at `path`, for a caller that has
    // only a path (Platform::WalkedFolder::ReadersOfPath); a file that
    // cannot be reached raises as GetFileAccessRights does.
    static void GetFileReaderRights(const std::u16string& path, std::vector<AccessRights>& rights);

private:
    [[noreturn]] static void Throw(int errorCode);
};

} // namespace VorskSecurity
