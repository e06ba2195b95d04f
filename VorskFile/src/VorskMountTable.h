#pragma once
// The mounts of this process (/proc/self/mountinfo), for the path
// questions about servers: which machine holds a path, whether it is local,
// its universal name "//server/share/..." and, the other way round, where a
// universal name is mounted here.
//
// Network file systems are recognised by their type: NFS, SMB/CIFS and the
// other network and cluster file systems, and FUSE mounts of network
// clients (sshfs, glusterfs, davfs). Their server comes from the mount
// source: "//server/share" (SMB), "server:/export" (NFS and the others),
// "user@server:/path" (sshfs), "[address]:/export" (IPv6); a source that
// names several servers ("a,b:/") gives the first.

#include <VorskFile/VorskFileExport.h>

#include <string>
#include <string_view>
#include <vector>

namespace VorskFile::MountTable {

struct VORSKFILE_EXPORT Mount {
    std::string mountPoint; // where it is mounted, absolute
    std::string root;       // the directory of the file system mounted there
    std::string type;       // "ext4", "nfs4", "cifs", "fuse.sshfs"...
    std::string source;     // "/dev/sda1", "//server/share", "server:/export"...
};

// The mounts listed by a mountinfo text, in its order (a later mount on
// the same point covers an earlier one). Lines that do not parse are
// skipped; octal escapes ("\040" for a blank) are decoded.
VORSKFILE_EXPORT std::vector<Mount> Parse(std::string_view text);
// The mounts of this process; empty when the table cannot be read.
VORSKFILE_EXPORT std::vector<Mount> Read();

VORSKFILE_EXPORT bool IsNetwork(const Mount& mount);
// The server of a network mount; empty for a local one or a source
// without a server.
VORSKFILE_EXPORT std::string Server(const Mount& mount);
// "//server/share..." of a network mount's root; empty when it has none.
VORSKFILE_EXPORT std::string UniversalRoot(const Mount& mount);

// The mount that holds `path` (absolute, without links): the one with the
// longest mount point that is `path` or one of its ancestors; null when
// none does.
VORSKFILE_EXPORT const Mount* Holding(const std::vector<Mount>& mounts, std::string_view path);
// The universal name of `path` (absolute, without links) on a network
// mount; empty when its mount is local or has no universal name.
VORSKFILE_EXPORT std::string UniversalName(const std::vector<Mount>& mounts, std::string_view path);
// Where the network name `name` ("//server/share/...") is reached here:
// below the mount point of the network mount whose universal root is the
// longest leading part of `name` (the server compared without regard to
// ASCII case); empty when no mount serves it.
VORSKFILE_EXPORT std::string LocalName(const std::vector<Mount>& mounts, std::string_view name);

} // namespace VorskFile::MountTable
