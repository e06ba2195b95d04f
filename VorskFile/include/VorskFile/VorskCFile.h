#pragma once
// The file object of the whole system.
//
// CFileT<T> is an open file with its path, its own position and its own
// idea of the file's size, so that Tell, Size and EndOfFile cost no system
// call; T is the position type: unsigned int (files below 4 GiB, the
// common case) or std::uint64_t (the large stores). Every failed step
// throws one class of the file exceptions (VorskFileExceptions.h), chosen
// by CFileBase::Throw from the action that failed and the system's error.
//
// Files are written through to the disk unless the creator asks for
// buffering. While a file is open, other openers of the library are kept
// out as the mode says: a file open for reading may be opened for reading
// again but not for writing; a file open for writing may not be opened at
// all (SharingViolationException). A file object is used by one thread at
// a time; LockingCFileT (VorskLockingCFile.h) carries a lock for files
// shared between threads.

#include <VorskFile/VorskFileExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskHandle.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VorskFile {

class VORSKFILE_EXPORT CFileBase {
public:
    // The step that failed, handed to Throw.
    enum Action : std::int32_t {
        OPEN_READ = 0,      // opening for reading
        OPEN_WRITE = 1,     // opening for writing (read-write or create)
        DELETE = 3,         // deleting the file
        SEEK = 5,           // moving the position or setting the file's end
        WRITE = 6,          // a failed or short write, or one past the position range
        READ = 7,           // a failed read, a short one when all bytes were needed, or past the range
        GET_ATTRIBUTES = 8, // reading the file's attributes
    };

    // How the file will be used, given to the system at Open.
    enum CacheHint : std::int32_t {
        NORMAL = 0,
        SEQUENTIAL = 1,      // read from start to end
        RANDOM = 2,          // read at scattered positions
        TEMPORARY = 3,       // short-lived
        DELETE_ON_CLOSE = 4, // the file goes away with its last close (its name
                             // goes at Open already)
    };

    enum OpenMode : std::int32_t {
        MODE_READ = 0,       // reading an existing file; others may read too
        MODE_READ_WRITE = 1, // reading and writing, created when missing; exclusive
        MODE_CREATE = 2,     // reading and writing a new or emptied file; exclusive
        MODE_CREATE_NEW = 3, // as MODE_CREATE, but a name that exists already
                             // (even as a link) is refused
        MODE_CREATE_TEMPORARY = 4, // a new temporary file, reading and writing,
                                   // that no name leads to: the file name is
                                   // a template "<folder>/<name>XXXXXX<suffix>";
                                   // the file has no name in the folder
                                   // (O_TMPFILE), or where the file system has
                                   // none, a name of the template with the six
                                   // X unpredictable, new (never an existing
                                   // name or link), removed at once. It goes
                                   // with the object or the process
    };

    // Where a seek counts from.
    enum MoveMethod : std::int32_t { FROM_BEGIN = 0, FROM_CURRENT = 1, FROM_END = 2 };
    // Seek directions, as the binary stream buffers give them.
    enum Direction : std::int32_t { FORWARD = -2, BACKWARD = -1 };

    // Kinds of the file's streams (GetFirstStream).
    enum StreamType : std::uint32_t {
        STREAM_DATA = 1,           // the file's content
        STREAM_EA = 2,
        STREAM_SECURITY = 3,
        STREAM_ALTERNATE_DATA = 4, // a named stream beside the content
        STREAM_LINK = 5,
        STREAM_PROPERTY_DATA = 6,
        STREAM_OBJECT_ID = 7,
        STREAM_REPARSE_DATA = 8,
        STREAM_SPARSE_BLOCK = 9,
        STREAM_ANY = 10,           // asks for whatever stream comes next
        STREAM_NONE = 11,          // answers that no stream is left
    };

    // Writes size x count bytes at the position; returns them.
    virtual std::uint32_t Write(const void* buffer, std::uint32_t size, std::uint32_t count) = 0;
    // Reads up to size x count bytes at the position; returns the bytes
    // read. With `all`, fewer bytes than asked is an error.
    virtual std::uint32_t Read(void* buffer, std::uint32_t size, std::uint32_t count, bool all) = 0;

    // The name given to the constructor, and the absolute path that the
    // file's messages name.
    const std::string& GetFileName() const { return m_FileName; }
    const std::string& FullPath() const { return m_FullPath; }

protected:
    // `fileName` is UTF-8; a relative name is made absolute against the
    // current directory of the moment.
    explicit CFileBase(const std::string& fileName);
    virtual ~CFileBase();

    CFileBase(const CFileBase&) = delete;
    CFileBase& operator=(const CFileBase&) = delete;

    // Throws the exception of `action` for the calling thread's last system
    // error (errno); returns only for a value that is not an action.
    void Throw(Action action) const;
    // Throws the exception of `action` for `error` (0: no system error).
    [[noreturn]] void Fail(Action action, int error) const;

private:
    std::string m_FileName;
    std::string m_FullPath;
};

template <class T>
class CFileT : public CFileBase {
public:
    // Nothing is opened yet. `buffered` false writes every byte through to
    // the disk; `sparse` asks the next Open to let the file hold holes,
    // which POSIX files do without being asked (the request is cleared).
    explicit CFileT(const std::string& fileName, CacheHint hint = NORMAL, bool buffered = true, bool sparse = false);
    ~CFileT() override;

    std::uint32_t Write(const void* buffer, std::uint32_t size, std::uint32_t count) override;
    std::uint32_t Read(void* buffer, std::uint32_t size, std::uint32_t count, bool all) override;

    // Opens the file, first closing the one held; position 0, size as the
    // system reports it. The 32-bit instance refuses a file of 4 GiB or
    // more (the open error, with EOVERFLOW).
    virtual void Open(OpenMode mode);
    // Closes the file; position and size keep their values.
    virtual void Close();
    // Closes, then removes the file when the path names one.
    virtual void Delete();
    virtual T Tell() const { return m_Position; }
    virtual bool EndOfFile() const { return m_Position == m_Size; }
    // Moves the position by `offset` from `moveMethod` (FROM_BEGIN,
    // FROM_CURRENT, FROM_END: the end the object knows), forward or
    // backward. A move backward from the start (even by 0), backward past
    // 0, or forward from the end past the position range throws
    // SeekOutOfRangeException before anything changes; other moves that
    // leave the range throw the SEEK error. A move past the end raises the
    // size the object knows, without writing anything.
    virtual void Seek(T offset, std::int32_t moveMethod, std::int32_t direction);
    virtual T Size() const { return m_Size; }
    // Sets the file's end; the position goes there too. The same size
    // without `force` does nothing.
    virtual void Resize(T newSize, bool force = false);
    // Writes the file's buffers to the disk when the file is open for
    // writing; a failure throws the WRITE error.
    virtual void Flush();
    // Moves the file's end `count` bytes past the end; the position goes
    // there too.
    virtual void Extend(T count);

    // The attributes of the file named by the path (the ATTRIBUTE_ bits of
    // the library's users: read-only 0x1, hidden 0x2, directory 0x10, normal
    // 0x80, sparse 0x200, link 0x400).
    std::uint32_t GetAttributes() const;

    // Walk the open file's streams: the content (STREAM_DATA, no name),
    // then its named streams (STREAM_ALTERNATE_DATA, named ":name:$DATA"),
    // kept as extended attributes "user.DosStream.<name>:$DATA" as file
    // servers store them. The first stream of type `type` (STREAM_ANY: of
    // any type) from where the walk stands is written to `destination` and
    // its type returned; STREAM_NONE when no stream is left.
    // GetFirstStream starts the walk over.
    std::uint32_t GetFirstStream(std::uint32_t type, std::u16string& name, Vorsk::BinaryStreamBuf& destination);
    std::uint32_t GetNextStream(std::uint32_t type, std::u16string& name, Vorsk::BinaryStreamBuf& destination);

    bool IsOpen() const { return m_Handle.IsValid(); }
    bool IsWritable() const { return m_Writable; }
    bool IsBuffered() const { return m_Buffered; }
    CacheHint GetCacheHint() const { return m_CacheHint; }

protected:
    // Sets the end of the open file at `size` (the SEEK error on failure);
    // the object's size and position are the caller's business.
    void SetEndOfFile(std::uint64_t size);

    Vorsk::Handle m_Handle;
    CacheHint m_CacheHint;
    bool m_Buffered;
    bool m_Writable = false;
    bool m_Sparse;
    T m_Position = 0;
    T m_Size = 0;

private:
    struct StreamWalk;
    void EndStreamWalk() noexcept;

    std::unique_ptr<StreamWalk> m_Streams;
};

extern template class VORSKFILE_EXPORT CFileT<unsigned int>;
extern template class VORSKFILE_EXPORT CFileT<std::uint64_t>;

} // namespace VorskFile
