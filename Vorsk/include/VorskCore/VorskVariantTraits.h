#pragma once
// What a variant knows of each value type it can hold: the type code, the
// binary and text forms, how held memory is copied and freed, and the order
// of two values. One shared, stateless instance exists per type.
//
// Values are handed over as follows. For the codes held inside the variant
// (BOOL..ULONG, DATETIME) `value` is the address of the variant's 8-byte
// value slot. For the pointer-held codes (CHAR_PTR, WCHAR_PTR, STRING,
// WSTRING, POINTER) it is the pointer the slot holds: the terminated text,
// the string object or the memory. Copy and Free take slot addresses.

#include <VorskCore/VorskCoreExport.h>

#include <VorskBase/VorskBinaryStream.h>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Vorsk {

namespace DataType {
// The type code of a value; stored in the binary form of a variant.
enum Type : std::uint32_t {
    NONE = 0, // empty
    BOOL = 1,
    CHAR = 2, // signed
    SHORT = 3,
    INT = 4,
    LONG = 5, // 32-bit
    FLOAT = 6,
    DOUBLE = 7,
    UCHAR = 8,
    USHORT = 9,
    UINT = 10,
    ULONG = 11, // 32-bit
    CHAR_PTR = 12, // terminated narrow text (UTF-8)
    WCHAR_PTR = 13, // terminated UTF-16 text
    DATETIME = 14,
    STRING = 15, // std::string object
    WSTRING = 16, // std::u16string object
    POINTER = 17, // untyped memory, never owned
};
} // namespace DataType

namespace AllocType {
// How a variant holds the text or string object it is given.
enum Type : std::int32_t {
    COPY = 0,          // duplicates it and owns the duplicate
    REFERENCE = 1,     // keeps the caller's pointer; the caller keeps ownership
    TAKE_OWNERSHIP = 2, // keeps the caller's pointer and frees it: texts must come
                        // from new[], string objects from new
};
} // namespace AllocType

class VORSKCORE_EXPORT VariantTraits {
public:
    virtual ~VariantTraits();

    virtual DataType::Type GetType() const = 0;
    // Binary form: the value at its width (little-endian), or the string
    // encoding for the texts; nothing for POINTER.
    virtual void Stream(BinaryStream& stream, const void* value) const = 0;
    // Appends the wide text form (numbers in decimal, narrow text from UTF-8).
    virtual void Stream(std::u16string& text, const void* value) const = 0;
    // Writes the narrow text form with the stream's own inserters.
    virtual void Stream(std::ostream& stream, const void* value) const = 0;
    // Reads the binary form into the value slot, or into the string object;
    // does nothing for the terminated texts and POINTER.
    virtual void Unstream(BinaryStream& stream, void* value) const = 0;
    // Fills the destination slot from the pointer held at `source` as `alloc`
    // says. Throws std::logic_error for the codes held in the variant.
    virtual void Copy(const void* source, void* destination, AllocType::Type alloc) const = 0;
    // Releases what the slot holds when `alloc` owns it. Throws
    // std::logic_error for the codes held in the variant.
    virtual void Free(void* slot, AllocType::Type alloc) const = 0;
    // Order of two values: signed or unsigned numbers, floating point,
    // unsigned bytes or 16-bit units for texts (a null text is empty), and
    // pointer values for POINTER (the memory is never read).
    virtual bool IsEqual(const void* a, const void* b) const = 0;
    virtual bool IsLess(const void* a, const void* b) const = 0;
    virtual bool IsGreater(const void* a, const void* b) const = 0;

    // The instance of a type code; null for NONE and unknown codes.
    static const VariantTraits* Get(DataType::Type code);
};

} // namespace Vorsk
