#pragma once
// Variant: the system's tagged value. It holds one of the value types of
// DataType (integers of every width and sign, bool, float, double,
// date-time, narrow and wide texts and string objects, untyped memory) or
// nothing, converts between them on request, compares across types,
// travels in binary streams with its type code, and crosses to and from
// COM VARIANTs.
//
// Narrow text in a variant is UTF-8; wide text is UTF-16. Numbers in
// texts read as the C library's strtol/strtoul/strtod read them in the C
// locale: leading white space and a sign accepted, reading stops at the
// first character that does not belong to the number, no number gives 0,
// and an out-of-range integer gives the nearest limit.
//
// The design's LONG and ULONG are 32-bit, the same C++ types as INT and
// UINT here: Variant::Long and Variant::ULong make them. The platform's
// 64-bit long types are refused at compile time, so no value is cut
// silently.
//
// Binary form: the type code as a uint32, then the value at its width
// (bool, char 1; short 2; int, long, float, date-time 4; double 8) or the
// string encoding of the texts; nothing for NONE and POINTER. Terminated
// texts read back as string objects.

#include <VorskCore/VorskCoreExport.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskVariantTraits.h>

#include <Platform/ComVariant.h>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Vorsk {

class VORSKCORE_EXPORT Variant {
public:
    VORSK_DECLARE_EXCEPTION(VariantException, Exception);
    // A refused conversion; it carries no text and leaves the variant unchanged.
    VORSK_DECLARE_EXCEPTION(InvalidConversionException, VariantException);

    Variant() noexcept = default;
    // A copy owns its own duplicate of what an owning source holds, and
    // refers to what a referring source refers to.
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    Variant(bool value);
    Variant(char value);
    Variant(short value);
    Variant(int value);
    Variant(float value);
    Variant(double value);
    Variant(unsigned char value);
    Variant(unsigned short value);
    Variant(unsigned int value);
    Variant(const DateTime& value);
    Variant(long) = delete;
    Variant(unsigned long) = delete;
    Variant(long long) = delete;
    Variant(unsigned long long) = delete;
    static Variant Long(std::int32_t value);
    static Variant ULong(std::uint32_t value);

    // Texts and string objects, held as `alloc` says; a null text is held
    // as null.
    Variant(const char* text, AllocType::Type alloc = AllocType::COPY);
    Variant(const char16_t* text, AllocType::Type alloc = AllocType::COPY);
    Variant(const std::string& text, AllocType::Type alloc = AllocType::COPY);
    Variant(const std::u16string& text, AllocType::Type alloc = AllocType::COPY);
    // Untyped memory: only the pointer is kept, never freed.
    Variant(void* pointer);

    // From a COM VARIANT (by-reference values followed). Types without a
    // counterpart (VT_NULL, VT_CY, interfaces, VT_DECIMAL, 64-bit integers,
    // arrays...) give an empty variant.
    explicit Variant(const Platform::VARIANT& value);

    DataType::Type GetType() const { return m_Traits != nullptr ? m_Traits->GetType() : DataType::NONE; }
    // True when empty, or when a pointer-held value holds null.
    bool IsNull() const;

    std::int32_t AsLong() const;
    bool AsBool() const { return AsLong() != 0; }
    char AsChar() const { return static_cast<char>(AsLong()); }
    short AsShort() const { return static_cast<short>(AsLong()); }
    int AsInt() const { return AsLong(); }
    std::uint32_t AsULong() const;
    unsigned char AsUChar() const { return static_cast<unsigned char>(AsULong()); }
    unsigned short AsUShort() const { return static_cast<unsigned short>(AsULong()); }
    unsigned int AsUInt() const { return AsULong(); }
    double AsDouble() const;
    float AsFloat() const { return static_cast<float>(AsDouble()); }
    // Numbers are seconds; texts are parsed with `format` (free-form when empty).
    DateTime AsDateTime(const std::string& format = std::string()) const;
    std::string AsString() const;
    std::u16string AsWString() const;
    // The held text of CHAR_PTR, or the characters of STRING.
    const char* AsCharP() const;
    const char16_t* AsWCharP() const;
    // The value slot of the codes held in the variant, the held pointer of
    // the others.
    const void* AsPointer() const;
    // A new variant of `code` converted from this one; empty for NONE,
    // POINTER and unknown codes.
    Variant As(DataType::Type code) const;
    // A COM VARIANT; the caller owns it (VariantClear frees its BSTR).
    Platform::VARIANT AsWindowsVariant() const;

    explicit operator bool() const { return AsBool(); }
    explicit operator char() const { return AsChar(); }
    explicit operator short() const { return AsShort(); }
    explicit operator int() const { return AsInt(); }
    explicit operator float() const { return AsFloat(); }
    explicit operator double() const { return AsDouble(); }
    explicit operator unsigned char() const { return AsUChar(); }
    explicit operator unsigned short() const { return AsUShort(); }
    explicit operator unsigned int() const { return AsUInt(); }
    explicit operator DateTime() const { return AsDateTime(); }
    explicit operator std::string() const { return AsString(); }
    explicit operator std::u16string() const { return AsWString(); }
    explicit operator const char*() const { return AsCharP(); }
    explicit operator const char16_t*() const { return AsWCharP(); }
    explicit operator const void*() const { return AsPointer(); }

    // Same codes compare their values (two empty variants are equal and
    // unordered). Otherwise the right operand is converted to the left
    // one's code first, so comparisons across codes are not symmetric: an
    // empty left operand equals anything, and a right operand that does not
    // convert makes == false (and != true) and the orderings false. A
    // failing conversion raises as the conversion does.
    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }
    bool operator<(const Variant& other) const;
    bool operator<=(const Variant& other) const;
    bool operator>(const Variant& other) const;
    bool operator>=(const Variant& other) const;

    // Text forms of the value (nothing for an empty variant).
    void Stream(std::ostream& stream) const;
    void Stream(std::u16string& text) const;
    void Stream(BinaryStream& stream) const;
    // Replaces the value by the one read. On a failed read the variant is
    // empty or holds the partly read value.
    void Unstream(BinaryStream& stream);

private:
    enum class Compare { LESS, LESS_EQUAL, GREATER, GREATER_EQUAL };

    Variant(DataType::Type code, const void* value, std::size_t size);
    void Clear() noexcept;
    void CopyFrom(const Variant& other);
    void* HeldPointer() const;
    const void* Argument() const;
    bool Ordered(const Variant& other, Compare compare) const;
    [[noreturn]] static void Refuse();

    const VariantTraits* m_Traits = nullptr;
    AllocType::Type m_Alloc = AllocType::COPY;
    alignas(8) unsigned char m_Value[8] = {};
};

inline BinaryStream& operator<<(BinaryStream& stream, const Variant& value)
{
    value.Stream(stream);
    return stream;
}

inline BinaryStream& operator>>(BinaryStream& stream, Variant& value)
{
    value.Unstream(stream);
    return stream;
}

} // namespace Vorsk
