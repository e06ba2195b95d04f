/*
 * Gives strings and element counts their form on a BinaryStream: a length first, then the
 * characters as raw bytes. The writing operators pass through WriteStringLength and
 * CheckedByteCount, the reading ones through ReadStringLength and ReadCharacters, so the two sides
 * must change together. Lengths count characters, not bytes, and a size beyond 32 bits raises the
 * put EOF exception.
 */
#include <VorskBase/VorskBinaryStream.h>

#include <VorskBase/VorskException.h>

#include <limits>

namespace Vorsk {

namespace {

// Marks the long form, so a length equal to it cannot use the short one. Length 65534 is written
// as one 16-bit value, 65535 as the mark followed by a 32-bit 65535.
constexpr std::uint16_t LONG_LENGTH_MARK = 0xFFFF;

// Strings are read in steps of at most this many characters, so a length
// that the data does not back fails with the EOF exception after at most
// one step's allocation.
constexpr std::uint32_t READ_STEP = 64 * 1024;

// Replaces the old content of `value`. A length of 150000 is read in steps of 65536, 65536 and
// 18928 characters.
template <class String>
void ReadCharacters(BinaryStream& stream, String& value, std::uint32_t length)
{
    using Char = typename String::value_type;
    value.clear();
    std::uint32_t done = 0;
    while (done < length) {
        const std::uint32_t step = length - done < READ_STEP ? length - done : READ_STEP;
        value.resize(done + step);
        // A step is at most 64K characters, so the byte count cannot overflow 32 bits.
        stream.Read(value.data() + done, step * static_cast<std::uint32_t>(sizeof(Char)));
        done += step;
    }
}

std::uint32_t CheckedByteCount(std::size_t characters, std::size_t width)
{
    // Dividing the limit avoids an overflow in the test itself. With width 2 the largest accepted
    // count is 2147483647 characters.
    if (characters > std::numeric_limits<std::uint32_t>::max() / width)
        throw BinaryStreamPutEOFException();
    return static_cast<std::uint32_t>(characters * width);
}

} // namespace

void WriteStringLength(BinaryStream& stream, std::size_t length)
{
    if (length < LONG_LENGTH_MARK) {
        stream << static_cast<std::uint16_t>(length);
    } else {
        if (length > std::numeric_limits<std::uint32_t>::max())
            throw BinaryStreamPutEOFException();
        stream << LONG_LENGTH_MARK << static_cast<std::uint32_t>(length);
    }
}

// The long form is taken as it comes, even when its value would have fitted the short one.
std::uint32_t ReadStringLength(BinaryStream& stream)
{
    std::uint16_t shortLength;
    stream >> shortLength;
    if (shortLength != LONG_LENGTH_MARK)
        return shortLength;
    std::uint32_t length;
    stream >> length;
    return length;
}

BinaryStream& operator<<(BinaryStream& stream, const std::string& value)
{
    WriteStringLength(stream, value.size());
    if (!value.empty())
        stream.Write(value.data(), CheckedByteCount(value.size(), 1));
    return stream;
}

BinaryStream& operator>>(BinaryStream& stream, std::string& value)
{
    ReadCharacters(stream, value, ReadStringLength(stream));
    return stream;
}

BinaryStream& operator<<(BinaryStream& stream, const std::u16string& value)
{
    WriteStringLength(stream, value.size());
    if (!value.empty())
        stream.Write(value.data(), CheckedByteCount(value.size(), 2));
    return stream;
}

BinaryStream& operator>>(BinaryStream& stream, std::u16string& value)
{
    ReadCharacters(stream, value, ReadStringLength(stream));
    return stream;
}

BinaryStream& operator<<(BinaryStream& stream, const char* value)
{
    // The pointer must not be null and must end in a zero character, as std::string measures it
    // that way.
    return stream << std::string(value);
}

BinaryStream& operator<<(BinaryStream& stream, const char16_t* value)
{
    return stream << std::u16string(value);
}

namespace Detail {

void WriteCount(BinaryStream& stream, std::size_t count)
{
    if (count > std::numeric_limits<std::uint32_t>::max())
        throw BinaryStreamPutEOFException();
    stream << static_cast<std::uint32_t>(count);
}

} // namespace Detail

} // namespace Vorsk
