#pragma once
// Buffers that report, while the bytes pass, how far a transfer has got as
// the progress of a log entry: OProgressBuffer over a buffer being
// written, IProgressBuffer over one being read (a converter reading a
// document drives the progress of the conversion's entry).
//
// Both wrap another buffer, which they neither own nor change, and forward
// every operation to it; errors of the buffer or of the entry pass through.
// Reports come at most once per update chunk of bytes (never fewer than
// 4096), on the thread that moves the bytes. The buffers hold the entry
// from construction to destruction and never close it: reporting 1.0 and
// closing the entry are the caller's work.

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>

namespace Vorsk {
class LogEntryCallInterface;
}

namespace VorskFile {

class ProgressBuffer : public Vorsk::BinaryStreamBufWrapper {
public:
    // The default number of reports over a whole transfer.
    static constexpr std::uint32_t ms_DefaultMaxProgressUpdate = 100;

    ~ProgressBuffer() override;

    ProgressBuffer(const ProgressBuffer&) = delete;
    ProgressBuffer& operator=(const ProgressBuffer&) = delete;

protected:
    // `updateChunk`: bytes between two reports, raised to 4096.
    ProgressBuffer(Vorsk::BinaryStreamBuf& wrapped, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry,
                   std::uint32_t updateChunk);

    std::uint32_t UpdateChunk() const { return m_UpdateChunk; }
    void UpdateChunk(std::uint32_t updateChunk);
    // max(4096, total / reports); no reports at all is a caller error
    // (std::invalid_argument).
    static std::uint32_t ChunkFor(std::uint32_t total, std::uint32_t reports);
    void Report(double progress);

private:
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> m_Entry;
    std::uint32_t m_UpdateChunk;
};

class OProgressBuffer : public ProgressBuffer {
public:
    // `total`: the bytes of a complete transfer; `reports`: how many reports
    // it should give (callers pass ms_DefaultMaxProgressUpdate).
    OProgressBuffer(Vorsk::BinaryStreamBuf& wrapped, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry,
                    std::uint32_t total, std::uint32_t reports);

protected:
    // Forwards, then reports the share of the total written so far (at
    // most 1.0) each time another update chunk of bytes has been asked for.
    std::uint32_t vPut(const void* source, std::uint32_t count) override;

private:
    std::uint32_t m_BytesCounted = 0;
    std::uint32_t m_Total;
    // The count at which the next report is due.
    std::uint32_t m_Mark;
};

class IProgressBuffer : public ProgressBuffer {
public:
    // A total of 0 means the wrapped buffer's size.
    IProgressBuffer(Vorsk::BinaryStreamBuf& wrapped, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry,
                    std::uint32_t total, std::uint32_t reports);

protected:
    // Forwards, then, once an update chunk of bytes has been asked for and
    // the read started past the last report's position, reports the share
    // of the total before the read position.
    // Copies read through it in blocks, so they report as they go.
    std::uint32_t vGet(void* destination, std::uint32_t count) override;

private:
    std::uint32_t m_BytesCounted = 0;
    std::uint32_t m_Total;
    // The read position of the last report.
    std::uint32_t m_Mark = 0;
};

} // namespace VorskFile
