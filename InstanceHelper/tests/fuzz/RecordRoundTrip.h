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

} // namespace Tolvan::Fuzzing
