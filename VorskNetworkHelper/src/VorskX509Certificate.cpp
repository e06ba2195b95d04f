/*
 * Turns a decoded ASN.1 tree into the fields of a certificate. The constructor walks the
 * to-be-signed part by child position and leaves names and validity to ReadName and ReadValidity.
 * These reads go through Child and Primitive, which check a node's shape and type before its value
 * is used and report a mismatch as X509CertificateException. Validity is kept as 64-bit seconds
 * and narrowed to DateTime when a getter asks for it. GetIdentification works apart from the parse
 * and maps the arcs of an object identifier to a constant.
 */
#include <VorskNetworkHelper/VorskX509Certificate.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskParser/VorskASNNode.h>
#include <VorskParser/VorskASNTree.h>

#include <algorithm>
#include <limits>
#include <string>

namespace VorskNetwork {

VORSK_DEFINE_EXCEPTION(X509CertificateException)

namespace {

using VorskParser::BaseASNNode;
using NodePtr = Vorsk::SmartPtr<BaseASNNode>;

// Does not return, so callers may use the checked value right after the test. The field name goes
// into the text: u"version" gives "The certificate has no valid version."
[[noreturn]] void Malformed(const char16_t* field)
{
    throw X509CertificateException(std::u16string(u"The certificate has no valid ") + field + u".");
}

// Child `index` of a constructed node, checked before it is read.
NodePtr Child(const BaseASNNode& node, std::uint32_t index, const char16_t* field)
{
    // An index equal to the child count is refused too: a node with two children has the indexes 0
    // and 1.
    if (node.IsPrimitive() || index >= node.NumberOfChildren())
        Malformed(field);
    return node.GetChild(index);
}

// The value of a primitive node of type code `type` and value type T.
template <class T>
const VorskParser::PrimitiveASNNode<T>& Primitive(const NodePtr& node, VorskParser::ASNType type,
                                                  const char16_t* field)
{
    // Both this test and the cast below are needed: the type code says which ASN.1 type was read,
    // the cast whether the node really holds a T.
    if (!node->IsPrimitive() || node->GetType() != type)
        Malformed(field);
    // The pointer form of the cast gives null on a mismatch instead of throwing std::bad_cast, so
    // the caller sees the certificate exception here as well.
    const auto* primitive = dynamic_cast<const VorskParser::PrimitiveASNNode<T>*>(node.Get());
    if (primitive == nullptr)
        Malformed(field);
    // The reference points into the node, so the caller must hold the node for as long as it uses
    // the result.
    return *primitive;
}

// Returns the arcs by value, so they outlive the temporary node that callers pass in.
std::vector<std::int32_t> ObjectIdentifierOf(const NodePtr& node, const char16_t* field)
{
    return Primitive<std::vector<std::int32_t>>(node, VorskParser::ASN_OBJECT_IDENTIFIER, field).GetValue();
}

std::int64_t SecondsOf(const NodePtr& node)
{
    const auto& time = Primitive<Vorsk::DateTime>(node, VorskParser::ASN_DATE_TIME, u"validity");
    // The decoder's time nodes also know times outside DateTime's range.
    if (const auto* exact = dynamic_cast<const VorskParser::ASNTimeNode*>(&time))
        return exact->GetSeconds();
    return time.GetValue().UTCTime();
}

Vorsk::DateTime Clamped(std::int64_t seconds)
{
    // The clamp has to come before the narrowing cast, which would otherwise change the value:
    // 2147483648 seconds gives 2147483647, and -1 gives 0.
    return Vorsk::DateTime(static_cast<std::int32_t>(
        std::clamp<std::int64_t>(seconds, 0, std::numeric_limits<std::int32_t>::max())));
}

} // namespace

// Certificate ::= SEQUENCE { tbsCertificate, signatureAlgorithm, signature }
// TBSCertificate ::= SEQUENCE { [0] version DEFAULT v1, serialNumber,
//     signature AlgorithmIdentifier, issuer, validity, subject,
//     subjectPublicKeyInfo, ... }
X509Certificate::X509Certificate(const VorskParser::ASNTree& tree)
{
    if (tree.IsEmpty())
        throw X509CertificateException(u"The certificate tree is empty.");
    const NodePtr certificate = tree.GetNode(0);
    const NodePtr toBeSigned = Child(*certificate, 0, u"to-be-signed part");
    if (toBeSigned->IsPrimitive())
        Malformed(u"to-be-signed part");

    // The version field is the one tagged [0]; when it is present, every
    // later field is one further on, whatever version it states.
    const NodePtr first = Child(*toBeSigned, 0, u"to-be-signed part");
    // Added to the index of every later field. Without a version the serial number is child 0 and
    // the subject child 4; with one they are children 1 and 5.
    std::uint32_t base = 0;
    if (first->Tag() == 0) {
        const auto value = Primitive<long long>(first, VorskParser::ASN_INTEGER, u"version").GetValue();
        // The encoding counts versions from zero, so a stored 2 becomes version 3. The addition is
        // unsigned, so a huge stored value wraps instead of overflowing a signed integer.
        m_Version = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1);
        base = 1;
    }

    const NodePtr serial = Child(*toBeSigned, base, u"serial number");
    // An integer arrives as one of two node types with different value types; both end as an
    // ASNVLongInt. A node of neither type falls to the second branch, where Primitive refuses it.
    if (serial->IsPrimitive() && serial->GetType() == VorskParser::ASN_INTEGER)
        m_SerialNumber = VorskParser::ASNVLongInt(
            static_cast<std::int64_t>(Primitive<long long>(serial, VorskParser::ASN_INTEGER, u"serial number").GetValue()));
    else
        m_SerialNumber =
            Primitive<VorskParser::ASNVLongInt>(serial, VorskParser::ASN_BIG_INTEGER, u"serial number").GetValue();

    const NodePtr signature = Child(*toBeSigned, base + 1, u"signature algorithm");
    // The identifier is child 0 of the algorithm's sequence; parameters that may follow it are not
    // read.
    m_SignatureAlgorithm = ObjectIdentifierOf(Child(*signature, 0, u"signature algorithm"), u"signature algorithm");

    ReadName(*Child(*toBeSigned, base + 2, u"issuer"), m_Issuer, u"issuer");
    ReadValidity(*Child(*toBeSigned, base + 3, u"validity"));
    ReadName(*Child(*toBeSigned, base + 4, u"subject"), m_Subject, u"subject");

    const NodePtr keyInfo = Child(*toBeSigned, base + 5, u"subject public key");
    const NodePtr keyAlgorithm = Child(*keyInfo, 0, u"public key algorithm");
    m_PublicKeyAlgorithm = ObjectIdentifierOf(Child(*keyAlgorithm, 0, u"public key algorithm"), u"public key algorithm");
    // Child 1 of the key info holds the key bits; child 0, read above, says which algorithm they
    // belong to.
    m_PublicKey = Primitive<Vorsk::BitVector>(Child(*keyInfo, 1, u"subject public key"), VorskParser::ASN_BIT_STRING,
                                              u"subject public key")
                      .GetValue();
}

X509Certificate::X509Certificate(const X509Certificate& other) = default;

X509Certificate& X509Certificate::operator=(const X509Certificate& other) = default;

X509Certificate::~X509Certificate() = default;

std::int32_t X509Certificate::Release() const noexcept
{
    // The count is copied to a local because no member may be read once the object has deleted
    // itself.
    const std::int32_t count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

void X509Certificate::GetSerialNumber(VorskParser::ASNVLongInt& serialNumber) const
{
    serialNumber = m_SerialNumber;
}

void X509Certificate::GetPublicKeyBitString(Vorsk::BinaryStreamBuf& buffer) const
{
    // An empty key writes nothing to the buffer.
    if (m_PublicKey.sizeInBytes() != 0)
        buffer.Put(m_PublicKey.getPtr(), m_PublicKey.sizeInBytes());
}

Vorsk::DateTime X509Certificate::GetNotBefore() const
{
    // Times before 1970 or past the 32-bit range come back as the nearest bound, not as an error.
    return Clamped(m_NotBefore);
}

Vorsk::DateTime X509Certificate::GetNotAfter() const
{
    return Clamped(m_NotAfter);
}

// Name ::= SEQUENCE OF SET OF SEQUENCE { type OBJECT IDENTIFIER, value ANY }
void X509Certificate::ReadName(const BaseASNNode& node, DistinguishedName& name, const char16_t* field)
{
    if (node.IsPrimitive())
        Malformed(field);
    for (std::uint32_t i = 0; i < node.NumberOfChildren(); ++i) {
        const NodePtr set = node.GetChild(i);
        if (set->IsPrimitive())
            Malformed(field);
        // One entry per SET, so attributes that share a SET stay together. The reference stays
        // valid because `name` does not grow again until the next round.
        RelativeDistinguishedName& relative = name.emplace_back();
        for (std::uint32_t j = 0; j < set->NumberOfChildren(); ++j) {
            const NodePtr attribute = set->GetChild(j);
            NameAttribute& entry = relative.emplace_back();
            entry.type = ObjectIdentifierOf(Child(*attribute, 0, field), field);
            const NodePtr value = Child(*attribute, 1, field);
            // A value of another type is not an error: the attribute keeps its type and an empty
            // value.
            if (value->IsPrimitive() && value->GetType() == VorskParser::ASN_WIDE_STRING)
                entry.value = Primitive<std::u16string>(value, VorskParser::ASN_WIDE_STRING, field).GetValue();
        }
    }
}

// Validity ::= SEQUENCE { notBefore Time, notAfter Time }
void X509Certificate::ReadValidity(const BaseASNNode& node)
{
    m_NotBefore = SecondsOf(Child(node, 0, u"validity"));
    m_NotAfter = SecondsOf(Child(node, 1, u"validity"));
}

X509Certificate::Identification X509Certificate::GetIdentification(const ObjectIdentifier& arcs)
{
    // Shorter lists are turned away first; each branch below then checks its own length before it
    // reads further arcs.
    if (arcs.size() < 2)
        return UNRECOGNIZED;
    if (arcs[0] == 1) {
        // PKCS #1: exactly 1.2.840.113549.1.1.x.
        static const ObjectIdentifier PKCS1 = {1, 2, 840, 113549, 1, 1};
        // The size test must stand before std::equal, which reads six arcs of `arcs` without
        // knowing its length. {1, 2, 840, 113549, 1, 1, 5} passes and gives
        // SHA1_WITH_RSA_ENCRYPTION.
        if (arcs.size() != 7 || !std::equal(PKCS1.begin(), PKCS1.end(), arcs.begin()))
            return UNRECOGNIZED;
        switch (arcs[6]) {
        case 1: return RSA_ENCRYPTION;
        case 4: return MD5_WITH_RSA_ENCRYPTION;
        case 5: return SHA1_WITH_RSA_ENCRYPTION;
        case 6: return RSA_OAEP_ENCRYPTION_SET;
        default: return UNRECOGNIZED;
        }
    }
    if (arcs[0] == 2) {
        // Attribute types 2.5.4.x; arcs after the fourth are not looked at.
        if (arcs.size() < 4 || arcs[1] != 5 || arcs[2] != 4)
            return UNRECOGNIZED;
        switch (arcs[3]) {
        case 3: return COMMON_NAME;
        case 4: return SURNAME;
        case 6: return COUNTRY_NAME;
        case 7: return LOCALITY_NAME;
        case 8: return STATE_OR_PROVINCE_NAME;
        case 10: return ORGANIZATION_NAME;
        case 11: return ORGANIZATIONAL_UNIT_NAME;
        default: return UNRECOGNIZED;
        }
    }
    return UNRECOGNIZED;
}

} // namespace VorskNetwork
