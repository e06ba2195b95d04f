#pragma once
// SpilledCopy: the whole of a forward-only input (a compressed document
// being inflated) copied into a disk-spilling buffer of the temporary
// folder, for readers that need random access. At most `memoryLimit`
// bytes stay in memory; the temporary file, if any, goes away with the
// copy. Given a stop flag, the copy goes through an interruptible buffer,
// so a raised flag ends it at its next block (BinaryStreamOperationStopped).

#include "ZorvoInflatingInput.h"
#include "ZorvoRewind.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskFile/VorskDiskBuffer.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

class SpilledCopy {
public:
    SpilledCopy(Vorsk::BinaryStreamBuf& input, const std::string& temporaryPath, std::uint32_t chunkSize,
                std::uint32_t memoryLimit, const std::atomic<bool>* stopFlag)
        : m_Copy(temporaryPath, chunkSize, memoryLimit)
    {
        if (stopFlag != nullptr) {
            Vorsk::BinaryStreamInterruptableBuf interruptible(m_Copy, *stopFlag);
            input.Copy(interruptible, InflatingInput::MAX_INFLATED_SIZE);
        } else {
            input.Copy(m_Copy, InflatingInput::MAX_INFLATED_SIZE);
        }
        RewindBuffer(m_Copy);
    }

    SpilledCopy(const SpilledCopy&) = delete;
    SpilledCopy& operator=(const SpilledCopy&) = delete;

    Vorsk::BinaryStreamBuf& Buffer() { return m_Copy; }

private:
    VorskFile::DiskBuffer m_Copy;
};

} // namespace ZorvoConvertersNS
