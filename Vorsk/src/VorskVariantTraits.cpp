/*
 * Supplies the per-type operations of a variant: streaming, copying, freeing and comparing its
 * value, with one const object per type code that Get() finds in a table. Numbers, flags and dates
 * sit directly in the variant's slot, and their methods load them from the slot's address. Texts,
 * string objects and untyped pointers keep just a pointer in the slot: there Copy and Free take
 * the slot's address, while the stream and comparison methods take the held pointer itself. Both
 * forms are plain void pointers, so the compiler does not notice a mix-up.
 */
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskVariantTraits.h>

#include "VorskVariantText.h"

#include <Platform/Utf8.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string_view>

namespace Vorsk {

VariantTraits::~VariantTraits() = default;

namespace {

// ---- Codes held in the variant -------------------------------------------------

template <class T>
T Load(const void* slot)
{
    // Copying bytes puts no alignment or aliasing demands on the slot, which a cast to T* would. T
    // must be trivially copyable, and the slot must hold at least sizeof(T) readable bytes.
    T value;
    std::memcpy(&value, slot, sizeof value);
    return value;
}

template <class T>
void StoreValue(void* slot, const T& value)
{
    // The number of bytes written follows from the deduced T, so the argument's type has to be the
    // one that Load later reads back.
    std::memcpy(slot, &value, sizeof value);
}

// The traits of a type held in the variant's value slot. `Value` is the
// C++ type of the value; INT and LONG, UINT and ULONG share theirs.
template <DataType::Type Code, class Value>
class VariantTraitsT final : public VariantTraits {
public:
    DataType::Type GetType() const override { return Code; }

    void Stream(BinaryStream& stream, const void* value) const override
    {
        if constexpr (std::is_same_v<Value, DateTime>)
            stream << Load<DateTime>(value);
        else
            stream << Load<Value>(value);
    }

    void Stream(std::u16string& text, const void* value) const override
    {
        // The result is appended, so text already in the string stays. A char 'A' adds "65", and a
        // double 1234567.0 adds "1.23457e+06".
        const Value v = Load<Value>(value);
        if constexpr (std::is_same_v<Value, DateTime>)
            text += VariantText::Decimal(v.UTCTime());
        else if constexpr (std::is_same_v<Value, bool>)
            text += v ? u"1" : u"0";
        else if constexpr (std::is_floating_point_v<Value>)
            text += Platform::WidenUtf8(VariantText::Floating(v));
        else
            // Characters show as their code: the wide form of a narrow
            // character is its number.
            text += VariantText::Decimal(v);
    }

    void Stream(std::ostream& stream, const void* value) const override
    {
        // Unlike the u16string form, a char goes out as the character itself: 'A' gives "A", not
        // "65". The flags set on the stream apply, so a bool is "1" or "0" unless boolalpha is on.
        const Value v = Load<Value>(value);
        if constexpr (std::is_same_v<Value, DateTime>)
            stream << v.UTCTime();
        else
            stream << v;
    }

    void Unstream(BinaryStream& stream, void* value) const override
    {
        // The value is read into a local and then copied bytewise, so the slot need not be aligned
        // for Value. The braces give the local a defined value before the extraction.
        Value v{};
        stream >> v;
        StoreValue(value, v);
    }

    void Copy(const void*, void*, AllocType::Type) const override
    {
        // Values held in the slot own no memory, so there is nothing to duplicate here. The call
        // throws for every alloc type, and a caller has to tell these codes from the
        // pointer-holding ones first.
        throw std::logic_error("VariantTraitsT<T>::Copy not specialized!");
    }

    void Free(void*, AllocType::Type) const override
    {
        throw std::logic_error("VariantTraitsT<T>::Free not specialized!");
    }

    bool IsEqual(const void* a, const void* b) const override
    {
        // Float equality is derived from the two orderings. A NaN orders neither way and so counts
        // as equal to any float, while a double NaN, compared with ==, differs even from itself.
        if constexpr (std::is_same_v<Value, float>)
            return !IsLess(a, b) && !IsGreater(a, b);
        else
            return Load<Value>(a) == Load<Value>(b);
    }

    bool IsLess(const void* a, const void* b) const override { return Load<Value>(a) < Load<Value>(b); }
    bool IsGreater(const void* a, const void* b) const override { return Load<Value>(a) > Load<Value>(b); }
};

// ---- Texts ---------------------------------------------------------------------------

template <class Char>
std::basic_string_view<Char> TextViewOf(const void* text)
{
    // A string_view must not be built from a null pointer, so null becomes an empty view. A null
    // text therefore streams and compares like "". The length runs to the first zero unit.
    return text != nullptr ? std::basic_string_view<Char>(static_cast<const Char*>(text))
                           : std::basic_string_view<Char>();
}

template <class Char>
std::basic_string_view<Char> ViewOfString(const void* object)
{
    // The view borrows the string's buffer and is valid only while that string lives unchanged.
    // Zero units inside the string are kept, unlike in a terminated text.
    return object != nullptr ? std::basic_string_view<Char>(*static_cast<const std::basic_string<Char>*>(object))
                             : std::basic_string_view<Char>();
}

// Orders by unsigned units, a proper prefix first.
template <class Char>
int CompareUnits(std::basic_string_view<Char> a, std::basic_string_view<Char> b)
{
    using Unit = std::make_unsigned_t<Char>;
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Where char is signed, 0xE9 would be -23 and sort before 'a' (0x61); as an unsigned unit
        // it is 233 and sorts after it.
        const Unit x = static_cast<Unit>(a[i]);
        const Unit y = static_cast<Unit>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // All common units are equal here, so the length decides: "ab" against "abc" compares two
    // units and returns -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void* LoadPointer(const void* slot)
{
    return Load<void*>(slot);
}

// The texts and string objects. `Char` is the unit; `IsObject` tells a
// string object from a terminated text.
template <DataType::Type Code, class Char, bool IsObject>
class TextTraits final : public VariantTraits {
public:
    using String = std::basic_string<Char>;

    DataType::Type GetType() const override { return Code; }

    void Stream(BinaryStream& stream, const void* value) const override
    {
        // Building a String gives a terminated text the same binary form as the string object of
        // its unit. A null pointer is written as an empty string.
        const std::basic_string_view<Char> text = Of(value);
        stream << String(text);
    }

    void Stream(std::u16string& text, const void* value) const override
    {
        if constexpr (std::is_same_v<Char, char>)
            text += Platform::WidenUtf8(Of(value));
        else
            text += Of(value);
    }

    void Stream(std::ostream& stream, const void* value) const override
    {
        if constexpr (std::is_same_v<Char, char>)
            stream << Of(value);
        else
            stream << Platform::NarrowToUtf8(Of(value));
    }

    void Unstream(BinaryStream& stream, void* value) const override
    {
        // A terminated text has no storage to read into: the variant reads
        // its binary form back as a string object.
        if constexpr (IsObject)
            stream >> *static_cast<String*>(value);
        else
            (void)stream, (void)value;
    }

    // Both arguments are slot addresses. The alloc type decides whether the destination gets its
    // own duplicate or the same pointer, and Free must later be called with the same type. The old
    // content of the destination is overwritten, not freed.
    void Copy(const void* source, void* destination, AllocType::Type alloc) const override
    {
        const void* held = LoadPointer(source);
        switch (alloc) {
        case AllocType::COPY: {
            void* copy = nullptr;
            // A null pointer is copied as null rather than as an empty text, so no memory is
            // allocated for it.
            if (held != nullptr) {
                if constexpr (IsObject) {
                    copy = new String(*static_cast<const String*>(held));
                } else {
                    const std::basic_string_view<Char> text = TextViewOf<Char>(held);
                    // One extra unit holds the terminator: "abc" has size 3, takes 4 units and
                    // gets its zero at index 3. The array form of new matches the delete[] in
                    // Free.
                    Char* duplicate = new Char[text.size() + 1];
                    std::memcpy(duplicate, text.data(), text.size() * sizeof(Char));
                    duplicate[text.size()] = 0;
                    copy = duplicate;
                }
            }
            StoreValue(destination, copy);
            break;
        }
        case AllocType::REFERENCE:
        case AllocType::TAKE_OWNERSHIP:
            // No text is duplicated, so both slots now hold the same pointer. With TAKE_OWNERSHIP,
            // Free will delete it through the destination: the source must not free it too, and it
            // must come from new for a string object or new[] for a text.
            StoreValue(destination, held);
            break;
        default:
            break;
        }
    }

    void Free(void* slot, AllocType::Type alloc) const override
    {
        // A REFERENCE slot belongs to someone else: its memory is not deleted and its pointer
        // stays in place.
        if (alloc != AllocType::COPY && alloc != AllocType::TAKE_OWNERSHIP)
            return;
        void* held = LoadPointer(slot);
        if constexpr (IsObject)
            delete static_cast<String*>(held);
        else
            delete[] static_cast<Char*>(held);
        // Clearing the slot makes a second Free harmless, as deleting null does nothing. The
        // explicit void* matters, because deduction from nullptr would store a std::nullptr_t
        // instead.
        StoreValue<void*>(slot, nullptr);
    }

    bool IsEqual(const void* a, const void* b) const override { return CompareUnits(Of(a), Of(b)) == 0; }
    bool IsLess(const void* a, const void* b) const override { return CompareUnits(Of(a), Of(b)) < 0; }
    bool IsGreater(const void* a, const void* b) const override { return CompareUnits(Of(a), Of(b)) > 0; }

private:
    static std::basic_string_view<Char> Of(const void* value)
    {
        if constexpr (IsObject)
            return ViewOfString<Char>(value);
        else
            return TextViewOf<Char>(value);
    }
};

// ---- Untyped memory -----------------------------------------------------------------------

class PointerTraits final : public VariantTraits {
public:
    DataType::Type GetType() const override { return DataType::POINTER; }
    // Nothing is written, and Unstream reads nothing, so the two agree on the binary form and an
    // address never reaches the stream.
    void Stream(BinaryStream&, const void*) const override {}
    void Stream(std::u16string& text, const void* value) const override
    {
        text += Platform::WidenUtf8(VariantText::Address(value));
    }
    void Stream(std::ostream& stream, const void* value) const override { stream << value; }
    void Unstream(BinaryStream&, void*) const override {}
    void Copy(const void* source, void* destination, AllocType::Type) const override
    {
        // The alloc type is ignored: the address is shared in every case and Free does nothing, so
        // the memory's lifetime is the business of whoever allocated it.
        StoreValue(destination, LoadPointer(source));
    }
    void Free(void*, AllocType::Type) const override {}
    // Pointers compare as addresses: the memory behind them is of unknown
    // size and may be gone.
    bool IsEqual(const void* a, const void* b) const override { return a == b; }
    // The built-in < gives no dependable order for pointers into unrelated objects; std::less
    // guarantees a total one.
    bool IsLess(const void* a, const void* b) const override { return std::less<const void*>()(a, b); }
    bool IsGreater(const void* a, const void* b) const override { return std::less<const void*>()(b, a); }
};

const VariantTraitsT<DataType::BOOL, bool> BOOL_TRAITS;
const VariantTraitsT<DataType::CHAR, char> CHAR_TRAITS;
const VariantTraitsT<DataType::SHORT, std::int16_t> SHORT_TRAITS;
const VariantTraitsT<DataType::INT, std::int32_t> INT_TRAITS;
const VariantTraitsT<DataType::LONG, std::int32_t> LONG_TRAITS;
const VariantTraitsT<DataType::FLOAT, float> FLOAT_TRAITS;
const VariantTraitsT<DataType::DOUBLE, double> DOUBLE_TRAITS;
const VariantTraitsT<DataType::UCHAR, unsigned char> UCHAR_TRAITS;
const VariantTraitsT<DataType::USHORT, std::uint16_t> USHORT_TRAITS;
const VariantTraitsT<DataType::UINT, std::uint32_t> UINT_TRAITS;
const VariantTraitsT<DataType::ULONG, std::uint32_t> ULONG_TRAITS;
const TextTraits<DataType::CHAR_PTR, char, false> CHAR_PTR_TRAITS;
const TextTraits<DataType::WCHAR_PTR, char16_t, false> WCHAR_PTR_TRAITS;
const VariantTraitsT<DataType::DATETIME, DateTime> DATETIME_TRAITS;
const TextTraits<DataType::STRING, char, true> STRING_TRAITS;
const TextTraits<DataType::WSTRING, char16_t, true> WSTRING_TRAITS;
const PointerTraits POINTER_TRAITS;

} // namespace

const VariantTraits* VariantTraits::Get(DataType::Type code)
{
    // The code is the index, so the entries must stand in the order of the DataType values. Code 0
    // and codes from 18 up give null, which callers have to check. The objects have static
    // lifetime and are not the caller's to delete.
    static const VariantTraits* const TABLE[] = {
        nullptr,          &BOOL_TRAITS,      &CHAR_TRAITS,      &SHORT_TRAITS,     &INT_TRAITS,
        &LONG_TRAITS,     &FLOAT_TRAITS,     &DOUBLE_TRAITS,    &UCHAR_TRAITS,     &USHORT_TRAITS,
        &UINT_TRAITS,     &ULONG_TRAITS,     &CHAR_PTR_TRAITS,  &WCHAR_PTR_TRAITS, &DATETIME_TRAITS,
        &STRING_TRAITS,   &WSTRING_TRAITS,   &POINTER_TRAITS,
    };
    return code < std::size(TABLE) ? TABLE[code] : nullptr;
}

} // namespace Vorsk
