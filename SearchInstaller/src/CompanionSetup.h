#pragma once
// What the installer object's members do once the page is allowed and the
// arguments checked: install, uninstall and detect the companion program.
// Each answers the member's result code; none throws.

#include "InstallerImage.h"

#include <ZorvoSearchInstaller/ZorvoSearchInstallerExport.h>

#include <Platform/ComResult.h>

#include <string>

namespace ZorvoSearchInstaller {

// The folder the program goes to when the page names none: the machine's
// program-files folder, else /opt.
ZORVOSEARCHINSTALLER_EXPORT std::string DefaultTargetFolder();

// Where the installed program is started from: the target folder, then
// "Zorvo Pellora/MarivellPellora".
ZORVOSEARCHINSTALLER_EXPORT std::string ProgramPathIn(const std::string& targetFolder);

// Install's steps with `image` as the installer:
// 1. the target folder: `where` in UTF-8, or DefaultTargetFolder when empty;
// 2. E_INVALIDARG when `server` is empty or no web address;
// 3. E_FAIL when the image does not have its digest (nothing written);
// 4. the image written to a private temporary file, run with "/S", "/D" and
//    the folder as one argument, waited for, deleted; E_FAIL when it could
//    not be written or started or ended with a code other than 0;
// 5. E_FAIL when the machine's "RootFolder" is empty, when the download of
//    `server` gives nothing, or when "<root>/Intranet.ini" cannot be
//    written;
// 6. the user's "INIFileLocation" set to `server`, the program started
//    (neither failure reported); S_OK.
ZORVOSEARCHINSTALLER_EXPORT Platform::HRESULT InstallCompanion(const std::u16string& where,
                                                               const std::u16string& server,
                                                               const InstallerImage& image);

// Runs this edition's uninstall command and waits for it: S_OK whatever it
// does; E_FAIL when the command is empty or names no existing regular file
// by an absolute path.
ZORVOSEARCHINSTALLER_EXPORT Platform::HRESULT UninstallCompanion();

// Whether this edition's uninstall entry names a command.
ZORVOSEARCHINSTALLER_EXPORT bool CompanionInstalled();

// Whether another edition than this one is installed (the steps of
// IZorvoSearchInstallerObject::IsAnotherEditionInstalled).
ZORVOSEARCHINSTALLER_EXPORT bool AnotherEditionInstalled();

} // namespace ZorvoSearchInstaller
