#pragma once
// The platform's byte streams: TStream (read, write, seek, size) and
// TMemoryStream, over which objects are stored and registry values read.

#include <Pavex/PavexExceptions.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Pavex {

PAVEX_DECLARE_EXCEPTION(EStreamError, EPavexException);
// "Stream read error", "Stream write error".
PAVEX_DECLARE_EXCEPTION(EReadError, EStreamError);
PAVEX_DECLARE_EXCEPTION(EWriteError, EStreamError);

enum class TSeekOrigin : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class PAVEX_EXPORT TStream {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream();

    // Up to `count` bytes; the number read.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Up to `count` bytes; the number written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual void SetSize(std::int64_t size) = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual std::int64_t Size();

    // Exactly `count` bytes, or EReadError / EWriteError.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    // Copies `count` bytes from the source's position (0: the whole source
    // from its start); the number copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

class PAVEX_EXPORT TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    ~TMemoryStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    // A position past the new size moves to the end.
    void SetSize(std::int64_t size) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(m_Data.size()); }

    void Clear();
    const std::uint8_t* Memory() const noexcept { return m_Data.data(); }
    std::uint8_t* Memory() noexcept { return m_Data.data(); }
    const std::vector<std::uint8_t>& Bytes() const noexcept { return m_Data; }
    // The whole content as bytes in a string.
    std::string DataString() const { return std::string(m_Data.begin(), m_Data.end()); }
    void LoadFromBytes(const void* data, std::size_t size);

private:
    std::vector<std::uint8_t> m_Data;
    std::int64_t m_Position = 0;
};

} // namespace Pavex
