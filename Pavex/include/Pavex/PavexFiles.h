#pragma once
// Small file-system helpers for installing and uninstalling: clearing the
// read-only mode and deleting, scheduling a rename or a delete "at the next
// start", path name forms and the file of the running module.
//
// There is no system start to wait for here: a scheduled operation is
// written, as a "[rename]" section line "<target>=<source>" ("NUL" as the
// target of a delete), to the pending-operations file of the state
// directory (PendingOperationsFile); nothing applies it by itself. Short
// and long path names are the same on this platform: both forms answer the
// path unchanged.

#include <Pavex/PavexExceptions.h>

#include <string>

namespace Pavex {

PAVEX_DECLARE_WINDOWS_ERROR(EOnRebootError);
PAVEX_DECLARE_WINDOWS_ERROR(EGetShortFileName);

// Clears the read-only state: gives the owner the write right back when the
// path has none, the other mode bits unchanged.
// "PRE: FileExists(AFileName) or DirectoryExists(...)".
PAVEX_EXPORT void RemoveReadOnly(const std::string& path);
// RemoveReadOnly, then deletes the file: 0, or the system error.
PAVEX_EXPORT int DeleteFileNow(const std::string& path);

// The file holding the scheduled operations: "PendingFileOperations.ini" in
// the state directory ($STATE_DIRECTORY's first entry, else
// $XDG_STATE_HOME/kyto, else ~/.local/state/kyto).
PAVEX_EXPORT std::string PendingOperationsFile();
// "PRE: ASourceFile <> ''"; an empty target deletes. Raises EOnRebootError
// when the state directory cannot be made; file errors pass on.
PAVEX_EXPORT void RenameFileOnReboot(const std::string& source, const std::string& target);
// "PRE: AFile <> ''".
PAVEX_EXPORT void DeleteFileOnReboot(const std::string& path);
// The rename lines of a pending-operations text with one more line
// "<target>=<source>" placed as the "[rename]" section needs it.
PAVEX_EXPORT std::string AddRenameLine(const std::string& text, const std::string& target, const std::string& source);

PAVEX_EXPORT std::string ShortPathOf(const std::string& path);
// The same; an empty path or one longer than 260 characters raises EGetShortFileName.
PAVEX_EXPORT std::string ShortPathName(const std::string& path);
PAVEX_EXPORT std::string LongPathOf(const std::string& path);

// The file of the module that holds the address (a program or a shared
// library), its long form with `longName`; "" when unknown.
PAVEX_EXPORT std::string ModuleFileName(const void* addressInModule, bool longName);
// The file of the module this library is part of.
PAVEX_EXPORT std::string ThisModuleFileName(bool longName);

} // namespace Pavex
