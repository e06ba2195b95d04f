// A stream buffer for the network benchmarks that keeps nothing: it counts
// the bytes it is given, so a download is timed without storing it.
#pragma once

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <cstdint>

namespace BenchLoopback {

class CountingBuffer : public Vorsk::BinaryStreamBuf {
public:
    std::uint64_t Count() const { return m_Count; }

protected:
    std::uint32_t vPut(const void*, std::uint32_t count) override
    {
        m_Count += count;
        return count;
    }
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
    bool vEndOfFile() const override { return true; }

private:
    std::uint64_t m_Count = 0;
};

} // namespace BenchLoopback
