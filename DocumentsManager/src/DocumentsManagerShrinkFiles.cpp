/*
 * Names, lists, swaps in and deletes the compaction copies beside a store's live files, telling
 * them by a common suffix. No state is kept in memory: the folder's contents carry it. Swap puts a
 * marker file around its renames, and SwapPending looks for it after a restart. A rerun needs a
 * new List call, which then returns just the copies not yet renamed.
 */
#include "DocumentsManagerShrinkFiles.h"

#include "DocumentsManagerCrashPoints.h"

#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskPath.h>

namespace DocumentsManagerNS::ShrinkFiles {

namespace {

const std::string COPY_SUFFIX = ".Shrink";

std::string MarkerName(const DocumentsManagerConfig& config)
{
    return config.FileName(".ShrinkApplying");
}

} // namespace

std::string CopyName(const DocumentsManagerConfig& config, const std::string& suffix)
{
    return config.FileName(suffix + COPY_SUFFIX);
}

std::vector<std::string> List(const DocumentsManagerConfig& config)
{
    const std::string& folder = config.GetFilesPath();
    std::vector<VorskFile::PathT<char>> found;
    // An empty path has to be listed as ".", while the names built below still start with the
    // empty string.
    VorskFile::PathT<char>(folder.empty() ? std::string(".") : folder)
        .GetFileList(found, config.GetPrefixFileName() + "*" + COPY_SUFFIX);
    std::vector<std::string> copies;
    for (const VorskFile::PathT<char>& path : found) {
        if (path.IsFile())
            copies.push_back(folder + path.FileName());
    }
    return copies;
}

bool SwapPending(const DocumentsManagerConfig& config)
{
    return VorskFile::PathT<char>(MarkerName(config)).IsFile();
}

void Swap(const DocumentsManagerConfig& config, const std::vector<std::string>& copies)
{
    const std::string marker = MarkerName(config);
    if (!VorskFile::PathT<char>(marker).IsFile()) {
        VorskFile::CFileT<unsigned int> file(marker);
        file.Open(VorskFile::CFileBase::MODE_CREATE);
        file.Close();
        // The marker must be durable before the first rename, or a power loss could leave mixed
        // files without it.
        VorskFile::SyncFolderOf(marker);
    }
    Testing::ReachCrashPoint(Testing::CrashPoint::SWAP_MARKED);
    for (const std::string& copy : copies) {
        // "a.dat.Shrink" loses the 7 characters of the suffix and becomes "a.dat".
        VorskFile::DurableRename(copy, copy.substr(0, copy.size() - COPY_SUFFIX.size()));
        Testing::ReachCrashPoint(Testing::CrashPoint::SWAP_RENAMED);
    }
    VorskFile::PathT<char>(marker).Delete(true);
    VorskFile::SyncFolderOf(marker);
    Testing::ReachCrashPoint(Testing::CrashPoint::SWAP_DONE);
}

void Delete(const std::vector<std::string>& copies)
{
    for (const std::string& copy : copies)
        VorskFile::PathT<char>(copy).Delete(true);
}

} // namespace DocumentsManagerNS::ShrinkFiles
