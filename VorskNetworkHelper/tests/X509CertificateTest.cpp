/*
 * Builds X.509 certificates octet by octet and checks what X509Certificate reads from them. Small
 * encoders nest tag, length and content into larger pieces, and a Fields object holds one finished
 * encoding per certificate field. A test replaces or clears a field, has the whole joined and
 * decoded into a tree, then compares the getters' results or expects an exception. Because each
 * field is already encoded on its own, a test can put in a wrong tag or leave a field out, and the
 * enclosing lengths still come out right.
 */
#include <VorskNetworkHelper/VorskX509Certificate.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskParser/VorskASNParser.h>
#include <VorskParser/VorskASNTree.h>

#include "CertificateTestSupport.h"

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace Vorsk::Testing;
using VorskNetwork::X509Certificate;
using VorskNetwork::X509CertificateException;
using VorskParser::ASNVLongInt;

// ---- DER building ----------------------------------------------------------

std::string Tlv(int identifier, const std::string& content)
{
    // Content under 128 octets has its length in one octet. Longer content gets a first octet of
    // 0x80 plus the number of length octets, then the length with its highest octet first: 141
    // octets give 81 8D, and 300 give 82 01 2C.
    std::string value(1, static_cast<char>(identifier));
    if (content.size() < 0x80) {
        value.push_back(static_cast<char>(content.size()));
    } else {
        std::string octets;
        for (std::size_t rest = content.size(); rest != 0; rest >>= 8)
            octets.insert(octets.begin(), static_cast<char>(rest & 0xFF));
        value.push_back(static_cast<char>(0x80 | octets.size()));
        value += octets;
    }
    return value + content;
}

std::string Sequence(const std::string& content)
{
    return Tlv(0x30, content);
}

std::string Oid(const std::vector<unsigned>& arcs)
{
    std::string content(1, static_cast<char>(arcs[0] * 40 + arcs[1]));
    for (std::size_t i = 2; i < arcs.size(); ++i) {
        // Later arcs are written in groups of seven bits, lowest group last. Only the last octet
        // has its top bit clear, which marks the end of the arc. 113549 gives 0D, then F7 and 86
        // in front of it, so 86 F7 0D.
        std::string arc(1, static_cast<char>(arcs[i] & 0x7F));
        for (unsigned rest = arcs[i] >> 7; rest != 0; rest >>= 7)
            arc.insert(arc.begin(), static_cast<char>(0x80 | (rest & 0x7F)));
        content += arc;
    }
    return Tlv(0x06, content);
}

const std::vector<unsigned> RSA = {1, 2, 840, 113549, 1, 1, 1};
const std::vector<unsigned> SHA1_RSA = {1, 2, 840, 113549, 1, 1, 5};
const std::vector<unsigned> SHA256_RSA = {1, 2, 840, 113549, 1, 1, 11};

// The middle set holds two attributes and the outer ones hold one each, so a reader that flattens
// the name or keeps one attribute per set fails the subject comparison.
std::string Name(const std::string& country, const std::string& commonName)
{
    return Sequence(Tlv(0x31, Sequence(Oid({2, 5, 4, 6}) + Tlv(0x13, country))) +
                    Tlv(0x31, Sequence(Oid({2, 5, 4, 10}) + Tlv(0x0C, "Acme \xC3\xA9")) +
                                  Sequence(Oid({2, 5, 4, 11}) + Tlv(0x13, "Unit"))) +
                    Tlv(0x31, Sequence(Oid({2, 5, 4, 3}) + Tlv(0x0C, commonName))));
}

// The fields of a test certificate, each as its DER encoding.
struct Fields {
    // The encoded number is one less than the version it stands for, so 2 here is read as version
    // 3.
    std::string version = Tlv(0xA0, Tlv(0x02, std::string(1, '\x02')));
    std::string serial = Tlv(0x02, Bytes({0x01, 0x02, 0x03}));
    std::string signature = Sequence(Oid(SHA1_RSA) + Bytes({0x05, 0x00}));
    std::string issuer = Name("FR", "Issuer CA");
    // One time of each kind: tag 0x17 with a two-digit year and tag 0x18 with a four-digit year,
    // so both readings are exercised by the default certificate.
    std::string validity = Sequence(Tlv(0x17, "990101120000Z") + Tlv(0x18, "20500101000000Z"));
    std::string subject = Name("DE", "Subject");
    std::string keyAlgorithm = Sequence(Oid(RSA) + Bytes({0x05, 0x00}));
    // The first content octet of a bit string counts the unused bits at its end; it is zero here,
    // so all 140 octets that follow are key.
    std::string key = Tlv(0x03, std::string(1, '\0') + std::string(140, '\x5A'));
    std::string extensions = Tlv(0xA3, Sequence(Sequence(Oid({2, 5, 29, 19}) + Tlv(0x04, Bytes({0x30, 0x00})))));
};

// The signature algorithm goes in twice, inside the signed part and after it, so changing that
// field keeps both places equal. The signature value is fixed octets, not computed from the
// content.
std::string Certificate(const Fields& f)
{
    const std::string toBeSigned = Sequence(f.version + f.serial + f.signature + f.issuer + f.validity + f.subject +
                                            Sequence(f.keyAlgorithm + f.key) + f.extensions);
    return Sequence(toBeSigned + f.signature + Tlv(0x03, Bytes({0x00, 0x01, 0x02})));
}

X509Certificate Read(const Fields& fields)
{
    return X509Certificate(VorskNetwork::Testing::DecodeDer(Certificate(fields)));
}

ASNVLongInt SerialOf(const X509Certificate& certificate)
{
    ASNVLongInt serial;
    certificate.GetSerialNumber(serial);
    return serial;
}

// ---- Tests ------------------------------------------------------------------

TEST(X509CertificateTest, ReadsTheFieldsOfAVersion3Certificate)
{
    const X509Certificate certificate = Read(Fields());
    EXPECT_EQ(certificate.GetVersion(), 3);
    // The serial is encoded in three octets but read back as four; the zero in front leaves its
    // value unchanged.
    EXPECT_EQ(Hex(SerialOf(certificate).GetOctets()), "00 01 02 03");
    EXPECT_EQ(certificate.GetSignatureAlgorithm(), X509Certificate::SHA1_WITH_RSA_ENCRYPTION);
    EXPECT_EQ(certificate.GetPublicKeyAlgorithm(), X509Certificate::RSA_ENCRYPTION);
    EXPECT_EQ(certificate.GetPublicKeyAlgorithmIdentifier(), (std::vector<std::int32_t>{1, 2, 840, 113549, 1, 1, 1}));

    // A 1024-bit RSA key: an RSAPublicKey of 140 octets, no unused bits.
    Vorsk::ByteStreamBuf key;
    // The octet already in the buffer must survive, which shows that the key is appended to the
    // target and does not replace its content.
    key.Put("x", 1);
    certificate.GetPublicKeyBitString(key);
    EXPECT_EQ(key.Bytes(), "x" + std::string(140, '\x5A'));
    // The size is in bits: 140 octets times 8.
    EXPECT_EQ(certificate.GetPublicKey().size(), 1120u);

    using Attribute = X509Certificate::NameAttribute;
    const X509Certificate::DistinguishedName subject = {
        {Attribute{{2, 5, 4, 6}, u"DE"}},
        {Attribute{{2, 5, 4, 10}, u"Acme \u00E9"}, Attribute{{2, 5, 4, 11}, u"Unit"}},
        {Attribute{{2, 5, 4, 3}, u"Subject"}},
    };
    EXPECT_EQ(certificate.GetSubject(), subject);
    ASSERT_EQ(certificate.GetIssuer().size(), 3u);
    EXPECT_EQ(certificate.GetIssuer()[2][0].value, u"Issuer CA");

    // Year 99 is taken as 1999: 915148800 for midnight on 1 January, plus 43200 for twelve hours.
    EXPECT_EQ(certificate.GetNotBeforeSeconds(), 915192000);
    EXPECT_EQ(certificate.GetNotBefore().UTCTime(), 915192000);
    // 2050 lies beyond DateTime's range: the exact time and the last second.
    EXPECT_EQ(certificate.GetNotAfterSeconds(), 2524608000);
    EXPECT_EQ(certificate.GetNotAfter().UTCTime(), INT32_MAX);
}

TEST(X509CertificateTest, TheVersionFieldShiftsTheFieldsWhenPresent)
{
    Fields version1;
    // An empty field adds nothing to the encoding, so the serial number becomes the first element
    // and every later field moves up by one.
    version1.version.clear();
    version1.extensions.clear();
    const X509Certificate first = Read(version1);
    EXPECT_EQ(first.GetVersion(), 1);
    EXPECT_EQ(Hex(SerialOf(first).GetOctets()), "00 01 02 03");

    // The default version encoded anyway (allowed in BER) still lines up.
    Fields explicitDefault;
    explicitDefault.version = Tlv(0xA0, Bytes({0x02, 0x01, 0x00}));
    const X509Certificate second = Read(explicitDefault);
    EXPECT_EQ(second.GetVersion(), 1);
    EXPECT_EQ(second.GetSignatureAlgorithm(), X509Certificate::SHA1_WITH_RSA_ENCRYPTION);

    Fields version2;
    version2.version = Tlv(0xA0, Bytes({0x02, 0x01, 0x01}));
    EXPECT_EQ(Read(version2).GetVersion(), 2);
}

TEST(X509CertificateTest, SerialNumbersOfAnyLength)
{
    Fields shortSerial;
    // The serial is signed, in two's complement: FF 00 is -256, not 65280.
    shortSerial.serial = Tlv(0x02, Bytes({0xFF, 0x00}));
    EXPECT_EQ(SerialOf(Read(shortSerial)), ASNVLongInt(std::int64_t{-256}));

    // Twenty octets do not fit a 64-bit integer. The leading zero keeps the number positive,
    // because the next octet, 8F, has its top bit set.
    const std::string twenty = Bytes({0x00, 0x8F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78, 0x87,
                                      0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0, 0x0F, 0x1E, 0x2D});
    Fields longSerial;
    longSerial.serial = Tlv(0x02, twenty);
    const X509Certificate certificate = Read(longSerial);
    Vorsk::ByteStreamBuf octets(twenty);
    EXPECT_EQ(SerialOf(certificate), ASNVLongInt(octets));
    EXPECT_EQ(SerialOf(certificate).GetOctets(), twenty);

    // Copying the serial number into the certificate's own copy is harmless.
    X509Certificate copy(certificate);
    ASNVLongInt serial = SerialOf(copy);
    // The target already holds these twenty octets, so this read has to replace them; appending
    // would give forty.
    copy.GetSerialNumber(serial);
    EXPECT_EQ(serial.GetOctets(), twenty);
}

TEST(X509CertificateTest, RecognisesItsObjectIdentifiers)
{
    struct Case {
        std::vector<unsigned> arcs;
        X509Certificate::Identification identification;
    };
    // The two families match differently. An extra arc after an RSA identifier makes it
    // unrecognized, while 2.5.4.3.7 still counts as the common name. A prefix that is too short,
    // such as 2.5.4, matches nothing.
    const Case cases[] = {
        {RSA, X509Certificate::RSA_ENCRYPTION},
        {{1, 2, 840, 113549, 1, 1, 4}, X509Certificate::MD5_WITH_RSA_ENCRYPTION},
        {SHA1_RSA, X509Certificate::SHA1_WITH_RSA_ENCRYPTION},
        {{1, 2, 840, 113549, 1, 1, 6}, X509Certificate::RSA_OAEP_ENCRYPTION_SET},
        {SHA256_RSA, X509Certificate::UNRECOGNIZED},
        {{1, 2, 840, 113549, 1, 1, 5, 0}, X509Certificate::UNRECOGNIZED},
        {{1, 2, 840, 113549, 1, 2, 5}, X509Certificate::UNRECOGNIZED},
        {{2, 5, 4, 3}, X509Certificate::COMMON_NAME},
        {{2, 5, 4, 3, 7}, X509Certificate::COMMON_NAME},
        {{2, 5, 4, 4}, X509Certificate::SURNAME},
        {{2, 5, 4, 6}, X509Certificate::COUNTRY_NAME},
        {{2, 5, 4, 7}, X509Certificate::LOCALITY_NAME},
        {{2, 5, 4, 8}, X509Certificate::STATE_OR_PROVINCE_NAME},
        {{2, 5, 4, 10}, X509Certificate::ORGANIZATION_NAME},
        {{2, 5, 4, 11}, X509Certificate::ORGANIZATIONAL_UNIT_NAME},
        {{2, 5, 4, 5}, X509Certificate::UNRECOGNIZED},
        {{2, 5, 4}, X509Certificate::UNRECOGNIZED},
        {{1, 3, 101, 112}, X509Certificate::UNRECOGNIZED},
    };
    for (const Case& c : cases) {
        Fields fields;
        // Both algorithms get the same identifier and no parameters, so each case goes through
        // both getters and also shows that the parameters may be absent.
        fields.signature = Sequence(Oid(c.arcs));
        fields.keyAlgorithm = Sequence(Oid(c.arcs));
        const X509Certificate certificate = Read(fields);
        EXPECT_EQ(certificate.GetSignatureAlgorithm(), c.identification) << c.arcs.size();
        EXPECT_EQ(certificate.GetPublicKeyAlgorithm(), c.identification) << c.arcs.size();
    }
}

TEST(X509CertificateTest, KeysWithUnusedBitsKeepTheirLastByte)
{
    Fields fields;
    // Four bits of the last octet are declared unused, yet F0 must come back whole, neither
    // shifted nor dropped.
    fields.key = Tlv(0x03, Bytes({0x04, 0xA5, 0xF0}));
    Vorsk::ByteStreamBuf key;
    Read(fields).GetPublicKeyBitString(key);
    EXPECT_EQ(Hex(key.Bytes()), "A5 F0");

    // Only the count of unused bits is present: a valid key of no octets, which reads as empty and
    // does not throw.
    fields.key = Tlv(0x03, Bytes({0x00}));
    Vorsk::ByteStreamBuf empty;
    Read(fields).GetPublicKeyBitString(empty);
    EXPECT_TRUE(empty.Bytes().empty());
}

TEST(X509CertificateTest, RefusesTreesOfAnotherShape)
{
    // From an empty tree to a sequence that holds only an empty sequence, each shape must be
    // refused in the constructor.
    EXPECT_THROW(X509Certificate(VorskParser::ASNTree()), X509CertificateException);
    EXPECT_THROW(X509Certificate(VorskNetwork::Testing::DecodeDer(Bytes({0x02, 0x01, 0x01}))), X509CertificateException);
    EXPECT_THROW(X509Certificate(VorskNetwork::Testing::DecodeDer(Bytes({0x30, 0x00}))), X509CertificateException);
    EXPECT_THROW(X509Certificate(VorskNetwork::Testing::DecodeDer(Sequence(Sequence("")))), X509CertificateException);

    // Each entry starts from the valid defaults and spoils one field, so a refusal can be traced
    // to that field. The size must cover the highest index used below.
    std::vector<Fields> broken(9);
    broken[0].version = Tlv(0xA0, Tlv(0x04, "v3"));                     // version not an integer
    broken[1].serial = Tlv(0x04, "12");                                 // serial not an integer
    broken[2].serial = Bytes({0x02, 0x00});                             // serial empty (NULL)
    broken[3].signature = Sequence(Bytes({0x05, 0x00}));                // algorithm not an identifier
    broken[4].validity = Sequence(Tlv(0x17, "990101120000Z"));          // one time only
    broken[5].key = Tlv(0x04, "key");                                   // key not a bit string
    broken[6].subject = Tlv(0x13, "CN=x");                              // name not a sequence
    broken[7].keyAlgorithm = Oid(RSA);                                  // algorithm not a sequence
    broken[8].issuer = Sequence(Tlv(0x31, Sequence(Tlv(0x13, "x"))));  // attribute without type
    for (std::size_t i = 0; i < broken.size(); ++i)
        EXPECT_THROW(Read(broken[i]), X509CertificateException) << i;

    // The to-be-signed part cut short after its subject.
    Fields fields;
    const std::string toBeSigned = Sequence(fields.version + fields.serial + fields.signature + fields.issuer +
                                            fields.validity + fields.subject);
    // The message is checked as well as the type, hence the explicit catch. The outer sequence
    // also lacks its algorithm and signature, but the missing key is what must be reported.
    try {
        X509Certificate certificate(VorskNetwork::Testing::DecodeDer(Sequence(toBeSigned)));
        FAIL() << "no error";
    } catch (const X509CertificateException& e) {
        EXPECT_EQ(e.WhatUtf8(), "The certificate has no valid subject public key.");
    }
}

TEST(X509CertificateTest, CertificatesAreCountedAndCopied)
{
    Vorsk::SmartPtr<X509Certificate> held = new X509Certificate(Read(Fields()));
    EXPECT_EQ(held->NbRef(), 1);
    // The count belongs to the object and not to its content, so a copy starts at zero even though
    // its source is held once.
    X509Certificate copy(*held);
    EXPECT_EQ(copy.NbRef(), 0);
    EXPECT_EQ(copy.GetSubject(), held->GetSubject());

    Fields version1;
    version1.version.clear();
    version1.extensions.clear();
    // Starting from a version 1 certificate makes the later version 3 proof that the content was
    // replaced.
    X509Certificate assigned = Read(version1);
    // With one reference taken beforehand, a count of 1 after the assignment shows that assigning
    // does not reset it to zero as a new copy would have.
    assigned.AddRef();
    assigned = *held;
    EXPECT_EQ(assigned.NbRef(), 1);
    EXPECT_EQ(assigned.GetVersion(), 3);
    EXPECT_EQ(SerialOf(assigned), SerialOf(*held));
    // The holder lets go while the copy and the assigned certificate still exist, so their
    // destructors run after it and must not depend on it.
    held.Reset();
}

} // namespace
