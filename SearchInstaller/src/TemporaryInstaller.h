#pragma once
// The installer image written out to run: a file with a name no one can
// foresee ("ZorvoPelloraInstall" and six random characters, made with
// mkstemp), mode 0700, in a folder of its own (mode 0700, made with mkdtemp)
// under TMPDIR when that is an absolute path of a folder, else /tmp. Both
// are removed when the object goes, or earlier by Remove, the folder with
// anything the installer left in it.

#include "InstallerImage.h"

#include <ZorvoSearchInstaller/ZorvoSearchInstallerExport.h>

#include <string>

namespace ZorvoSearchInstaller {

class ZORVOSEARCHINSTALLER_EXPORT TemporaryInstaller {
public:
    TemporaryInstaller() = default;
    ~TemporaryInstaller();
    TemporaryInstaller(const TemporaryInstaller&) = delete;
    TemporaryInstaller& operator=(const TemporaryInstaller&) = delete;

    // Writes `image` byte for byte; false (nothing left behind) when the
    // folder or the file cannot be made or written.
    bool Write(const InstallerImage& image);
    // The written file; empty before Write succeeds and after Remove.
    const std::string& Path() const noexcept { return m_File; }
    // Deletes the file and its folder.
    void Remove() noexcept;

    // The folder the private folders are made in.
    static std::string TemporaryFolder();

private:
    std::string m_Folder;
    std::string m_File;
};

} // namespace ZorvoSearchInstaller
