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

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <string>

namespace VorskFile {

// Builds the exception of a failed path operation.
class PathTThrow {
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
Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const PathT<C>& path);
template <class C>
Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, PathT<C>& path);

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
Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const PathT<C>& path);
template <class C>
Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, PathT<C>& path);

extern template class PathT<char>;
extern template class PathT<char16_t>;

} // namespace VorskFile
