#pragma once
// ASNVLongInt: an integer of any length, as ASN.1 INTEGER values carry it.
//
// The value is held as big-endian two's complement octets in normalised
// form: the first octet is the sign octet (0x00 for zero and positive
// numbers, 0xFF for negative ones) and the octet after it, if any, never
// equals it. So every value has exactly one octet string: 0 is 00, -1 is
// FF, 5 is 00 05, 128 is 00 80, -128 is FF 80, -129 is FF 7F. Unlike the
// minimal DER form the sign octet is always present.
//
// A value type: copies are deep and a number is used by one thread at a
// time. Arithmetic is exact, linear in the length of the longer operand.

#include <VorskParser/VorskParserExport.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <cstdint>
#include <string>

namespace VorskParser {

class VORSKPARSER_EXPORT ASNVLongInt {
public:
    // The value 0.
    ASNVLongInt();
    // The octets from the source's read position to its end (consumed),
    // taken as big-endian two's complement; no octets give 0.
    explicit ASNVLongInt(Vorsk::BinaryStreamBuf& source);
    explicit ASNVLongInt(std::int64_t value);
    ASNVLongInt(const ASNVLongInt& other);
    ASNVLongInt& operator=(const ASNVLongInt& other);
    ~ASNVLongInt();

    // The buffer of the normalised octets. Reading it moves its read
    // position only; the comparisons rewind it first.
    const Vorsk::BinaryStreamBuf& GetBuffer() const { return m_Buffer; }
    // The normalised octets.
    const std::string& GetOctets() const { return m_Buffer.Bytes(); }

    // The two's complement negation.
    ASNVLongInt Negate() const;

    ASNVLongInt& operator+=(const ASNVLongInt& other);
    ASNVLongInt& operator-=(const ASNVLongInt& other);
    ASNVLongInt& operator++();
    ASNVLongInt& operator--();
    ASNVLongInt operator++(int);
    ASNVLongInt operator--(int);

    friend VORSKPARSER_EXPORT ASNVLongInt operator+(const ASNVLongInt& a, const ASNVLongInt& b);
    friend VORSKPARSER_EXPORT ASNVLongInt operator-(const ASNVLongInt& a, const ASNVLongInt& b);
    // Octet-for-octet equality of the normalised forms.
    friend VORSKPARSER_EXPORT bool operator==(const ASNVLongInt& a, const ASNVLongInt& b);
    friend bool operator!=(const ASNVLongInt& a, const ASNVLongInt& b) { return !(a == b); }
    friend VORSKPARSER_EXPORT bool operator<(const ASNVLongInt& a, const ASNVLongInt& b);
    friend VORSKPARSER_EXPORT bool operator<=(const ASNVLongInt& a, const ASNVLongInt& b);
    friend VORSKPARSER_EXPORT bool operator>(const ASNVLongInt& a, const ASNVLongInt& b);
    friend VORSKPARSER_EXPORT bool operator>=(const ASNVLongInt& a, const ASNVLongInt& b);

private:
    struct Normalise {};
    // Takes `octets` as big-endian two's complement and normalises them.
    ASNVLongInt(const std::string& octets, Normalise);

    // Rewrites the buffer in normalised form.
    void Format();

    // Mutable: reading the octets through GetBuffer moves its read position,
    // which is not part of the value.
    mutable Vorsk::ByteStreamBuf m_Buffer;
};

// Compares two buffers that each hold a normalised number: -1 when the
// first is smaller, 0 when they are equal, 1 when it is greater. Both
// buffers are rewound and read to their end; their read positions are not
// part of the numbers.
VORSKPARSER_EXPORT int CompleteCompare(const Vorsk::BinaryStreamBuf& a, const Vorsk::BinaryStreamBuf& b);

} // namespace VorskParser
