#pragma once
// The file that a mail attachment names by its path, opened on behalf of
// the mailbox's owner.
//
// The crawler runs as root, and anyone who can put a message into a
// crawled store chooses the path: a file is taken only when it is a
// regular file that the owner may read, by the file's access list (POSIX
// access list or mode bits, through the security library's file access
// rights) and the search right of every folder above it, for the owner's
// account, its groups and Everyone. A device, a FIFO (opened without
// blocking and refused), a file the owner may not read, and any path when
// the store names no owner are refused with VorskFile::FileCannotOpenException.
//
// The file stays open while the object lives; OpenPath names that very
// file (/proc/self/fd/N), so a path swapped after the checks cannot bring
// in another one.

#include <VorskSecurity/VorskSecurityID.h>

#include <string>

namespace Tolvan {

class MAPIAttachedFile {
public:
    // `path` is UTF-8.
    MAPIAttachedFile(const std::string& path, const VorskSecurity::SecurityIDPtr& owner);
    ~MAPIAttachedFile();

    MAPIAttachedFile(const MAPIAttachedFile&) = delete;
    MAPIAttachedFile& operator=(const MAPIAttachedFile&) = delete;

    // A path that opens the checked file again.
    const std::string& OpenPath() const { return m_OpenPath; }

private:
    int m_Descriptor = -1;
    std::string m_OpenPath;
};

} // namespace Tolvan
