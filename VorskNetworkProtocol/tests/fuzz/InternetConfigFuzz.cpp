// Feeds arbitrary bytes to the settings reader. A read may stop only with
// the stream's end-of-data error, and then leaves its target as it was;
// what it read writes back to bytes that read and write again the same.
// The settings read are asked about a few addresses, so that arbitrary
// exclusion patterns meet the matcher.

#include <VorskNetworkProtocol/VorskInternetConfig.h>

#include <VorskNetworkHelper/VorskURI.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using VorskNetwork::InternetConfig;
using VorskNetwork::URI;

std::string WriteOut(const InternetConfig& config)
{
    Vorsk::ByteStreamBuf written;
    Vorsk::BinaryStream output(written);
    output << config;
    return written.Bytes();
}

bool ReadFrom(std::string_view bytes, InternetConfig& config)
{
    Vorsk::ByteStreamBuf source(bytes);
    Vorsk::BinaryStream input(source);
    try {
        input >> config;
        return true;
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const URI addresses[] = {URI(std::u16string(u"http://intranet.example.lan:8080/a")),
                                    URI(std::u16string(u"ftp://Build7/")), URI(std::u16string(u"https://a.b/"))};
    InternetConfig config(u"before", u"", 0, u"", u"", 1);
    const std::string before = WriteOut(config);
    if (!ReadFrom(std::string_view(reinterpret_cast<const char*>(data), size), config)) {
        if (WriteOut(config) != before)
            std::abort();
        return 0;
    }
    const std::string written = WriteOut(config);
    InternetConfig again(u"", u"", 0, u"", u"", 0);
    if (!ReadFrom(written, again) || WriteOut(again) != written)
        std::abort();
    for (const URI& address : addresses) {
        volatile bool excluded = config.IsURIExcludedFromProxy(address);
        (void)excluded;
    }
    volatile std::size_t agent = config.GenericAgentName().size();
    (void)agent;
    return 0;
}
