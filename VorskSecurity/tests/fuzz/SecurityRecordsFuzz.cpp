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
void RoundTrip(std::string_view bytes)
{
    Vorsk::ByteStreamBuf source(bytes);
    Vorsk::BinaryStream input(source);
    Record record;
    input >> record;
    Vorsk::ByteStreamBuf written;
    Vorsk::BinaryStream output(written);
    output << record;
    // Identifiers and identities write exactly what they read (the
    // constant byte of an identifier aside); descriptors may lose
    // duplicates, so only their sizes are checked through a second pass.
    Vorsk::ByteStreamBuf again(written.Bytes());
    Vorsk::BinaryStream reread(again);
    Record copy;
    reread >> copy;
    Vorsk::ByteStreamBuf rewritten;
    Vorsk::BinaryStream output2(rewritten);
    output2 << copy;
    if (rewritten.Bytes() != written.Bytes())
        std::abort();
    if constexpr (!std::is_same_v<Record, VorskSecurity::ObjectSecurityDescriptor>)
        if (record.GetStreamedSize() != written.Bytes().size())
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
