#pragma once
// How the file crawler reaches a folder it is given by path (a live change,
// a missed file, a file the dispatcher handed back, a refresh of one
// address): from the starting folder of its source that holds it, opened as
// configured, each name below opened by descriptor without following a
// link (Platform/WalkedFolder.h). Nothing outside the source's starting
// folders is reached this way.

#include <Crawlers/FileInformationSource.h>

#include <Platform/KernelReaders.h>
#include <Platform/WalkedFolder.h>

#include <string>

namespace Tolvan::FileCrawling {

// The path of a starting address of the source (UTF-8, no trailing '/'
// but for the root); empty for an address that names no path.
std::string StartingPath(const std::u16string& start);

// Splits a path (UTF-8) into its folder and its last name.
void SplitPath(const std::string& path, std::string& folder, std::string& name);

// Opens `folder` (UTF-8, absolute) from the longest starting folder of
// `source` at or above it; the folder of a starting address that names a
// file is a starting folder too. 0, or an errno value: EXDEV when no
// starting folder holds it, ELOOP when a name on the way is a link (its
// path into `link`).
int ReachFolder(const FileInformationSource& source, const std::string& folder, Platform::AccountGroups& groups,
                Platform::WalkedFolder::Ptr& reached, std::string* link = nullptr);

} // namespace Tolvan::FileCrawling
