// The connect record and the result envelope as the instance and its
// clients read them from a pipe, through the reading window with a small
// budget. A record that reads must write back to the bytes it came from.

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
    const std::uint32_t used = window.GetConsumed();
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    stream << record;
    const std::string written = out.Bytes();
    // Each record starts with its one bool, which reads any non-zero byte
    // as true: that byte is compared as what it means.
    std::string expected(bytes.substr(0, used));
    if (!expected.empty() && expected[0] != 0)
        expected[0] = 1;
    if (written != expected)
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
