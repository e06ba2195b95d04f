#pragma once
// Renames that survive a power cut, for the stores that switch files by
// name (free-block lists, transaction logs, compacted copies).
//
// A rename(2) is atomic for running processes, but the new name reaches
// the disk only when the folder's entries are flushed; until then a power
// cut can bring the old name back. Recovery that decides by which names
// exist (a prepared transaction log, a finished free-list save) needs the
// rename to be durable before the next step, hence these.

#include <VorskFile/VorskFileExport.h>

#include <string>

namespace VorskFile {

// Renames `from` to `to`, replacing `to` in one step when it exists, then
// flushes the entries of the folder of `to`. FileCannotMoveException
// naming both files when either fails.
VORSKFILE_EXPORT void DurableRename(const std::string& from, const std::string& to);

// Flushes the entries of the folder that holds `path` (its part before the
// last '/', else the current folder), so that names created, renamed or
// removed there survive a power cut. FileException (the write error,
// naming the folder) when it fails.
VORSKFILE_EXPORT void SyncFolderOf(const std::string& path);

} // namespace VorskFile
