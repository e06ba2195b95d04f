#pragma once
// COM streams over library data.
//
//   ISSHelper         an IStream over a binary stream buffer (readable,
//                     writable or both by its mode)
//   ISSStringHelper   an ISequentialStream over a narrow string
//   ILockBytesHelper  a read-only ILockBytes over a binary stream buffer
//
// Each is a plain COM object made with new: its count starts at 0, so the
// first holder adds the first reference and the last Release deletes it.
// Positions and sizes are the buffer's 32-bit ones; only the low 32 bits
// of 64-bit stream positions are used. No exception leaves a COM method:
// a seek outside the buffer answers STG_E_INVALIDFUNCTION and any other
// failure of the buffer E_FAIL. One object is used by one thread at a time.

#include <VorskCOMHelper/VorskCOMHelperExport.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <Platform/ComStream.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace VorskCOM {

class VORSKCOMHELPER_EXPORT ISSHelper : public Platform::IStream {
public:
    static constexpr unsigned READABLE = 1;
    static constexpr unsigned WRITABLE = 2;

    // No buffer (a first Write makes an owned memory buffer), mode 3.
    ISSHelper() noexcept;
    // Over `buffer` (may be null); with `owner` the object holds a reference
    // to it and releases it when done (deleting a buffer nobody else holds).
    ISSHelper(Vorsk::BinaryStreamBuf* buffer, unsigned mode, bool owner);
    virtual ~ISSHelper();

    ISSHelper(const ISSHelper&) = delete;
    ISSHelper& operator=(const ISSHelper&) = delete;

    // Empties the buffer (its Clear) and detaches it.
    void Clear();
    std::uint32_t Size() const;
    // Drops an owned buffer, then works over `buffer`, not owned.
    void SetStream(Vorsk::BinaryStreamBuf* buffer, unsigned mode);

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    // Not readable: E_NOINTERFACE. S_OK when a byte came, S_FALSE when none.
    // A stream that is also writable moves its write position to the new
    // read position.
    Platform::HRESULT Read(void* bytes, std::uint32_t count, std::uint32_t* read) override;
    // Not writable: E_NOINTERFACE. A stream that is also readable moves its
    // read position to the new write position.
    Platform::HRESULT Write(const void* bytes, std::uint32_t count, std::uint32_t* written) override;
    // Moves the read position, the write position or both (reporting the
    // write position); a negative move goes backward.
    Platform::HRESULT Seek(Platform::LARGE_INTEGER move, std::uint32_t origin,
                           Platform::ULARGE_INTEGER* position) override;
    // Only grows (with zero bytes): a smaller size is
    // STG_E_UNIMPLEMENTEDFUNCTION. Growing needs a writable stream.
    Platform::HRESULT SetSize(Platform::ULARGE_INTEGER size) override;
    Platform::HRESULT CopyTo(Platform::IStream* target, Platform::ULARGE_INTEGER count,
                             Platform::ULARGE_INTEGER* read, Platform::ULARGE_INTEGER* written) override;
    Platform::HRESULT Commit(std::uint32_t flags) override;
    Platform::HRESULT Revert() override;
    Platform::HRESULT LockRegion(Platform::ULARGE_INTEGER offset, Platform::ULARGE_INTEGER count,
                                 std::uint32_t lockType) override;
    Platform::HRESULT UnlockRegion(Platform::ULARGE_INTEGER offset, Platform::ULARGE_INTEGER count,
                                   std::uint32_t lockType) override;
    // The size; without STATFLAG_NONAME also the name "Vorsk::IStream",
    // allocated with CoTaskMemAlloc for the caller to free.
    Platform::HRESULT Stat(Platform::STATSTG* status, std::uint32_t flag) override;
    Platform::HRESULT Clone(Platform::IStream** copy) override;

private:
    void DropOwned() noexcept;

    std::atomic<std::uint32_t> m_References{0};
    Vorsk::BinaryStreamBuf* m_Buffer = nullptr;
    bool m_Owner = false;
    unsigned m_Mode = READABLE | WRITABLE;
};

class VORSKCOMHELPER_EXPORT ISSStringHelper : public Platform::ISequentialStream {
public:
    ISSStringHelper() noexcept = default;
    // Over `text` (may be null), not owned.
    explicit ISSStringHelper(std::string* text) noexcept : m_String(text) {}
    // Empties the string, owned or not, and deletes it when owned.
    virtual ~ISSStringHelper();

    ISSStringHelper(const ISSStringHelper&) = delete;
    ISSStringHelper& operator=(const ISSStringHelper&) = delete;

    void Clear();
    std::uint32_t Size() const;
    // Drops an owned string, then works over `text`, not owned; reading
    // starts again at its beginning.
    void SetString(std::string* text);

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    // Reads on from where the last read stopped; at the end (or without a
    // string) it answers E_FAIL with 0 bytes.
    Platform::HRESULT Read(void* bytes, std::uint32_t count, std::uint32_t* read) override;
    // Appends; without a string the object makes one and owns it.
    Platform::HRESULT Write(const void* bytes, std::uint32_t count, std::uint32_t* written) override;

private:
    std::atomic<std::uint32_t> m_References{0};
    std::string* m_String = nullptr;
    bool m_Owner = false;
    std::size_t m_ReadPosition = 0;
};

class VORSKCOMHELPER_EXPORT ILockBytesHelper : public Platform::ILockBytes {
public:
    ILockBytesHelper() noexcept = default;
    // Over `buffer`, never owned.
    explicit ILockBytesHelper(Vorsk::BinaryStreamBuf* buffer) noexcept : m_Buffer(buffer) {}
    virtual ~ILockBytesHelper() = default;

    ILockBytesHelper(const ILockBytesHelper&) = delete;
    ILockBytesHelper& operator=(const ILockBytesHelper&) = delete;

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    // S_OK when every byte asked came, STG_E_READFAULT when fewer did.
    Platform::HRESULT ReadAt(Platform::ULARGE_INTEGER offset, void* bytes, std::uint32_t count,
                             std::uint32_t* read) override;
    Platform::HRESULT WriteAt(Platform::ULARGE_INTEGER offset, const void* bytes, std::uint32_t count,
                              std::uint32_t* written) override;
    Platform::HRESULT Flush() override;
    Platform::HRESULT SetSize(Platform::ULARGE_INTEGER size) override;
    Platform::HRESULT LockRegion(Platform::ULARGE_INTEGER offset, Platform::ULARGE_INTEGER count,
                                 std::uint32_t lockType) override;
    Platform::HRESULT UnlockRegion(Platform::ULARGE_INTEGER offset, Platform::ULARGE_INTEGER count,
                                   std::uint32_t lockType) override;
    // The size; STATFLAG_NONAME answers S_OK, any other flag
    // STG_E_INVALIDFLAG (the status filled in either case).
    Platform::HRESULT Stat(Platform::STATSTG* status, std::uint32_t flag) override;

private:
    std::atomic<std::uint32_t> m_References{0};
    Vorsk::BinaryStreamBuf* m_Buffer = nullptr;
};

} // namespace VorskCOM
