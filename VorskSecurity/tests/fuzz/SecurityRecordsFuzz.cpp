// Feeds arbitrary bytes to the readers of identifiers, network identities
// and descriptors (the first byte chooses which). A reader may stop with
// the stream's end-of-data error or, comparing identifiers of equal bytes
// that form no valid SID, with SecurityInvalidSID; whatever it read must
// write back to the bytes it consumed, and must read again the same.

#include <VorskSecurity/VorskObjectSecurityDescriptor.h>
#include <VorskSecurity/VorskSecurityExceptions.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

template <class Record>
void ReadFrom(std::string_view bytes, Record& record)
{
    Vorsk::ByteStreamBuf source(bytes);
    Vorsk::BinaryStream input(source);
    input >> record;
}

template <class Record>
std::string WriteOut(const Record& record)
{
    Vorsk::ByteStreamBuf written;
    Vorsk::BinaryStream output(written);
    output << record;
    return written.Bytes();
}

template <class Record>
void RoundTrip(std::string_view bytes)
{
    Record record;
    ReadFrom(bytes, record);
    const std::string written = WriteOut(record);
    // What was read writes back to bytes that read and write again the
    // same (a descriptor may have dropped duplicates the first time).
    Record copy;
    ReadFrom(written, copy);
    if (WriteOut(copy) != written)
        std::abort();
    if constexpr (!std::is_same_v<Record, VorskSecurity::ObjectSecurityDescriptor>)
        if (record.GetStreamedSize() != written.size())
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 3) {
        case 0: RoundTrip<VorskSecurity::SecurityID>(bytes); break;
        case 1: RoundTrip<VorskSecurity::NetworkID>(bytes); break;
        default: RoundTrip<VorskSecurity::ObjectSecurityDescriptor>(bytes); break;
        }
    } catch (const Vorsk::BinaryStreamException&) {
    } catch (const VorskSecurity::SecurityInvalidSID&) {
    }
    return 0;
}
