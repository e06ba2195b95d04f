/*
 * Passes transfers on to a wrapped buffer and reports their progress to a log entry as a fraction
 * of a total. The output side counts bytes against a moving mark, while the input side reports the
 * wrapped buffer's read position. Both wait for an update chunk between reports, which the base
 * class derives from the total and the wanted number of reports.
 */
#include <VorskFile/VorskProgressBuffer.h>

#include <VorskCore/VorskLogCallInterface.h>

#include <algorithm>
#include <stdexcept>

namespace VorskFile {

namespace {

constexpr std::uint32_t MIN_UPDATE_CHUNK = 4096;

} // namespace

ProgressBuffer::ProgressBuffer(Vorsk::BinaryStreamBuf& wrapped,
                               const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry, std::uint32_t updateChunk)
    : BinaryStreamBufWrapper(wrapped), m_Entry(entry), m_UpdateChunk(std::max(updateChunk, MIN_UPDATE_CHUNK))
{
}

ProgressBuffer::~ProgressBuffer() = default;

void ProgressBuffer::UpdateChunk(std::uint32_t updateChunk)
{
    m_UpdateChunk = std::max(updateChunk, MIN_UPDATE_CHUNK);
}

std::uint32_t ProgressBuffer::ChunkFor(std::uint32_t total, std::uint32_t reports)
{
    if (reports == 0)
        throw std::invalid_argument("ProgressBuffer: the number of reports must not be 0");
    // A total of 1000000 with 100 reports gives 10000 bytes; a total of 100000 would give 1000 and
    // is raised to 4096, so fewer reports come than asked for.
    return std::max(total / reports, MIN_UPDATE_CHUNK);
}

void ProgressBuffer::Report(double progress)
{
    // Without an entry the transfer runs on unreported.
    if (m_Entry)
        m_Entry->SetProgress(progress);
}

OProgressBuffer::OProgressBuffer(Vorsk::BinaryStreamBuf& wrapped,
                                 const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry, std::uint32_t total,
                                 std::uint32_t reports)
    : ProgressBuffer(wrapped, entry, ChunkFor(total, reports)), m_Total(total), m_Mark(UpdateChunk())
{
}

std::uint32_t OProgressBuffer::vPut(const void* source, std::uint32_t count)
{
    const std::uint32_t written = BinaryStreamBufWrapper::vPut(source, count);
    m_BytesCounted += count;
    if (m_BytesCounted >= m_Mark) {
        // A total of 0 counts every transfer as complete.
        Report(m_Total == 0 ? 1.0 : std::min(static_cast<double>(m_BytesCounted) / m_Total, 1.0));
        // The next mark starts from the bytes counted, not from the old mark, so one large put
        // gives one report: with a chunk of 4096, reaching 10000 at once moves the mark to 14096.
        m_Mark = m_BytesCounted + UpdateChunk();
    }
    return written;
}

IProgressBuffer::IProgressBuffer(Vorsk::BinaryStreamBuf& wrapped,
                                 const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry, std::uint32_t total,
                                 std::uint32_t reports)
    : ProgressBuffer(wrapped, entry, ChunkFor(total, reports)), m_Total(total)
{
    CopyThroughGet();
    // A total of 0 means the size of the wrapped buffer. The chunk was computed from that 0, so it
    // has to be computed again.
    if (m_Total == 0) {
        m_Total = wrapped.Size();
        UpdateChunk(ChunkFor(m_Total, reports));
    }
}

std::uint32_t IProgressBuffer::vGet(void* destination, std::uint32_t count)
{
    const std::uint32_t before = BinaryStreamBufWrapper::vTellG();
    const std::uint32_t read = BinaryStreamBufWrapper::vGet(destination, count);
    m_BytesCounted += count;
    // The position must also lie beyond the last reported one, so reading earlier data again after
    // a seek back reports nothing.
    if (m_BytesCounted >= UpdateChunk() && before > m_Mark) {
        Report(m_Total == 0 ? 1.0 : static_cast<double>(before) / m_Total);
        m_BytesCounted = 0;
        m_Mark = before;
    }
    return read;
}

} // namespace VorskFile
