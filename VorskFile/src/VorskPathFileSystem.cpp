// The operations of the path class that act on the file system or ask the
// system about its mounts: listings, creation, deletion, copy, move, free
// space, stored letter case, servers and the current directory.

#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskString.h>
#include <VorskCore/VorskWildCard.h>
#include <VorskFile/VorskFileExceptions.h>

#include <Platform/ComputerName.h>

#include "VorskFileIO.h"
#include "VorskMountTable.h"
#include "VorskPathSystem.h"
#include "VorskPathText.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace VorskFile {

using PathText::FromUtf8;
using PathText::ToUtf8;

namespace {

// The kernel name of a path text.
template <class Text>
std::string SystemNameOf(const Text& text)
{
    return PathSystem::SystemName(ToUtf8(text));
}

// A listing's name pattern, matched on UTF-16 names in both forms so that
// '?' stands for one character.
class NamePattern {
public:
    explicit NamePattern(const std::u16string& pattern) : m_Pattern(pattern)
    {
        // Names without an extension match "x.*" too, as "*.*" matches every
        // name.
        if (pattern.size() >= 2 && pattern.ends_with(u".*")) {
            // "*.*" gets the second pattern "*" and so matches "README"; "x.*" gets "x". For other
            // patterns the second one is never set and must not be asked, which m_HasAlternative
            // guards.
            m_WithoutExtension.SetExpression(pattern.substr(0, pattern.size() - 2));
            m_HasAlternative = true;
        }
    }

    bool Matches(const std::u16string& name) const
    {
        return m_Pattern.Match(name) || (m_HasAlternative && m_WithoutExtension.Match(name));
    }

private:
    Vorsk::FastWildCardT<char16_t> m_Pattern;
    Vorsk::FastWildCardT<char16_t> m_WithoutExtension;
    bool m_HasAlternative = false;
};

// Forgets a path's cached information when an operation ends, also by an
// exception.
class ForgetOnExit {
public:
    // Holds a reference, so it must not outlive the path. Delete has several returns and throws,
    // and the destructor covers them all.
    explicit ForgetOnExit(std::int32_t& attributes) : m_Attributes(attributes) {}
    ~ForgetOnExit() { m_Attributes = -1; }
    ForgetOnExit(const ForgetOnExit&) = delete;
    ForgetOnExit& operator=(const ForgetOnExit&) = delete;

private:
    std::int32_t& m_Attributes;
};

} // namespace

// ---- Listings ------------------------------------------------------------------------

template <class C>
template <class Append>
void PathT<C>::ListEntries(const Text& pattern, const std::atomic<bool>* stop, Append append) const
{
    // The three listing methods share this and differ only in what append does and in the stop
    // flag. A path that is no directory, or one that cannot be opened, yields nothing without an
    // error; a failure while reading throws.
    if (!IsDirectory())
        return;
    const Text directory = Directory();
    std::string name = SystemNameOf(directory);
    // Without its trailing '/', so that a final link is not followed.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    if (name.empty())
        return;
    // O_NOFOLLOW makes the open fail if the last component is a link, so a path that has turned
    // into one since the test above is not entered.
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return;
    // Once fdopendir succeeds the stream owns the descriptor; only after a failure must it be
    // closed by hand. InspectAt still uses the descriptor below, which holds good while the stream
    // is alive.
    const std::unique_ptr<DIR, PathSystem::CloseDirectory> stream(::fdopendir(descriptor));
    if (stream == nullptr) {
        ::close(descriptor);
        return;
    }

    const NamePattern matcher(PathText::ToUtf16(pattern));
    bool first = true;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared in each round because the calls for the previous entry may have set it.
        errno = 0;
        const struct dirent* entry = ::readdir(stream.get());
        if (entry == nullptr) {
            if (const int error = errno; error != 0)
                PathTThrow::ThrowError(PathTThrow::CANNOT_LIST_ALL_FILES, m_sPath, PATH_EMPTY_STRING, error);
            return;
        }
        const std::string_view entryName(entry->d_name);
        if (entryName == "." || entryName == ".." || !matcher.Matches(PathText::FromUtf8<char16_t>(entryName)))
            continue;
        // The flag is looked at only from the second matching name on, so a listing whose flag is
        // already set still handles its first match. Names that do not match never reach this
        // test.
        if (!first && stop != nullptr && stop->load())
            return;
        first = false;

        PathSystem::Information information;
        const int looked = PathSystem::InspectAt(descriptor, entry->d_name, information);
        if (looked == ENOENT)
            continue; // gone since the directory was read
        PathT path(directory + FromUtf8<C>(entryName));
        // Filling the cache from this lookup saves another one when the caller asks for the
        // entry's size or date. After an error other than ENOENT the entry is still listed,
        // without that information.
        if (looked == 0) {
            path.m_lAttributes = static_cast<std::int32_t>(information.attributes);
            path.m_ullSize = information.size;
            path.m_dtLastModification = PathSystem::PathDate(information.modified);
        }
        append(std::move(path));
    }
}

template <class C>
void PathT<C>::GetFileList(std::vector<PathT>& list, const Text& pattern) const
{
    ListEntries(pattern, nullptr, [&list](PathT&& path) { list.push_back(std::move(path)); });
}

template <class C>
void PathT<C>::GetFileListInterruptable(std::vector<PathT>& list, const std::atomic<bool>& stop,
                                        const Text& pattern) const
{
    ListEntries(pattern, &stop, [&list](PathT&& path) { list.push_back(std::move(path)); });
}

template <class C>
void PathT<C>::GetFileListSP(std::vector<Vorsk::SmartPtr<PathT>>& list, const Text& pattern) const
{
    // Each entry is an object of its own on the heap, since Release deletes it when the count
    // reaches zero.
    ListEntries(pattern, nullptr, [&list](PathT&& path) { list.emplace_back(new PathT(std::move(path))); });
}

// ---- Creation ------------------------------------------------------------------------------

template <class C>
void PathT<C>::CreateDir()
{
    const Text& text = m_sPath;
    PathSystem::Information information;
    // For "/a/b/c" the loop handles "/", "/a/" and "/a/b/", and the code after it handles "/a/b/c"
    // itself. Parents already made stay if a later step fails.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != PATH_SEPARATOR)
            continue;
        const Text prefix = text.substr(0, i + 1);
        // Looked at without the '/', which would make a file a lookup error.
        std::string name = SystemNameOf(prefix);
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        if (PathSystem::Inspect(name, information) == 0) {
            if ((information.attributes & FileIO::ATTRIBUTE_DIRECTORY) == 0)
                PathTThrow::ThrowError(PathTThrow::CANNOT_CREATE, prefix, PATH_EMPTY_STRING, ENOTDIR);
            continue;
        }
        // Roots, servers and shares cannot be made and are passed.
        const int error = PathSystem::MakeDirectory(name);
        // A parent that cannot be made is not reported here unless the text ends with a slash:
        // otherwise the last component is still to come, and its creation reports the failure.
        // EEXIST means that someone else made the directory since the lookup.
        if (error != 0 && error != EEXIST && text.back() == PATH_SEPARATOR)
            PathTThrow::ThrowError(PathTThrow::CANNOT_CREATE, text, PATH_EMPTY_STRING, error);
    }
    if (text.back() == PATH_SEPARATOR)
        return;
    const std::string name = SystemNameOf(text);
    // An existing directory counts as success; anything else of that name is EEXIST.
    if (PathSystem::Inspect(name, information) == 0) {
        if ((information.attributes & FileIO::ATTRIBUTE_DIRECTORY) == 0)
            PathTThrow::ThrowError(PathTThrow::CANNOT_CREATE, text, PATH_EMPTY_STRING, EEXIST);
        return;
    }
    if (const int error = PathSystem::MakeDirectory(name); error != 0)
        PathTThrow::ThrowError(PathTThrow::CANNOT_CREATE, text, PATH_EMPTY_STRING, error);
}

template <class C>
void PathT<C>::CreateFileW()
{
    const Text directoryText = Directory();
    // A bare name has no directory part, and the current directory stands in for it.
    PathT directory(directoryText.empty() ? Text(1, PATH_CURRENT) : directoryText);
    if (!directory.Exists())
        directory.CreateDir();

    FileIO::OpenRequest request;
    request.access = FileIO::Access::READ_WRITE;
    request.disposition = FileIO::Disposition::CREATE_NEW;
    request.sharing = FileIO::Sharing::READ_WRITE;
    int descriptor = -1;
    const std::string name = SystemNameOf(m_sPath);
    // An empty kernel name is reported as ENOENT without reaching Open.
    const int error = name.empty() ? ENOENT : FileIO::Open(name, request, descriptor);
    if (error != 0)
        PathTThrow::ThrowError(PathTThrow::CANNOT_CREATE, m_sPath, PATH_EMPTY_STRING, error);
    ::close(descriptor);
}

// ---- Deletion -----------------------------------------------------------------------------

template <class C>
void PathT<C>::Delete(bool clearReadOnly)
{
    const ForgetOnExit forget(m_lAttributes);
    if (!Exists())
        return;
    const std::string name = SystemNameOf(m_sPath);
    // A link is deleted as a link, whatever it points to.
    const bool isLink = HasAttribute(ATTRIBUTE_REPARSE_POINT);
    const bool isDirectory = IsDirectory() && !isLink;
    // Directories keep their bits even when the caller asks for clearing, so a read-only one is
    // left alone below.
    if (clearReadOnly && !isDirectory) {
        for (const FileAttributes bit : {ATTRIBUTE_READONLY, ATTRIBUTE_HIDDEN}) {
            if (const int error = PathSystem::ChangeAttribute(name, bit, false); error != 0)
                PathTThrow::ThrowError(PathTThrow::CANNOT_SET_ATTRIBUTES, m_sPath, PATH_EMPTY_STRING, error);
            // The cache still holds the old bits. Forgetting it lets Exists and the tests below
            // see the new state.
            m_lAttributes = -1;
            if (!Exists())
                return;
        }
    }
    // Returns without an error, so a caller that must know has to ask Exists afterwards. A
    // read-only file with clearReadOnly false stays, for example.
    if (HasAttribute(ATTRIBUTE_OFFLINE) || HasAttribute(ATTRIBUTE_READONLY))
        return;
    const int error = isDirectory ? PathSystem::RemoveDirectory(name) : PathSystem::RemoveFile(name);
    if (error != 0)
        PathTThrow::ThrowError(PathTThrow::CANNOT_DELETE, m_sPath, PATH_EMPTY_STRING, error);
}

template <class C>
void PathT<C>::RecursiveDelete(bool clearReadOnly)
{
    const ForgetOnExit forget(m_lAttributes);
    {
        // Links are never listed as directories, so nothing below a link is
        // touched.
        std::vector<PathT> entries;
        // The whole listing is taken before the first deletion, so the directory is not read while
        // it changes. A file lists nothing and goes straight on to the part below.
        GetFileList(entries, PATH_DEFAULT_FILTER);
        for (PathT& entry : entries)
            entry.RecursiveDelete(clearReadOnly);
    }
    if (!Exists())
        return;
    const bool isLink = HasAttribute(ATTRIBUTE_REPARSE_POINT);
    const bool isDirectory = IsDirectory() && !isLink;
    if (!isDirectory) {
        // As Delete does for a file.
        Delete(clearReadOnly);
        return;
    }
    // A directory that is not writable is left without an error, though its entries have been
    // through deletion by then. Its parent is then not empty, so removing the parent fails with
    // CANNOT_DELETE.
    if (!IsWritable())
        return;
    if (const int error = PathSystem::RemoveDirectory(SystemNameOf(m_sPath)); error != 0)
        PathTThrow::ThrowError(PathTThrow::CANNOT_DELETE, m_sPath, PATH_EMPTY_STRING, error);
}

// ---- Copy, move, rename ---------------------------------------------------------------------

template <class C>
void PathT<C>::Copy(const Text& source, const Text& destination, bool failIfExists)
{
    // The flag is turned round, because CopyFile takes the permission to overwrite. The other Copy
    // already has it in that sense, so true means the opposite in the two.
    if (const int error = PathSystem::CopyFile(SystemNameOf(source), SystemNameOf(destination), !failIfExists);
        error != 0)
        PathTThrow::ThrowError(PathTThrow::CANNOT_COPY, source, destination, error);
}

template <class C>
void PathT<C>::Copy(const Text& destination, bool overwrite) const
{
    if (const int error = PathSystem::CopyFile(SystemNameOf(m_sPath), SystemNameOf(destination), overwrite);
        error != 0)
        PathTThrow::ThrowError(PathTThrow::CANNOT_COPY, m_sPath, destination, error);
}

template <class C>
void PathT<C>::Move(const Text& source, const Text& destination)
{
    if (const int error = PathSystem::MoveName(SystemNameOf(source), SystemNameOf(destination)); error != 0)
        PathTThrow::ThrowError(PathTThrow::CANNOT_MOVE, source, destination, error);
}

template <class C>
void PathT<C>::Rename(const Text& oldText, const Text& newText)
{
    Move(oldText, newText);
}

template <class C>
void PathT<C>::MoveTo(const Text& text)
{
    // The target goes through a PathT to be normalised, since this path takes it over as its own
    // text. The error still quotes the text as the caller gave it.
    const PathT destination(text);
    if (const int error = PathSystem::MoveName(SystemNameOf(m_sPath), SystemNameOf(destination.m_sPath)); error != 0)
        PathTThrow::ThrowError(PathTThrow::CANNOT_MOVE, m_sPath, text, error);
    // Reached only after the move succeeded; a failure leaves the path naming the old place.
    // SetText is not needed because the text is already normalised, but both caches must then be
    // dropped by hand.
    m_sPath = destination.m_sPath;
    m_sPathLowerCase.clear();
    m_lAttributes = -1;
}

template <class C>
void PathT<C>::Move(const Text& text)
{
    MoveTo(text);
}

template <class C>
void PathT<C>::Rename(const Text& text)
{
    MoveTo(text);
}

// ---- Questions to the system ------------------------------------------------------------------

template <class C>
std::uint64_t PathT<C>::GetAvailableDiskSpace() const
{
    const Text directory = Directory();
    std::uint64_t bytes = 0;
    // 0 stands both for a full disk and for a failed question.
    if (PathSystem::FreeSpace(directory.empty() ? std::string(".") : SystemNameOf(directory), bytes) != 0)
        return 0;
    return bytes;
}

template <class C>
void PathT<C>::RetrieveCasing()
{
    if (!Exists())
        return;
    std::vector<Text> components;
    for (std::size_t start = 0; start < m_sPath.size();) {
        const std::size_t slash = m_sPath.find(PATH_SEPARATOR, start);
        const std::size_t end = slash == Text::npos ? m_sPath.size() : slash;
        if (end > start)
            components.push_back(m_sPath.substr(start, end - start));
        start = end + 1;
    }

    Text result;
    std::size_t searchFrom = 0;
    // Server and share are not looked up: the server is only lowered, a share is taken as written,
    // and the search begins at the third component.
    if (IsUNC()) {
        result = PATH_UNC_ROOT + Vorsk::ToLower(components[0]);
        if (components.size() <= 2) {
            if (components.size() == 2 && !Vorsk::WNoCase::IsEqual(PathText::ToUtf16(components[1]),
                                                                   PathText::ToUtf16(components[0])))
                result += PATH_SEPARATOR + components[1];
            searchFrom = components.size();
        } else {
            result += PATH_SEPARATOR + components[1];
            searchFrom = 2;
        }
    }
    for (std::size_t i = searchFrom; i < components.size(); ++i) {
        // The search starts in "/" for an absolute path and in "." for a relative one, then goes
        // on in the part already restored, so each step uses the stored case of its parents.
        const Text directory = result.empty() ? (IsAbsolute() ? PATH_ROOT : Text(1, PATH_CURRENT)) : result;
        std::string stored;
        // A component that cannot be found ends the loop with a short result, which the comparison
        // below then refuses.
        if (PathSystem::StoredName(SystemNameOf(directory), ToUtf8(components[i]), stored) != 0)
            break;
        if (!result.empty() || IsAbsolute())
            result.push_back(PATH_SEPARATOR);
        result += FromUtf8<C>(stored);
    }
    // Only a result that differs in letter case alone is taken. If the stored names are "data" and
    // "file.txt", "/Data/FILE.txt" becomes "/data/file.txt". The cached information stays, as the
    // path still names the same file.
    if (result != m_sPath && Vorsk::WNoCase::IsEqual(PathText::ToUtf16(result), PathText::ToUtf16(m_sPath))) {
        m_sPath = result;
        m_sPathLowerCase.clear();
    }
}

template <class C>
typename PathT<C>::Text PathT<C>::GetServer() const
{
    // Three sources are tried in order: the server in the text, the server of the mount that holds
    // the path, and this computer's own name.
    if (IsUNC())
        return PathText::ServerOfNetworkName(m_sPath);
    const std::vector<MountTable::Mount> mounts = MountTable::Read();
    const MountTable::Mount* mount =
        MountTable::Holding(mounts, PathSystem::ResolvedName(SystemNameOf(m_sPath)));
    if (mount != nullptr) {
        const std::string server = MountTable::Server(*mount);
        if (!server.empty())
            return FromUtf8<C>(server);
    }
    const Text computer = ComputerName();
    if (computer.empty())
        PathTThrow::ThrowError(PathTThrow::CANNOT_RETRIEVE_SERVER, m_sPath, PATH_EMPTY_STRING, errno);
    return computer;
}

template <class C>
bool PathT<C>::GetFullPathAsUNC(Text& universal) const
{
    // True is returned only for a path on a mount that is not a network one, and universal is then
    // left alone. False covers the rest: a text already UNC, no mount found, and a network mount,
    // the only case in which universal is written. The caller must look at universal, not at the
    // result, to know if there is a name.
    if (IsUNC())
        return false;
    const std::vector<MountTable::Mount> mounts = MountTable::Read();
    const std::string resolved = PathSystem::ResolvedName(SystemNameOf(m_sPath));
    const MountTable::Mount* mount = MountTable::Holding(mounts, resolved);
    if (mount == nullptr)
        return false;
    if (!MountTable::IsNetwork(*mount))
        return true;
    const std::string name = MountTable::UniversalName(mounts, resolved);
    if (!name.empty())
        universal = FromUtf8<C>(name);
    return false;
}

template <class C>
bool PathT<C>::IsLocal() const
{
    // A network name is local if its server is this computer, compared without regard to case. Any
    // other path is judged by the mount that holds it, and one with no mount found counts as
    // local.
    if (IsUNC()) {
        const std::u16string server = PathText::ToUtf16(PathText::ServerOfNetworkName(m_sPath));
        return Vorsk::WNoCase::IsEqual(server, PathText::ToUtf16(ComputerName()));
    }
    const std::vector<MountTable::Mount> mounts = MountTable::Read();
    const MountTable::Mount* mount = MountTable::Holding(mounts, PathSystem::ResolvedName(SystemNameOf(m_sPath)));
    return mount == nullptr || !MountTable::IsNetwork(*mount);
}

template <class C>
typename PathT<C>::Text PathT<C>::ComputerName() const
{
    // The constexpr is needed: the branch not taken returns another string type and would not
    // compile.
    if constexpr (sizeof(C) == 1)
        return Platform::NarrowToUtf8(Platform::ComputerName());
    else
        return Platform::ComputerName();
}

template <class C>
PathT<C> PathT<C>::GetCurrentPath(C drive)
{
    // There are no drive letters here, so only the current-directory character is accepted.
    if (drive != PATH_CURRENT)
        throw InvalidPathException();
    // With a null buffer getcwd allocates one of the right size with malloc, so it must go back
    // through free. It returns null when the current directory has been deleted, among other
    // cases.
    const std::unique_ptr<char, decltype(&::free)> current(::getcwd(nullptr, 0), &::free);
    if (current == nullptr)
        throw InvalidPathException();
    return PathT(FromUtf8<C>(current.get()));
}

// The class instantiation in VorskPath.cpp cannot reach members defined in this file, so each one
// called from elsewhere needs its line here or the program does not link. ListEntries needs none,
// as the listing methods instantiate it.
#define VORSK_PATH_FILE_SYSTEM_MEMBERS(C)                                                                  \
    template void PathT<C>::GetFileList(std::vector<PathT>&, const Text&) const;                         \
    template void PathT<C>::GetFileListInterruptable(std::vector<PathT>&, const std::atomic<bool>&,      \
                                                     const Text&) const;                                 \
    template void PathT<C>::GetFileListSP(std::vector<Vorsk::SmartPtr<PathT>>&, const Text&) const;      \
    template void PathT<C>::CreateDir();                                                                 \
    template void PathT<C>::CreateFileW();                                                               \
    template void PathT<C>::Delete(bool);                                                                \
    template void PathT<C>::RecursiveDelete(bool);                                                       \
    template void PathT<C>::Copy(const Text&, const Text&, bool);                                        \
    template void PathT<C>::Copy(const Text&, bool) const;                                               \
    template void PathT<C>::Move(const Text&, const Text&);                                              \
    template void PathT<C>::Move(const Text&);                                                           \
    template void PathT<C>::Rename(const Text&, const Text&);                                            \
    template void PathT<C>::Rename(const Text&);                                                         \
    template std::uint64_t PathT<C>::GetAvailableDiskSpace() const;                                      \
    template void PathT<C>::RetrieveCasing();                                                            \
    template void PathT<C>::MoveTo(const Text&);                                                         \
    template PathT<C>::Text PathT<C>::ComputerName() const;                                              \
    template PathT<C>::Text PathT<C>::GetServer() const;                                                 \
    template bool PathT<C>::GetFullPathAsUNC(Text&) const;                                               \
    template bool PathT<C>::IsLocal() const;                                                             \
    template PathT<C> PathT<C>::GetCurrentPath(C);

VORSK_PATH_FILE_SYSTEM_MEMBERS(char)
VORSK_PATH_FILE_SYSTEM_MEMBERS(char16_t)

} // namespace VorskFile
