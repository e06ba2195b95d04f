#pragma once
// Binary stream buffers over a file: ICFileBufferT reads one, OCFileBufferT
// writes one, each optionally through a memory buffer of the size its
// creator chooses (0: every call goes to the file).
//
// The file is not owned: the creator opens it before and closes it after,
// and it must stay open for the buffer's whole life. The input buffer
// reads ahead of its caller (the file stands at the end of the bytes read
// ahead); the output buffer holds bytes not yet written (the file stands
// before them). Transfers at least as large as the buffer bypass it. File
// failures pass through as the file exceptions; operations the direction
// does not offer are programming errors (std::logic_error).

#include <VorskFile/VorskFileExport.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <cstdint>
#include <memory>

namespace VorskFile {

template <class T>
class CFileT;
class MemoryBuffer;

template <class T>
class ICFileBufferT : public Vorsk::BinaryStreamBufT<T> {
public:
    using typename Vorsk::BinaryStreamBufT<T>::Origin;
    using typename Vorsk::BinaryStreamBufT<T>::Direction;

    ICFileBufferT(CFileT<T>* file, std::uint32_t bufferSize);
    // Unread bytes are dropped; the file is not moved back.
    ~ICFileBufferT() override;

    ICFileBufferT(const ICFileBufferT&) = delete;
    ICFileBufferT& operator=(const ICFileBufferT&) = delete;

protected:
    T vPut(const void* source, T count) override;
    T vTellP() const override;
    T vSeekP(T offset, Origin origin, Direction direction) override;
    // Refills the buffer only once it is used up and the request is
    // smaller than it; larger requests read the file directly.
    T vGet(void* destination, T count) override;
    T vTellG() const override;
    // Served inside the buffer when the target lies in it; otherwise the
    // buffer is dropped and the file sought. Backward from the start is
    // refused (SeekOutOfRangeException).
    T vSeekG(T offset, Origin origin, Direction direction) override;
    void vFlush() override;
    void vClear() override;
    void vClearMemory() override;
    void vClearEnd() override;
    T vSize() const override;
    bool vEndOfFile() const override;

private:
    // Bytes read ahead and not yet handed out.
    std::uint32_t Unread() const;

    CFileT<T>* m_File;
    std::unique_ptr<MemoryBuffer> m_Buffer;
    std::uint32_t m_Capacity;
};

template <class T>
class OCFileBufferT : public Vorsk::BinaryStreamBufT<T> {
public:
    using typename Vorsk::BinaryStreamBufT<T>::Origin;
    using typename Vorsk::BinaryStreamBufT<T>::Direction;

    OCFileBufferT(CFileT<T>* file, std::uint32_t bufferSize);
    // Writes out what the buffer holds; a failure there cannot be reported,
    // so creators that must know call Flush first. The file's own buffers
    // are not flushed.
    ~OCFileBufferT() override;

    OCFileBufferT(const OCFileBufferT&) = delete;
    OCFileBufferT& operator=(const OCFileBufferT&) = delete;

protected:
    T vPut(const void* source, T count) override;
    T vTellP() const override;
    // Writes out the buffer, then seeks the file.
    T vSeekP(T offset, Origin origin, Direction direction) override;
    T vGet(void* destination, T count) override;
    T vTellG() const override;
    T vSeekG(T offset, Origin origin, Direction direction) override;
    // Writes out the buffer, then the file's buffers to the disk.
    void vFlush() override;
    // Drops the bytes not yet written.
    void vClear() override;
    void vClearMemory() override;
    void vClearEnd() override;
    T vSize() const override;
    bool vEndOfFile() const override;

private:
    // Writes the buffered bytes to the file in pieces of at most 32768
    // bytes; on failure the bytes not yet written stay buffered.
    void WriteOut();

    CFileT<T>* m_File;
    std::unique_ptr<MemoryBuffer> m_Buffer;
    std::uint32_t m_Capacity;
};

extern template class VORSKFILE_EXPORT ICFileBufferT<unsigned int>;
extern template class VORSKFILE_EXPORT ICFileBufferT<std::uint64_t>;
extern template class VORSKFILE_EXPORT OCFileBufferT<unsigned int>;
extern template class VORSKFILE_EXPORT OCFileBufferT<std::uint64_t>;

} // namespace VorskFile
