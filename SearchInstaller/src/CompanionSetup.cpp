#include "CompanionSetup.h"

#include "MachineRegistry.h"
#include "ProgramRunner.h"
#include "SettingsDownload.h"
#include "SettingsFile.h"
#include "TemporaryInstaller.h"

#include <ZorvoSearchInstaller/CompanionProgram.h>

#include <Platform/Utf8.h>

#include <optional>
#include <sys/stat.h>

namespace ZorvoSearchInstaller {

std::string DefaultTargetFolder()
{
    const std::u16string folder = ReadMachineString(GLOBAL_FOLDERS_KEY, PROGRAM_FILES_VALUE);
    return folder.empty() ? std::string(DEFAULT_TARGET_FOLDER) : Platform::NarrowToUtf8(folder);
}

std::string ProgramPathIn(const std::string& targetFolder)
{
    std::string path = targetFolder;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + PROGRAM_FOLDER_NAME + "/" + PROGRAM_FILE_NAME;
}

Platform::HRESULT InstallCompanion(const std::u16string& where, const std::u16string& server,
                                   const InstallerImage& image)
{
    const std::string folder = where.empty() ? DefaultTargetFolder() : Platform::NarrowToUtf8(where);
    if (server.empty() || !IsWebAddress(server))
        return Platform::E_INVALIDARG;
    if (!image.Verify())
        return Platform::E_FAIL;

    std::optional<int> exitCode;
    {
        TemporaryInstaller installer;
        if (!installer.Write(image))
            return Platform::E_FAIL;
        exitCode = RunAndWait(installer.Path(), {SILENT_SWITCH, DIRECTORY_SWITCH, folder});
        installer.Remove();
    }
    if (!exitCode.has_value() || *exitCode != 0)
        return Platform::E_FAIL;

    const std::u16string root = ReadMachineString(PROGRAM_KEY, ROOT_FOLDER_VALUE);
    if (root.empty())
        return Platform::E_FAIL;
    const std::string text = DownloadText(server);
    if (text.empty())
        return Platform::E_FAIL;
    std::string settings = Platform::NarrowToUtf8(root);
    if (settings.back() != '/')
        settings += '/';
    if (!WriteSettingsFile(settings + SETTINGS_FILE_NAME, text))
        return Platform::E_FAIL;

    // The program finds its settings through this value; neither its
    // failure nor the program's is the page's concern.
    WriteUserString(INTRANET_KEY, INI_FILE_LOCATION_VALUE, server);
    StartDetached(ProgramPathIn(folder));
    return Platform::S_OK;
}

Platform::HRESULT UninstallCompanion()
{
    const std::string command = Platform::NarrowToUtf8(ReadMachineString(THIS_EDITION_UNINSTALL_KEY, UNINSTALL_STRING_VALUE));
    struct stat status {};
    if (command.empty() || command.front() != '/' || ::stat(command.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return Platform::E_FAIL;
    RunAndWait(command, {});
    return Platform::S_OK;
}

bool CompanionInstalled()
{
    return !ReadMachineString(THIS_EDITION_UNINSTALL_KEY, UNINSTALL_STRING_VALUE).empty();
}

bool AnotherEditionInstalled()
{
    if (ReadMachineString(THIS_EDITION_UNINSTALL_KEY, UNINSTALL_STRING_VALUE).empty() &&
        ReadMachineString(OTHER_EDITION_UNINSTALL_KEY, UNINSTALL_STRING_VALUE).empty())
        return false;
    const std::u16string edition = ReadMachineString(PROGRAM_KEY, EDITION_NAME_VALUE);
    if (edition == THIS_EDITION_NAME)
        return false;
    if (edition.empty())
        return ReadMachineNumber(SYSTEM_KEY, BUILD_NUMBER_VALUE) != THIS_EDITION_BUILD_NUMBER;
    return true;
}

} // namespace ZorvoSearchInstaller
