#pragma once
// A file mapped into memory in views, by 64-bit file offset, and as one
// whole: the storage of the disk B-tree, which reads its pages through the
// whole mapping and its header and index blocks through views.
//
// The object holds the file and its mapped size, and a table of the views
// it has mapped, keyed by their start offset. Views are not counted: every
// GetView at an offset returns the same address until one ReleaseView at
// that offset unmaps it for every holder.
//
// The whole mapping (MapWhole) shows every byte of the mapped size at one
// range of addresses, so that a reader never maps or unmaps anything per
// access: what it touches stays in its page tables while the system's cache
// holds the file. It lives in address space reserved beyond the file's
// size, where growth maps the new bytes in place.
//
// The granularity is fixed at 65536 bytes: view offsets must be multiples
// of it, a view is one granule long unless asked otherwise, and an open
// file is mapped at least one granule long.
//
// Disk space. A file of at most SPARSE_LIMIT bytes grows sparse: the
// writable modes lengthen it without disk blocks, once the volume shows
// room for every new byte, so that a new or small file takes only the
// blocks its views wrote (a new B-tree of a few records a few KiB, not its
// whole first growth). A larger file has its new bytes backed by disk
// blocks before a view can reach them (the writable modes allocate the
// space, the small file's holes included, when they lengthen it). Its user
// may give a range it no longer uses back to the volume (Release) and must
// back it again (Back) before it writes there. Either way a full disk is an
// exception from Open, Resize, Extend or Back; only a volume filled by
// others after a small file's growth was checked could still fault a write
// into one of its holes. A user that backs every range before it writes
// there (SetBackedOnDemand) has every file grow sparse: only what Back
// backs and what is written takes room, however large the file, and Back
// backs a small file's holes too, so that no such write faults.
// Data written through views reaches the disk at FlushView (those bytes),
// ReleaseView with flush, Flush, Sync and Close (everything); nothing is
// durable before. Creating the file also makes its directory entry durable.
//
// Failures are the file exceptions (VorskFileExceptions.h) with texts of
// the library's catalogue naming the file exactly as given to the
// constructor, followed by the system's text: FileCannotOpenException for
// every failed open (the mapped file does not tell sharing violations or
// refused access apart), FileException for a view that cannot be mapped
// or a failed delete or size change, WriteErrorException for a failed
// flush, and FileNotEnoughFreeSpace when the disk is full.
//
// Not thread-safe: the user serialises all calls. Addresses from GetView
// and MapWhole stay valid until the view is released (ReleaseWhole,
// ReleaseRetired), or until Flush, Resize or Close runs (Extend keeps
// them).

#include <VorskFile/VorskFileExport.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <VorskBase/VorskHandle.h>

namespace VorskFile {

class VORSKFILE_EXPORT MemoryMapFile {
public:
    static constexpr std::uint32_t GRANULARITY = 65536;
    // The size up to which a file grows sparse (see Disk space above).
    static constexpr std::uint64_t SPARSE_LIMIT = 8u << 20;

    enum OpenMode : std::int32_t {
        // Reading an existing file, mapped read-only; other readers may
        // open it too, writers may not. A file shorter than one granule
        // cannot be mapped this way and fails to open.
        MODE_READ = 0,
        // Reading and writing, the file created when missing; exclusive.
        MODE_READ_WRITE = 1,
        // Reading and writing a new or emptied file; exclusive.
        MODE_CREATE = 2,
    };

    // Nothing is opened yet. `fileName` is UTF-8 and is kept as given (a
    // relative name stays relative in messages).
    explicit MemoryMapFile(const std::string& fileName);
    // Closes the file; a failure to flush cannot be reported here, so users
    // that must know call Close first.
    virtual ~MemoryMapFile();

    MemoryMapFile(const MemoryMapFile&) = delete;
    MemoryMapFile& operator=(const MemoryMapFile&) = delete;

    // Opens the file and maps it: Size() is the file's size, at least one
    // granule; the writable modes lengthen a shorter file to it, sparse or
    // with disk blocks (see Disk space above). A file held before is closed first
    // (its views go). Failures leave the object closed.
    void Open(OpenMode mode);
    // Unmaps every view, writes everything written through them to the
    // disk (writable modes) and closes the file. The file is closed also
    // when the flush fails; the failure is then thrown.
    void Close();
    // Maps the file held again as Open in its mode would, without letting
    // the descriptor go: views go, written pages are synchronised as Close
    // does, and Size() is read again. The lock taken at the open stays
    // held, also while a process started meanwhile still holds a copy of
    // the descriptor (a close and a new open would find the copy's lock
    // and be refused). Failures leave the object closed.
    void Reload();
    // Opens the file held again in `mode`, as Close and Open would, but
    // never leaving its lock to such a copy of the descriptor: the same
    // access maps it again (Reload), MODE_CREATE from a writable mode
    // empties it in place; MODE_READ from a writable mode keeps the
    // descriptor and makes its lock shared; a writable mode from MODE_READ
    // opens the name anew once the held descriptor's lock is let go for
    // all its copies. A failure of that last step leaves the file held for
    // reading as before when its lock can be had again; other failures
    // leave the object closed. Nothing held: Open.
    void Reopen(OpenMode mode);
    // Closes without flushing, then removes the file when the name is one;
    // a failure to remove throws FileException (message 5).
    void Delete();

    // The view starting at `offset`, `length` bytes long (0: one granule).
    // An existing view at `offset` is returned whatever its length. Refused
    // with FileException (message 7), the table unchanged: an offset that
    // is not a multiple of the granularity, a view that would end past
    // Size(), no open file, or a failed mapping.
    void* GetView(std::uint64_t offset, std::uint32_t length = 0);
    // Unmaps the view starting at `offset`, first writing it to the disk
    // when `flush` is true; an offset without a view does nothing. A failed
    // flush throws and keeps the view.
    void ReleaseView(std::uint64_t offset, bool flush);
    // Writes the first `length` bytes (0: all) of the view starting at
    // `offset` to the disk and waits for them; an offset without a view
    // does nothing. A failure throws WriteErrorException (message 15).
    void FlushView(std::uint64_t offset, std::uint32_t length);
    bool IsViewExist(std::uint64_t offset) const { return m_Views.find(offset) != m_Views.end(); }
    std::uint32_t NbrView() const { return static_cast<std::uint32_t>(m_Views.size()); }

    // The whole mapped size as one range: file byte i at the address + i,
    // for i below Size(). Readable, and writable in the writable modes.
    // Made on the first call and kept; after Extend, the next call maps
    // the new bytes too. That keeps the address while the file fits the
    // address space reserved behind the mapping (at least twice the size
    // it was made for); a file that outgrows it is mapped whole at a new
    // address, and the old mapping stays (showing the same bytes) until
    // ReleaseRetired, so that addresses taken from it stay valid. Refused
    // like GetView (FileException, message 7) when nothing can be mapped.
    std::uint8_t* MapWhole();
    // Bytes the whole mapping covers from its address: 0 when there is
    // none, less than Size() after an Extend that the next MapWhole maps.
    std::uint64_t WholeSize() const { return m_Whole.mapped; }
    // Unmaps the whole mapping and those it left behind.
    void ReleaseWhole() noexcept;
    // Unmaps the whole mappings left behind by a move (see MapWhole): the
    // caller holds no address from them any more.
    void ReleaseRetired() noexcept;

    // Unmaps every view and writes the file to the disk; the file stays
    // open. A failure throws WriteErrorException (message 15).
    void Flush();
    // Writes everything written through the views to the disk and waits
    // for it, like Flush, but keeps every view mapped at its address: the
    // system's cache holds the mapped pages, so synchronising the file
    // covers the bytes written through any view. The file's times are left
    // to the system (its length and blocks are written). Nothing on a
    // read-only or closed file. A failure throws WriteErrorException
    // (message 15).
    void Sync();
    // Writes `length` bytes at `offset` of the mapped size through the
    // file rather than through a view: the bytes land in the system's cache
    // of the file, which every view of those bytes shows at once. A write
    // of whole view-sized ranges this way spares the faults that a first
    // write through a view takes on each of its memory pages. Read-only or
    // closed: FileException (message 7); a failed write: WriteErrorException.
    void Write(std::uint64_t offset, const void* data, std::uint32_t length);
    // Unmaps every view and sets the mapped size and the file's size to
    // `size`: a smaller size cuts the file, a larger one lengthens it (the
    // writable modes, as Open does). Size 0 leaves nothing mappable.
    // Failures throw FileException (message 13; FileNotEnoughFreeSpace for
    // a full disk) and leave the file and the mapped size as they were.
    void Resize(std::uint64_t size);
    // Gives [offset, offset + length) disk blocks, once more after a
    // Release, when the file is larger than SPARSE_LIMIT or backed on
    // demand (a smaller one otherwise stays sparse): afterwards writes
    // there cannot fault for want of room. A range that Back gave its
    // blocks since the file was opened, and that no Release or Resize took
    // back, has them still: no call is made for it. FileNotEnoughFreeSpace
    // for a full disk, FileException (message 13) for another failure, a
    // range past the largest offset, or a file not open for writing.
    void Back(std::uint64_t offset, std::uint64_t length);
    // Gives the disk blocks of [offset, offset + length) back to the
    // volume; the range reads as zeros until written again, and is backed
    // again by its next Back. Nothing for a file not open for writing or a
    // file system without holes.
    void Release(std::uint64_t offset, std::uint64_t length) noexcept;
    // Lengthens the file and the mapped size to `size`, keeping every view
    // and its address: the one way to grow a file while pages of it are in
    // use. A size not above Size() does nothing. Read-only or closed: the
    // FileException of Resize. A full disk leaves everything as it was.
    void Extend(std::uint64_t size);
    // With `onDemand`, growth never gives disk blocks (past SPARSE_LIMIT
    // too it lengthens sparse after a check of the volume's room): the
    // user calls Back for every range before it writes there, so that a
    // large file takes the room of what it holds, not of its length. Off
    // by default; it holds for the object's later opens.
    void SetBackedOnDemand(bool onDemand) { m_BackedOnDemand = onDemand; }
    bool IsBackedOnDemand() const { return m_BackedOnDemand; }

    std::uint64_t Size() const { return m_Size; }
    const std::string& GetFilename() const { return m_FileName; }
    bool IsOpen() const { return m_File.IsValid(); }
    OpenMode GetOpenMode() const { return m_Mode; }
    std::uint32_t Granularity() const { return GRANULARITY; }

private:
    // The step that failed, for Throw.
    enum Action : std::int32_t {
        OPEN_READ = 0,
        OPEN_WRITE = 1,
        DELETE = 3,
        GET_VIEW = 4,
        FLUSH = 5,
        RESIZE = 6,
    };

    struct View {
        void* address;
        std::uint64_t length;
    };

    // Address space reserved for the whole mapping: `reserved` bytes from
    // `address`, of which the first `mapped` map the file.
    struct Reservation {
        std::uint8_t* address = nullptr;
        std::uint64_t reserved = 0;
        std::uint64_t mapped = 0;
    };

    // Open once nothing is held: opens the name in `mode` and maps it.
    void OpenByName(OpenMode mode);
    // Maps the file held at its present size (at least one granule); a
    // failure closes it and throws the exception of `failure`.
    void MapHeld(Action failure);
    // Gives the mapped size room (writable modes: Back) or checks that the
    // file holds it (read mode); the mapping exists afterwards. Returns 0
    // or the errno value of the failure, with nothing changed.
    int CreateFileMappingObject();
    // Lengthens the file to `size` (nothing when it is that long already):
    // sparse after a check of the volume's room up to SPARSE_LIMIT (or
    // always, backed on demand), with disk blocks for the new bytes (and
    // the holes of the small file it was) beyond. Returns 0 or the errno
    // value of the failure.
    int Lengthen(std::uint64_t size) noexcept;
    // Unmaps every view, the whole mapping included, and forgets them.
    void UnmapAll() noexcept;
    // Whether Back gave [from, to) its blocks since the last open, and no
    // Release or Resize took any back.
    bool IsBacked(std::uint64_t from, std::uint64_t to) const noexcept;
    void NoteBacked(std::uint64_t from, std::uint64_t to) noexcept;
    void ForgetBacked(std::uint64_t from, std::uint64_t to) noexcept;
    // Maps file bytes [from, to) at the reservation's address + from.
    int MapInto(const Reservation& reservation, std::uint64_t from, std::uint64_t to) const noexcept;
    bool IsWritable() const { return m_Mode != MODE_READ; }
    // Throws the exception of `action` with the system error `error`.
    [[noreturn]] void Throw(Action action, int error) const;

    std::string m_FileName;
    Vorsk::Handle m_File;
    OpenMode m_Mode = MODE_READ;
    // Whether views can be mapped: the file is open and every byte of the
    // mapped size is backed.
    bool m_Mapped = false;
    std::map<std::uint64_t, View> m_Views;
    Reservation m_Whole;
    // Whole mappings that a move left behind, until ReleaseRetired.
    std::vector<Reservation> m_Retired;
    std::uint64_t m_Size = 0;
    bool m_BackedOnDemand = false;
    // What Back backed, as [start, end) by start, disjoint and apart:
    // forgotten where Release gives blocks back, and whole at every open,
    // close, reload and Resize.
    std::map<std::uint64_t, std::uint64_t> m_Backed;
};

} // namespace VorskFile
