#pragma once
// The files of the configuration transaction. The current and the last
// configuration files are named at construction; the others lie in the
// folder of the current file:
//   "config.trn"     the changes made in memory since the current file was
//                    saved (the change requests append to it; a commit
//                    deletes it);
//   "precommit.flg"  an empty marker, present while the current file is
//                    being rewritten;
//   <last> ".tmp"    the copy that replaces the last file inside a commit.
// Every one of them is created with mode 0600: the configurations hold
// passwords in a reversible form.

#include <KytoInstance/ConfigHelpers.h>

#include <VorskFile/VorskPath.h>

#include <string>

namespace Tolvan::InstanceConfigFiles {

inline constexpr const char* PRECOMMIT_MARKER_NAME = "precommit.flg";
inline constexpr const char* LAST_COPY_SUFFIX = ".tmp";

// The folder of the current file with its closing "/" (empty for a bare
// name: the current folder), to which the file names are appended.
inline std::string Folder(const std::string& currentConfigFile)
{
    return VorskFile::PathT<char>(currentConfigFile).Directory();
}

inline std::string TransactionFile(const std::string& currentConfigFile)
{
    return Folder(currentConfigFile) + ConfigHelpers::TRANSACTION_FILE_NAME;
}

inline std::string PreCommitMarker(const std::string& currentConfigFile)
{
    return Folder(currentConfigFile) + PRECOMMIT_MARKER_NAME;
}

inline bool IsFile(const std::string& path)
{
    return VorskFile::PathT<char>(path).IsFile();
}

} // namespace Tolvan::InstanceConfigFiles
