// Compressed RTF: the decoder and the platform's decompressing stream.

#include <PlatformMAPI/CompressedRTF.h>

#include "ComObject.h"

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPIFunctions.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace Platform {

namespace {

// Needs four bytes from the offset on. Open checks for a whole header before its first call, so
// its offsets 0 to 12 are covered. The bytes 01 02 00 00 give 0x0201, which is 513.
std::uint32_t LittleEndian32(const std::string& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    // Goes from the highest byte down. The cast to an unsigned byte keeps a char of 0x80 or more
    // from sign-extending into the bits above it.
    for (int index = 3; index >= 0; --index)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(index)]);
    return value;
}

// The decoder as a read-only stream; seeks are not offered.
class CompressedRTFStream : public MailModel::ComObject<IStream> {
public:
    explicit CompressedRTFStream(CompressedRTFDecoder decoder) : m_Decoder(std::move(decoder)) {}

    HRESULT Read(void* bytes, std::uint32_t count, std::uint32_t* read) override
    {
        // Bytes decoded before damage was met are still reported and still move the position, even
        // though the result is then an error.
        std::uint32_t produced = 0;
        const HRESULT result = m_Decoder.Read(static_cast<std::uint8_t*>(bytes), count, produced);
        m_Position += produced;
        if (read != nullptr)
            *read = produced;
        return result;
    }
    HRESULT Write(const void*, std::uint32_t, std::uint32_t*) override { return STG_E_ACCESSDENIED; }
    HRESULT Seek(LARGE_INTEGER move, std::uint32_t origin, ULARGE_INTEGER* position) override
    {
        // Only the position itself can be asked for.
        if (move.QuadPart != 0 || origin != STREAM_SEEK_CUR)
            return STG_E_INVALIDFUNCTION;
        if (position != nullptr)
            position->QuadPart = m_Position;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(std::uint32_t) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, std::uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, std::uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* status, std::uint32_t) override
    {
        if (status == nullptr)
            return STG_E_INVALIDPOINTER;
        // Zeroing first leaves the name pointer null whatever the flag asks for, so the caller has
        // no name to free.
        std::memset(status, 0, sizeof *status);
        status->type = STGTY_STREAM;
        status->cbSize.QuadPart = m_Decoder.RawSize();
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    bool Answers(REFIID iid) const override { return AnyOf(iid, {IID_IStream, IID_ISequentialStream}); }

    CompressedRTFDecoder m_Decoder;
    std::uint64_t m_Position = 0;
};

} // namespace

// The text the dictionary starts with. References early in the data may point into it, so each
// character and its place matter: one changed or added byte would make such references copy the
// wrong text.
const std::string& CompressedRTFDecoder::Prefix()
{
    static const std::string prefix =
        "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
        "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
        "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
    return prefix;
}

std::uint32_t CompressedRTFDecoder::Crc(const std::uint8_t* bytes, std::size_t size)
{
    // zlib's CRC inverts before and after; this form does neither.
    uLong crc = 0xFFFFFFFFu;
    // Starting zlib at all ones makes its own first inversion yield zero, and the final complement
    // undoes its last one. For empty input the loop does not run and the result is 0. The mask
    // matters where uLong has 64 bits.
    while (size > 0) {
        // zlib takes the length as a uInt, so larger input goes in pieces of at most 1 GiB.
        // Passing the last result back in continues the same checksum.
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        size -= chunk;
    }
    return static_cast<std::uint32_t>(~crc & 0xFFFFFFFFu);
}

// Starts from a fresh decoder and sets its members only once the checks have passed, so a failed
// call leaves nothing behind from this input or from an earlier one.
HRESULT CompressedRTFDecoder::Open(std::string compressed)
{
    *this = CompressedRTFDecoder();
    if (compressed.size() < HEADER_SIZE)
        return MAPI_E_CORRUPT_DATA;
    const std::uint32_t compressedSize = LittleEndian32(compressed, 0);
    const std::uint32_t rawSize = LittleEndian32(compressed, 4);
    const std::uint32_t magic = LittleEndian32(compressed, 8);
    const std::uint32_t crc = LittleEndian32(compressed, 12);
    // The compressed size counts the header's last 12 bytes and the data.
    if (compressedSize < HEADER_SIZE - 4 || compressedSize - (HEADER_SIZE - 4) > compressed.size() - HEADER_SIZE)
        return MAPI_E_CORRUPT_DATA;
    // The check above has shown the field to be at least 12, so this cannot wrap. A field of 20
    // gives 8 data bytes; input after those is left out of m_Data.
    const std::size_t dataSize = compressedSize - (HEADER_SIZE - 4);
    if (magic == MAGIC_COMPRESSED) {
        // The checksum covers just the data after the header. In the uncompressed form the field
        // is not looked at.
        if (Crc(reinterpret_cast<const std::uint8_t*>(compressed.data()) + HEADER_SIZE, dataSize) != crc)
            return MAPI_E_CORRUPT_DATA;
        m_Compressed = true;
    } else if (magic != MAGIC_UNCOMPRESSED) {
        return MAPI_E_CORRUPT_DATA;
    }
    m_Data = compressed.substr(HEADER_SIZE, dataSize);
    m_RawSize = rawSize;
    m_Ended = false;
    const std::string& prefix = Prefix();
    std::memcpy(m_Dictionary.data(), prefix.data(), prefix.size());
    m_WritePosition = m_Written = static_cast<std::uint32_t>(prefix.size());
    return S_OK;
}

// Literals and copied bytes both pass through here, so later references can point at either. The
// write position wraps to the start, while m_Written stops at the dictionary's size and from then
// on tells that every place holds data.
void CompressedRTFDecoder::Emit(std::uint8_t byte)
{
    m_Dictionary[m_WritePosition] = byte;
    m_WritePosition = (m_WritePosition + 1) % DICTIONARY_SIZE;
    m_Written = std::min(m_Written + 1, DICTIONARY_SIZE);
    ++m_Produced;
}

// Gives one byte of output. False means either the end or damage, and m_Damaged tells which, so
// Read must look at it afterwards.
bool CompressedRTFDecoder::Next(std::uint8_t& byte)
{
    // The raw size from the header caps the output, even in the middle of a copy. What follows in
    // the data is then not examined.
    if (m_Ended || m_Produced >= m_RawSize) {
        m_Ended = true;
        return false;
    }
    if (!m_Compressed) {
        if (m_Position >= m_Data.size()) {
            m_Ended = true;
            return false;
        }
        byte = static_cast<std::uint8_t>(m_Data[m_Position++]);
        ++m_Produced;
        return true;
    }
    while (m_CopyLeft == 0) {
        if (m_ControlBits == 0) {
            if (m_Position >= m_Data.size()) {
                m_Ended = true;
                return false;
            }
            // One control byte describes the next eight items, lowest bit first. 0x05 means
            // reference, literal, reference, then five literals.
            m_Control = static_cast<std::uint8_t>(m_Data[m_Position++]);
            m_ControlBits = 8;
        }
        const bool reference = (m_Control & 1) != 0;
        m_Control >>= 1;
        --m_ControlBits;
        if (!reference) {
            if (m_Position >= m_Data.size()) {
                m_Ended = true;
                return false;
            }
            byte = static_cast<std::uint8_t>(m_Data[m_Position++]);
            Emit(byte);
            return true;
        }
        if (m_Position + 2 > m_Data.size()) {
            m_Damaged = true;
            return false;
        }
        // The reference has its high byte first, unlike the header's fields. The bytes 01 23 give
        // 0x0123: offset 0x012, which is 18, and a length of 3 + 2 = 5.
        const std::uint32_t word = (static_cast<std::uint32_t>(static_cast<std::uint8_t>(m_Data[m_Position])) << 8) |
                                   static_cast<std::uint8_t>(m_Data[m_Position + 1]);
        m_Position += 2;
        const std::uint32_t offset = word >> 4;
        // A reference to the very place written next is the end mark; its length bits are ignored.
        if (offset == m_WritePosition) {
            m_Ended = true;
            return false;
        }
        m_CopyOffset = offset;
        m_CopyLeft = (word & 0xF) + 2;
    }
    // Before the dictionary wraps, only its first m_Written bytes hold data.
    if (m_Written < DICTIONARY_SIZE && m_CopyOffset >= m_Written) {
        m_Damaged = true;
        return false;
    }
    // One byte is copied per call and written back before the next is read, so a copy may overlap
    // its own output. With the write position at 300, offset 299 and length 5 repeat the byte at
    // 299 five times.
    byte = m_Dictionary[m_CopyOffset];
    m_CopyOffset = (m_CopyOffset + 1) % DICTIONARY_SIZE;
    --m_CopyLeft;
    Emit(byte);
    return true;
}

// S_FALSE tells that the data ended before the count was reached. Damage lasts: later calls
// produce nothing and return the error again until Open resets the decoder.
HRESULT CompressedRTFDecoder::Read(std::uint8_t* bytes, std::uint32_t count, std::uint32_t& produced)
{
    produced = 0;
    while (produced < count && !m_Damaged && Next(bytes[produced]))
        ++produced;
    if (m_Damaged)
        return MAPI_E_CORRUPT_DATA;
    return produced < count ? S_FALSE : S_OK;
}

// The export mark is repeated here: GCC takes the visibility of a C function
// defined inside a namespace from this definition, not from the header.
extern "C" PLATFORMMAPI_EXPORT HRESULT WrapCompressedRTFStream(IStream* compressed, std::uint32_t flags,
                                                               IStream** uncompressed)
{
    if (compressed == nullptr || uncompressed == nullptr)
        return E_INVALIDARG;
    *uncompressed = nullptr;
    // Read only: writing RTF back is not offered.
    if (flags & MAPI_MODIFY)
        return MAPI_E_NO_SUPPORT;
    std::string bytes;
    char block[65536];
    for (;;) {
        std::uint32_t read = 0;
        const HRESULT result = compressed->Read(block, sizeof block, &read);
        if (FAILED(result))
            return result;
        // A short read is still appended, and only a read of zero bytes ends the loop, so a source
        // may deliver in pieces of whatever size.
        bytes.append(block, read);
        if (read == 0)
            break;
    }
    CompressedRTFDecoder decoder;
    // Header and checksum faults surface here, before a stream exists. A broken reference inside
    // the data shows only when the stream is read.
    const HRESULT opened = decoder.Open(std::move(bytes));
    if (FAILED(opened))
        return opened;
    return (new CompressedRTFStream(std::move(decoder)))->HandOut(uncompressed);
}

} // namespace Platform
