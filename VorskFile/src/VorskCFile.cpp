/*
 * Implements a file object that keeps its own position and size and passes the position to each
 * read and write, so seeking makes no system call. Open has to succeed before data can move; it
 * closes the file held, checks the new one and only then adopts it. Failures go through Fail,
 * which turns an action and an error number into an exception, and callers rely on it not
 * returning. A separate walk hands out the file's content and its named streams one by one; Open,
 * Close and the destructor end it.
 */
#include <VorskFile/VorskCFile.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>

#include <Platform/Utf8.h>

#include "VorskFileIO.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

namespace VorskFile {

// ---- CFileBase --------------------------------------------------------------

CFileBase::CFileBase(const std::string& fileName) : m_FileName(fileName), m_FullPath(FileIO::AbsolutePath(fileName))
{
}

CFileBase::~CFileBase() = default;

void CFileBase::Throw(Action action) const
{
    // Taken before anything else can change it.
    const int error = errno;
    switch (action) {
    case OPEN_READ:
    case OPEN_WRITE:
    case DELETE:
    case SEEK:
    case WRITE:
    case READ:
    case GET_ATTRIBUTES: Fail(action, error);
    }
}

// The cases have no break, because each helper is expected to throw. Callers count on that too and
// carry on after Fail without a return.
void CFileBase::Fail(Action action, int error) const
{
    switch (action) {
    case OPEN_READ:
        FileIO::ThrowOpenError(VORSK_FILE_MESSAGE(FileMessages::CANNOT_OPEN_READ, error, m_FullPath), error);
    case OPEN_WRITE:
        FileIO::ThrowOpenError(VORSK_FILE_MESSAGE(FileMessages::CANNOT_OPEN_WRITE, error, m_FullPath), error);
    case DELETE:
        FileIO::ThrowAs<FileCannotDeleteException>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_DELETE, error, m_FullPath));
    case SEEK: FileIO::ThrowAs<FileException>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_SEEK, error, m_FullPath));
    case WRITE:
        FileIO::ThrowWriteError(VORSK_FILE_MESSAGE(FileMessages::CANNOT_WRITE, error, m_FullPath), error);
    case READ: FileIO::ThrowAs<FileException>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_READ, error, m_FullPath));
    case GET_ATTRIBUTES:
        FileIO::ThrowAs<FileException>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_GET_ATTRIBUTES, error, m_FullPath));
    }
    // Reached for a value that is none of the listed actions, so that Fail throws in that case as
    // well.
    throw FileException();
}

// ---- Stream walk ------------------------------------------------------------

namespace {

// Named streams kept as extended attributes, as file servers store the
// alternate data streams of their clients' files.
constexpr char STREAM_ATTRIBUTE_PREFIX[] = "user.DosStream.";
constexpr char DATA_SUFFIX[] = ":$DATA";
// Content and attribute values reach the destination in pieces of at most this many bytes.
constexpr std::uint32_t STREAM_PIECE = 32768;

} // namespace

// The list of streams is taken once, when the walk begins; `next` is the index of the stream to
// look at next.
template <class T>
struct CFileT<T>::StreamWalk {
    struct Stream {
        std::uint32_t type;
        std::string attribute; // empty for the content
    };
    std::vector<Stream> streams;
    std::size_t next = 0;
};

template <class T>
void CFileT<T>::EndStreamWalk() noexcept
{
    m_Streams.reset();
}

// Dropping a walk in progress makes GetNextStream list the streams afresh and start at the
// content.
template <class T>
std::uint32_t CFileT<T>::GetFirstStream(std::uint32_t type, std::u16string& name, Vorsk::BinaryStreamBuf& destination)
{
    EndStreamWalk();
    return GetNextStream(type, name, destination);
}

// Delivers the next stream of the wanted type and returns its type, or STREAM_NONE when the list
// is used up. The walk is dropped at that point, so one more call begins again at the first
// stream.
template <class T>
std::uint32_t CFileT<T>::GetNextStream(std::uint32_t type, std::u16string& name, Vorsk::BinaryStreamBuf& destination)
{
    const int descriptor = m_Handle.Ref();
    if (!m_Handle.IsValid())
        Fail(READ, EBADF);
    if (m_Streams == nullptr) {
        auto walk = std::make_unique<StreamWalk>();
        // The content comes first and is listed for every file, even an empty one.
        walk->streams.push_back({STREAM_DATA, {}});
        const ssize_t length = ::flistxattr(descriptor, nullptr, 0);
        // A file system without extended attributes is no failure: the walk then holds the content
        // alone.
        if (length < 0 && errno != ENOTSUP)
            Fail(READ, errno);
        if (length > 0) {
            std::string names(static_cast<std::size_t>(length), '\0');
            const ssize_t got = ::flistxattr(descriptor, names.data(), names.size());
            if (got < 0)
                Fail(READ, errno);
            // The list may have shrunk between the two calls; the cut keeps unused zero bytes from
            // being parsed as names.
            names.resize(static_cast<std::size_t>(got));
            std::vector<std::string> attributes;
            for (std::size_t start = 0; start < names.size();) {
                const std::size_t end = names.find('\0', start);
                std::string attribute = names.substr(start, end - start);
                // sizeof counts the terminator, hence the -1. The strict comparison leaves out an
                // attribute that is the bare prefix and would give an empty stream name.
                if (attribute.size() > sizeof STREAM_ATTRIBUTE_PREFIX - 1 &&
                    attribute.starts_with(STREAM_ATTRIBUTE_PREFIX))
                    attributes.push_back(std::move(attribute));
                start = end == std::string::npos ? names.size() : end + 1;
            }
            // The system promises no order for attribute names; sorting makes the order of the
            // walk repeatable.
            std::sort(attributes.begin(), attributes.end());
            for (std::string& attribute : attributes)
                walk->streams.push_back({STREAM_ALTERNATE_DATA, std::move(attribute)});
        }
        m_Streams = std::move(walk);
    }

    while (m_Streams->next < m_Streams->streams.size()) {
        // The index moves on before anything is read, so after a failed read the next call goes to
        // the following stream.
        const auto& stream = m_Streams->streams[m_Streams->next++];
        if (type != STREAM_ANY && type != stream.type)
            continue;
        // The content is reported with an empty name.
        name.clear();
        if (stream.type == STREAM_DATA) {
            std::vector<std::uint8_t> piece(STREAM_PIECE);
            // Reads at its own offset from 0, which leaves m_Position untouched for Read and
            // Write.
            for (std::uint64_t offset = 0;;) {
                const FileIO::Transfer read = FileIO::ReadAt(descriptor, piece.data(), piece.size(), offset);
                if (read.error != 0)
                    Fail(READ, read.error);
                if (read.bytes == 0)
                    break;
                destination.Put(piece.data(), static_cast<std::uint32_t>(read.bytes));
                offset += read.bytes;
            }
        } else {
            // The attribute "user.DosStream.notes" becomes ":notes" and then ":notes:$DATA". A
            // name that already ends in the suffix is not given a second one.
            std::string streamName = ":" + stream.attribute.substr(sizeof STREAM_ATTRIBUTE_PREFIX - 1);
            if (!streamName.ends_with(DATA_SUFFIX))
                streamName += DATA_SUFFIX;
            name = Platform::WidenUtf8(streamName);
            std::vector<std::uint8_t> value;
            // The size is asked for first and the value read second, so the value can change in
            // between. A shorter one is cut to what arrived.
            for (;;) {
                const ssize_t size = ::fgetxattr(descriptor, stream.attribute.c_str(), nullptr, 0);
                if (size < 0)
                    Fail(READ, errno);
                value.resize(static_cast<std::size_t>(size));
                const ssize_t got = ::fgetxattr(descriptor, stream.attribute.c_str(), value.data(), value.size());
                if (got >= 0) {
                    value.resize(static_cast<std::size_t>(got));
                    break;
                }
                if (errno != ERANGE) // grown meanwhile: ask again
                    Fail(READ, errno);
            }
            for (std::size_t offset = 0; offset < value.size(); offset += STREAM_PIECE)
                destination.Put(value.data() + offset,
                                static_cast<std::uint32_t>(std::min<std::size_t>(STREAM_PIECE, value.size() - offset)));
        }
        return stream.type;
    }
    EndStreamWalk();
    return STREAM_NONE;
}

// ---- CFileT -----------------------------------------------------------------

template <class T>
CFileT<T>::CFileT(const std::string& fileName, CacheHint hint, bool buffered, bool sparse)
    : CFileBase(fileName), m_CacheHint(hint), m_Buffered(buffered), m_Sparse(sparse)
{
}

template <class T>
CFileT<T>::~CFileT()
{
    EndStreamWalk();
}

template <class T>
void CFileT<T>::Open(OpenMode mode)
{
    // Modes other than MODE_READ report their failures as OPEN_WRITE, including those that create
    // the file.
    const Action failure = mode == MODE_READ ? OPEN_READ : OPEN_WRITE;
    FileIO::OpenRequest request;
    switch (mode) {
    case MODE_READ: break;
    case MODE_READ_WRITE: request.disposition = FileIO::Disposition::OPEN_ALWAYS; break;
    case MODE_CREATE: request.disposition = FileIO::Disposition::CREATE_ALWAYS; break;
    case MODE_CREATE_NEW: request.disposition = FileIO::Disposition::CREATE_NEW; break;
    case MODE_CREATE_TEMPORARY: request.disposition = FileIO::Disposition::CREATE_TEMPORARY; break;
    default:
        // Not a mode: the file held stays as it is.
        if (!m_Handle.IsValid())
            Fail(failure, EINVAL);
        return;
    }
    // Writers ask for the file alone; MODE_READ keeps the access and sharing that OpenRequest
    // starts with.
    if (mode != MODE_READ) {
        request.access = FileIO::Access::READ_WRITE;
        request.sharing = FileIO::Sharing::NONE;
    }
    request.advice = m_CacheHint == SEQUENTIAL ? FileIO::Advice::SEQUENTIAL
                     : m_CacheHint == RANDOM   ? FileIO::Advice::RANDOM
                                               : FileIO::Advice::NORMAL;
    request.writeThrough = !m_Buffered;
    request.deleteOnClose = m_CacheHint == DELETE_ON_CLOSE;
    // Files made by these two modes can be read and written by their owner only.
    if (mode == MODE_CREATE_NEW || mode == MODE_CREATE_TEMPORARY)
        request.permissions = 0600;

    // The file held goes first: its lock would refuse this very open.
    EndStreamWalk();
    m_Handle.Close();

    int descriptor = -1;
    if (const int error = FileIO::Open(FullPath(), request, descriptor))
        Fail(failure, error);
    // The descriptor goes into a Handle before the checks that can throw, and m_Handle takes it
    // over only after they pass. A failed open leaves no file held.
    Vorsk::Handle opened(descriptor);
    std::uint64_t size = 0;
    if (const int error = FileIO::FileSize(descriptor, size))
        Fail(failure, error);
    // Position and size are kept as T, so with a 32-bit T a file of more than 4294967295 bytes is
    // refused.
    if (size > std::numeric_limits<T>::max())
        Fail(failure, EOVERFLOW);

    m_Handle = std::move(opened);
    m_Writable = mode != MODE_READ;
    m_Position = 0;
    m_Size = static_cast<T>(size);
    // POSIX files keep holes where nothing was written without being asked.
    m_Sparse = false;
}

template <class T>
void CFileT<T>::Close()
{
    EndStreamWalk();
    m_Handle.Close();
}

// The file is closed first, so the object holds no file afterwards even if the removal fails. A
// path that names no file is not an error.
template <class T>
void CFileT<T>::Delete()
{
    Close();
    if (FileIO::IsFile(FullPath())) {
        if (const int error = FileIO::Remove(FullPath()))
            Fail(DELETE, error);
    }
}

template <class T>
std::uint32_t CFileT<T>::Write(const void* buffer, std::uint32_t size, std::uint32_t count)
{
    // The product is formed in 64 bits: 65536 items of 65536 bytes give 4294967296, which would
    // wrap to 0 in 32 bits.
    const std::uint64_t total = static_cast<std::uint64_t>(size) * count;
    if (total > std::numeric_limits<std::uint32_t>::max())
        Fail(WRITE, EOVERFLOW);
    const auto n = static_cast<std::uint32_t>(total);
    // An empty write succeeds before the handle is looked at, so it returns 0 on a closed file
    // too.
    if (n == 0)
        return 0;
    if (!m_Handle.IsValid())
        Fail(WRITE, EBADF);
    // Checked before anything is written: a write that cannot be counted
    // must not land in the file.
    if (n > std::numeric_limits<T>::max() - m_Position)
        Fail(WRITE, EFBIG);
    const FileIO::Transfer written = FileIO::WriteAt(m_Handle.Ref(), buffer, n, m_Position);
    // A short write counts as a failure. The position and the size stay as they were, though some
    // bytes may already be in the file.
    if (written.bytes < n)
        Fail(WRITE, written.error);
    m_Position += n;
    m_Size = std::max(m_Size, m_Position);
    return n;
}

// Returns the bytes read, which may be fewer than asked for at the end of the file. With `all`
// set, a short read is a failure instead, and the position does not move.
template <class T>
std::uint32_t CFileT<T>::Read(void* buffer, std::uint32_t size, std::uint32_t count, bool all)
{
    const std::uint64_t total = static_cast<std::uint64_t>(size) * count;
    if (total > std::numeric_limits<std::uint32_t>::max())
        Fail(READ, EOVERFLOW);
    const auto n = static_cast<std::uint32_t>(total);
    if (n == 0)
        return 0;
    if (!m_Handle.IsValid())
        Fail(READ, EBADF);
    const FileIO::Transfer read = FileIO::ReadAt(m_Handle.Ref(), buffer, n, m_Position);
    if (read.error != 0 || (all && read.bytes < n))
        Fail(READ, read.error);
    // The file can have grown past T's range since it was opened. The bytes are already in the
    // buffer, but the position could not count them.
    if (read.bytes > std::numeric_limits<T>::max() - m_Position)
        Fail(READ, EOVERFLOW);
    m_Position += static_cast<T>(read.bytes);
    return static_cast<std::uint32_t>(read.bytes);
}

template <class T>
void CFileT<T>::Seek(T offset, std::int32_t moveMethod, std::int32_t direction)
{
    constexpr T MAX = std::numeric_limits<T>::max();
    // Any value other than FORWARD moves backward.
    const bool forward = direction == FORWARD;
    // Targets refused on their face, before anything else.
    if (!forward) {
        // Backward from the start is refused even for offset 0. From position 100, a move back by
        // 100 is allowed and one by 101 is not.
        if (moveMethod == FROM_BEGIN || (moveMethod == FROM_CURRENT && offset > m_Position) ||
            (moveMethod == FROM_END && offset > m_Size))
            throw SeekOutOfRangeException();
    } else if (moveMethod == FROM_END && offset > MAX - m_Size) {
        throw SeekOutOfRangeException();
    }

    if (!m_Handle.IsValid())
        Fail(SEEK, EBADF);
    T base = 0;
    switch (moveMethod) {
    case FROM_BEGIN: base = 0; break;
    case FROM_CURRENT: base = m_Position; break;
    case FROM_END: base = m_Size; break;
    default: Fail(SEEK, EINVAL);
    }
    // What the system accepts as a file position: the position type's
    // range, and at most the largest signed 64-bit offset.
    constexpr std::uint64_t LIMIT = std::min<std::uint64_t>(MAX, std::numeric_limits<std::int64_t>::max());
    T target;
    if (forward) {
        // Testing the offset first keeps LIMIT - offset from wrapping, and the sum is formed only
        // once it is known to fit.
        if (offset > LIMIT || base > LIMIT - offset)
            Fail(SEEK, EOVERFLOW);
        target = base + offset;
    } else {
        target = base - offset;
    }
    m_Position = target;
    // A target past the end raises the tracked size along with the position; the file itself is
    // not changed here.
    m_Size = std::max(m_Size, m_Position);
}

// Changes the file only. Callers update m_Size and m_Position themselves.
template <class T>
void CFileT<T>::SetEndOfFile(std::uint64_t size)
{
    if (!m_Handle.IsValid())
        Fail(SEEK, EBADF);
    if (const int error = FileIO::Truncate(m_Handle.Ref(), size))
        Fail(SEEK, error);
}

template <class T>
void CFileT<T>::Resize(T newSize, bool force)
{
    // A seek past the end raises m_Size without touching the file. After a seek from size 100 to
    // 150, Resize(150) returns here, while `force` makes it set the file's real end.
    if (newSize == m_Size && !force)
        return;
    if (newSize <= m_Size) {
        SetEndOfFile(newSize);
        m_Size = newSize;
        // Shrinking moves the position to the new end as well, wherever it stood before.
        m_Position = newSize;
        return;
    }
    if (!m_Handle.IsValid())
        Fail(SEEK, EBADF);
    // Growing: the position moves to the new end even when setting the end
    // fails; the size then stays as it was.
    m_Position = newSize;
    SetEndOfFile(newSize);
    m_Size = newSize;
}

// Grows from the tracked size, not from the position. Unlike a growing Resize, a failure leaves
// both the position and the size as they were.
template <class T>
void CFileT<T>::Extend(T count)
{
    if (count > std::numeric_limits<T>::max() - m_Size)
        throw SeekOutOfRangeException();
    const T end = m_Size + count;
    SetEndOfFile(end);
    m_Position = end;
    m_Size = end;
}

// Does nothing for a file opened for reading or one that is closed, so it can be called in either
// state.
template <class T>
void CFileT<T>::Flush()
{
    if (!m_Writable || !m_Handle.IsValid())
        return;
    if (const int error = FileIO::Sync(m_Handle.Ref()))
        Fail(WRITE, error);
}

// Asks by path and not through the handle, so the file need not be open.
template <class T>
std::uint32_t CFileT<T>::GetAttributes() const
{
    std::uint32_t attributes = 0;
    if (const int error = FileIO::Attributes(FullPath(), attributes))
        Fail(GET_ATTRIBUTES, error);
    return attributes;
}

// The member templates are defined in this source file, so other sources can link only against the
// position types instantiated here.
template class CFileT<unsigned int>;
template class CFileT<std::uint64_t>;

} // namespace VorskFile
