#pragma once
// Crash-safe replacement of the small files that are rewritten whole
// (sectioned configuration files, string sets), and the directory flush
// that makes a rename survive a crash.
//
// A file "<name>" is replaced in steps, so that a crash at any moment
// leaves either its old content or the whole new one:
//   1. the new content is written to "<name>.tmp" and flushed to the disk;
//   2. "<name>.tmp" is renamed "<name>.new";
//   3. "<name>.new" is renamed "<name>", which replaces the old file in one
//      step (the deletion of the old file and the move of the new one);
// and the directory is flushed after each rename, so that the new names
// survive a crash too. A crash between 2 and 3 leaves a complete
// "<name>.new": Promote, called before the file is read, finishes the
// replacement. A leftover "<name>.tmp" is incomplete and is simply written
// over by the next replacement.
//
// Writers are kept apart by an exclusive lock on their ".tmp" file, held
// until the last rename: a second writer fails at once (EWOULDBLOCK), and
// Promote leaves alone a ".new" file whose writer is still at work.
//
// A name that is a symbolic link is replaced at the link's target, so that
// the link stays. The replacement keeps the permission bits of the file it
// replaces; a new file gets 0666 less the umask.
//
// Nothing here throws: failures come back as errno values with the step
// that failed, for the caller to raise its own exception.

#include <VorskFile/VorskFileExport.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace VorskFile::SafeReplace {

enum class Step : std::uint8_t {
    NONE,   // done
    OPEN,   // the temporary file could not be made or locked
    WRITE,  // writing, flushing or a directory flush failed
    RENAME, // one of the renames failed; the old file is intact
};

struct VORSKFILE_EXPORT Result {
    Step step = Step::NONE;
    int error = 0;

    bool Failed() const noexcept { return step != Step::NONE; }
};

// Finishes a replacement that a crash interrupted: a complete "<name>.new"
// left behind takes the place of "<name>". Returns 0 when there was nothing
// to do, when another writer is still at work, or once the file is in
// place; otherwise the errno value of the failed step.
VORSKFILE_EXPORT int Promote(const std::string& name) noexcept;

// Replaces the content of `name` with `content`, creating the file when it
// is missing.
VORSKFILE_EXPORT Result Replace(const std::string& name, std::string_view content) noexcept;

// Flushes the entries of the directory that holds `name` (its part before
// the last '/', else the current directory) to the disk.
VORSKFILE_EXPORT int SyncDirectoryOf(const std::string& name) noexcept;

} // namespace VorskFile::SafeReplace
