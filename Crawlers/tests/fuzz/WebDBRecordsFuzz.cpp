// Decodes arbitrary bytes as a stored record of the web tables: the first
// byte chooses the key or one of the four values, the rest is the record.
// A record that ends early or claims more than it holds must end in the
// library's error, never in a read past its bytes; a record that decodes
// must encode to a record that decodes to the same value.

#include <Crawlers/WebDBAlias.h>
#include <Crawlers/WebDBInProcess.h>
#include <Crawlers/WebDBNotIndexed.h>
#include <Crawlers/WebDBToDownloadURIs.h>

#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

template <class Traits, class Value>
void RoundTrip(const std::uint8_t* data, std::size_t size)
{
    // Bytes of their own, so that the sanitizer sees any read past them.
    const std::vector<std::uint8_t> record(data, data + size);
    Value value{};
    try {
        const std::uint32_t taken = Traits::Read(value, record.data(), static_cast<std::uint32_t>(record.size()));
        if (taken > record.size())
            std::abort();
    } catch (const Vorsk::BaseException&) {
        return;
    }
    std::vector<std::uint8_t> encoded(Traits::Size(value));
    Traits::Write(value, encoded.data(), static_cast<std::uint32_t>(encoded.size()));
    Value again{};
    if (Traits::Read(again, encoded.data(), static_cast<std::uint32_t>(encoded.size())) != encoded.size() ||
        !(again == value))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0] % 5;
    ++data;
    --size;
    switch (choice) {
    case 0:
        RoundTrip<Tolvan::WebDBAlias::DocumentInfoTraits, Tolvan::WebDBAlias::DocumentInfo>(data, size);
        break;
    case 1:
        RoundTrip<Tolvan::WebDBInProcess::DocumentInfoTraits, Tolvan::WebDBInProcess::DocumentInfo>(data, size);
        break;
    case 2:
        RoundTrip<Tolvan::WebDBNotIndexed::DocumentInfoTraits, Tolvan::WebDBNotIndexed::DocumentInfo>(data, size);
        break;
    case 3:
        RoundTrip<Tolvan::WebDBToDownloadURIs::DataTraits, Tolvan::WebDBToDownloadURIs::Data>(data, size);
        break;
    default:
        RoundTrip<VorskBTree::BTreeTraitsT<Tolvan::WebDBKey>, Tolvan::WebDBKey>(data, size);
        break;
    }
    return 0;
}
