#pragma once
// A folder reached from a starting folder one name at a time, each opened
// from its parent's descriptor without following a link, and who the kernel
// lets search it (KernelReaders.h): what a walk that runs as root over other
// accounts' files holds so that a name swapped for a link while it walks
// takes it nowhere, and the rights and content of a file come from the one
// file it opened.
//
// A starting folder keeps its meaning as configured: the links of its path
// above its last name are followed as the kernel follows them; its last
// name is a folder, not a link. Its searchers are those who may search
// every folder the kernel passes to reach it: each folder its path names
// (links resolved) and each folder that holds it where it lies (up through
// "..", to the file system's root). Every folder below it is opened with
// O_NOFOLLOW | O_DIRECTORY from its parent and narrows its parent's
// searchers by its own search right.
//
// Folders are held as O_PATH descriptors: reaching a file takes the search
// right only, so a walk that does not run as root reaches what its account
// may (listing reopens the folder for reading). Errors are errno values:
// ELOOP for a name that is a link, ENOTDIR for a name that is no folder.
// Objects are immutable once made and may be shared between threads.

#include <Platform/KernelReaders.h>
#include <Platform/PlatformExport.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// An open file descriptor, closed when it goes.
class PLATFORM_EXPORT OwnedDescriptor {
public:
    OwnedDescriptor() = default;
    explicit OwnedDescriptor(int descriptor) : m_Descriptor(descriptor) {}
    ~OwnedDescriptor() { Reset(); }
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : m_Descriptor(other.Release()) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept;
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

    int Get() const noexcept { return m_Descriptor; }
    bool IsOpen() const noexcept { return m_Descriptor >= 0; }
    int Release() noexcept;
    void Reset(int descriptor = -1) noexcept;

private:
    int m_Descriptor = -1;
};

class PLATFORM_EXPORT WalkedFolder {
public:
    using Ptr = std::shared_ptr<const WalkedFolder>;

    // What a name of a folder is, as its listing or fstatat (not following
    // links) tells.
    enum class Kind : std::uint8_t { FILE, FOLDER, LINK, OTHER };
    struct Entry {
        std::string name;
        Kind kind = Kind::OTHER;
    };

    // Opens the starting folder `path` (absolute, UTF-8 or raw bytes).
    static int OpenStart(const std::string& path, AccountGroups& groups, Ptr& folder);

    // The readers of the file or folder at `path` (absolute), for a caller
    // that has only a path: its folder opened as a starting folder, the
    // object in it without following a link; a link there is resolved, and
    // its target's readers are narrowed by who may search the link's folder.
    static int ReadersOfPath(const std::string& path, AccountGroups& groups, KernelReaders& readers);

    WalkedFolder(const WalkedFolder&) = delete;
    WalkedFolder& operator=(const WalkedFolder&) = delete;

    // Opens the folder `name` of this one.
    int OpenFolder(const std::string& name, AccountGroups& groups, Ptr& folder) const;
    // Opens the folders of `relative` ("a/b/c"; empty names are passed
    // over) one after the other from `from`; `folder` is `from` for an
    // empty text.
    static int OpenFolders(const Ptr& from, const std::string& relative, AccountGroups& groups, Ptr& folder);

    // Opens the file `name` of this folder with `flags` (O_RDONLY and
    // O_NOATIME, say) and O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC:
    // a FIFO does not block the open (the caller checks the type on the
    // descriptor). ELOOP for a link.
    int OpenFile(const std::string& name, int flags, OwnedDescriptor& file) const;

    // The readers of an object open in this folder: its own read right
    // (its access list read from `descriptor`, of status `status`) narrowed
    // by who may search this folder.
    int ReadersOf(int descriptor, const struct stat& status, AccountGroups& groups, KernelReaders& readers) const;

    // The names of the folder (not "." and ".."), in the order the file
    // system gives them; a raised `stop` ends the listing early (the first
    // name is always listed). A failed read ends it with its errno value;
    // what was listed stays.
    int List(std::vector<Entry>& entries, const std::atomic<bool>* stop = nullptr) const;
    // What `name` is now, from fstatat without following a link; its
    // status into `status` when given.
    int KindOf(const std::string& name, Kind& kind, struct stat* status = nullptr) const;

    // The O_PATH descriptor.
    int Descriptor() const noexcept { return m_Descriptor.Get(); }
    // The path it was reached by: the starting folder's as given, then the
    // names walked.
    const std::string& Path() const noexcept { return m_Path; }
    // The path of `name` in it.
    std::string PathOf(const std::string& name) const;
    const struct stat& Status() const noexcept { return m_Status; }
    const KernelReaders& Searchers() const noexcept { return m_Searchers; }

private:
    WalkedFolder(OwnedDescriptor descriptor, std::string path, const struct stat& status, KernelReaders searchers);

    OwnedDescriptor m_Descriptor;
    std::string m_Path;
    struct stat m_Status {};
    KernelReaders m_Searchers;
};

// The folders from a starting folder down to the last folder reached, kept
// open: reaching a folder opens only the names below the part of its path
// it shares with the last one, so a walk in path order opens each folder
// once. Not shared between threads.
class PLATFORM_EXPORT FolderTrail {
public:
    // `start`: the starting folder every folder reached lies at or below
    // ("/" for canonical paths).
    explicit FolderTrail(std::string start);
    ~FolderTrail();
    FolderTrail(const FolderTrail&) = delete;
    FolderTrail& operator=(const FolderTrail&) = delete;

    // Opens `folder` (absolute, at or below the start; EXDEV otherwise) as
    // WalkedFolder opens folders below a starting folder.
    int Reach(const std::string& folder, AccountGroups& groups, WalkedFolder::Ptr& reached);

private:
    std::string m_Start;
    // The start, then each folder below it down to the last one reached.
    std::vector<WalkedFolder::Ptr> m_Trail;
};

} // namespace Platform
