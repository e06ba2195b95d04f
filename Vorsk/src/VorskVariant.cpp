/*
 * Holds one value whose type is chosen at run time: a traits object names the type and m_Value
 * holds its bytes. Numbers and dates sit in the slot itself, while text and raw pointers put an
 * address there, and m_Alloc tells the traits how to copy and free it. Conversions are built on a
 * few base readers such as AsLong, AsDouble and AsString, which As uses to make a variant of
 * another type. Comparisons first bring the right operand to the left one's type and then ask the
 * traits. Binary streaming writes the type code ahead of the value, so that reading can choose the
 * traits again.
 */
#include <VorskCore/VorskVariant.h>

#include "VorskVariantText.h"

#include <Platform/Utf8.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <locale>
#include <ostream>
#include <sstream>

namespace Vorsk {

VORSK_DEFINE_EXCEPTION(Variant::VariantException)
VORSK_DEFINE_EXCEPTION(Variant::InvalidConversionException)

namespace VariantText {

// The classic locale keeps the decimal point a dot. The stream's default precision gives six
// significant digits, so 0.1234567 becomes 0.123457.
std::string Floating(double value)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

std::string Address(const void* pointer)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << pointer;
    return text.str();
}

} // namespace VariantText

namespace {

// Text numbers are read in the C locale whatever the process's locale is.
locale_t CLocale()
{
    // Created once, on the first call, and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// strtol with the design's 32-bit long: out-of-range values give the
// nearest limit.
std::int32_t TextToLong(const char* text)
{
    // Parsing in 64 bits leaves room to see a 32-bit overflow: 3000000000 is read whole and then
    // limited to 2147483647. Reading stops at the first character that is not part of the number,
    // so "12abc" gives 12 and text without digits gives 0.
    const long long value = strtoll_l(text, nullptr, 10, CLocale());
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// strtoul with the design's 32-bit unsigned long: a negated number wraps
// as strtoul negates it, an out-of-range one gives the largest value.
std::uint32_t TextToULong(const char* text)
{
    constexpr long long LIMIT = std::numeric_limits<std::uint32_t>::max();
    const long long value = strtoll_l(text, nullptr, 10, CLocale());
    // "-1" passes this test and wraps to 4294967295 in the cast below; "-4294967296" does not pass
    // and gives the largest value.
    if (value > LIMIT || value < -LIMIT)
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

// Reads the longest leading part that forms a number; text with none gives 0.
double TextToDouble(const char* text)
{
    return strtod_l(text, nullptr, CLocale());
}

// The low 32 bits of the 64-bit truncation toward zero; values that have
// no 64-bit truncation (NaN, infinities, |x| >= 2^63) give 0, as the
// processor's conversion does.
std::int32_t Truncate(double value)
{
    // Written as a negated "less than" so that NaN, for which every such comparison is false, is
    // caught too.
    if (!(std::fabs(value) < 9223372036854775808.0))
        return 0;
    // The cast to 64 bits drops the fraction and the second keeps the low half: -1.9 gives -1, and
    // 4294967297.0 gives 1.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(value));
}

// Copies the bytes out instead of casting the address, because the slot is plain byte storage and
// not an object of type T. T must be trivially copyable and match what was stored.
template <class T>
T Load(const unsigned char* slot)
{
    T value;
    std::memcpy(&value, slot, sizeof value);
    return value;
}

// Tells the codes whose slot holds an address from those whose slot holds the value. Clear,
// CopyFrom, Argument and IsNull all depend on it: a pointer type absent from this list would not
// be freed, and the traits would be given the slot's address instead of the stored one.
bool IsPointerHeld(DataType::Type code)
{
    switch (code) {
    case DataType::CHAR_PTR:
    case DataType::WCHAR_PTR:
    case DataType::STRING:
    case DataType::WSTRING:
    case DataType::POINTER:
        return true;
    default:
        return false;
    }
}

// Widens byte by byte, which is right only for ASCII; UTF-8 text has to go through WidenUtf8.
std::u16string WidenAscii(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// A by-reference VARIANT may point at another; a chain this long is
// taken as a loop and gives an empty variant.
constexpr int MAX_REFERENCE_DEPTH = 8;

} // namespace

// ---- Life cycle --------------------------------------------------------------

Variant::Variant(DataType::Type code, const void* value, std::size_t size) : m_Traits(VariantTraits::Get(code))
{
    // The size must not exceed that of the slot, and the bytes must be of the type that the code
    // names.
    std::memcpy(m_Value, value, size);
}

Variant::Variant(const Variant& other)
{
    CopyFrom(other);
}

Variant::Variant(Variant&& other) noexcept
    : m_Traits(other.m_Traits), m_Alloc(other.m_Alloc)
{
    std::memcpy(m_Value, other.m_Value, sizeof m_Value);
    // The address now belongs to this variant. Without traits the source's Clear frees nothing, so
    // the text is not released twice.
    other.m_Traits = nullptr;
    std::memset(other.m_Value, 0, sizeof other.m_Value);
}

Variant& Variant::operator=(const Variant& other)
{
    if (this != &other) {
        // Copy first: a failed copy leaves this variant as it was.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    // Moving a variant onto itself must do nothing, as Clear would destroy the value before it
    // could be taken.
    if (this != &other) {
        Clear();
        m_Traits = other.m_Traits;
        m_Alloc = other.m_Alloc;
        std::memcpy(m_Value, other.m_Value, sizeof m_Value);
        other.m_Traits = nullptr;
        std::memset(other.m_Value, 0, sizeof other.m_Value);
    }
    return *this;
}

Variant::~Variant()
{
    Clear();
}

// Brings the variant back to the empty state, for the destructor, for move assignment and before a
// value is read from a stream.
void Variant::Clear() noexcept
{
    // Values held in the slot own nothing. For the others the traits get the allocation mode along
    // with the slot, and this must happen before either is reset.
    if (m_Traits != nullptr && IsPointerHeld(m_Traits->GetType()))
        m_Traits->Free(m_Value, m_Alloc);
    m_Traits = nullptr;
    // Unstream relies on this mode: it stores an object it has allocated itself and does not set
    // m_Alloc.
    m_Alloc = AllocType::COPY;
    std::memset(m_Value, 0, sizeof m_Value);
}

// Expects this variant to own nothing yet, because the slot is overwritten without being freed.
// The copy constructor is the caller; copy assignment reaches it through a temporary.
void Variant::CopyFrom(const Variant& other)
{
    m_Traits = other.m_Traits;
    const DataType::Type code = GetType();
    if (code == DataType::NONE)
        return;
    // A raw pointer is copied as an address, so both variants then point at the same thing.
    if (!IsPointerHeld(code) || code == DataType::POINTER) {
        m_Alloc = other.m_Alloc;
        std::memcpy(m_Value, other.m_Value, sizeof m_Value);
        return;
    }
    // What the source owns is duplicated, so that each variant frees only
    // its own; what it refers to is referred to again.
    m_Alloc = other.m_Alloc == AllocType::REFERENCE ? AllocType::REFERENCE : AllocType::COPY;
    m_Traits->Copy(other.m_Value, m_Value, m_Alloc);
}

// In these constructors the code must fit the C++ type, since the readers below choose how to load
// the slot from the code alone.
Variant::Variant(bool value) : Variant(DataType::BOOL, &value, sizeof value) {}
Variant::Variant(char value) : Variant(DataType::CHAR, &value, sizeof value) {}
Variant::Variant(short value) : Variant(DataType::SHORT, &value, sizeof value) {}
Variant::Variant(int value) : Variant(DataType::INT, &value, sizeof value) {}
Variant::Variant(float value) : Variant(DataType::FLOAT, &value, sizeof value) {}
Variant::Variant(double value) : Variant(DataType::DOUBLE, &value, sizeof value) {}
Variant::Variant(unsigned char value) : Variant(DataType::UCHAR, &value, sizeof value) {}
Variant::Variant(unsigned short value) : Variant(DataType::USHORT, &value, sizeof value) {}
Variant::Variant(unsigned int value) : Variant(DataType::UINT, &value, sizeof value) {}
Variant::Variant(const DateTime& value) : Variant(DataType::DATETIME, &value, sizeof value) {}

// A named function, because std::int32_t is the same type as int here and a constructor call would
// give INT instead of LONG.
Variant Variant::Long(std::int32_t value)
{
    return Variant(DataType::LONG, &value, sizeof value);
}

Variant Variant::ULong(std::uint32_t value)
{
    return Variant(DataType::ULONG, &value, sizeof value);
}

Variant::Variant(const char* text, AllocType::Type alloc)
    : m_Traits(VariantTraits::Get(DataType::CHAR_PTR)), m_Alloc(alloc)
{
    // A null text skips the copy, but the variant still has the type CHAR_PTR and does not count
    // as NONE.
    if (text != nullptr)
        m_Traits->Copy(&text, m_Value, alloc);
}

Variant::Variant(const char16_t* text, AllocType::Type alloc)
    : m_Traits(VariantTraits::Get(DataType::WCHAR_PTR)), m_Alloc(alloc)
{
    if (text != nullptr)
        m_Traits->Copy(&text, m_Value, alloc);
}

Variant::Variant(const std::string& text, AllocType::Type alloc)
    : m_Traits(VariantTraits::Get(DataType::STRING)), m_Alloc(alloc)
{
    // Copy expects the address of a slot that holds a pointer, as when CopyFrom passes m_Value, so
    // a local pointer stands in for such a slot. With REFERENCE the caller's string has to outlive
    // the variant.
    const std::string* object = &text;
    m_Traits->Copy(&object, m_Value, alloc);
}

Variant::Variant(const std::u16string& text, AllocType::Type alloc)
    : m_Traits(VariantTraits::Get(DataType::WSTRING)), m_Alloc(alloc)
{
    const std::u16string* object = &text;
    m_Traits->Copy(&object, m_Value, alloc);
}

// REFERENCE marks the address as belonging to someone else.
Variant::Variant(void* pointer) : m_Traits(VariantTraits::Get(DataType::POINTER)), m_Alloc(AllocType::REFERENCE)
{
    std::memcpy(m_Value, &pointer, sizeof pointer);
}

namespace {

// Builds a variant from a platform VARIANT, by value or through its reference. Arrays, vectors and
// types without a case give an empty variant rather than an error.
Variant FromVariant(const Platform::VARIANT& source, int depth)
{
    using namespace Platform;
    const VARTYPE type = source.vt;
    const bool byReference = (type & VT_BYREF) != 0;
    if ((type & (VT_ARRAY | VT_VECTOR | VT_RESERVED)) != 0)
        return Variant();
    const VARTYPE base = type & VT_TYPEMASK;
    // A reference without a base type is a bare address and is kept as a raw pointer. This comes
    // before the null test, so a null address still gives a variant of type POINTER.
    if (byReference && base == VT_EMPTY)
        return Variant(source.byref);
    // A null reference refers to nothing.
    if (byReference && source.byref == nullptr)
        return Variant();

    // The value itself, or the one referred to.
    const auto value = [&](auto member, auto referenceMember) { return byReference ? *(source.*referenceMember) : source.*member; };
    switch (base) {
    case VT_I2:
        return Variant(static_cast<short>(value(&VARIANT::iVal, &VARIANT::piVal)));
    case VT_I4:
        return Variant::Long(value(&VARIANT::lVal, &VARIANT::plVal));
    case VT_ERROR:
        // An error code is kept as a plain LONG, so its origin is not seen afterwards.
        return Variant::Long(value(&VARIANT::scode, &VARIANT::pscode));
    case VT_R4:
        return Variant(value(&VARIANT::fltVal, &VARIANT::pfltVal));
    case VT_R8:
        return Variant(value(&VARIANT::dblVal, &VARIANT::pdblVal));
    case VT_DATE:
        try {
            return Variant(DateTime(value(&VARIANT::date, &VARIANT::pdate)));
        } catch (const DateTimeInvalidException&) {
            // A date before the local epoch does not convert: 0.
            return Variant(DateTime(0));
        }
    case VT_BSTR: {
        const BSTR text = value(&VARIANT::bstrVal, &VARIANT::pbstrVal);
        // By convention a null BSTR is the empty string, so the result is empty text and not an
        // empty variant.
        return Variant(text != nullptr ? std::u16string(text) : std::u16string());
    }
    case VT_BOOL:
        // VARIANT_TRUE is -1, so the test is for anything but zero.
        return Variant(value(&VARIANT::boolVal, &VARIANT::pboolVal) != 0);
    case VT_I1:
        return Variant(value(&VARIANT::cVal, &VARIANT::pcVal));
    case VT_UI1:
        return Variant(static_cast<unsigned char>(value(&VARIANT::bVal, &VARIANT::pbVal)));
    case VT_UI2:
        return Variant(static_cast<unsigned short>(value(&VARIANT::uiVal, &VARIANT::puiVal)));
    case VT_UI4:
        return Variant::ULong(value(&VARIANT::ulVal, &VARIANT::pulVal));
    case VT_INT:
        return Variant(static_cast<int>(value(&VARIANT::intVal, &VARIANT::pintVal)));
    case VT_UINT:
        return Variant(static_cast<unsigned int>(value(&VARIANT::uintVal, &VARIANT::puintVal)));
    case VT_VARIANT:
        // Counting from depth 0, eight nested references are followed and a ninth gives an empty
        // variant.
        if (byReference && depth < MAX_REFERENCE_DEPTH)
            return FromVariant(*source.pvarVal, depth + 1);
        return Variant();
    default:
        return Variant();
    }
}

} // namespace

Variant::Variant(const Platform::VARIANT& value) : Variant(FromVariant(value, 0)) {}

// ---- Queries and conversions ------------------------------------------------------------

void Variant::Refuse()
{
    throw InvalidConversionException();
}

void* Variant::HeldPointer() const
{
    return Load<void*>(m_Value);
}

// Gives the traits what they compare and stream: the stored address for text and pointers, the
// slot's own address for other types. Copy and Free differ, as they take the slot in both cases.
const void* Variant::Argument() const
{
    return IsPointerHeld(GetType()) ? HeldPointer() : static_cast<const void*>(m_Value);
}

// True for an empty variant and for a stored null address. Text of length zero is not null, nor is
// the number 0.
bool Variant::IsNull() const
{
    const DataType::Type code = GetType();
    if (code == DataType::NONE)
        return true;
    return IsPointerHeld(code) && HeldPointer() == nullptr;
}

// The base reader for whole numbers; several other conversions fall back on it and so share its
// limits and its refusals.
std::int32_t Variant::AsLong() const
{
    switch (GetType()) {
    case DataType::BOOL: return Load<bool>(m_Value) ? 1 : 0;
    // Read as signed char, so the byte FF gives -1 even where plain char is unsigned.
    case DataType::CHAR: return Load<signed char>(m_Value);
    case DataType::SHORT: return Load<std::int16_t>(m_Value);
    case DataType::INT:
    case DataType::LONG:
    case DataType::DATETIME: return Load<std::int32_t>(m_Value);
    case DataType::FLOAT: return Truncate(Load<float>(m_Value));
    case DataType::DOUBLE: return Truncate(Load<double>(m_Value));
    case DataType::UCHAR: return Load<unsigned char>(m_Value);
    case DataType::USHORT: return Load<std::uint16_t>(m_Value);
    case DataType::UINT:
    // The bits are kept, not the value: 4294967295 comes out as -1. AsULong and AsDouble therefore
    // load unsigned values themselves.
    case DataType::ULONG: return static_cast<std::int32_t>(Load<std::uint32_t>(m_Value));
    case DataType::CHAR_PTR:
    case DataType::STRING: return TextToLong(AsCharP());
    case DataType::WCHAR_PTR:
    // The temporary string lives until the whole expression is done, so its c_str() stays valid
    // during the parse.
    case DataType::WSTRING: return TextToLong(AsString().c_str());
    // An empty variant and a raw pointer have no numeric value, so InvalidConversionException is
    // thrown.
    default: Refuse();
    }
}

std::uint32_t Variant::AsULong() const
{
    switch (GetType()) {
    case DataType::UINT:
    case DataType::ULONG: return Load<std::uint32_t>(m_Value);
    case DataType::CHAR_PTR:
    // Text has its own path, because AsLong would limit "3000000000" to 2147483647.
    case DataType::STRING: return TextToULong(AsCharP());
    case DataType::WCHAR_PTR:
    case DataType::WSTRING: return TextToULong(AsString().c_str());
    // Going through the signed value keeps the low 32 bits: a SHORT of -1 gives 4294967295, and a
    // DOUBLE of 3000000000 comes back as 3000000000.
    default: return static_cast<std::uint32_t>(AsLong());
    }
}

double Variant::AsDouble() const
{
    switch (GetType()) {
    case DataType::FLOAT: return Load<float>(m_Value);
    case DataType::DOUBLE: return Load<double>(m_Value);
    case DataType::UINT:
    // Loaded as unsigned, since the default path through AsLong would turn large values negative.
    case DataType::ULONG: return Load<std::uint32_t>(m_Value);
    case DataType::CHAR_PTR:
    case DataType::STRING: return TextToDouble(AsCharP());
    case DataType::WCHAR_PTR:
    case DataType::WSTRING: return TextToDouble(AsString().c_str());
    default: return AsLong();
    }
}

DateTime Variant::AsDateTime(const std::string& format) const
{
    switch (GetType()) {
    case DataType::DATETIME: return Load<DateTime>(m_Value);
    case DataType::CHAR_PTR:
    case DataType::STRING:
    case DataType::WCHAR_PTR:
    // The format matters only for text. Other types are read as a number and handed to DateTime.
    case DataType::WSTRING: return DateTime(AsString(), format);
    default: return DateTime(AsLong());
    }
}

std::string Variant::AsString() const
{
    switch (GetType()) {
    case DataType::BOOL: return Load<bool>(m_Value) ? "true" : "false";
    // Both 8-bit types give one character, so 65 becomes "A", while a USHORT of 65 falls to the
    // default and becomes "65".
    case DataType::CHAR: return std::string(1, Load<char>(m_Value));
    case DataType::UCHAR: return std::string(1, static_cast<char>(Load<unsigned char>(m_Value)));
    case DataType::FLOAT: return VariantText::Floating(Load<float>(m_Value));
    case DataType::DOUBLE: return VariantText::Floating(Load<double>(m_Value));
    case DataType::UINT:
    case DataType::ULONG: return std::to_string(AsULong());
    case DataType::DATETIME: return Load<DateTime>(m_Value).AsStringLocal(DateTime::ms_DefaultStringFormat);
    case DataType::CHAR_PTR:
    case DataType::STRING: return AsCharP();
    case DataType::WCHAR_PTR:
    case DataType::WSTRING: return Platform::NarrowToUtf8(AsWCharP());
    default: return std::to_string(AsLong());
    }
}

std::u16string Variant::AsWString() const
{
    switch (GetType()) {
    case DataType::BOOL: return Load<bool>(m_Value) ? u"true" : u"false";
    case DataType::FLOAT:
    case DataType::DOUBLE: return WidenAscii(AsString());
    // Here the 16-bit type is the character, while CHAR and UCHAR reach the default and are
    // written as decimal numbers.
    case DataType::USHORT: return std::u16string(1, static_cast<char16_t>(Load<std::uint16_t>(m_Value)));
    case DataType::UINT:
    case DataType::ULONG: return VariantText::Decimal(AsULong());
    // The wide text of a date comes from the UTC call and the narrow one in AsString from the
    // local call, so the two can differ.
    case DataType::DATETIME: return Load<DateTime>(m_Value).AsWStringUTC(DateTime::ms_DefaultWStringFormat);
    case DataType::CHAR_PTR:
    case DataType::STRING: return Platform::WidenUtf8(AsCharP());
    case DataType::WCHAR_PTR:
    case DataType::WSTRING: return AsWCharP();
    default: return VariantText::Decimal(AsLong());
    }
}

// Returns the held characters without copying, so the pointer is good only while the variant and
// the text behind it are unchanged. A stored null reads as empty text.
const char* Variant::AsCharP() const
{
    switch (GetType()) {
    case DataType::CHAR_PTR: {
        const char* text = static_cast<const char*>(HeldPointer());
        return text != nullptr ? text : "";
    }
    case DataType::STRING: {
        const std::string* object = static_cast<const std::string*>(HeldPointer());
        return object != nullptr ? object->c_str() : "";
    }
    default:
        // Other types, wide text included, hold no narrow characters to point at; AsString
        // converts them.
        Refuse();
    }
}

const char16_t* Variant::AsWCharP() const
{
    switch (GetType()) {
    case DataType::WCHAR_PTR: {
        const char16_t* text = static_cast<const char16_t*>(HeldPointer());
        return text != nullptr ? text : u"";
    }
    case DataType::WSTRING: {
        const std::u16string* object = static_cast<const std::u16string*>(HeldPointer());
        return object != nullptr ? object->c_str() : u"";
    }
    default:
        Refuse();
    }
}

const void* Variant::AsPointer() const
{
    if (GetType() == DataType::NONE)
        Refuse();
    // For numbers and dates this points into the variant itself and must not be used after it is
    // changed or destroyed.
    return Argument();
}

// Makes a new variant of the wanted type, leaving this one unchanged. A source that cannot be
// converted throws, while a target without a case gives an empty variant, which the comparisons
// check for.
Variant Variant::As(DataType::Type code) const
{
    switch (code) {
    case DataType::BOOL: return Variant(AsLong() != 0);
    // Narrow targets keep the low bits without a range check: 300 becomes 44.
    case DataType::CHAR: return Variant(static_cast<char>(AsLong()));
    case DataType::SHORT: return Variant(static_cast<short>(AsLong()));
    case DataType::INT: return Variant(static_cast<int>(AsLong()));
    case DataType::LONG: return Long(AsLong());
    case DataType::FLOAT: return Variant(static_cast<float>(AsDouble()));
    case DataType::DOUBLE: return Variant(AsDouble());
    case DataType::UCHAR: return Variant(static_cast<unsigned char>(AsULong()));
    case DataType::USHORT: return Variant(static_cast<unsigned short>(AsULong()));
    case DataType::UINT: return Variant(static_cast<unsigned int>(AsULong()));
    case DataType::ULONG: return ULong(AsULong());
    // The two character pointer targets accept only text of the same width, whereas STRING and
    // WSTRING below convert between widths. COPY gives the result text of its own.
    case DataType::CHAR_PTR: return Variant(AsCharP(), AllocType::COPY);
    case DataType::WCHAR_PTR: return Variant(AsWCharP(), AllocType::COPY);
    case DataType::DATETIME: return Variant(AsDateTime());
    case DataType::STRING: return Variant(AsString(), AllocType::COPY);
    case DataType::WSTRING: return Variant(AsWString(), AllocType::COPY);
    default: return Variant();
    }
}

// A text result carries a newly allocated BSTR, which the caller has to release, for instance with
// VariantClear.
Platform::VARIANT Variant::AsWindowsVariant() const
{
    using namespace Platform;
    VARIANT result;
    VariantInit(&result);
    switch (GetType()) {
    case DataType::BOOL:
        result.vt = VT_BOOL;
        result.boolVal = AsLong() != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case DataType::CHAR:
    case DataType::SHORT:
    case DataType::INT:
    case DataType::LONG:
    case DataType::UCHAR:
    case DataType::USHORT:
    case DataType::UINT:
    case DataType::ULONG:
        // All whole numbers share one signed 32-bit type, so a ULONG of 4294967295 arrives as -1.
        result.vt = VT_I4;
        result.lVal = AsLong();
        break;
    case DataType::FLOAT:
    case DataType::DOUBLE:
        result.vt = VT_R8;
        result.dblVal = AsDouble();
        break;
    case DataType::CHAR_PTR:
    case DataType::WCHAR_PTR:
    case DataType::STRING:
    case DataType::WSTRING: {
        const std::u16string text = AsWString();
        result.bstrVal = SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
        if (result.bstrVal == nullptr)
            throw std::bad_alloc();
        // Set only once the allocation has succeeded, so the type never announces text that is not
        // there.
        result.vt = VT_BSTR;
        break;
    }
    case DataType::DATETIME:
        result.vt = VT_DATE;
        result.date = Load<DateTime>(m_Value).AsVariantTimeLocal();
        break;
    // Empty variants and raw pointers leave the result as VariantInit made it, VT_EMPTY.
    default:
        break;
    }
    return result;
}

// ---- Comparisons -------------------------------------------------------------------------------

bool Variant::operator==(const Variant& other) const
{
    const DataType::Type code = GetType();
    if (code == other.GetType())
        return code == DataType::NONE || m_Traits->IsEqual(Argument(), other.Argument());
    // Since the left type decides, the order of operands matters: INT 1 equals DOUBLE 1.5, which
    // is cut to 1, but DOUBLE 1.5 does not equal INT 1. The conversion can throw.
    const Variant converted = other.As(code);
    // A right operand that does not convert to the left one's code.
    if (converted.GetType() != code)
        return false;
    // The codes now agree, so this second call goes straight to the traits.
    return *this == converted;
}

// Serves all four ordering operators and converts as operator== does, toward the type of the left
// operand.
bool Variant::Ordered(const Variant& other, Compare compare) const
{
    const DataType::Type code = GetType();
    if (code != other.GetType()) {
        const Variant converted = other.As(code);
        if (converted.GetType() != code)
            return false;
        return Ordered(converted, compare);
    }
    // Empty variants have no order: even <= and >= give false, although two of them are equal.
    if (code == DataType::NONE)
        return false;
    switch (compare) {
    case Compare::LESS: return m_Traits->IsLess(Argument(), other.Argument());
    // The "or equal" forms negate the opposite test, so the traits need no test of their own for
    // them.
    case Compare::LESS_EQUAL: return !m_Traits->IsGreater(Argument(), other.Argument());
    case Compare::GREATER: return m_Traits->IsGreater(Argument(), other.Argument());
    case Compare::GREATER_EQUAL: return !m_Traits->IsLess(Argument(), other.Argument());
    }
    return false;
}

bool Variant::operator<(const Variant& other) const { return Ordered(other, Compare::LESS); }
bool Variant::operator<=(const Variant& other) const { return Ordered(other, Compare::LESS_EQUAL); }
bool Variant::operator>(const Variant& other) const { return Ordered(other, Compare::GREATER); }
bool Variant::operator>=(const Variant& other) const { return Ordered(other, Compare::GREATER_EQUAL); }

// ---- Streams -------------------------------------------------------------------------------------

void Variant::Stream(std::ostream& stream) const
{
    // An empty variant writes nothing, which differs from the binary form below.
    if (m_Traits != nullptr)
        m_Traits->Stream(stream, Argument());
}

void Variant::Stream(std::u16string& text) const
{
    if (m_Traits != nullptr)
        m_Traits->Stream(text, Argument());
}

void Variant::Stream(BinaryStream& stream) const
{
    // The code is written as 32 bits even for an empty variant, because Unstream always reads one
    // first.
    const std::uint32_t code = GetType();
    stream << code;
    if (m_Traits != nullptr)
        m_Traits->Stream(stream, Argument());
}

void Variant::Unstream(BinaryStream& stream)
{
    // The old value is given up before anything is read, so a failed read does not bring it back.
    Clear();
    std::uint32_t code;
    stream >> code;
    // Character pointers come back as string objects, since the reader needs an object of its own
    // to fill. A variant written as CHAR_PTR is therefore STRING after reading.
    switch (code) {
    case DataType::CHAR_PTR:
    case DataType::STRING: {
        // Owned before it is read, so a failed read leaks nothing.
        m_Traits = VariantTraits::Get(DataType::STRING);
        std::string* object = new std::string;
        std::memcpy(m_Value, &object, sizeof object);
        m_Traits->Unstream(stream, object);
        break;
    }
    case DataType::WCHAR_PTR:
    case DataType::WSTRING: {
        m_Traits = VariantTraits::Get(DataType::WSTRING);
        std::u16string* object = new std::u16string;
        std::memcpy(m_Value, &object, sizeof object);
        m_Traits->Unstream(stream, object);
        break;
    }
    // No address is restored, and the variant stays empty.
    case DataType::POINTER:
        break;
    default:
        // The code comes from the stream and may name no type; without traits the variant stays
        // empty. Other values are read directly into the slot.
        if (const VariantTraits* traits = VariantTraits::Get(static_cast<DataType::Type>(code))) {
            m_Traits = traits;
            m_Traits->Unstream(stream, m_Value);
        }
        break;
    }
}

} // namespace Vorsk
