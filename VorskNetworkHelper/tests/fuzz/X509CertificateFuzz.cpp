// Feeds arbitrary bytes to the ASN.1 decoder and reads a certificate from
// whatever it decodes: a tree of the wrong shape must fail with the
// certificate's own exception, never by reading a node out of range.

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskNetworkHelper/VorskX509Certificate.h>
#include <VorskParser/VorskASNParser.h>
#include <VorskParser/VorskASNTree.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Vorsk::ByteStreamBuf input(std::string_view(reinterpret_cast<const char*>(data), size));
    VorskParser::ASNTree tree;
    VorskParser::ASNParser parser;
    try {
        parser.Parse(input, tree);
    } catch (const Vorsk::BaseException&) {
    }
    try {
        const VorskNetwork::X509Certificate certificate(tree);
        Vorsk::ByteStreamBuf key;
        certificate.GetPublicKeyBitString(key);
        VorskParser::ASNVLongInt serial;
        certificate.GetSerialNumber(serial);
        volatile auto identification = certificate.GetSignatureAlgorithm() + certificate.GetPublicKeyAlgorithm();
        (void)identification;
    } catch (const VorskNetwork::X509CertificateException&) {
    }
    return 0;
}
