#pragma once
// Helpers of the XML and record converter tests: an attachment's data
// inflated, and an input that raises the stop flag once it has been read
// to its end, as another thread would while the conversion goes on.

#include <ZorvoConverters/ZorvoDocument.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace ZorvoConverters::Testing {

// The document's data inflated (zlib level 1, memory level 8, 15 window
// bits); a stream cut before its end throws.
inline std::string InflatedData(const ZorvoConvertersNS::Document& document)
{
    Vorsk::BinaryStreamBuf& data = document.CmpDocumentData();
    data.SeekG(0);
    VorskCompression::ZLib zlib(1, 8, 15);
    VorskCompression::ICompressedBuffer inflating(&data, data.Size(), &zlib, 65536);
    std::string bytes;
    inflating.Copy(bytes, 0xFFFFFFFF);
    return bytes;
}

class StoppingInput : public Vorsk::BinaryStreamBufWrapper {
public:
    StoppingInput(Vorsk::BinaryStreamBuf& wrapped, std::atomic<bool>& stop)
        : BinaryStreamBufWrapper(wrapped), m_Stop(stop)
    {
    }

protected:
    std::uint32_t vGet(void* destination, std::uint32_t count) override
    {
        const std::uint32_t got = BinaryStreamBufWrapper::vGet(destination, count);
        if (TellG() == Size())
            m_Stop = true;
        return got;
    }

private:
    std::atomic<bool>& m_Stop;
};

} // namespace ZorvoConverters::Testing
