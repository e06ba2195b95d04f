#pragma once
// Paths: the file and folder names of the whole server side.
//
// A PathT holds its text in one normalised form, so that equal texts mean
// equal paths: "." and ".." components resolved, doubled and trailing
// separators removed, an empty text made ".". It answers questions about its
// text without touching the file system (name, extension, folder, root,
// file URI) and caches what the file system says about it (attributes, size,
// last modification), so that repeated existence and type questions cost one
// system call. The cache is never refreshed by time: ClearAttributes makes
// the next question look again.
//
// Texts are POSIX paths: '/' separates components, "/" is the root, names
// are compared exactly (two names that differ only in letter case are two
// files), and a backslash is an ordinary character of a name. Two more text
// forms are recognised:
//   - network names "//server/share/...", exactly two slashes followed by
//     a name (three or more slashes mean the root, as POSIX has it). Such a
//     name is never handed to the kernel as it stands, which would read it
//     as a local path below "/": the file-system operations reach it through
//     the share's mount point on this machine and find nothing when the
//     share is not mounted;
//   - file URIs: "file:///x" is "/x", "file://localhost/x" too, and
//     "file://server/share" is the network name "//server/share".
// There are no drive letters: HasDrive is always false.
//
// Two instances: PathT<char> holds UTF-8 text; PathT<char16_t> holds UTF-16
// text, converted to UTF-8 for every system call. They behave alike.
//
// Paths carry their own atomic reference count, so they can be shared
// through SmartPtr; everything else is unsynchronised, the const questions
// included (they fill the cache): one path object is used by one thread at a
// time.

#include <VorskFile/VorskFileExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace VorskFile {

// Builds the exception of a failed path operation.
class VORSKFILE_EXPORT PathTThrow {
public:
    // The error types, with the class and catalogue text each one raises.
    enum ErrorType : std::int32_t {
        CANNOT_RETRIEVE_SERVER = 0, // CannotRetrieveServerException, %1 the path
        DRIVE_DOES_NOT_EXIST = 1,   // DriveDoesNotExistException, %1 the drive, %2 the path; no system error
        CANNOT_CREATE = 2,          // FileCannotCreateException, %1 the path
        CANNOT_DELETE = 3,          // FileCannotDeleteException, %1 the path
        CANNOT_COPY = 4,            // FileCannotCopyException, %1 the source, %2 the destination
        CANNOT_MOVE = 5,            // FileCannotMoveException, %1 the source, %2 the destination
        CANNOT_SET_ATTRIBUTES = 6,  // FileCannotSetAttributes, %1 the path
        CANNOT_LIST_ALL_FILES = 7,  // CannotListAllFilesException, %1 the path
    };

    // Throws the exception of `type` naming `path` (and `second` where the
    // text has a %2), with the system's text for `error` (an errno value)
    // attached; the forms without `error` take the calling thread's errno.
    // A value that is not an ErrorType throws nothing.
    static void ThrowError(ErrorType type, const std::string& path, const std::string& second);
    static void ThrowError(ErrorType type, const std::u16string& path, const std::u16string& second);
    static void ThrowError(ErrorType type, const std::string& path, const std::string& second, int error);
    static void ThrowError(ErrorType type, const std::u16string& path, const std::u16string& second, int error);
};

template <class C>
class PathT;

template <class C>
VORSKFILE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const PathT<C>& path);
template <class C>
VORSKFILE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, PathT<C>& path);

template <class C>
class PathT {
public:
    using Text = std::basic_string<C>;

    static constexpr C PATH_EXTENSION_SEPARATOR = C('.');
    static constexpr C PATH_DRIVE_SEPARATOR = C(':');
    static constexpr C PATH_SEPARATOR = C('/');
    static constexpr C PATH_SPACE = C(' ');
    static constexpr C PATH_SLASH = C('/');
    static constexpr C PATH_CURRENT = C('.');
    static const Text PATH_ROOT;             // "/"
    static const Text PATH_SEPARATORS;       // "/": the one separator of POSIX names
    static const Text PATH_EMPTY_STRING;     // ""
    static const Text PATH_DEFAULT_FILTER;   // "*.*": every entry
    static const Text PATH_FILE_SCHEME;      // "file://"
    static const Text PATH_UNC_ROOT;         // "//"
    static const Text PATH_DOUBLE_SEPARATOR; // "//"
    static const Text PATH_PARENT;           // ".."

    // The attribute bits as the library's users know them. Paths report
    // directory, read-only (nobody may write), hidden (a name starting with
    // '.'), sparse and reparse point (a symbolic link); the others have no
    // POSIX meaning and are never reported.
    enum FileAttributes : std::uint32_t {
        ATTRIBUTE_READONLY = 0x1,
        ATTRIBUTE_HIDDEN = 0x2,
        ATTRIBUTE_SYSTEM = 0x4,
        ATTRIBUTE_DIRECTORY = 0x10,
        ATTRIBUTE_ARCHIVE = 0x20,
        ATTRIBUTE_NORMAL = 0x80,
        ATTRIBUTE_TEMPORARY = 0x100,
        ATTRIBUTE_SPARSE_FILE = 0x200,
        ATTRIBUTE_REPARSE_POINT = 0x400,
        ATTRIBUTE_COMPRESSED = 0x800,
        ATTRIBUTE_OFFLINE = 0x1000,
        ATTRIBUTE_NOT_CONTENT_INDEXED = 0x2000,
        ATTRIBUTE_ENCRYPTED = 0x4000,
    };

    enum ChangeExtensionMode : std::int32_t {
        EXTENSION_APPEND = 0,       // a.tar.gz -> a.tar.gz.bak
        EXTENSION_REPLACE_LAST = 1, // a.tar.gz -> a.tar.bak
        EXTENSION_REPLACE_ALL = 2,  // a.tar.gz -> a.bak
    };

    // The text "."; information unknown.
    PathT();
    // The text normalised; information unknown.
    explicit PathT(const C* text);
    explicit PathT(const Text& text);
    // Copies keep the text, the lower-case form and the cached information;
    // the count of the copy is 0 and assignment leaves the target's count.
    PathT(const PathT& other);
    PathT& operator=(const PathT& other);
    // A text equal to the current one changes nothing (the cache stays);
    // any other text is normalised and forgets the cache.
    PathT& operator=(const Text& text);
    PathT& operator=(const C* text);
    ~PathT();

    // The reference count, for SmartPtr. Release deletes the path at 0, so
    // counted paths must live on the heap.
    std::int32_t NbRef() const { return m_lRefCount; }
    std::int32_t AddRef() const { return ++m_lRefCount; }
    std::int32_t Release() const;

    // ---- Text ---------------------------------------------------------------

    const Text& FullPath() const { return m_sPath; }
    const Text& operator*() const { return m_sPath; }
    // The text with ASCII letters lowered (narrow) or with the library's
    // wide case mapping; computed once.
    const Text& FullPathLowerCase() const;
    // Name and extension of the last component.
    Text FileName() const;
    // The extension of the last component (after its last '.') without the
    // dot; empty when there is none.
    Text FileExtension() const;
    // The place for new files: for an existing directory the text with '/'
    // appended; otherwise the text up to and including its last '/' (empty
    // for a bare name). Loads the information when it is unknown.
    Text Directory() const;
    // "/" for an absolute text, "//server/" for a network name, empty for a
    // relative text.
    Text Root() const;
    Text GetURI() const { return MakeURI(m_sPath); }
    // The file URI of a path text: "file://" and the absolute text (a
    // relative text is made absolute against the current directory), or
    // "file:" and a network name. Nothing is escaped.
    static Text MakeURI(const Text& text);
    bool HasDrive() const { return false; }
    bool IsUNC() const;
    bool IsAbsolute() const { return !m_sPath.empty() && m_sPath[0] == PATH_SEPARATOR; }
    bool IsRelative() const { return !IsAbsolute(); }
    // Whether the text ends with a "." or ".." component, trailing '/'
    // ignored: ".", "..", "a/../", "x/." but not "...", "a." or "a..".
    static bool IsDotDirectory(const Text& text);
    // Changes the extension (`extension`'s leading dots are dropped), then
    // normalises the text again and forgets the cache. An extension that is
    // empty or only dots throws std::out_of_range and changes nothing; a
    // mode outside ChangeExtensionMode only renormalises.
    PathT& ChangeExtension(const Text& extension, ChangeExtensionMode mode);

    // ---- Comparison -----------------------------------------------------------
    // Texts compare code unit by code unit, exactly (an argument text is not
    // normalised); a proper prefix orders first.

    bool operator==(const PathT& other) const { return m_sPath == other.m_sPath; }
    bool operator==(const Text& text) const { return m_sPath == text; }
    bool operator<(const PathT& other) const { return m_sPath < other.m_sPath; }
    bool operator<(const Text& text) const { return m_sPath < text; }

    // ---- File information -------------------------------------------------------
    // Questions never fail: a path that cannot be looked at counts as
    // missing. A symbolic link is reported with the reparse-point bit and the
    // type, size and date of its target (a link whose target is missing
    // exists, as a link); a link is never read-only.

    bool Exists() const { return GetAttributes() != -1; }
    bool IsDirectory() const { return HasAttribute(ATTRIBUTE_DIRECTORY); }
    bool IsFile() const { return Exists() && !HasAttribute(ATTRIBUTE_DIRECTORY); }
    bool IsReadOnly() const { return HasAttribute(ATTRIBUTE_READONLY); }
    bool IsHidden() const { return HasAttribute(ATTRIBUTE_HIDDEN); }
    bool IsNotIndexed() const { return HasAttribute(ATTRIBUTE_NOT_CONTENT_INDEXED); }
    bool IsReadable() const { return Exists() && !HasAttribute(ATTRIBUTE_OFFLINE); }
    bool IsWritable() const { return Exists() && !HasAttribute(ATTRIBUTE_OFFLINE) && !HasAttribute(ATTRIBUTE_READONLY); }
    // The size and last modification as last loaded (0 when never loaded):
    // a path that has gone keeps answering what was seen.
    const std::uint64_t& Size() const;
    const Vorsk::DateTime& GetLastModificationDate() const;

    // Sets or clears one attribute on disk, then forgets the cache. Read-only
    // takes away every write permission, or gives the owner write permission
    // back; a link's own permissions are left alone (the kernel has none).
    // The other bits have no POSIX form and are accepted without a change.
    // A path that cannot be changed (also a missing one) throws
    // FileCannotSetAttributes.
    void SetAttribute(FileAttributes attribute, bool set);
    // Forgets the cached information; nothing on disk changes.
    void ClearAttributes() { m_lAttributes = -1; }

    // ---- File-system operations ---------------------------------------------------
    // Operations that change the file system throw the exception of their
    // PathTThrow::ErrorType; questions answer false or 0 instead. Symbolic
    // links are never followed to act on what they point to: a link is
    // listed as an entry but never listed as a directory, and deleted,
    // moved or replaced as a link.

    // Append to `list` the entries of the directory that match `pattern`,
    // in the order the file system gives them, "." and ".." left out. The
    // entries are Directory() + name and come with their information known.
    // A pattern is a name pattern: '*' any run of characters, '?' one
    // character, letter case exact; "*.*" (PATH_DEFAULT_FILTER) and "*"
    // match every name, and a pattern ending in ".*" also matches names
    // without an extension. A file, a missing path, a link, or a directory
    // that cannot be opened lists nothing. A listing that fails part way
    // throws CANNOT_LIST_ALL_FILES, keeping what it appended.
    void GetFileList(std::vector<PathT>& list, const Text& pattern) const;
    // The same, ending early without an error once `stop`, set by another
    // thread, is true when a next entry has been fetched: the first entry is
    // always listed.
    void GetFileListInterruptable(std::vector<PathT>& list, const std::atomic<bool>& stop, const Text& pattern) const;
    // The same into counted paths.
    void GetFileListSP(std::vector<Vorsk::SmartPtr<PathT>>& list, const Text& pattern) const;

    // Creates the directory and every missing directory above it, top-down
    // (permissions 0777 less the umask). An existing directory is fine; a
    // file on the way throws CANNOT_CREATE naming it with its '/'. The
    // path's own cached information is left as it is.
    void CreateDir();
    // Creates the directory of the path when missing (errors name the
    // directory), then a new empty file; a name that exists already, also
    // as a link, throws CANNOT_CREATE.
    void CreateFileW();
    // Deletes a file or link, or removes an empty directory; a missing path
    // does nothing. With `clearReadOnly` a read-only file is made writable
    // first; without it a read-only file or directory is left alone, without
    // an error. The cached information is forgotten in every case.
    void Delete(bool clearReadOnly);
    // Deletes everything below the directory, depth first, then the
    // directory itself, as Delete does; what is left because it is read-only
    // makes the removal of its directory fail (CANNOT_DELETE). The first
    // error ends the operation; what was deleted stays deleted.
    void RecursiveDelete(bool clearReadOnly);

    // Copies a file with its permissions and times; with `failIfExists`
    // (static) or without `overwrite` (member) an existing destination
    // throws CANNOT_COPY, otherwise the destination is replaced whole. The
    // texts are used as given, without normalising.
    static void Copy(const Text& source, const Text& destination, bool failIfExists);
    void Copy(const Text& destination, bool overwrite) const;
    // Move a file, link or directory; an existing destination is never
    // replaced (CANNOT_MOVE). Across file systems files are copied and then
    // removed; directories cannot cross (CANNOT_MOVE). The member forms take
    // the new text, normalised, and forget the cache; when the move fails
    // the path keeps its text and cache. Rename is the same operation.
    static void Move(const Text& source, const Text& destination);
    void Move(const Text& text);
    static void Rename(const Text& oldText, const Text& newText);
    void Rename(const Text& text);

    // Bytes the caller may still write on the file system of Directory()
    // (the current directory for a bare name); 0 when it cannot be asked.
    std::uint64_t GetAvailableDiskSpace() const;
    // Gives each component of an existing path the letter case stored on
    // disk, which differs from the text only on file systems that fold case
    // (a network name's server is lowered). A missing path or component
    // leaves the text as it is; the cached information stays.
    void RetrieveCasing();
    // The machine that holds the path: the server of a network name or of
    // the network file system it lies on, else this computer's name
    // (CANNOT_RETRIEVE_SERVER when that cannot be read).
    Text GetServer() const;
    // For a path on a network file system: gives its universal name
    // "//server/share/..." and returns false. Returns true for a path on a
    // local file system, leaving `universal` alone; false with `universal`
    // alone when it cannot be told, and for a network name.
    bool GetFullPathAsUNC(Text& universal) const;
    // Whether the path lies on this computer: a network name whose server
    // is this computer's name (without regard to case, the whole name), or
    // a path that is not on a network file system. Never throws.
    bool IsLocal() const;
    // '.' gives the process's current directory. Drive letters do not exist
    // here: every other value throws InvalidPathException.
    static PathT GetCurrentPath(C drive);

private:
    friend Vorsk::BinaryStream& operator<< <>(Vorsk::BinaryStream& stream, const PathT& path);
    friend Vorsk::BinaryStream& operator>> <>(Vorsk::BinaryStream& stream, PathT& path);

    // Normalises m_sPath.
    void Initialize();
    // The canonical form of `text`, in place.
    static void Canonicalize(Text& text);
    // A new text: normalised, the lower-case form and the cache forgotten.
    void SetText(const Text& text);
    // The cached attributes, loading them when unknown; -1 for a missing path.
    std::int32_t GetAttributes() const;
    bool HasAttribute(std::uint32_t bit) const
    {
        const std::int32_t attributes = GetAttributes();
        return attributes != -1 && (static_cast<std::uint32_t>(attributes) & bit) != 0;
    }
    // Loads attributes, size and date; a failed look leaves the attributes
    // unknown and the size and date as they were.
    void RefreshInfo() const;
    // The local computer's name.
    Text ComputerName() const;
    // The listings: calls `append` with each entry (a PathT with its
    // information known).
    template <class Append>
    void ListEntries(const Text& pattern, const std::atomic<bool>* stop, Append append) const;
    // The member Move and Rename.
    void MoveTo(const Text& text);

    mutable Vorsk::SPRefCounter m_lRefCount;
    Text m_sPath;
    mutable Text m_sPathLowerCase;
    mutable std::int32_t m_lAttributes = -1;
    mutable Vorsk::DateTime m_dtLastModification;
    mutable std::uint64_t m_ullSize = 0;
};

// Orders paths by their texts, or by their lower-case forms for a
// case-insensitive comparator (a crawler's path list follows its source's
// case-sensitivity setting).
template <class C>
class PathComparatorT {
public:
    explicit PathComparatorT(bool caseSensitive) : m_bCaseSensitive(caseSensitive) {}

    bool operator()(const PathT<C>& a, const PathT<C>& b) const
    {
        return m_bCaseSensitive ? a.FullPath() < b.FullPath() : a.FullPathLowerCase() < b.FullPathLowerCase();
    }

private:
    bool m_bCaseSensitive;
};

// The binary form of a path: its text as the stream writes strings (a
// length prefix, then one byte per narrow or two per wide code unit). A path
// read back takes the text as stored, without normalising it, and has its
// information unknown.
template <class C>
VORSKFILE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const PathT<C>& path);
template <class C>
VORSKFILE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, PathT<C>& path);

extern template class VORSKFILE_EXPORT PathT<char>;
extern template class VORSKFILE_EXPORT PathT<char16_t>;

} // namespace VorskFile
