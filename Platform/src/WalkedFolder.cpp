/*
 * Walks folders through open descriptors and carries along the set of accounts that the folders
 * passed so far let through. OpenStart works that set out for an absolute path; OpenFolder then
 * goes down one name at a time, narrowing a copy of the parent's set by the new folder. ReadersOf
 * combines an object's own access list with its folder's set, and FolderTrail keeps a chain of
 * open folders so that neighbouring paths need few new opens. Errors return as errno values, with
 * 0 for success.
 */
#include <Platform/WalkedFolder.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

namespace Platform {

namespace WalkedFolderDetail {

// O_PATH needs no read permission on the folder itself, and such a descriptor still serves as the
// base for openat, fstat and fstatat. O_NOFOLLOW makes a link in the last position fail to open.
constexpr int FOLDER_FLAGS = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int OpenAt(int folder, const char* name, int flags)
{
    int opened;
    do
        opened = ::openat(folder, name, flags);
    while (opened < 0 && errno == EINTR);
    return opened;
}

// Why `name` of `folder` did not open as a folder: ELOOP for a link.
int RefusalOf(int folder, const char* name, int error)
{
    // With O_DIRECTORY a link can fail as ENOTDIR, just like a plain file, so the entry itself is
    // looked at to tell them apart. If that look fails too, the first error stands.
    struct stat status {};
    if ((error == ENOTDIR || error == ELOOP) && ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISLNK(status.st_mode) ? ELOOP : ENOTDIR;
    return error;
}

// Who may search the object open as `descriptor`.
int SearchersOf(int descriptor, const struct stat& status, KernelReaders& searchers)
{
    FileAccessList list;
    if (const int error = ReadFileAccessList(descriptor, status, list))
        return error;
    searchers = KernelReaders::Of(list, 1);
    return 0;
}

using Identity = std::pair<dev_t, ino_t>;

// Narrows `searchers` by the folder open as `descriptor`, once per folder.
int NarrowBy(int descriptor, std::set<Identity>& done, AccountGroups& groups, KernelReaders& searchers,
             struct stat* seen = nullptr)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return errno;
    // Filled before the duplicate check, because the climb in OpenStart compares identities even
    // for a folder that was already counted.
    if (seen != nullptr)
        *seen = status;
    if (!done.insert({status.st_dev, status.st_ino}).second)
        return 0;
    KernelReaders own;
    if (const int error = SearchersOf(descriptor, status, own))
        return error;
    searchers.Narrow(own, groups);
    return 0;
}

WalkedFolder::Kind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return WalkedFolder::Kind::FILE;
    if (S_ISDIR(mode))
        return WalkedFolder::Kind::FOLDER;
    if (S_ISLNK(mode))
        return WalkedFolder::Kind::LINK;
    return WalkedFolder::Kind::OTHER;
}

} // namespace WalkedFolderDetail

// ---- OwnedDescriptor ----

OwnedDescriptor& OwnedDescriptor::operator=(OwnedDescriptor&& other) noexcept
{
    // Release empties the other object before Reset closes the old descriptor and takes the new
    // one, so exactly one owner remains. Without the self check, an object assigned to itself
    // would be handled needlessly.
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int OwnedDescriptor::Release() noexcept
{
    return std::exchange(m_Descriptor, -1);
}

void OwnedDescriptor::Reset(int descriptor) noexcept
{
    if (m_Descriptor >= 0)
        ::close(m_Descriptor);
    m_Descriptor = descriptor;
}

// ---- WalkedFolder ----

WalkedFolder::WalkedFolder(OwnedDescriptor descriptor, std::string path, const struct stat& status,
                           KernelReaders searchers)
    : m_Descriptor(std::move(descriptor)), m_Path(std::move(path)), m_Status(status), m_Searchers(std::move(searchers))
{
}

// Gathers the searchers in two passes that share one set of visited folders: first up through the
// real parents of the opened folder, then along the written path. The passes differ when the path
// runs through links, since a folder holding a link need not be a parent of its target.
int WalkedFolder::OpenStart(const std::string& path, AccountGroups& groups, Ptr& folder)
{
    using namespace WalkedFolderDetail;
    if (path.empty() || path[0] != '/')
        return EINVAL;
    std::string name = path;
    // A trailing slash would make the kernel follow a link in the last position despite
    // O_NOFOLLOW, so it is removed first. The root keeps its single slash.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    OwnedDescriptor start(OpenAt(AT_FDCWD, name.c_str(), FOLDER_FLAGS));
    if (!start.IsOpen())
        return RefusalOf(AT_FDCWD, name.c_str(), errno);

    KernelReaders searchers;
    std::set<Identity> done;
    struct stat status {};
    // Where the folder lies: itself and every folder that holds it, up to
    // the root (whose ".." is itself).
    {
        // A second descriptor does the climbing, so that the first stays on the starting folder
        // and can be handed to the result.
        OwnedDescriptor current(OpenAt(start.Get(), ".", FOLDER_FLAGS));
        if (!current.IsOpen())
            return errno;
        if (const int error = NarrowBy(current.Get(), done, groups, searchers, &status))
            return error;
        const struct stat own = status;
        for (struct stat below = own;;) {
            OwnedDescriptor parent(OpenAt(current.Get(), "..", FOLDER_FLAGS));
            if (!parent.IsOpen())
                return errno;
            struct stat above {};
            if (const int error = NarrowBy(parent.Get(), done, groups, searchers, &above))
                return error;
            // Device and inode together identify a folder. Seeing the same pair twice in a row
            // means that the root was reached.
            if (above.st_dev == below.st_dev && above.st_ino == below.st_ino)
                break;
            below = above;
            current = std::move(parent);
        }
        status = own;
    }
    // What the path names on the way, links followed as configured.
    std::vector<std::string> above{"/"};
    // For /srv/data/logs this adds /srv and /srv/data to the root. The last part is left out
    // because the climb has already counted the opened folder.
    for (std::size_t slash = name.find('/', 1); slash != std::string::npos; slash = name.find('/', slash + 1))
        above.push_back(name.substr(0, slash));
    for (const std::string& passing : above) {
        OwnedDescriptor passed(OpenAt(AT_FDCWD, passing.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!passed.IsOpen())
            return errno;
        if (const int error = NarrowBy(passed.Get(), done, groups, searchers))
            return error;
    }
    folder.reset(new WalkedFolder(std::move(start), name, status, std::move(searchers)));
    return 0;
}

// Finds who can reach and read the object at an absolute path. A link is resolved, and its readers
// must get through both the folders of the target and those of the link.
int WalkedFolder::ReadersOfPath(const std::string& path, AccountGroups& groups, KernelReaders& readers)
{
    // Cuts at the last slash: /etc/hosts gives /etc and hosts, while /etc gives the root and etc,
    // as the part before its slash would be empty.
    const auto split = [](const std::string& whole, std::string& folder, std::string& name) {
        const std::size_t slash = whole.rfind('/');
        folder = slash == 0 ? std::string("/") : whole.substr(0, slash);
        name = whole.substr(slash + 1);
    };
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    if (name.empty() || name[0] != '/')
        return EINVAL;
    // The root is no entry of another folder, so there is nothing to split and its searchers are
    // the answer.
    if (name == "/") {
        Ptr root;
        if (const int error = OpenStart(name, groups, root))
            return error;
        readers = root->Searchers();
        return 0;
    }
    std::string folderPath, entry;
    split(name, folderPath, entry);
    Ptr folder;
    if (const int error = OpenStart(folderPath, groups, folder))
        return error;
    OwnedDescriptor object;
    // O_PATH joined with the O_NOFOLLOW that OpenFile adds opens a link itself, so the fstat below
    // can see that it is one.
    if (const int error = folder->OpenFile(entry, O_PATH, object))
        return error;
    struct stat status {};
    if (::fstat(object.Get(), &status) != 0)
        return errno;
    if (!S_ISLNK(status.st_mode))
        return folder->ReadersOf(object.Get(), status, groups, readers);
    // The link's target, where it lies, reached through no link.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name.c_str(), nullptr), &std::free);
    if (resolved == nullptr)
        return errno;
    const std::string target = resolved.get();
    KernelReaders found;
    if (target == "/") {
        Ptr root;
        if (const int error = OpenStart(target, groups, root))
            return error;
        found = root->Searchers();
    } else {
        std::string targetFolder, targetName;
        split(target, targetFolder, targetName);
        Ptr holder;
        if (const int error = OpenStart(targetFolder, groups, holder))
            return error;
        OwnedDescriptor named;
        if (const int error = holder->OpenFile(targetName, O_PATH, named))
            return error;
        if (::fstat(named.Get(), &status) != 0)
            return errno;
        if (S_ISLNK(status.st_mode))
            return ELOOP; // replaced by a link meanwhile
        if (const int error = holder->ReadersOf(named.Get(), status, groups, found))
            return error;
    }
    // Whoever uses the link must also pass the folder that holds it, so that folder's set narrows
    // the target's readers.
    found.Narrow(folder->Searchers(), groups);
    readers = std::move(found);
    return 0;
}

std::string WalkedFolder::PathOf(const std::string& name) const
{
    return m_Path == "/" ? "/" + name : m_Path + "/" + name;
}

int WalkedFolder::OpenFolder(const std::string& name, AccountGroups& groups, Ptr& folder) const
{
    using namespace WalkedFolderDetail;
    // One plain name per step: a slash or a dot name could leave this folder, and the inherited
    // searchers would then describe the wrong place.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return EINVAL;
    OwnedDescriptor opened(OpenAt(m_Descriptor.Get(), name.c_str(), FOLDER_FLAGS));
    if (!opened.IsOpen())
        return RefusalOf(m_Descriptor.Get(), name.c_str(), errno);
    struct stat status {};
    if (::fstat(opened.Get(), &status) != 0)
        return errno;
    KernelReaders own;
    if (const int error = SearchersOf(opened.Get(), status, own))
        return error;
    KernelReaders searchers = m_Searchers;
    searchers.Narrow(own, groups);
    folder.reset(new WalkedFolder(std::move(opened), PathOf(name), status, std::move(searchers)));
    return 0;
}

// Goes down part by part and skips empty parts: a//b/ opens a and then b, and an empty string
// yields the starting folder. The result is written only once all parts have opened.
int WalkedFolder::OpenFolders(const Ptr& from, const std::string& relative, AccountGroups& groups, Ptr& folder)
{
    Ptr current = from;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        if (end > start) {
            Ptr next;
            if (const int error = current->OpenFolder(relative.substr(start, end - start), groups, next))
                return error;
            current = std::move(next);
        }
        start = end + 1;
    }
    folder = std::move(current);
    return 0;
}

int WalkedFolder::OpenFile(const std::string& name, int flags, OwnedDescriptor& file) const
{
    using namespace WalkedFolderDetail;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return EINVAL;
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. A link fails with ELOOP unless the caller passes
    // O_PATH.
    const int opened = OpenAt(m_Descriptor.Get(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0)
        return errno;
    file.Reset(opened);
    return 0;
}

int WalkedFolder::ReadersOf(int descriptor, const struct stat& status, AccountGroups& groups,
                            KernelReaders& readers) const
{
    FileAccessList list;
    if (const int error = ReadFileAccessList(descriptor, status, list))
        return error;
    KernelReaders own = KernelReaders::Of(list, 4);
    own.Narrow(m_Searchers, groups);
    readers = std::move(own);
    return 0;
}

// Appends to the given entries without clearing them. A stop request ends the listing early with
// result 0, so the caller has to check its own flag to know whether the list is complete.
int WalkedFolder::List(std::vector<Entry>& entries, const std::atomic<bool>* stop) const
{
    using namespace WalkedFolderDetail;
    // The folder's own descriptor is O_PATH and cannot be read, so the same folder is opened again
    // through its dot entry.
    const int readable = OpenAt(m_Descriptor.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return errno;
    // On success the stream owns the descriptor and closedir closes it; only after a failure must
    // it be closed by hand.
    DIR* listing = ::fdopendir(readable);
    if (listing == nullptr) {
        const int error = errno;
        ::close(readable);
        return error;
    }
    int error = 0;
    bool first = true;
    for (;;) {
        // The flag counts only after one real entry, so a folder that is not empty yields at least
        // that one even if the stop came earlier.
        if (!first && stop != nullptr && stop->load(std::memory_order_relaxed))
            break;
        // A null from readdir means either the end or an error, and only errno tells which, so it
        // must be zero before the call.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        first = false;
        Kind kind = Kind::OTHER;
        switch (entry->d_type) {
        case DT_REG: kind = Kind::FILE; break;
        case DT_DIR: kind = Kind::FOLDER; break;
        case DT_LNK: kind = Kind::LINK; break;
        // Some file systems do not report the type here, so the entry is examined itself. One that
        // vanished meanwhile is listed as OTHER.
        case DT_UNKNOWN:
            if (KindOf(name, kind) != 0)
                kind = Kind::OTHER;
            break;
        default: break;
        }
        entries.push_back({name, kind});
    }
    ::closedir(listing);
    return error;
}

int WalkedFolder::KindOf(const std::string& name, Kind& kind, struct stat* status) const
{
    struct stat own {};
    if (::fstatat(m_Descriptor.Get(), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    kind = WalkedFolderDetail::KindOfMode(own.st_mode);
    if (status != nullptr)
        *status = own;
    return 0;
}

// ---- FolderTrail ----

FolderTrail::FolderTrail(std::string start) : m_Start(std::move(start))
{
    while (m_Start.size() > 1 && m_Start.back() == '/')
        m_Start.pop_back();
}

FolderTrail::~FolderTrail() = default;

// Opens a folder at or below the start, reusing the folders left from the previous call. If a step
// fails, those already opened stay in the trail for the next call.
int FolderTrail::Reach(const std::string& folder, AccountGroups& groups, WalkedFolder::Ptr& reached)
{
    std::string wanted = folder;
    while (wanted.size() > 1 && wanted.back() == '/')
        wanted.pop_back();
    const bool atRoot = m_Start == "/";
    // The slash after the prefix matters: with start /srv/a, the path /srv/ab shares the text but
    // has b at index 6, so it lies outside. A dot-dot part can pass this text check, but
    // OpenFolder refuses it with EINVAL.
    const bool below = wanted == m_Start ||
                       (wanted.compare(0, m_Start.size(), m_Start) == 0 &&
                        (atRoot ? wanted.size() > 1 : wanted.size() > m_Start.size() && wanted[m_Start.size()] == '/'));
    if (!below)
        return EXDEV;
    if (m_Trail.empty()) {
        WalkedFolder::Ptr start;
        if (const int error = WalkedFolder::OpenStart(m_Start, groups, start))
            return error;
        m_Trail.push_back(std::move(start));
    }
    // Kept: the folders of the trail whose paths lie on the way.
    const auto onTheWay = [&wanted](const std::string& path) {
        return wanted == path || (wanted.compare(0, path.size(), path) == 0 &&
                                  (path == "/" || (wanted.size() > path.size() && wanted[path.size()] == '/')));
    };
    // With /srv, /srv/a and /srv/a/b in the trail, a request for /srv/a/c drops only the last and
    // then opens c. The start is kept in any case.
    while (m_Trail.size() > 1 && !onTheWay(m_Trail.back()->Path()))
        m_Trail.pop_back();
    const std::string& last = m_Trail.back()->Path();
    // The root's path already ends in its slash, so the next part begins at index 1; other paths
    // need their separator skipped as well.
    std::size_t from = last == "/" ? 1 : last.size() + 1;
    while (from < wanted.size()) {
        std::size_t end = wanted.find('/', from);
        if (end == std::string::npos)
            end = wanted.size();
        if (end > from) {
            WalkedFolder::Ptr next;
            if (const int error = m_Trail.back()->OpenFolder(wanted.substr(from, end - from), groups, next))
                return error;
            m_Trail.push_back(std::move(next));
        }
        from = end + 1;
    }
    reached = m_Trail.back();
    return 0;
}

} // namespace Platform
