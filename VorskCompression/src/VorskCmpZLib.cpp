#include <VorskCompression/VorskZLib.h>

#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskCompressionMessageIds.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskMem/VorskMemoryPool.h>

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace VorskCompression {

namespace {

// Every zlib call that can fail goes through ZLIB_CHECK, so that the error
// names the line of the call that failed.
#define ZLIB_CHECK(call, decoding) Check((call), __FILE__, __LINE__, (decoding))

// Whether a failure may be a fault of the data being decoded.
enum class Call : bool { Plain = false, Decoding = true };

// Z_OK and Z_STREAM_END pass. Anything else throws CompressionException
// with the file, the line and zlib's result; while decoding, data errors
// and a demand for a preset dictionary (which no stream of ours has) mean
// corrupt input and throw CompressionCorruptedStreamException.
int Check(int result, const char* file, int line, Call kind)
{
    if (result == Z_OK || result == Z_STREAM_END)
        return result;
    const auto info = Vorsk::MakeMessage(Messages::MODULE, Messages::ZLIB_ERROR, file, line, std::string(file),
                                         static_cast<std::int32_t>(line), static_cast<std::int32_t>(result));
    if (kind == Call::Decoding && (result == Z_DATA_ERROR || result == Z_NEED_DICT))
        throw CompressionCorruptedStreamException(info);
    throw CompressionException(info);
}

// zlib's input is the unconsumed input, its output the free output room.
void CopyIn(const BaseCompression::BuffersInfo& buffers, z_stream& stream)
{
    stream.next_in = buffers.m_InputData.get() + buffers.m_InputPosition;
    stream.avail_in = buffers.m_InputLength - buffers.m_InputPosition;
    stream.next_out = buffers.m_OutputData.get() + buffers.m_OutputLength;
    stream.avail_out = buffers.m_OutputCapacity - buffers.m_OutputLength;
}

void CopyOut(const z_stream& stream, BaseCompression::BuffersInfo& buffers)
{
    buffers.m_InputPosition = buffers.m_InputLength - stream.avail_in;
    buffers.m_OutputLength = buffers.m_OutputCapacity - stream.avail_out;
}

void CheckLevel(int level)
{
    if (level < 1 || level > 9)
        throw CompressionInvalidCompressionLevelException();
}

// zlib's stream state (about 268 KiB for a compressing stream) comes from
// the memory pool, as every other block of the program: from the C
// library's allocator, the pages of each ended stream went back to the
// system and were faulted in again for the next one.
voidpf PoolAllocate(voidpf, uInt items, uInt size)
{
    return VorskMem::MemoryPool::New(std::size_t{items} * size);
}

void PoolFree(voidpf, voidpf block)
{
    VorskMem::MemoryPool::Delete(block);
}

// A state of zero-filled fields but the allocation functions.
z_stream* NewStream()
{
    auto* stream = new z_stream{};
    stream->zalloc = PoolAllocate;
    stream->zfree = PoolFree;
    return stream;
}

constexpr int RAW_DEFLATE_WINDOW_BITS = -15;

} // namespace

ZLib::ZLib(int level, int memoryLevel, int windowBits)
    : BaseCompression(BUFFER_SIZE_16K), m_Level(level), m_MemoryLevel(memoryLevel), m_WindowBits(windowBits)
{
}

ZLib::ZLib(std::istream& input, std::ostream& output, int level, int memoryLevel, int windowBits)
    : BaseCompression(input, output, BUFFER_SIZE_64K), m_Level(level), m_MemoryLevel(memoryLevel),
      m_WindowBits(windowBits)
{
    CheckLevel(level);
}

ZLib::ZLib(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output, int level, int memoryLevel,
           int windowBits)
    : BaseCompression(input, output, BUFFER_SIZE_64K), m_Level(level), m_MemoryLevel(memoryLevel),
      m_WindowBits(windowBits)
{
    CheckLevel(level);
}

ZLib::~ZLib()
{
    if (m_Deflate != nullptr) {
        deflateEnd(m_Deflate);
        delete m_Deflate;
    }
    if (m_Inflate != nullptr) {
        inflateEnd(m_Inflate);
        delete m_Inflate;
    }
}

// ---- Compression ------------------------------------------------------------

void ZLib::StartCompression(BuffersInfo& buffers, int windowBits)
{
    buffers.m_OutputLength = 0;
    buffers.m_InputPosition = 0;
    if (m_Deflate == nullptr) {
        auto* stream = NewStream();
        CopyIn(buffers, *stream);
        const int result = deflateInit2(stream, m_Level, Z_DEFLATED, windowBits, m_MemoryLevel, Z_DEFAULT_STRATEGY);
        if (result != Z_OK) {
            delete stream;
            ZLIB_CHECK(result, Call::Plain);
        }
        m_Deflate = stream;
    } else {
        ZLIB_CHECK(deflateReset(m_Deflate), Call::Plain);
    }
}

void ZLib::vCompressInit(BuffersInfo& buffers)
{
    StartCompression(buffers, m_WindowBits);
}

void ZLib::vCompress(BuffersInfo& buffers)
{
    if (m_Deflate == nullptr)
        throw std::logic_error("ZLib::Compress : the run was not started!");
    CopyIn(buffers, *m_Deflate);
    while (m_Deflate->avail_in != 0 && m_Deflate->avail_out != 0) {
        if (ZLIB_CHECK(deflate(m_Deflate, Z_SYNC_FLUSH), Call::Plain) == Z_STREAM_END)
            break;
    }
    CopyOut(*m_Deflate, buffers);
}

bool ZLib::vCompressEnd(BuffersInfo& buffers)
{
    if (m_Deflate == nullptr)
        return true;
    CopyIn(buffers, *m_Deflate);
    // Without output room zlib could make no progress: let the caller
    // write out the output first.
    if (m_Deflate->avail_out == 0)
        return false;
    const int result = ZLIB_CHECK(deflate(m_Deflate, Z_FINISH), Call::Plain);
    CopyOut(*m_Deflate, buffers);
    return result == Z_STREAM_END;
}

void ZLib::vResetCompress(BuffersInfo&)
{
    if (m_Deflate != nullptr)
        ZLIB_CHECK(deflateReset(m_Deflate), Call::Plain);
}

// ---- Decompression ------------------------------------------------------------

void ZLib::StartDecompression(BuffersInfo& buffers, int windowBits)
{
    buffers.m_OutputLength = 0;
    buffers.m_InputPosition = 0;
    if (m_Inflate == nullptr) {
        auto* stream = NewStream();
        CopyIn(buffers, *stream);
        const int result = inflateInit2(stream, windowBits);
        if (result != Z_OK) {
            delete stream;
            ZLIB_CHECK(result, Call::Plain);
        }
        m_Inflate = stream;
    } else {
        ZLIB_CHECK(inflateReset(m_Inflate), Call::Plain);
    }
    m_EndOfStream = false;
}

void ZLib::vDecompressInit(BuffersInfo& buffers)
{
    StartDecompression(buffers, m_WindowBits);
}

bool ZLib::vDecompress(BuffersInfo& buffers)
{
    if (m_Inflate == nullptr)
        throw std::logic_error("ZLib::Decompress : the run was not started!");
    if (m_EndOfStream)
        return true;
    CopyIn(buffers, *m_Inflate);
    while (m_Inflate->avail_in != 0 && m_Inflate->avail_out != 0) {
        if (ZLIB_CHECK(inflate(m_Inflate, Z_SYNC_FLUSH), Call::Decoding) == Z_STREAM_END) {
            m_EndOfStream = true;
            break;
        }
    }
    CopyOut(*m_Inflate, buffers);
    return m_EndOfStream;
}

bool ZLib::vDecompressEnd(BuffersInfo& buffers)
{
    if (m_EndOfStream || m_Inflate == nullptr)
        return true;
    CopyIn(buffers, *m_Inflate);
    if (m_Inflate->avail_out == 0)
        return false;
    const int result = inflate(m_Inflate, Z_SYNC_FLUSH);
    CopyOut(*m_Inflate, buffers);
    switch (result) {
    case Z_STREAM_END:
        m_EndOfStream = true;
        return true;
    case Z_OK:
        // Output that zlib still held; ask again once it is written out.
        return false;
    case Z_BUF_ERROR:
        // No progress possible without more input: the stream was cut
        // before its end, and what was decoded is not the whole of it.
        throw CompressionCorruptedStreamException();
    default:
        ZLIB_CHECK(result, Call::Decoding);
        return true;
    }
}

void ZLib::vResetDecompress(BuffersInfo&)
{
    if (m_Inflate != nullptr)
        ZLIB_CHECK(inflateReset(m_Inflate), Call::Plain);
    m_EndOfStream = false;
}

// ---- Raw deflate ------------------------------------------------------------------

ZIPZLib::ZIPZLib(int level) : ZLib(level, 8, 15) {}

ZIPZLib::ZIPZLib(std::istream& input, std::ostream& output, int level) : ZLib(input, output, level, 8, 15) {}

ZIPZLib::ZIPZLib(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output, int level)
    : ZLib(input, output, level, 8, 15)
{
}

void ZIPZLib::vCompressInit(BuffersInfo& buffers)
{
    StartCompression(buffers, RAW_DEFLATE_WINDOW_BITS);
}

void ZIPZLib::vDecompressInit(BuffersInfo& buffers)
{
    StartDecompression(buffers, RAW_DEFLATE_WINDOW_BITS);
}

} // namespace VorskCompression
