/*
 * Makes a rename last through a crash by syncing the folder that holds the new name, and turns
 * failures into exceptions.
 */
#include <VorskFile/VorskDurableRename.h>

#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>

#include "VorskFileIO.h"

namespace VorskFile {

void DurableRename(const std::string& from, const std::string& to)
{
    int error = FileIO::Rename(from, to);
    // When this step fails the exception is thrown although the file already has its new name.
    if (error == 0)
        error = FileIO::SyncParentDirectory(to);
    if (error != 0)
        FileIO::ThrowAs<FileCannotMoveException>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_MOVE, error, from, to));
}

void SyncFolderOf(const std::string& path)
{
    if (const int error = FileIO::SyncParentDirectory(path)) {
        const std::size_t slash = path.rfind('/');
        // Needed for the message only: "/a" gives "/", "/x/y" gives "/x" and a bare name gives
        // ".".
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
        FileIO::ThrowAs<WriteErrorException>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_WRITE, error, folder));
    }
}

} // namespace VorskFile
