#include <Tolvan/CachedDocumentCopy.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCharset/VorskConv.h>

#include <array>

namespace Tolvan::CachedDocumentCopy {

namespace CachedCopyDetail {

void PutWord(Vorsk::BinaryStreamBuf& output, std::uint32_t value)
{
    const std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                            static_cast<std::uint8_t>(value >> 16),
                                            static_cast<std::uint8_t>(value >> 24)};
    output.Write(bytes.data(), 4);
}

std::uint32_t WordAt(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace CachedCopyDetail

void WriteHeader(Vorsk::BinaryStreamBuf& output, std::uint32_t charset)
{
    CachedCopyDetail::PutWord(output, FIRST_MARK);
    CachedCopyDetail::PutWord(output, SECOND_MARK);
    CachedCopyDetail::PutWord(output, charset);
}

void SetCharset(Vorsk::BinaryStreamBuf& copy, std::uint32_t charset)
{
    copy.SeekP(CHARSET_OFFSET);
    CachedCopyDetail::PutWord(copy, charset);
    copy.SeekP(0, Vorsk::BinaryStreamBuf::END);
}

Vorsk::CHARSET ReadHeader(Vorsk::BinaryStreamBuf& copy)
{
    const std::uint32_t start = copy.TellG();
    std::array<std::uint8_t, HEADER_SIZE> header{};
    const std::uint32_t got = copy.Get(header.data(), 8);
    if (got < 8 || CachedCopyDetail::WordAt(header.data()) != FIRST_MARK ||
        CachedCopyDetail::WordAt(header.data() + 4) != SECOND_MARK) {
        copy.SeekG(start);
        return Vorsk::CHARSET_UTF8;
    }
    // A header cut after its marks names no character set.
    if (copy.Get(header.data() + 8, 4) < 4)
        return Vorsk::CHARSET_UTF8;
    const auto charset = static_cast<Vorsk::CHARSET>(CachedCopyDetail::WordAt(header.data() + 8));
    return VorskCharset::Conv::IsImplemented(charset) ? charset : Vorsk::CHARSET_UTF8;
}

} // namespace Tolvan::CachedDocumentCopy
