#pragma once
// The COM stream interfaces: sequential byte streams, seekable streams and
// byte arrays, in the platform's slot order and with its interface ids,
// flags and status record. Positions and sizes are 64-bit.

#include <Platform/PlatformExport.h>
#include <Platform/ComInterfaces.h>
#include <Platform/ComVariant.h>
#include <Platform/OleTime.h>

#include <cstdint>

namespace Platform {

union LARGE_INTEGER {
    struct {
        std::uint32_t LowPart;
        std::int32_t HighPart;
    };
    std::int64_t QuadPart;
};

union ULARGE_INTEGER {
    struct {
        std::uint32_t LowPart;
        std::uint32_t HighPart;
    };
    std::uint64_t QuadPart;
};

// Seek origins.
enum STREAM_SEEK : std::uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

// Storage element kinds of STATSTG::type.
enum STGTY : std::uint32_t { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };

// Stat flags: with STATFLAG_DEFAULT the callee allocates pwcsName with
// CoTaskMemAlloc and the caller frees it.
enum STATFLAG : std::uint32_t { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 };

// Commit flags.
inline constexpr std::uint32_t STGC_DEFAULT = 0;

struct PLATFORM_EXPORT STATSTG {
    char16_t* pwcsName;
    std::uint32_t type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    std::uint32_t grfMode;
    std::uint32_t grfLocksSupported;
    CLSID clsid;
    std::uint32_t grfStateBits;
    std::uint32_t reserved;
};

// {0C733A30-2A1C-11CE-ADE5-00AA0044773D}
inline constexpr IID IID_ISequentialStream = {0x0C733A30, 0x2A1C, 0x11CE,
                                              {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
// {0000000C-0000-0000-C000-000000000046}
inline constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {0000000A-0000-0000-C000-000000000046}
inline constexpr IID IID_ILockBytes = {0x0000000A, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct PLATFORM_EXPORT ISequentialStream : IUnknown {
    // Reads up to `count` bytes; S_FALSE when fewer than asked came.
    virtual HRESULT Read(void* bytes, std::uint32_t count, std::uint32_t* read) = 0;
    virtual HRESULT Write(const void* bytes, std::uint32_t count, std::uint32_t* written) = 0;

protected:
    ~ISequentialStream() = default;
};

struct PLATFORM_EXPORT IStream : ISequentialStream {
    virtual HRESULT Seek(LARGE_INTEGER move, std::uint32_t origin, ULARGE_INTEGER* position) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                           ULARGE_INTEGER* written) = 0;
    virtual HRESULT Commit(std::uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, std::uint32_t lockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, std::uint32_t lockType) = 0;
    virtual HRESULT Stat(STATSTG* status, std::uint32_t flag) = 0;
    virtual HRESULT Clone(IStream** copy) = 0;

protected:
    ~IStream() = default;
};

struct PLATFORM_EXPORT ILockBytes : IUnknown {
    virtual HRESULT ReadAt(ULARGE_INTEGER offset, void* bytes, std::uint32_t count, std::uint32_t* read) = 0;
    virtual HRESULT WriteAt(ULARGE_INTEGER offset, const void* bytes, std::uint32_t count,
                            std::uint32_t* written) = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, std::uint32_t lockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, std::uint32_t lockType) = 0;
    virtual HRESULT Stat(STATSTG* status, std::uint32_t flag) = 0;

protected:
    ~ILockBytes() = default;
};

// The page response a web page's script writes to, as far as the search
// server's highlighter streams into it: whether the client still listens,
// and pushing out what was written so far. There is no web server page
// framework here; pages and tests implement it beside an IStream.
// {5CF168AA-C92C-4FF2-9301-57CC2C3E7306}
inline constexpr IID IID_IResponse = {0x5CF168AA, 0xC92C, 0x4FF2, {0x93, 0x01, 0x57, 0xCC, 0x2C, 0x3E, 0x73, 0x06}};

struct PLATFORM_EXPORT IResponse : IUnknown {
    // VARIANT_TRUE (-1) while the client is connected, VARIANT_FALSE once it
    // has gone.
    virtual HRESULT IsClientConnected(VARIANT_BOOL* connected) = 0;
    virtual HRESULT Flush() = 0;

protected:
    ~IResponse() = default;
};

} // namespace Platform
