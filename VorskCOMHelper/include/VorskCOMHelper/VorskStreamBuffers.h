#pragma once
// Library buffers over COM streams.
//
//   OSequentialStreamBuffer   write-only, over an ISequentialStream
//   ISequentialStreamBuffer   read-only, over an ISequentialStream
//   OStreamBuffer             write-only with positions, over an IStream
//   IStreamBuffer             read-only with positions, over an IStream
//
// A failing stream call throws VorskCOM::Exception with the stream's code
// (no error information). The operations a buffer does not serve are
// inert: positions and sizes 0, seeks 0, reads or writes of nothing,
// flushes and clears doing nothing. Only the low 32 bits of stream
// positions and sizes are used.

#include <VorskCOMHelper/VorskCOMHelperExport.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskSmartPtr.h>

#include <Platform/ComStream.h>

#include <cstdint>

namespace VorskCOM {

class VORSKCOMHELPER_EXPORT OSequentialStreamBuffer : public Vorsk::BinaryStreamBuf {
public:
    explicit OSequentialStreamBuffer(const Vorsk::SmartPtr<Platform::ISequentialStream>& stream);
    ~OSequentialStreamBuffer() override;

protected:
    // For derived classes, which set the stream themselves.
    explicit OSequentialStreamBuffer(std::uint8_t mode);

    std::uint32_t vPut(const void* source, std::uint32_t count) override;
    std::uint32_t vTellP() const override { return 0; }
    std::uint32_t vSeekP(std::uint32_t, Origin, Direction) override { return 0; }
    std::uint32_t vGet(void*, std::uint32_t) override { return 0; }
    std::uint32_t vTellG() const override { return 0; }
    std::uint32_t vSeekG(std::uint32_t, Origin, Direction) override { return 0; }
    void vFlush() override {}
    void vClear() override {}
    void vClearMemory() override {}
    void vClearEnd() override {}
    std::uint32_t vSize() const override { return 0; }
    bool vEndOfFile() const override { return false; }

    Vorsk::SmartPtr<Platform::ISequentialStream> m_SequentialStream;
};

class VORSKCOMHELPER_EXPORT ISequentialStreamBuffer : public Vorsk::BinaryStreamBuf {
public:
    explicit ISequentialStreamBuffer(const Vorsk::SmartPtr<Platform::ISequentialStream>& stream);
    ~ISequentialStreamBuffer() override;

protected:
    explicit ISequentialStreamBuffer(std::uint8_t mode);

    std::uint32_t vPut(const void*, std::uint32_t) override { return 0; }
    std::uint32_t vTellP() const override { return 0; }
    std::uint32_t vSeekP(std::uint32_t, Origin, Direction) override { return 0; }
    // A read of nothing marks the end of the data.
    std::uint32_t vGet(void* destination, std::uint32_t count) override;
    std::uint32_t vTellG() const override { return 0; }
    std::uint32_t vSeekG(std::uint32_t, Origin, Direction) override { return 0; }
    void vFlush() override {}
    void vClear() override {}
    void vClearMemory() override {}
    void vClearEnd() override {}
    std::uint32_t vSize() const override { return 0; }
    bool vEndOfFile() const override { return m_EndOfData; }

    Vorsk::SmartPtr<Platform::ISequentialStream> m_SequentialStream;
    bool m_EndOfData = false;
};

class VORSKCOMHELPER_EXPORT OStreamBuffer : public OSequentialStreamBuffer {
public:
    // Writes through the stream's IStream face; a QueryInterface answer
    // other than S_OK throws it.
    explicit OStreamBuffer(const Vorsk::SmartPtr<Platform::IStream>& stream);
    ~OStreamBuffer() override;

protected:
    std::uint32_t vTellP() const override;
    std::uint32_t vSeekP(std::uint32_t offset, Origin origin, Direction direction) override;
    // The stream's Commit; its answer is not checked.
    void vFlush() override;
    std::uint32_t vSize() const override;

private:
    Vorsk::SmartPtr<Platform::IStream> m_Stream;
};

class VORSKCOMHELPER_EXPORT IStreamBuffer : public ISequentialStreamBuffer {
public:
    explicit IStreamBuffer(const Vorsk::SmartPtr<Platform::IStream>& stream);
    ~IStreamBuffer() override;

protected:
    std::uint32_t vTellG() const override;
    // A seek from the end marks the end of the data; from the start or the
    // current position it clears the mark.
    std::uint32_t vSeekG(std::uint32_t offset, Origin origin, Direction direction) override;
    std::uint32_t vSize() const override;

private:
    Vorsk::SmartPtr<Platform::IStream> m_Stream;
};

} // namespace VorskCOM
