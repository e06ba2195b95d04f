#pragma once
// What the instance records' fuzz targets check of a reader: it stops
// cleanly on any bytes, and what it read writes a form that reads back to
// itself. The bytes read need not be the form a writer makes (any non-zero
// byte reads as true, a short string may come with the long count's
// escape), so the check starts from what was read.

#include <InstanceHelper/MessageReadingWindow.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace Tolvan::Fuzzing {

// A budget well above the inputs, so the readers' own limits are what the
// fuzzer meets first.
inline constexpr std::uint32_t BUDGET = 1u << 20;

template <class T>
std::string Written(const T& record)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    stream << record;
    return out.Bytes();
}

// Reads through the reading window; false when the reader stopped with a
// stream error (or, for the section records, the configuration's own).
template <class T>
bool Read(std::string_view bytes, T& record)
{
    Vorsk::ByteStreamBuf source(bytes);
    MessageReadingWindow window(source, BUDGET);
    Vorsk::BinaryStream in(window);
    try {
        in >> record;
    } catch (const Vorsk::BinaryStreamException&) {
        return false;
    }
    return true;
}

template <class T>
void RoundTrip(std::string_view bytes)
{
    T record;
    if (!Read(bytes, record))
        return;
    const std::string written = Written(record);
    T copy;
    if (!Read(written, copy) || Written(copy) != written)
        std::abort();
}

// For records whose reader builds other objects than the writer takes
// (results read into client copies): `rewrite` makes the writer's bytes
// from what was read, and the bytes rewritten from their own reading must
// be the same.
template <class T, class Rewrite>
void RoundTripVia(std::string_view bytes, Rewrite rewrite)
{
    T record;
    if (!Read(bytes, record))
        return;
    const std::string written = rewrite(record);
    T again;
    if (!Read(written, again) || rewrite(again) != written)
        std::abort();
}

using Reader = void (*)(std::string_view);

// The fuzzer's entry: the first byte picks the reader, the rest is its input.
template <std::size_t N>
int Dispatch(const std::uint8_t* data, std::size_t size, const Reader (&readers)[N])
{
    if (size == 0)
        return 0;
    readers[data[0] % N](std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}

} // namespace Tolvan::Fuzzing
