#pragma once
// Registry tools the browser toolbar's install and uninstall use: deleting a
// key with the parents it leaves empty, and the system's global folders.
//
// DeleteKeyUpTo never deletes a key at or above the level of "SOFTWARE" of
// a root (the root itself and its top-level keys), whatever it is given:
// such a key ends the walk and makes the result false.
//
// The global folders are the store's values "CommonFilesDir",
// "ProgramFilesDir" and "WallPaperDir" of HKEY_LOCAL_MACHINE
// "Software\Microsoft\Windows\CurrentVersion" (seeded by the setup).

#include <Pavex/PavexExceptions.h>
#include <Pavex/PavexRegistry.h>

#include <string>

namespace Pavex {

enum class TGlobalFolder : std::uint8_t { gfCommonFiles, gfProgramFiles, gfWallPaper };

// The value name of a folder kind ("CommonFilesDir", ...).
PAVEX_EXPORT const char* GlobalFolderValueName(TGlobalFolder folder);

// The folders' key could not be opened: a Windows error with its code.
class PAVEX_EXPORT EGetGlobalFolderPathError : public EPavexWindowsError {
public:
    explicit EGetGlobalFolderPathError(std::int32_t error);
    ~EGetGlobalFolderPathError() override;
    const char* ClassName() const noexcept override;
};

// Deletes `subKey` with its sub-keys, then walks up from its parent while
// the path is not empty and is not `key` (compared without regard to case):
// a parent that opens and has no other sub-key is deleted, one with
// sub-keys ends the walk, one that does not open makes the result false and
// the walk goes on. `key` itself is never deleted. True when every deletion
// and every open succeeded. Contracts: "PRE: ASubKey <> ''", "PRE:
// Begins(ASubKey, AKey)" (case-sensitive), "PRE: not Ends(AKey, '\')",
// "PRE: not Ends(ASubKey, '\')"; without contract checks a call that breaks
// them deletes nothing and answers false.
PAVEX_EXPORT bool DeleteKeyUpTo(HKEY rootKey, const std::string& key, const std::string& subKey);

// The folder's path; empty when the value is missing. Raises
// EGetGlobalFolderPathError with code 5 when the key cannot be opened, and
// the registry wrapper's type error for a value that is not a text.
PAVEX_EXPORT void GetGlobalFolderPath(TGlobalFolder folder, std::string& path);

} // namespace Pavex
