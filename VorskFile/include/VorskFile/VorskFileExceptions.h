#pragma once
// The errors of files, mappings, paths and file-backed buffers.
//
// Callers tell failures apart by class: a sharing violation while opening
// from a refused access or a missing file, a write error from a read error.
// Classes raised for a failed system call carry a text of the library's
// catalogue (module "VorskFile", <VorskFile/VorskFileMessageIds.h>) naming
// the file as %1, followed by the system's own text for the error. The
// classes raised for a refused request (SeekOutOfRangeException,
// InvalidPathException, EmptyListInvalidBlock) carry an empty text.

#include <VorskBase/VorskException.h>

namespace VorskFile {

// Root of the family; also a failed seek, read or attribute query.
VORSK_DECLARE_EXCEPTION(FileException, Vorsk::Exception);

// A file or a mapping could not be opened.
VORSK_DECLARE_EXCEPTION(FileCannotOpenException, FileException);
// Opening was refused by the file's permissions.
VORSK_DECLARE_EXCEPTION(FileAccessDeniedException, FileException);
// Opening conflicts with another holder of the file (a lock held
// elsewhere, or an executable being run).
VORSK_DECLARE_EXCEPTION(SharingViolationException, FileException);
// A file could not be deleted.
VORSK_DECLARE_EXCEPTION(FileCannotDeleteException, FileException);
// Never raised by itself: the base of the write errors.
VORSK_DECLARE_EXCEPTION(FilePermissionDeniedException, FileException);
// A write failed, was short, or would carry the position past its range.
VORSK_DECLARE_EXCEPTION(WriteErrorException, FilePermissionDeniedException);
// A write found the disk full (or the quota used up); also raised by the
// free-space checks of the library's users.
VORSK_DECLARE_EXCEPTION(FileNotEnoughFreeSpace, WriteErrorException);
// A seek target refused before any system call: before the start, past
// the end of a fixed buffer, or beyond the position range. Empty text.
VORSK_DECLARE_EXCEPTION(SeekOutOfRangeException, FileException);

// Errors of the path operations.
VORSK_DECLARE_EXCEPTION(FileCannotCreateException, FileException);
VORSK_DECLARE_EXCEPTION(FileCannotCopyException, FileException);
VORSK_DECLARE_EXCEPTION(FileCannotMoveException, FileException);
VORSK_DECLARE_EXCEPTION(FileCannotSetAttributes, FileException);
VORSK_DECLARE_EXCEPTION(CannotRetrieveServerException, FileException);
VORSK_DECLARE_EXCEPTION(DriveDoesNotExistException, FileException);
VORSK_DECLARE_EXCEPTION(CannotListAllFilesException, FileException);
// A path whose drive names no drive. Empty text.
VORSK_DECLARE_EXCEPTION(InvalidPathException, FileException);

// A file that the caller needs is missing or unreadable.
VORSK_DECLARE_EXCEPTION(FileNotFoundException, FileException);
// A file or folder that the caller needs could not be made.
VORSK_DECLARE_EXCEPTION(FileNotCreatedException, FileException);

// A range reserved in a free-block list that no free block holds. Empty
// text.
VORSK_DECLARE_EXCEPTION(EmptyListInvalidBlock, FileException);

} // namespace VorskFile
