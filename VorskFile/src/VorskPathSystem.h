#pragma once
// The system calls of the path class, on UTF-8 names. They return 0 or an
// errno value and never throw (except for memory).
//
// A path text becomes a kernel name through SystemName, the one place that
// decides what a text names on this machine: a network name
// "//server/share/x" is never given to the kernel as it stands (the kernel
// would read "/server/share/x", a local path), but through the mount point
// of that share, when one is mounted.

#include <dirent.h>

#include <cstdint>
#include <string>

namespace VorskFile::PathSystem {

// What one look at a name tells, in the path class's terms.
struct Information {
    std::uint32_t attributes = 0; // FileIO::ATTRIBUTE_ bits; never 0
    std::uint64_t size = 0;       // a regular file's length; 0 for the rest
    std::int64_t modified = 0;    // last write, seconds since 1970 UTC
};

// The kernel name of a path text (UTF-8); empty for a network name whose
// share is not mounted here.
std::string SystemName(const std::string& text);

// Looks at `name`. A symbolic link is reported with the reparse-point bit
// and its target's type, size and date; a link whose target is missing
// exists, as a link without a type. A link is never read-only: it has no
// permissions of its own, and changing its target's is not the link's
// business. Hidden means a final component starting with '.'.
int Inspect(const std::string& name, Information& information) noexcept;
// The same for the entry `entry` of the open directory `directory`.
int InspectAt(int directory, const char* entry, Information& information) noexcept;

// Sets or clears one attribute bit of `name` on disk: read-only takes away
// every write permission or gives the owner's back; links and the bits
// without a POSIX form are left as they are. Fails when `name` cannot be
// looked at.
int ChangeAttribute(const std::string& name, std::uint32_t bit, bool set) noexcept;

// Seconds since 1970 as the 32-bit date of a path; 0 outside its range.
std::int32_t PathDate(std::int64_t seconds) noexcept;

// `name` made absolute against the current directory, with the links of
// its longest existing part resolved (what is missing below stays as
// written): the name the mount table knows it by.
std::string ResolvedName(const std::string& name);

// The operations below never follow a final symbolic link to act on what
// it points to, except to read a file's content.

// Creates the directory `name` (permissions 0777 less the umask).
int MakeDirectory(const std::string& name) noexcept;
// Removes a file or a link (never its target).
int RemoveFile(const std::string& name) noexcept;
// Removes an empty directory.
int RemoveDirectory(const std::string& name) noexcept;

// Copies the content of the file `from` (a link to a file is followed; a
// directory, or a link to one, is refused with EISDIR) to `to`, with its
// permission bits and times. Without `replace`, a `to` that exists (also as
// a link) fails with EEXIST. With `replace`, the copy is written beside `to`
// and renamed over it, so that a link at `to` is replaced, not written
// through, and `to` never holds half a copy. A failed copy leaves no file.
int CopyFile(const std::string& from, const std::string& to, bool replace) noexcept;

// Moves a file, link or directory; never replaces an existing `to`
// (EEXIST). Across file systems a file is copied and its original removed,
// a link is made again; a directory fails with EXDEV.
int MoveName(const std::string& from, const std::string& to) noexcept;

// Bytes that the caller may still write on the file system of `name`.
int FreeSpace(const std::string& name, std::uint64_t& bytes) noexcept;

// Closes a directory stream, for std::unique_ptr.
struct CloseDirectory {
    void operator()(DIR* stream) const noexcept;
};

// The name under which the directory `directory` stores `component`: the
// component itself when an entry has exactly that name, else the first
// entry equal to it without regard to letter case (file systems that fold
// case). Fails with ENOENT when there is neither.
int StoredName(const std::string& directory, const std::string& component, std::string& stored);

} // namespace VorskFile::PathSystem
