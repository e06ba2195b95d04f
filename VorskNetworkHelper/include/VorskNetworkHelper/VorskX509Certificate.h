#pragma once
// X509Certificate: the fields of an X.509 certificate, read from the ASN.1
// tree of its DER bytes (VorskParser::ASNParser).
//
// The TLS client decodes each certificate of a server's Certificate message
// into a tree, builds one certificate per tree and writes the first one's
// subject public key into its key exchange with GetPublicKeyBitString. The
// certificate keeps copies of its fields, so the tree may be released once
// it is built. Besides the version, serial number, algorithms and public
// key, it reads the issuer, the validity period and the subject; it does
// not read the unique identifiers, the extensions or the signature.
//
// A counted object (NbRef, AddRef, Release: the last Release deletes it),
// complete after construction and unchanged afterwards except through
// assignment, so a finished certificate may be read from several threads.

#include <VorskNetworkHelper/VorskNetworkHelperExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskParser/VorskASNVLongInt.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VorskParser {
class ASNTree;
class BaseASNNode;
} // namespace VorskParser

namespace VorskNetwork {

// A tree that does not hold a certificate of the expected structure.
VORSK_DECLARE_EXCEPTION(X509CertificateException, Vorsk::Exception);

class VORSKNETWORKHELPER_EXPORT X509Certificate {
public:
    // The object identifiers the class recognises.
    enum Identification : std::int32_t {
        UNRECOGNIZED = 0,
        RSA_ENCRYPTION = 1,           // 1.2.840.113549.1.1.1
        MD5_WITH_RSA_ENCRYPTION = 2,  // 1.2.840.113549.1.1.4
        SHA1_WITH_RSA_ENCRYPTION = 3, // 1.2.840.113549.1.1.5
        RSA_OAEP_ENCRYPTION_SET = 4,  // 1.2.840.113549.1.1.6
        COMMON_NAME = 5,              // 2.5.4.3
        SURNAME = 6,                  // 2.5.4.4
        COUNTRY_NAME = 7,             // 2.5.4.6
        LOCALITY_NAME = 8,            // 2.5.4.7
        STATE_OR_PROVINCE_NAME = 9,   // 2.5.4.8
        ORGANIZATION_NAME = 10,       // 2.5.4.10
        ORGANIZATIONAL_UNIT_NAME = 11 // 2.5.4.11
    };

    // The arcs of an object identifier.
    using ObjectIdentifier = std::vector<std::int32_t>;

    // One attribute of a name: its type and, when the value is a character
    // string, its text (empty for a value of another kind).
    struct NameAttribute {
        ObjectIdentifier type;
        std::u16string value;

        friend bool operator==(const NameAttribute&, const NameAttribute&) = default;
    };
    // The attributes of one relative distinguished name (usually one).
    using RelativeDistinguishedName = std::vector<NameAttribute>;
    // A name: its relative distinguished names in encoded order.
    using DistinguishedName = std::vector<RelativeDistinguishedName>;

    // Reads the certificate that is the first top-level node of `tree`.
    // Raises X509CertificateException when the tree does not hold one.
    explicit X509Certificate(const VorskParser::ASNTree& tree);
    // A copy starts with a count of 0; assignment keeps the target's count.
    X509Certificate(const X509Certificate& other);
    X509Certificate& operator=(const X509Certificate& other);
    ~X509Certificate();

    std::int32_t NbRef() const noexcept { return m_RefCount; }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept;

    // 1, 2 or 3: the encoded version number plus one; 1 without the field.
    std::int32_t GetVersion() const { return m_Version; }
    void GetSerialNumber(VorskParser::ASNVLongInt& serialNumber) const;
    Identification GetSignatureAlgorithm() const { return GetIdentification(m_SignatureAlgorithm); }
    Identification GetPublicKeyAlgorithm() const { return GetIdentification(m_PublicKeyAlgorithm); }
    // Appends the subject public key's bytes to `buffer` (its last byte
    // whole when the bit count is not a multiple of 8).
    void GetPublicKeyBitString(Vorsk::BinaryStreamBuf& buffer) const;

    const ObjectIdentifier& GetSignatureAlgorithmIdentifier() const { return m_SignatureAlgorithm; }
    const ObjectIdentifier& GetPublicKeyAlgorithmIdentifier() const { return m_PublicKeyAlgorithm; }
    const Vorsk::BitVector& GetPublicKey() const { return m_PublicKey; }
    const DistinguishedName& GetIssuer() const { return m_Issuer; }
    const DistinguishedName& GetSubject() const { return m_Subject; }
    // The validity period. Vorsk::DateTime holds 1970 to 2038 only: earlier
    // times give 0 and later ones 2038-01-19 03:14:07 UTC. The Seconds forms
    // give the exact times, in seconds since 1970-01-01 00:00:00 UTC.
    Vorsk::DateTime GetNotBefore() const;
    Vorsk::DateTime GetNotAfter() const;
    std::int64_t GetNotBeforeSeconds() const { return m_NotBefore; }
    std::int64_t GetNotAfterSeconds() const { return m_NotAfter; }

private:
    static Identification GetIdentification(const ObjectIdentifier& arcs);

    void ReadName(const VorskParser::BaseASNNode& node, DistinguishedName& name, const char16_t* field);
    void ReadValidity(const VorskParser::BaseASNNode& node);

    Vorsk::SPRefCounter m_RefCount;
    std::int32_t m_Version = 1;
    VorskParser::ASNVLongInt m_SerialNumber;
    ObjectIdentifier m_SignatureAlgorithm;
    ObjectIdentifier m_PublicKeyAlgorithm;
    Vorsk::BitVector m_PublicKey;
    DistinguishedName m_Issuer;
    DistinguishedName m_Subject;
    std::int64_t m_NotBefore = 0;
    std::int64_t m_NotAfter = 0;
};

} // namespace VorskNetwork
