// The path class: its text algorithms, its cached file information and its
// binary form. The operations that act on the file system are in
// VorskPathFileSystem.cpp.

#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>

#include "VorskFileIO.h"
#include "VorskPathSystem.h"
#include "VorskPathText.h"

#include <algorithm>
#include <stdexcept>

namespace VorskFile {

using PathText::Literal;
using PathText::ToUtf8;

// ---- Errors -----------------------------------------------------------------

void PathTThrow::ThrowError(ErrorType type, const std::string& path, const std::string& second)
{
    ThrowError(type, path, second, errno);
}

void PathTThrow::ThrowError(ErrorType type, const std::u16string& path, const std::u16string& second)
{
    // errno is read here, as an argument, so that it is fixed before the next overload converts
    // the texts to UTF-8; those conversions may allocate and change it.
    ThrowError(type, path, second, errno);
}

void PathTThrow::ThrowError(ErrorType type, const std::u16string& path, const std::u16string& second, int error)
{
    ThrowError(type, ToUtf8(path), ToUtf8(second), error);
}

// The other overloads end here. The cases have no break and rely on ThrowAs leaving by its
// exception: if it returned, control would run on into the next case.
void PathTThrow::ThrowError(ErrorType type, const std::string& path, const std::string& second, int error)
{
    switch (type) {
    case CANNOT_RETRIEVE_SERVER:
        FileIO::ThrowAs<CannotRetrieveServerException>(
            VORSK_FILE_MESSAGE(FileMessages::CANNOT_RETRIEVE_SERVER, error, path));
    case DRIVE_DOES_NOT_EXIST:
        FileIO::ThrowAs<DriveDoesNotExistException>(
            VORSK_FILE_MESSAGE(FileMessages::DRIVE_DOES_NOT_EXIST, 0, second, path));
    case CANNOT_CREATE:
        FileIO::ThrowAs<FileCannotCreateException>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_CREATE, error, path));
    case CANNOT_DELETE:
        FileIO::ThrowAs<FileCannotDeleteException>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_DELETE, error, path));
    case CANNOT_COPY:
        FileIO::ThrowAs<FileCannotCopyException>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_COPY, error, path, second));
    case CANNOT_MOVE:
        FileIO::ThrowAs<FileCannotMoveException>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_MOVE, error, path, second));
    case CANNOT_SET_ATTRIBUTES:
        FileIO::ThrowAs<FileCannotSetAttributes>(
            VORSK_FILE_MESSAGE(FileMessages::CANNOT_SET_ATTRIBUTES, error, path));
    case CANNOT_LIST_ALL_FILES:
        FileIO::ThrowAs<CannotListAllFilesException>(
            VORSK_FILE_MESSAGE(FileMessages::CANNOT_LIST_ALL_FILES, error, path));
    }
}

// ---- Constants ----------------------------------------------------------------

template <class C>
const typename PathT<C>::Text PathT<C>::PATH_ROOT = Literal<C>("/");
template <class C>
const typename PathT<C>::Text PathT<C>::PATH_SEPARATORS = Literal<C>("/");
template <class C>
const typename PathT<C>::Text PathT<C>::PATH_EMPTY_STRING;
template <class C>
const typename PathT<C>::Text PathT<C>::PATH_DEFAULT_FILTER = Literal<C>("*.*");
template <class C>
const typename PathT<C>::Text PathT<C>::PATH_FILE_SCHEME = Literal<C>("file://");
template <class C>
const typename PathT<C>::Text PathT<C>::PATH_UNC_ROOT = Literal<C>("//");
template <class C>
const typename PathT<C>::Text PathT<C>::PATH_DOUBLE_SEPARATOR = Literal<C>("//");
template <class C>
const typename PathT<C>::Text PathT<C>::PATH_PARENT = Literal<C>("..");

// ---- Construction -----------------------------------------------------------------

template <class C>
PathT<C>::PathT() : m_sPath(1, PATH_CURRENT)
{
}

template <class C>
PathT<C>::PathT(const C* text) : m_sPath(text != nullptr ? text : PATH_EMPTY_STRING.c_str())
{
    Initialize();
}

template <class C>
PathT<C>::PathT(const Text& text) : m_sPath(text)
{
    Initialize();
}

// The reference count is left out of the list: it counts the holders of one object, which a copy
// does not take over.
template <class C>
PathT<C>::PathT(const PathT& other)
    : m_sPath(other.m_sPath), m_sPathLowerCase(other.m_sPathLowerCase), m_lAttributes(other.m_lAttributes),
      m_dtLastModification(other.m_dtLastModification), m_ullSize(other.m_ullSize)
{
}

template <class C>
PathT<C>& PathT<C>::operator=(const PathT& other)
{
    if (this != &other) {
        m_sPath = other.m_sPath;
        m_sPathLowerCase = other.m_sPathLowerCase;
        m_lAttributes = other.m_lAttributes;
        m_dtLastModification = other.m_dtLastModification;
        m_ullSize = other.m_ullSize;
    }
    return *this;
}

template <class C>
PathT<C>& PathT<C>::operator=(const Text& text)
{
    // A text equal to the stored one keeps the cached information. Only the exact form counts:
    // with "/a" stored, "/a/" goes through SetText and drops the cache, although it normalises to
    // "/a" again.
    if (text != m_sPath)
        SetText(text);
    return *this;
}

template <class C>
PathT<C>& PathT<C>::operator=(const C* text)
{
    return *this = Text(text != nullptr ? text : PATH_EMPTY_STRING.c_str());
}

template <class C>
PathT<C>::~PathT() = default;

template <class C>
std::int32_t PathT<C>::Release() const
{
    // The new count is kept in a local because the member is gone after the delete. An object
    // whose count can reach zero must have been made with new, as GetFileListSP does.
    const std::int32_t count = --m_lRefCount;
    if (count == 0)
        delete this;
    return count;
}

template <class C>
void PathT<C>::SetText(const Text& text)
{
    m_sPath = text;
    Initialize();
    m_sPathLowerCase.clear();
    // This is enough to drop the size and date too, since their getters load all three again when
    // they find -1.
    m_lAttributes = -1;
}

// ---- Normalisation ------------------------------------------------------------------

template <class C>
void PathT<C>::Initialize()
{
    Text& text = m_sPath;
    const std::size_t first = text.find_first_not_of(PATH_SPACE);
    if (first != Text::npos) {
        // Blanks before an absolute path or a URI are typing, not a name;
        // blanks before a relative name may be part of it and stay.
        const std::size_t schemeLength = PATH_FILE_SCHEME.size();
        bool isUri = text.size() - first >= schemeLength;
        for (std::size_t i = 0; isUri && i < schemeLength; ++i)
            isUri = PathText::AsciiLower(text[first + i]) == PATH_FILE_SCHEME[i];
        if (text[first] == PATH_SEPARATOR) {
            text.erase(0, first);
        } else if (isUri) {
            text.erase(0, first + schemeLength);
            // "file:///x" names "/x", and so does "file://localhost/x";
            // "file://server/share" is a network name.
            static const Text LOCALHOST = Literal<C>("localhost");
            // The character after the name must be a separator or the end, so that "localhost2" is
            // still taken as a server.
            bool isLocalHost = text.size() >= LOCALHOST.size() &&
                               (text.size() == LOCALHOST.size() || text[LOCALHOST.size()] == PATH_SEPARATOR);
            for (std::size_t i = 0; isLocalHost && i < LOCALHOST.size(); ++i)
                isLocalHost = PathText::AsciiLower(text[i]) == LOCALHOST[i];
            if (isLocalHost)
                text.replace(0, LOCALHOST.size(), text.size() == LOCALHOST.size() ? PATH_ROOT : Text());
            else if (text.empty() || text[0] != PATH_SEPARATOR)
                text.insert(0, PATH_UNC_ROOT);
        }
    }
    // This can leave nothing of a relative text, as for "a/..", so the empty case is tested after
    // it. CreateDir calls back() on the text and needs it not to be empty.
    Canonicalize(text);
    if (text.empty())
        text.assign(1, PATH_CURRENT);
}

// Works on the text alone, so "link/.." is dropped even where link leads elsewhere. The root is
// measured first and the later steps start behind it. At the end a root longer than 3 counts as 3,
// so "//server/" loses its slash while "/" stays.
template <class C>
void PathT<C>::Canonicalize(Text& text)
{
    // Three or more leading slashes name the root; two name the root too
    // unless a server name follows.
    const std::size_t leading = text.find_first_not_of(PATH_SEPARATOR);
    const std::size_t slashes = leading == Text::npos ? text.size() : leading;
    if (slashes >= 3 || (slashes == 2 && slashes == text.size()))
        text.erase(0, slashes - 1);

    // The root: "/", or "//server/" of a network name (all of it when no
    // share follows), or nothing for a relative text.
    std::size_t root = 0;
    // "//server/share" gives 9, the index behind the slash at 8; "//server" gives its whole
    // length, 8.
    if (PathText::IsNetworkName(text)) {
        const std::size_t slash = text.find(PATH_SEPARATOR, 2);
        root = slash == Text::npos ? text.size() : slash + 1;
    } else if (!text.empty() && text[0] == PATH_SEPARATOR) {
        root = 1;
    }
    const bool rooted = root != 0;

    // Doubled separators after the root.
    for (std::size_t i = root; i + 1 < text.size();) {
        if (text[i] == PATH_SEPARATOR && text[i + 1] == PATH_SEPARATOR)
            text.erase(i + 1, 1);
        else
            ++i;
    }

    // "." and "..", component by component. A ".." of a relative text that
    // has nothing left to climb stays; a rooted text never climbs above its
    // root, while a network name may lose its share.
    std::int32_t depth = 0;
    // Example: "a/../../b". The first ".." takes "a" away and brings depth back to 0; the second
    // finds nothing to climb and stays, which gives "../b".
    for (std::size_t i = root; i < text.size();) {
        const std::size_t slash = text.find(PATH_SEPARATOR, i);
        const std::size_t end = slash == Text::npos ? text.size() : slash;
        const std::size_t next = slash == Text::npos ? text.size() : slash + 1;
        const std::size_t length = end - i;
        if (length == 2 && text[i] == PATH_CURRENT && text[i + 1] == PATH_CURRENT) {
            // depth counts the kept names that a ".." may still remove. It is read only for a
            // relative text, since a rooted one can drive it below zero, as "/.." does.
            if (!rooted && depth == 0) {
                i = next;
                continue;
            }
            std::size_t start = i;
            // i - 2 steps over the slash that ends the previous component, and would wrap round
            // for a smaller i. In "/a/b/../c" the ".." is at 5, the search from 3 finds the slash
            // at 2, and erasing 3 to 7 leaves "/a/c".
            if (i > 1) {
                const std::size_t previous = text.rfind(PATH_SEPARATOR, i - 2);
                start = previous == Text::npos ? 0 : previous + 1;
                // In "//server/.." the search finds the slash at 1, inside the root; moving the
                // start up to the root keeps the server name.
                if (start < root)
                    start = root;
            }
            text.erase(start, next - start);
            --depth;
            i = start;
        } else if (length == 1 && text[i] == PATH_CURRENT) {
            text.erase(i, next - i);
        } else {
            ++depth;
            i = next;
        }
    }

    // One trailing separator, unless it is the root's own.
    if (text.size() > std::min<std::size_t>(root, 3) && text.size() > 1 && text.back() == PATH_SEPARATOR)
        text.pop_back();
}

// ---- Text and components -----------------------------------------------------------

template <class C>
const typename PathT<C>::Text& PathT<C>::FullPathLowerCase() const
{
    // An empty lower-case text means "not built yet", so whoever changes m_sPath must clear it.
    // The reference returned is to that cache and changes with it.
    if (m_sPathLowerCase.empty() && !m_sPath.empty()) {
        if constexpr (sizeof(C) == 1) {
            m_sPathLowerCase = m_sPath;
            for (C& c : m_sPathLowerCase)
                c = PathText::AsciiLower(c);
        } else {
            m_sPathLowerCase = Vorsk::ToLower(m_sPath);
        }
    }
    return m_sPathLowerCase;
}

template <class C>
typename PathT<C>::Text PathT<C>::FileName() const
{
    const std::size_t slash = m_sPath.rfind(PATH_SEPARATOR);
    return slash == Text::npos ? m_sPath : m_sPath.substr(slash + 1);
}

template <class C>
typename PathT<C>::Text PathT<C>::FileExtension() const
{
    // Searching the name rather than the whole path keeps a directory's dot out of it: "/a.d/b"
    // has no extension. A name such as ".profile" has the extension "profile".
    const Text name = FileName();
    const std::size_t dot = name.rfind(PATH_EXTENSION_SEPARATOR);
    return dot == Text::npos ? Text() : name.substr(dot + 1);
}

template <class C>
typename PathT<C>::Text PathT<C>::Directory() const
{
    // The same text can give two answers: "/a/b" gives "/a/b/" if it is a directory and "/a/" if
    // not. A bare name that is no directory gives an empty text, which callers must replace with
    // the current directory, as CreateFileW does.
    if (IsDirectory()) {
        Text directory = m_sPath;
        if (directory.empty() || directory.back() != PATH_SEPARATOR)
            directory.push_back(PATH_SEPARATOR);
        return directory;
    }
    const std::size_t slash = m_sPath.rfind(PATH_SEPARATOR);
    return slash == Text::npos ? Text() : m_sPath.substr(0, slash + 1);
}

template <class C>
typename PathT<C>::Text PathT<C>::Root() const
{
    if (IsUNC()) {
        const std::size_t slash = m_sPath.find(PATH_SEPARATOR, 2);
        return (slash == Text::npos ? m_sPath : m_sPath.substr(0, slash)) + PATH_SEPARATOR;
    }
    return IsAbsolute() ? PATH_ROOT : Text();
}

template <class C>
typename PathT<C>::Text PathT<C>::MakeURI(const Text& text)
{
    static const Text SCHEME = Literal<C>("file:");
    if (PathText::IsNetworkName(text))
        return SCHEME + text;
    if (!text.empty() && text[0] == PATH_SEPARATOR)
        return PATH_FILE_SCHEME + text;
    // A URI has no relative form: the name is taken from the current
    // directory, as the file system would take it.
    Text absolute = PathText::FromUtf8<C>(FileIO::AbsolutePath(ToUtf8(text)));
    Canonicalize(absolute);
    return PATH_FILE_SCHEME + absolute;
}

template <class C>
bool PathT<C>::IsUNC() const
{
    return PathText::IsNetworkName(m_sPath);
}

template <class C>
bool PathT<C>::IsDotDirectory(const Text& text)
{
    const std::size_t last = text.find_last_not_of(PATH_SEPARATOR);
    if (last == Text::npos)
        return false;
    std::size_t dots = 0;
    // Counting stops at three, enough to tell "..." from the two special names. The test against
    // last keeps the index from wrapping when the text is nothing but dots.
    while (dots <= last && dots < 3 && text[last - dots] == PATH_CURRENT)
        ++dots;
    if (dots == 0 || dots == 3)
        return false;
    const std::size_t start = last + 1 - dots;
    return start == 0 || text[start - 1] == PATH_SEPARATOR;
}

template <class C>
PathT<C>& PathT<C>::ChangeExtension(const Text& extension, ChangeExtensionMode mode)
{
    // Leading dots are dropped, so "txt" and ".txt" mean the same. An extension that is empty or
    // only dots throws before the path is touched.
    const std::size_t first = extension.find_first_not_of(PATH_EXTENSION_SEPARATOR);
    if (first == Text::npos)
        throw std::out_of_range("PathT::ChangeExtension: the extension is empty");
    const Text newExtension = extension.substr(first);

    Text text = m_sPath;
    // The "." of the current directory is not a name to extend; with "txt" the result is ".txt" in
    // each mode.
    if (text.size() == 1 && text[0] == PATH_CURRENT)
        text.clear();
    const std::size_t slash = text.rfind(PATH_SEPARATOR);
    switch (mode) {
    case EXTENSION_APPEND:
        if (text.empty() || text.back() != PATH_EXTENSION_SEPARATOR)
            text.push_back(PATH_EXTENSION_SEPARATOR);
        text += newExtension;
        break;
    case EXTENSION_REPLACE_LAST: {
        const std::size_t dot = text.rfind(PATH_EXTENSION_SEPARATOR);
        // A dot before the last slash belongs to a directory: "/a.d/b" becomes "/a.d/b.txt". In
        // "a.tar.gz" only "gz" is replaced, which gives "a.tar.txt".
        if (dot != Text::npos && (slash == Text::npos || dot > slash))
            text.erase(dot);
        text.push_back(PATH_EXTENSION_SEPARATOR);
        text += newExtension;
        break;
    }
    case EXTENSION_REPLACE_ALL: {
        // Searching forward from the last slash finds the first dot of the name, so "a.tar.gz"
        // becomes "a.txt". The dot itself is kept when there is one.
        const std::size_t dot = text.find(PATH_EXTENSION_SEPARATOR, slash == Text::npos ? 0 : slash);
        if (dot != Text::npos)
            text.erase(dot + 1);
        else
            text.push_back(PATH_EXTENSION_SEPARATOR);
        text += newExtension;
        break;
    }
    }
    SetText(text);
    return *this;
}

// ---- File information ------------------------------------------------------------------

template <class C>
std::int32_t PathT<C>::GetAttributes() const
{
    // -1 means "not known". A failed lookup leaves it so, and the next question asks the system
    // again.
    if (m_lAttributes == -1)
        RefreshInfo();
    return m_lAttributes;
}

template <class C>
void PathT<C>::RefreshInfo() const
{
    PathSystem::Information information;
    if (PathSystem::Inspect(PathSystem::SystemName(ToUtf8(m_sPath)), information) != 0)
        return;
    m_lAttributes = static_cast<std::int32_t>(information.attributes);
    m_ullSize = information.size;
    m_dtLastModification = PathSystem::PathDate(information.modified);
}

template <class C>
const std::uint64_t& PathT<C>::Size() const
{
    // Called for its effect: it loads the size and date along with the attributes.
    GetAttributes();
    return m_ullSize;
}

template <class C>
const Vorsk::DateTime& PathT<C>::GetLastModificationDate() const
{
    GetAttributes();
    return m_dtLastModification;
}

template <class C>
void PathT<C>::SetAttribute(FileAttributes attribute, bool set)
{
    GetAttributes();
    const int error = PathSystem::ChangeAttribute(PathSystem::SystemName(ToUtf8(m_sPath)), attribute, set);
    if (error != 0)
        PathTThrow::ThrowError(PathTThrow::CANNOT_SET_ATTRIBUTES, m_sPath, PATH_EMPTY_STRING, error);
    m_lAttributes = -1;
}

// ---- Binary form ---------------------------------------------------------------------------

template <class C>
Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const PathT<C>& path)
{
    // Only the text is written: the cached information holds for the machine and moment of its
    // lookup, and the reader asks for its own.
    return stream << path.m_sPath;
}

template <class C>
Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, PathT<C>& path)
{
    // Read aside first, so that a stream that ends early leaves the path
    // as it was.
    typename PathT<C>::Text text;
    stream >> text;
    // The text is taken as read, without Initialize, on the ground that operator<< wrote one
    // already normalised.
    path.m_sPath = std::move(text);
    path.m_sPathLowerCase.clear();
    path.m_lAttributes = -1;
    return stream;
}

// The members above are defined in this source file, so other code can link only the character
// types named here. Those defined in VorskPathFileSystem.cpp are instantiated there.
template class PathT<char>;
template class PathT<char16_t>;
template Vorsk::BinaryStream& operator<< <char>(Vorsk::BinaryStream&, const PathT<char>&);
template Vorsk::BinaryStream& operator<< <char16_t>(Vorsk::BinaryStream&, const PathT<char16_t>&);
template Vorsk::BinaryStream& operator>> <char>(Vorsk::BinaryStream&, PathT<char>&);
template Vorsk::BinaryStream& operator>> <char16_t>(Vorsk::BinaryStream&, PathT<char16_t>&);

} // namespace VorskFile
