#include <VorskParser/VorskASNVLongInt.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace VorskParser {

namespace {

constexpr char ZERO_OCTET = '\x00';
constexpr char SIGN_OCTET = '\xFF';

bool IsNegative(const std::string& octets)
{
    return !octets.empty() && static_cast<std::uint8_t>(octets[0]) >= 0x80;
}

// The normalised form of big-endian two's complement octets.
std::string Normalised(const std::string& octets)
{
    if (octets.empty())
        return std::string(1, ZERO_OCTET);
    const char filler = IsNegative(octets) ? SIGN_OCTET : ZERO_OCTET;
    const std::size_t kept = octets.find_first_not_of(filler);
    std::string result(1, filler);
    if (kept != std::string::npos)
        result.append(octets, kept, std::string::npos);
    return result;
}

// `octets` sign-extended at the front to `length` octets.
std::string SignExtended(const std::string& octets, std::size_t length)
{
    const char filler = IsNegative(octets) ? SIGN_OCTET : ZERO_OCTET;
    return std::string(length - octets.size(), filler) + octets;
}

// a + b, or a - b when `complementB` is set, on two's complement octets,
// worked one octet wider than the longer operand so that the result cannot
// overflow.
std::string Add(const std::string& a, const std::string& b, bool complementB)
{
    const std::size_t length = std::max(a.size(), b.size()) + 1;
    const std::string x = SignExtended(a, length);
    const std::string y = SignExtended(b, length);
    std::string sum(length, ZERO_OCTET);
    // a - b is a + ~b + 1.
    unsigned carry = complementB ? 1 : 0;
    for (std::size_t i = length; i-- > 0;) {
        unsigned yOctet = static_cast<std::uint8_t>(y[i]);
        if (complementB)
            yOctet = ~yOctet & 0xFFu;
        const unsigned total = static_cast<std::uint8_t>(x[i]) + yOctet + carry;
        sum[i] = static_cast<char>(total & 0xFF);
        carry = total >> 8;
    }
    return sum;
}

// Orders two normalised octet strings by the numbers they hold.
int Compare(const std::string& a, const std::string& b)
{
    if (a == b)
        return 0;
    const bool aNegative = IsNegative(a);
    if (aNegative != IsNegative(b))
        return aNegative ? -1 : 1;
    // Normalised numbers of one sign: the longer one has the larger
    // magnitude, which is the smaller number when they are negative.
    if (a.size() != b.size())
        return (a.size() > b.size()) != aNegative ? 1 : -1;
    // Same sign and length: two's complement octets order as unsigned ones.
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<std::uint8_t>(a[i]);
        const auto y = static_cast<std::uint8_t>(b[i]);
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

// Every octet of a buffer, from its start.
std::string AllOctets(const Vorsk::BinaryStreamBuf& buffer)
{
    // Reading moves the read position, which is not part of the number the
    // buffer holds.
    auto& readable = const_cast<Vorsk::BinaryStreamBuf&>(buffer);
    readable.SeekG(0);
    std::string octets;
    char block[4096];
    for (unsigned got; (got = readable.Get(block, sizeof block)) != 0;)
        octets.append(block, got);
    return octets;
}

} // namespace

ASNVLongInt::ASNVLongInt() : m_Buffer(std::string(1, ZERO_OCTET)) {}

ASNVLongInt::ASNVLongInt(Vorsk::BinaryStreamBuf& source)
{
    std::string octets;
    char block[4096];
    for (unsigned got; (got = source.Get(block, sizeof block)) != 0;)
        octets.append(block, got);
    m_Buffer.Put(octets.data(), static_cast<std::uint32_t>(octets.size()));
    Format();
}

ASNVLongInt::ASNVLongInt(std::int64_t value)
{
    char octets[8];
    auto bits = static_cast<std::uint64_t>(value);
    for (int i = 7; i >= 0; --i, bits >>= 8)
        octets[i] = static_cast<char>(bits & 0xFF);
    m_Buffer.Put(octets, sizeof octets);
    Format();
}

ASNVLongInt::ASNVLongInt(const std::string& octets, Normalise) : m_Buffer(Normalised(octets)) {}

ASNVLongInt::ASNVLongInt(const ASNVLongInt& other) : m_Buffer(other.GetOctets()) {}

ASNVLongInt& ASNVLongInt::operator=(const ASNVLongInt& other)
{
    if (this != &other) {
        m_Buffer.Clear();
        m_Buffer.Put(other.GetOctets().data(), static_cast<std::uint32_t>(other.GetOctets().size()));
    }
    return *this;
}

ASNVLongInt::~ASNVLongInt() = default;

void ASNVLongInt::Format()
{
    const std::string octets = Normalised(m_Buffer.Bytes());
    m_Buffer.Clear();
    m_Buffer.Put(octets.data(), static_cast<std::uint32_t>(octets.size()));
}

ASNVLongInt ASNVLongInt::Negate() const
{
    return ASNVLongInt(Add(std::string(1, ZERO_OCTET), GetOctets(), true), Normalise{});
}

ASNVLongInt operator+(const ASNVLongInt& a, const ASNVLongInt& b)
{
    return ASNVLongInt(Add(a.GetOctets(), b.GetOctets(), false), ASNVLongInt::Normalise{});
}

ASNVLongInt operator-(const ASNVLongInt& a, const ASNVLongInt& b)
{
    return ASNVLongInt(Add(a.GetOctets(), b.GetOctets(), true), ASNVLongInt::Normalise{});
}

ASNVLongInt& ASNVLongInt::operator+=(const ASNVLongInt& other)
{
    return *this = *this + other;
}

ASNVLongInt& ASNVLongInt::operator-=(const ASNVLongInt& other)
{
    return *this = *this - other;
}

ASNVLongInt& ASNVLongInt::operator++()
{
    return *this += ASNVLongInt(std::int64_t{1});
}

ASNVLongInt& ASNVLongInt::operator--()
{
    return *this -= ASNVLongInt(std::int64_t{1});
}

ASNVLongInt ASNVLongInt::operator++(int)
{
    ASNVLongInt previous(*this);
    ++*this;
    return previous;
}

ASNVLongInt ASNVLongInt::operator--(int)
{
    ASNVLongInt previous(*this);
    --*this;
    return previous;
}

bool operator==(const ASNVLongInt& a, const ASNVLongInt& b)
{
    return a.GetOctets() == b.GetOctets();
}

bool operator<(const ASNVLongInt& a, const ASNVLongInt& b)
{
    return Compare(a.GetOctets(), b.GetOctets()) < 0;
}

bool operator<=(const ASNVLongInt& a, const ASNVLongInt& b)
{
    return Compare(a.GetOctets(), b.GetOctets()) <= 0;
}

bool operator>(const ASNVLongInt& a, const ASNVLongInt& b)
{
    return Compare(a.GetOctets(), b.GetOctets()) > 0;
}

bool operator>=(const ASNVLongInt& a, const ASNVLongInt& b)
{
    return Compare(a.GetOctets(), b.GetOctets()) >= 0;
}

int CompleteCompare(const Vorsk::BinaryStreamBuf& a, const Vorsk::BinaryStreamBuf& b)
{
    return Compare(AllOctets(a), AllOctets(b));
}

} // namespace VorskParser
