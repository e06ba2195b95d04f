/*
 * Converts a VARIANT to another type and replaces the destination only once the conversion has
 * succeeded. Convert first turns a by-reference source into a borrowed view, then copies a value
 * that already has the target type, passes interface pointers on, or sends an object to
 * ConvertObject, which fetches its default property and calls Convert again. Other values pass
 * through a Scalar: ReadScalar fills it and ConvertScalar writes the target from it. The result
 * under construction must start as VT_EMPTY, because its tag is set only when its value is
 * complete.
 */
#include <Platform/ComInterfaces.h>
#include <Platform/ComVariant.h>
#include <Platform/OleTime.h>
#include <Platform/Utf8.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <stdlib.h>
#include <limits>
#include <string>

namespace Platform {

namespace VariantChangeDetail {

// A scalar source value in one of four forms; `origin` keeps the type it
// came from where a conversion depends on it (texts of BOOL and DATE).
struct Scalar {
    // UNSIGNED is used just for values above the int64_t maximum; smaller ones are stored as
    // SIGNED, whatever type they came from.
    enum class Kind { SIGNED, UNSIGNED, REAL, TEXT } kind = Kind::SIGNED;
    // ToText also looks at this for VT_EMPTY, VT_R4 and VT_CY.
    VARTYPE origin = VT_EMPTY;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double real = 0.0;
    // A view into the source's BSTR, so the source must outlive the scalar.
    std::u16string_view text;
};

// Valid OLE dates: 0100-01-01 to 9999-12-31 23:59:59.
constexpr double MIN_DATE = -657434.0;
// An exclusive bound: 9999-12-31 is day 2958465, and its times of day are the fractions above that
// number.
constexpr double MAX_DATE = 2958466.0;

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
}

std::u16string_view Trimmed(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only `text` is folded, so `word` must be given in lower case: "TRUE" matches u"true", but
// nothing would match u"True".
bool EqualsNoCase(std::u16string_view text, std::u16string_view word)
{
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != word[i])
            return false;
    }
    return true;
}

// ASCII only: a text with other units is no number.
bool Narrow(std::u16string_view text, std::string& out)
{
    out.clear();
    for (char16_t c : text) {
        if (c > 0x7F)
            return false;
        out.push_back(static_cast<char>(c));
    }
    return true;
}

// Reads a number of the C locale: an integer when the whole text is one,
// else a floating-point number.
HRESULT ParseNumber(std::u16string_view text, Scalar& value)
{
    std::string narrow;
    // Blanks around the number are dropped; one inside it makes the parsing below stop short of
    // the end, which refuses the text.
    if (!Narrow(Trimmed(text), narrow) || narrow.empty())
        return DISP_E_TYPEMISMATCH;
    const char* first = narrow.data();
    const char* last = narrow.data() + narrow.size();
    bool negative = false;
    // from_chars takes no plus sign, so the sign is read by hand and applied to the magnitude at
    // the end.
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    // A second sign must be refused here, because the floating-point from_chars would accept the
    // "-5" left over from "+-5".
    if (first == last || *first == '+' || *first == '-')
        return DISP_E_TYPEMISMATCH;
    std::uint64_t magnitude = 0;
    auto [integerEnd, integerError] = std::from_chars(first, last, magnitude);
    // Both conditions matter: "12.5" parses as 12 without an error but stops at the point, and so
    // goes on to the floating-point reading.
    if (integerEnd == last && integerError == std::errc()) {
        if (!negative && magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            value.kind = Scalar::Kind::UNSIGNED;
            value.unsignedInteger = magnitude;
            return S_OK;
        }
        // The negative range reaches one further than the positive: 9223372036854775808 is allowed
        // after a minus sign, 9223372036854775809 is not.
        if (negative && magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
            return DISP_E_OVERFLOW;
        value.kind = Scalar::Kind::SIGNED;
        // Negating as unsigned wraps without overflow, so a magnitude of 2^63 becomes the int64_t
        // minimum.
        value.integer = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
        return S_OK;
    }
    if (integerEnd == last && integerError == std::errc::result_out_of_range)
        return DISP_E_OVERFLOW;
    double real = 0.0;
    auto [realEnd, realError] = std::from_chars(first, last, real, std::chars_format::general);
    // A range error passes on to the next step, but only when the whole text had the form of a
    // number.
    if (realEnd != last || (realError != std::errc() && realError != std::errc::result_out_of_range))
        return DISP_E_TYPEMISMATCH;
    if (realError == std::errc::result_out_of_range) {
        // from_chars leaves no value: the C locale's strtod tells overflow
        // (refused) from underflow (read as 0).
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        // "1e999" gives infinity and "1e-999" gives 0, so comparing with 1.0 tells them apart. The
        // explicit locale keeps the decimal point a '.' whatever locale the process has set.
        const double limit = strtod_l(narrow.c_str(), nullptr, cLocale);
        if (std::fabs(limit) > 1.0)
            return DISP_E_OVERFLOW;
        real = 0.0;
    }
    // from_chars also reads "inf" and "nan", which are refused as numbers here.
    if (!std::isfinite(real))
        return DISP_E_TYPEMISMATCH;
    value.kind = Scalar::Kind::REAL;
    value.real = negative ? -real : real;
    return S_OK;
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS".
bool ParseDate(std::u16string_view text, DATE& date)
{
    std::string narrow;
    if (!Narrow(Trimmed(text), narrow))
        return false;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int consumed = 0;
    // The length selects the form, and %n then confirms that the pattern used up exactly that many
    // characters.
    if (narrow.size() == 10) {
        if (std::sscanf(narrow.c_str(), "%4u-%2u-%2u%n", &year, &month, &day, &consumed) != 3 || consumed != 10)
            return false;
    } else if (narrow.size() == 19) {
        if (std::sscanf(narrow.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%n", &year, &month, &day, &hour, &minute, &second,
                        &consumed) != 6 ||
            consumed != 19)
            return false;
    } else {
        return false;
    }
    // %u would accept a plus sign as part of a field; this check refuses it along with other stray
    // characters.
    for (char c : narrow)
        if (c != '-' && c != ':' && c != ' ' && (c < '0' || c > '9'))
            return false;
    SYSTEMTIME time = {};
    time.wYear = static_cast<std::uint16_t>(year);
    time.wMonth = static_cast<std::uint16_t>(month);
    time.wDay = static_cast<std::uint16_t>(day);
    time.wHour = static_cast<std::uint16_t>(hour);
    time.wMinute = static_cast<std::uint16_t>(minute);
    time.wSecond = static_cast<std::uint16_t>(second);
    // Field ranges, such as a month of 13, are not checked above: the answer is the one
    // SystemTimeToVariantTime gives.
    return SystemTimeToVariantTime(&time, &date);
}

// The value as a scalar; DISP_E_TYPEMISMATCH for non-scalar types.
HRESULT ReadScalar(const VARIANT& source, Scalar& value)
{
    // The cases below set `kind` only where it is not SIGNED, so `value` must arrive newly
    // constructed.
    value.origin = source.vt;
    switch (source.vt) {
    case VT_EMPTY: value.integer = 0; return S_OK;
    // Whether plain char is signed depends on the platform; the cast makes the byte 0xFF read as
    // -1 everywhere.
    case VT_I1: value.integer = static_cast<signed char>(source.cVal); return S_OK;
    case VT_UI1: value.integer = source.bVal; return S_OK;
    case VT_I2: value.integer = source.iVal; return S_OK;
    case VT_UI2: value.integer = source.uiVal; return S_OK;
    case VT_I4: case VT_INT: value.integer = source.lVal; return S_OK;
    case VT_UI4: case VT_UINT: value.integer = source.ulVal; return S_OK;
    case VT_I8: value.integer = source.llVal; return S_OK;
    case VT_UI8:
        // Values that fit int64_t stay SIGNED, which keeps the rule that UNSIGNED means a larger
        // one.
        if (source.ullVal > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            value.kind = Scalar::Kind::UNSIGNED;
            value.unsignedInteger = source.ullVal;
        } else {
            value.integer = static_cast<std::int64_t>(source.ullVal);
        }
        return S_OK;
    // Any nonzero value counts as true and becomes -1, the number VARIANT_TRUE stands for.
    case VT_BOOL: value.integer = source.boolVal != 0 ? -1 : 0; return S_OK;
    case VT_R4: value.kind = Scalar::Kind::REAL; value.real = source.fltVal; return S_OK;
    case VT_R8: value.kind = Scalar::Kind::REAL; value.real = source.dblVal; return S_OK;
    case VT_DATE: value.kind = Scalar::Kind::REAL; value.real = source.date; return S_OK;
    case VT_CY:
        // A currency counts ten-thousandths. 120000 becomes the exact integer 12, while 125000
        // becomes the real 12.5.
        if (source.cyVal.int64 % 10000 == 0) {
            value.integer = source.cyVal.int64 / 10000;
        } else {
            value.kind = Scalar::Kind::REAL;
            value.real = static_cast<double>(source.cyVal.int64) / 10000.0;
        }
        return S_OK;
    case VT_BSTR:
        value.kind = Scalar::Kind::TEXT;
        // The length comes from the BSTR itself, so embedded nulls are kept; a null BSTR has
        // length 0 and reads as empty text.
        value.text = std::u16string_view(source.bstrVal != nullptr ? source.bstrVal : u"",
                                         SysStringLen(source.bstrVal));
        return S_OK;
    // VT_NULL, VT_ERROR, VT_DECIMAL and arrays end here.
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// A scalar whose text has been read as a number (texts only).
HRESULT Numeric(const Scalar& value, Scalar& number)
{
    // Numbers pass through unchanged, so callers can apply this to any scalar before ToInteger or
    // ToReal, neither of which reads texts.
    if (value.kind != Scalar::Kind::TEXT) {
        number = value;
        return S_OK;
    }
    number.origin = VT_BSTR;
    return ParseNumber(value.text, number);
}

// The number rounded to an integer, half to even, for an integer target.
HRESULT ToInteger(const Scalar& number, std::int64_t min, std::uint64_t max, std::int64_t& signedOut,
                  std::uint64_t& unsignedOut)
{
    switch (number.kind) {
    case Scalar::Kind::UNSIGNED:
        if (number.unsignedInteger > max)
            return DISP_E_OVERFLOW;
        unsignedOut = number.unsignedInteger;
        signedOut = static_cast<std::int64_t>(number.unsignedInteger);
        return S_OK;
    case Scalar::Kind::SIGNED:
        // A negative number is compared with `min` alone, as its unsigned form would look huge.
        // For an unsigned byte, -1 fails the first test and 256 the second.
        if (number.integer < min || (number.integer >= 0 && static_cast<std::uint64_t>(number.integer) > max))
            return DISP_E_OVERFLOW;
        signedOut = number.integer;
        unsignedOut = static_cast<std::uint64_t>(number.integer);
        return S_OK;
    case Scalar::Kind::REAL: {
        // With the default rounding mode 2.5 gives 2 and 3.5 gives 4. -0.4 gives a negative zero,
        // which an unsigned target accepts as 0.
        const double rounded = std::nearbyint(number.real);
        // The int64_t maximum has no exact double and rounds up to 2^63, so the test excludes the
        // bound itself instead of allowing values equal to `max`. For a byte the bound is 256:
        // 255.4 rounds to 255 and passes, 255.5 rounds to 256 and is refused.
        if (!std::isfinite(rounded) || rounded < static_cast<double>(min) ||
            rounded >= static_cast<double>(max) + 1.0)
            return DISP_E_OVERFLOW;
        // Converting a negative double straight to an unsigned type is undefined, so it goes
        // through the signed one.
        if (rounded < 0) {
            signedOut = static_cast<std::int64_t>(rounded);
            unsignedOut = static_cast<std::uint64_t>(signedOut);
        } else {
            unsignedOut = static_cast<std::uint64_t>(rounded);
            signedOut = static_cast<std::int64_t>(unsignedOut);
        }
        return S_OK;
    }
    case Scalar::Kind::TEXT:
        break;
    }
    return DISP_E_TYPEMISMATCH;
}

// Integers beyond 2^53 may lose their low digits here. A text would yield 0.0, so callers run
// Numeric first.
double ToReal(const Scalar& number)
{
    switch (number.kind) {
    case Scalar::Kind::SIGNED: return static_cast<double>(number.integer);
    case Scalar::Kind::UNSIGNED: return static_cast<double>(number.unsignedInteger);
    default: return number.real;
    }
}

// Each char becomes one UTF-16 unit, which is right for ASCII; the callers pass formatted numbers
// and dates.
std::u16string Widen(const char* first, const char* last)
{
    return std::u16string(first, last);
}

std::u16string FormatReal(double value, int digits)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    if (error != std::errc())
        return u"";
    return Widen(buffer, end);
}

// The time is written even at midnight, as in "2024-03-01 00:00:00", a form ParseDate reads back.
HRESULT FormatDate(double date, std::u16string& text)
{
    SYSTEMTIME time;
    if (!VariantTimeToSystemTime(date, &time))
        return DISP_E_OVERFLOW;
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", time.wYear,
                                     time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
    text = Widen(buffer, buffer + length);
    return S_OK;
}

HRESULT ToText(const Scalar& value, std::uint16_t flags, std::u16string& text)
{
    char buffer[32];
    // Types whose text depends on where the value came from are settled first; the rest are
    // written by kind below.
    switch (value.origin) {
    case VT_EMPTY:
        text.clear();
        return S_OK;
    case VT_BOOL:
        if ((flags & VARIANT_ALPHABOOL) != 0)
            text = value.integer != 0 ? u"True" : u"False";
        else
            text = value.integer != 0 ? u"-1" : u"0";
        return S_OK;
    case VT_DATE:
        return FormatDate(value.real, text);
    case VT_R4:
        text = FormatReal(value.real, 7);
        return S_OK;
    case VT_CY: {
        // Whole amounts were read as integers and are printed as such below. 12.5 is first written
        // "12.5000" and then trimmed to "12.5".
        if (value.kind == Scalar::Kind::SIGNED)
            break;
        // Up to four fraction digits, trailing zeros dropped.
        const int length = std::snprintf(buffer, sizeof buffer, "%.4f", value.real);
        std::string digits(buffer, static_cast<std::size_t>(length));
        while (digits.back() == '0')
            digits.pop_back();
        if (digits.back() == '.')
            digits.pop_back();
        text = Widen(digits.data(), digits.data() + digits.size());
        return S_OK;
    }
    default:
        break;
    }
    switch (value.kind) {
    case Scalar::Kind::SIGNED: {
        auto end = std::to_chars(buffer, buffer + sizeof buffer, value.integer).ptr;
        text = Widen(buffer, end);
        return S_OK;
    }
    case Scalar::Kind::UNSIGNED: {
        auto end = std::to_chars(buffer, buffer + sizeof buffer, value.unsignedInteger).ptr;
        text = Widen(buffer, end);
        return S_OK;
    }
    case Scalar::Kind::REAL:
        text = FormatReal(value.real, 15);
        return S_OK;
    case Scalar::Kind::TEXT:
        text = value.text;
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

// The limits of T set the accepted range, so one routine serves every integer target. `out` stays
// untouched on failure.
template <class T>
HRESULT ToIntegerOf(const Scalar& value, T& out)
{
    Scalar number;
    HRESULT result = Numeric(value, number);
    if (FAILED(result))
        return result;
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    result = ToInteger(number, static_cast<std::int64_t>(std::numeric_limits<T>::min()),
                       static_cast<std::uint64_t>(std::numeric_limits<T>::max()), signedValue, unsignedValue);
    if (FAILED(result))
        return result;
    out = std::numeric_limits<T>::is_signed ? static_cast<T>(signedValue) : static_cast<T>(unsignedValue);
    return S_OK;
}

// Converts a scalar into `out`, typed `type`.
HRESULT ConvertScalar(const Scalar& value, std::uint16_t flags, VARTYPE type, VARIANT& out)
{
    HRESULT result = S_OK;
    switch (type) {
    // cVal is a plain char, whose limits vary by platform, so the conversion runs on an int8_t.
    case VT_I1: { std::int8_t v = 0; result = ToIntegerOf(value, v); out.cVal = static_cast<char>(v); break; }
    case VT_UI1: result = ToIntegerOf(value, out.bVal); break;
    case VT_I2: result = ToIntegerOf(value, out.iVal); break;
    case VT_UI2: result = ToIntegerOf(value, out.uiVal); break;
    case VT_I4: case VT_INT: result = ToIntegerOf(value, out.lVal); break;
    case VT_UI4: case VT_UINT: result = ToIntegerOf(value, out.ulVal); break;
    case VT_I8: result = ToIntegerOf(value, out.llVal); break;
    case VT_UI8: result = ToIntegerOf(value, out.ullVal); break;
    case VT_R4: case VT_R8: case VT_DATE: case VT_CY: {
        double real = 0.0;
        // A text must have one of ParseDate's two forms to become a date; a serial number such as
        // "45000" is refused.
        if (type == VT_DATE && value.kind == Scalar::Kind::TEXT) {
            if (!ParseDate(value.text, real))
                return DISP_E_TYPEMISMATCH;
        } else {
            Scalar number;
            result = Numeric(value, number);
            if (FAILED(result))
                return result;
            real = ToReal(number);
        }
        if (type == VT_R8) {
            out.dblVal = real;
        } else if (type == VT_R4) {
            // The cast of a finite value beyond float's range would be undefined, so it is refused
            // first, and infinity with it.
            if (std::fabs(real) > std::numeric_limits<float>::max())
                return DISP_E_OVERFLOW;
            out.fltVal = static_cast<float>(real);
        } else if (type == VT_DATE) {
            // Below zero the fraction of an OLE date still counts forward through the day:
            // -657434.75 is 0100-01-01 at 18:00. The lower bound therefore lies one day further
            // down. Negating the whole condition also refuses NaN.
            if (!(real > MIN_DATE - 1.0 && real < MAX_DATE))
                return DISP_E_OVERFLOW;
            out.date = real;
        } else {
            // Scaled to ten-thousandths: 12.5 becomes 125000.
            const double scaled = std::nearbyint(real * 10000.0);
            // The literal is 2^63 as a double, the first value too large for int64_t; the negated
            // form catches NaN as well.
            if (!(scaled >= -9.2233720368547758e18 && scaled < 9.2233720368547758e18))
                return DISP_E_OVERFLOW;
            out.cyVal.int64 = static_cast<std::int64_t>(scaled);
        }
        break;
    }
    case VT_BOOL: {
        // The two words are tried first and other texts must be numbers: "0" is false, "2" is true
        // and "yes" is a type mismatch.
        if (value.kind == Scalar::Kind::TEXT) {
            const std::u16string_view word = Trimmed(value.text);
            if (EqualsNoCase(word, u"true")) {
                out.boolVal = VARIANT_TRUE;
                break;
            }
            if (EqualsNoCase(word, u"false")) {
                out.boolVal = VARIANT_FALSE;
                break;
            }
        }
        Scalar number;
        result = Numeric(value, number);
        if (FAILED(result))
            return result;
        // UNSIGNED needs no comparison, since it holds only values above the int64_t maximum.
        const bool set = number.kind == Scalar::Kind::REAL ? number.real != 0.0
                         : number.kind == Scalar::Kind::UNSIGNED ? true
                                                                 : number.integer != 0;
        out.boolVal = set ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    }
    case VT_BSTR: {
        std::u16string text;
        result = ToText(value, flags, text);
        if (FAILED(result))
            return result;
        // `out` owns the new string once the tag below is set.
        out.bstrVal = SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
        if (out.bstrVal == nullptr)
            return E_OUTOFMEMORY;
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    // Setting the tag last means that a failed conversion leaves `out` as VT_EMPTY, and clearing
    // it then frees nothing.
    if (SUCCEEDED(result))
        out.vt = type;
    return result;
}

// By-reference types, VT_VARIANT and VT_RECORD are no targets. Array types pass here, but Convert
// reaches them only by copying a value that already has that type.
bool IsTargetType(VARTYPE type)
{
    if ((type & VT_BYREF) != 0)
        return false;
    if ((type & VT_ARRAY) != 0)
        return true;
    switch (type) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_DECIMAL: case VT_I1:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
        return true;
    default:
        return false;
    }
}

// A by-value view of a by-reference value; it owns nothing.
bool Dereference(const VARIANT& source, VARIANT& view)
{
    if ((source.vt & VT_BYREF) == 0) {
        // A plain bitwise copy without new references: the view must not be cleared, and the
        // source must outlive it.
        view = source;
        return true;
    }
    if (source.byref == nullptr)
        return false;
    const VARTYPE type = static_cast<VARTYPE>(source.vt & ~VT_BYREF);
    if (type == VT_VARIANT) {
        // Only one level is followed; a VARIANT that is itself a reference is refused.
        if ((source.pvarVal->vt & VT_BYREF) != 0)
            return false;
        view = *source.pvarVal;
        return true;
    }
    // Zeroed first because the copies below fill just the bytes their type has.
    VariantInit(&view);
    view.vt = type;
    if ((type & VT_ARRAY) != 0) {
        view.parray = *source.pparray;
        return true;
    }
    // Types are grouped by size, and an integer member of the same width carries the bits over: a
    // VT_R4 travels through lVal and a VT_R8 through llVal.
    switch (type) {
    case VT_I1: case VT_UI1: view.bVal = *source.pbVal; break;
    case VT_I2: case VT_UI2: case VT_BOOL: view.iVal = *source.piVal; break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: view.lVal = *source.plVal; break;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: view.llVal = *source.pllVal; break;
    case VT_BSTR: view.bstrVal = *source.pbstrVal; break;
    case VT_UNKNOWN: case VT_DISPATCH: view.punkVal = *source.ppunkVal; break;
    default: return false;
    }
    return true;
}

// Declared ahead because Convert and ConvertObject call each other.
HRESULT Convert(VARIANT& out, const VARIANT& source, std::uint16_t flags, VARTYPE type);

// The value of an object: its DISPID_VALUE property, converted on.
HRESULT ConvertObject(VARIANT& out, const VARIANT& source, std::uint16_t flags, VARTYPE type)
{
    // VT_DISPATCH and VT_UNKNOWN share the pointer's storage, so this one null test covers both.
    if ((flags & VARIANT_NOVALUEPROP) != 0 || source.punkVal == nullptr)
        return DISP_E_TYPEMISMATCH;
    IDispatch* dispatch = nullptr;
    if (source.vt == VT_DISPATCH) {
        dispatch = source.pdispVal;
        // QueryInterface hands over a reference of its own; adding one here lets the Release below
        // serve both paths.
        dispatch->AddRef();
    } else if (FAILED(source.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) ||
               dispatch == nullptr) {
        return DISP_E_TYPEMISMATCH;
    }
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    HRESULT result = dispatch->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                      &value, nullptr, nullptr);
    dispatch->Release();
    // The added flag ends the recursion: a default property that is again an object is not asked
    // for its own default property.
    if (SUCCEEDED(result))
        result = Convert(out, value, static_cast<std::uint16_t>(flags | VARIANT_NOVALUEPROP), type);
    // The property's value belongs to this function. Convert has put its own copy or reference
    // into `out`, so it is released on success and failure alike.
    VariantClear(&value);
    return result;
}

HRESULT Convert(VARIANT& out, const VARIANT& given, std::uint16_t flags, VARTYPE type)
{
    if (!IsTargetType(type))
        return DISP_E_BADVARTYPE;
    VARIANT source;
    if (!Dereference(given, source))
        return DISP_E_TYPEMISMATCH;
    // VariantCopy turns the borrowed view into a value `out` owns. Apart from VT_EMPTY, this is
    // the one way an array can be converted.
    if (source.vt == type)
        return VariantCopy(&out, &source);
    // `out` is already VT_EMPTY, so there is nothing to write.
    if (type == VT_EMPTY)
        return S_OK;
    const bool sourceIsObject = source.vt == VT_DISPATCH || source.vt == VT_UNKNOWN;
    if (type == VT_UNKNOWN || type == VT_DISPATCH) {
        if (!sourceIsObject)
            return DISP_E_TYPEMISMATCH;
        // A null object stays null and only its tag changes.
        if (source.punkVal == nullptr) {
            out.vt = type;
            out.punkVal = nullptr;
            return S_OK;
        }
        // An IDispatch pointer is also an IUnknown pointer, so one more reference is enough. The
        // other direction has to ask the object, and QueryInterface returns a pointer that already
        // carries its reference.
        if (type == VT_UNKNOWN) {
            source.punkVal->AddRef();
            out.vt = VT_UNKNOWN;
            out.punkVal = source.punkVal;
            return S_OK;
        }
        IDispatch* dispatch = nullptr;
        if (FAILED(source.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_DISPATCH;
        out.pdispVal = dispatch;
        return S_OK;
    }
    if (sourceIsObject)
        return ConvertObject(out, source, flags, type);
    Scalar value;
    const HRESULT result = ReadScalar(source, value);
    if (FAILED(result))
        return result;
    return ConvertScalar(value, flags, type, out);
}

} // namespace VariantChangeDetail

HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, std::uint16_t flags, VARTYPE type)
{
    if (destination == nullptr || source == nullptr)
        return E_INVALIDARG;
    // Converting into a separate value lets `destination` and `source` be the same VARIANT, and
    // leaves the destination as it was when the conversion fails.
    VARIANT converted;
    VariantInit(&converted);
    const HRESULT result = VariantChangeDetail::Convert(converted, *source, flags, type);
    if (FAILED(result)) {
        VariantClear(&converted);
        return result;
    }
    // The old value goes only now. The assignment after it hands over ownership, so `converted`
    // must not be cleared on success.
    const HRESULT cleared = VariantClear(destination);
    if (FAILED(cleared)) {
        VariantClear(&converted);
        return cleared;
    }
    *destination = converted;
    return S_OK;
}

} // namespace Platform
