#pragma once
// The names the installer object knows of the companion desktop program,
// and the settings an administrator gives the object. The program itself is
// not part of this system: only its installer image (carried by the
// module), its registry keys, its folder and file names and its uninstall
// entries.
//
// Registry keys are relative to their root; "machine" is HKEY_LOCAL_MACHINE
// (the machine hive of the registry store), "user" HKEY_CURRENT_USER.

#include <cstddef>

namespace ZorvoSearchInstaller {

// Machine: the program's settings, written by its installer.
inline constexpr char16_t PROGRAM_KEY[] = u"Software\\Marivell\\Pellora";
inline constexpr char16_t ROOT_FOLDER_VALUE[] = u"RootFolder";     // text: the installation folder
inline constexpr char16_t EDITION_NAME_VALUE[] = u"EditionName";   // text
inline constexpr char16_t SYSTEM_KEY[] = u"Software\\Marivell\\Pellora\\System";
inline constexpr char16_t BUILD_NUMBER_VALUE[] = u"BuildNumber";   // 32-bit number

// User: where the program finds its intranet settings.
inline constexpr char16_t INTRANET_KEY[] = u"Software\\Marivell\\Pellora\\Intranet";
inline constexpr char16_t INI_FILE_LOCATION_VALUE[] = u"INIFileLocation"; // text: the settings address

// Machine: the uninstall entries of this edition and of the other one.
inline constexpr char16_t THIS_EDITION_UNINSTALL_KEY[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zorvo Pellora";
inline constexpr char16_t OTHER_EDITION_UNINSTALL_KEY[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Marivell Pellora";
inline constexpr char16_t UNINSTALL_STRING_VALUE[] = u"UninstallString"; // text: the command's path

// This edition's name, and the build number an installation without an
// edition name has when it is this edition.
inline constexpr char16_t THIS_EDITION_NAME[] = u"Zorvo";
inline constexpr int THIS_EDITION_BUILD_NUMBER = 500;

// Machine: the program-files folder, the default target folder (else
// DEFAULT_TARGET_FOLDER).
inline constexpr char16_t GLOBAL_FOLDERS_KEY[] = u"Software\\Microsoft\\Windows\\CurrentVersion";
inline constexpr char16_t PROGRAM_FILES_VALUE[] = u"ProgramFilesDir";
inline constexpr char DEFAULT_TARGET_FOLDER[] = "/opt";

// Files: the settings file in the root folder, and the program in the
// target folder.
inline constexpr char SETTINGS_FILE_NAME[] = "Intranet.ini";
inline constexpr char PROGRAM_FOLDER_NAME[] = "Zorvo Pellora";
inline constexpr char PROGRAM_FILE_NAME[] = "MarivellPellora";

// The installer run: its name's prefix in the temporary folder, and its
// switches (silent; the target folder follows the directory switch as one
// argument).
inline constexpr char TEMPORARY_INSTALLER_PREFIX[] = "ZorvoPelloraInstall";
inline constexpr char SILENT_SWITCH[] = "/S";
inline constexpr char DIRECTORY_SWITCH[] = "/D";

// The download of the settings file: the agent name it sends, the size of
// its reads, and the largest file it accepts.
inline constexpr char DOWNLOAD_AGENT[] = "ZorvoSearchInstaller";
inline constexpr std::size_t DOWNLOAD_PIECE_BYTES = 1024;
inline constexpr std::size_t MAX_SETTINGS_BYTES = 1024 * 1024;

// Machine: the domains of the pages that may use the object, separated by
// ";" (blanks around a domain ignored, letter case not compared). Without
// the value no page may.
inline constexpr char16_t ALLOWED_DOMAINS_KEY[] = u"SOFTWARE\\Zorvo\\SearchInstaller";
inline constexpr char16_t ALLOWED_DOMAINS_VALUE[] = u"AllowedDomains";

} // namespace ZorvoSearchInstaller
