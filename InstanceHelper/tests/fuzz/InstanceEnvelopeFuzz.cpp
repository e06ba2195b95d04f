// The connect record and the result envelope as the instance and its
// clients read them from a pipe, through the reading window with a small
// budget. A record that reads must write a form that reads back to itself.

#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/ResultDefaultCommand.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

template <class T>
std::string Written(const T& record)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    stream << record;
    return out.Bytes();
}

template <class T>
void RoundTrip(std::string_view bytes)
{
    Vorsk::ByteStreamBuf source(bytes);
    Tolvan::MessageReadingWindow window(source, 1u << 16);
    Vorsk::BinaryStream in(window);
    T record;
    try {
        in >> record;
    } catch (const Vorsk::BinaryStreamException&) {
        return;
    }
    // The bytes read need not be the form a writer makes (any non-zero
    // byte reads as true, a short string may come with the long count's
    // escape), so the check is that what was read writes a record that
    // reads back to itself.
    const std::string written = Written(record);
    Vorsk::ByteStreamBuf again(written);
    Vorsk::BinaryStream reread(again);
    T copy;
    reread >> copy;
    if (Written(copy) != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: RoundTrip<Tolvan::RequestConnect>(bytes); break;
    case 1: RoundTrip<Tolvan::ResultError>(bytes); break;
    default: RoundTrip<Tolvan::ResultDefaultCommand>(bytes); break;
    }
    return 0;
}
