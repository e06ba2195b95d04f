/*
 * Checks the COM value helpers from the simplest up: result codes, length-prefixed strings and
 * date conversions, then VARIANT and SAFEARRAY, which can hold strings and object references.
 * Ownership is made visible by a stack object whose reference count the tests read after each
 * copy, clear and destroy. For strings and arrays, differing pointers with equal contents or
 * separate clean-up show that a copy stands alone. Calls that must fail are checked too, for their
 * code or for leaving the output as it was.
 */
#include <Platform/ComInterfaces.h>
#include <Platform/ComResult.h>
#include <Platform/ComSafeArray.h>
#include <Platform/ComString.h>
#include <Platform/ComVariant.h>
#include <Platform/OleTime.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace Platform;

// A counted object that only counts.
struct Counted : IUnknown {
    // Starts at 1 for the test's own reference, so balanced calls must bring it back to 1.
    std::uint32_t count = 1;
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!(iid == IID_IUnknown))
            return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++count; }
    // Nothing is deleted at zero, which lets the object live on the stack and its count be read at
    // any time.
    std::uint32_t Release() override { return --count; }
};

TEST(ComResult, CodesKeepThePlatformNumbers)
{
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_FAIL));
    // Failure codes have the top bit set and so are negative as a signed HRESULT; the cast allows
    // comparison with the unsigned hex form.
    EXPECT_EQ(static_cast<std::uint32_t>(E_INVALIDARG), 0x80070057u);
    EXPECT_EQ(static_cast<std::uint32_t>(DISP_E_EXCEPTION), 0x80020009u);
    EXPECT_EQ(static_cast<std::uint32_t>(E_NOINTERFACE), 0x80004002u);
}

TEST(ComString, LengthPrefixedUtf16)
{
    BSTR text = SysAllocString(u"abc");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(SysStringByteLen(text), 6u);
    EXPECT_EQ(std::u16string(text), u"abc");
    std::uint32_t prefix;
    // The four bytes before the first character hold the length in bytes without the terminator: 3
    // units * 2 = 6.
    std::memcpy(&prefix, reinterpret_cast<char*>(text) - 4, 4);
    EXPECT_EQ(prefix, 6u);
    // The string may move, so the call takes the address of the pointer and updates it; the old
    // value must not be used or freed afterwards.
    EXPECT_TRUE(SysReAllocString(&text, u"de"));
    EXPECT_EQ(std::u16string(text, SysStringLen(text)), u"de");
    SysFreeString(text);

    const char16_t units[] = {u'a', 0, u'b'};
    BSTR embedded = SysAllocStringLen(units, 3);
    EXPECT_EQ(SysStringLen(embedded), 3u);
    // The zero at index 1 counts as content, and the terminator sits at index 3, just past the
    // counted length.
    EXPECT_EQ(embedded[3], 0);
    SysFreeString(embedded);
    BSTR zeroed = SysAllocStringLen(nullptr, 2);
    EXPECT_EQ(zeroed[0], 0);
    EXPECT_EQ(SysStringLen(zeroed), 2u);
    SysFreeString(zeroed);

    // A null BSTR stands for an empty string: its length is 0 and freeing it does nothing.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(OleTime, SystemTimesFileTimesAndAutomationDates)
{
    struct Case {
        SYSTEMTIME time;
        double date;
        std::uint64_t fileTime;
    };
    // Dates count days from 30 December 1899, file times 100 ns ticks from 1601. The fraction of a
    // negative date still runs forward: -1.25 is day -1, 29 December, plus 0.25 day, so 06:00 on
    // the 29th and not 18:00 on the 28th.
    const Case cases[] = {
        {{1899, 12, 6, 30, 0, 0, 0, 0}, 0.0, 94353120000000000ULL},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 25569.0, 116444736000000000ULL},
        {{2004, 12, 5, 10, 12, 0, 0, 0}, 38331.5, 127471536000000000ULL},
        {{1899, 12, 5, 29, 6, 0, 0, 0}, -1.25, 94352256000000000ULL + 216000000000ULL},
        {{2000, 2, 2, 29, 23, 59, 59, 0}, 36585.0 + 86399.0 / 86400, 125963423990000000ULL},
        {{1601, 1, 1, 1, 0, 0, 0, 0}, -109205.0, 0},
    };
    for (const Case& c : cases) {
        DATE date = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.time, &date)) << c.date;
        EXPECT_DOUBLE_EQ(date, c.date);
        SYSTEMTIME back{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back));
        // Comparing raw bytes also covers the day of the week, which the conversion back has to
        // work out itself.
        EXPECT_EQ(std::memcmp(&back, &c.time, sizeof back), 0) << c.date << ' ' << back.wYear << '-' << back.wMonth
                                                               << '-' << back.wDay << ' ' << back.wDayOfWeek;
        FILETIME fileTime{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &fileTime));
        EXPECT_EQ((std::uint64_t(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime, c.fileTime) << c.date;
        ASSERT_TRUE(FileTimeToSystemTime(&fileTime, &back));
        EXPECT_EQ(std::memcmp(&back, &c.time, sizeof back), 0) << c.date;
    }

    // Rounding to the nearest second carries into the next day.
    SYSTEMTIME rounded{};
    // A tenth of a second before midnight must give 00:00:00 on the 10th, not a 60th second on the
    // 9th.
    ASSERT_TRUE(VariantTimeToSystemTime(38331.0 - 0.1 / 86400, &rounded));
    EXPECT_EQ(rounded.wDay, 10);
    EXPECT_EQ(rounded.wHour, 0);
    // Whole part 0 is 30 December, and the fraction, almost a full day, rounds up to midnight on
    // the 31st.
    ASSERT_TRUE(VariantTimeToSystemTime(-0.9999999999, &rounded));
    EXPECT_EQ(rounded.wDay, 31);

    // Out of range.
    const SYSTEMTIME badDay{2005, 2, 0, 29, 0, 0, 0, 0};
    // Year 99 is below both ranges: automation dates begin in year 100 and file times in 1601.
    const SYSTEMTIME badYear{99, 1, 0, 1, 0, 0, 0, 0};
    const SYSTEMTIME badHour{2005, 1, 0, 1, 24, 0, 0, 0};
    // These preset values show that a failed conversion leaves its output untouched.
    DATE date = 7.0;
    FILETIME fileTime{1, 2};
    EXPECT_FALSE(SystemTimeToVariantTime(&badDay, &date));
    EXPECT_FALSE(SystemTimeToVariantTime(&badYear, &date));
    EXPECT_FALSE(SystemTimeToVariantTime(&badHour, &date));
    EXPECT_FALSE(SystemTimeToFileTime(&badYear, &fileTime));
    EXPECT_EQ(date, 7.0);
    EXPECT_EQ(fileTime.dwLowDateTime, 1u);
    SYSTEMTIME out{};
    // About 1,916 years before 1899 falls under the lowest year, and 3,000,000 days after it
    // passes year 9999. NaN has to be refused as well, though it compares false with both limits.
    EXPECT_FALSE(VariantTimeToSystemTime(-700000.0, &out));
    EXPECT_FALSE(VariantTimeToSystemTime(3000000.0, &out));
    EXPECT_FALSE(VariantTimeToSystemTime(0.0 / 0.0, &out));
    // The top bit makes the 64-bit tick count negative when read as signed.
    const FILETIME negative{0, 0x80000000u};
    EXPECT_FALSE(FileTimeToSystemTime(&negative, &out));
}

TEST(ComVariant, ClearAndCopyOwnWhatTheTypeSays)
{
    Counted object;
    VARIANT unknown;
    VariantInit(&unknown);
    unknown.vt = VT_UNKNOWN;
    // Stored without AddRef and never cleared, so this VARIANT only borrows the test's reference.
    unknown.punkVal = &object;
    VARIANT copy;
    // VariantCopy clears its destination first, so the destination needs a valid type before its
    // first use.
    VariantInit(&copy);
    EXPECT_EQ(VariantCopy(&copy, &unknown), S_OK);
    EXPECT_EQ(object.count, 2u);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(copy.vt, VT_EMPTY);
    EXPECT_EQ(object.count, 1u);

    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"text");
    EXPECT_EQ(VariantCopy(&copy, &text), S_OK);
    // The copy has its own string, so both VARIANTs must be cleared.
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(std::u16string(copy.bstrVal), u"text");
    VariantClear(&copy);
    VariantClear(&text);

    // A reference owns nothing.
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF | VT_UNKNOWN;
    IUnknown* pointer = &object;
    reference.ppunkVal = &pointer;
    EXPECT_EQ(VariantCopy(&copy, &reference), S_OK);
    // Only the address is copied, so the count stays at 1 through both the copy and the clear.
    EXPECT_EQ(copy.ppunkVal, &pointer);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(object.count, 1u);

    VARIANT bad;
    VariantInit(&bad);
    bad.vt = VT_FILETIME;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);
}

TEST(ComSafeArray, BoundsElementsAndOwnership)
{
    const SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, -1}}; // [1..2][-1..1]
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 2u);
    EXPECT_EQ(SafeArrayGetElemsize(array), 4u);
    EXPECT_EQ(array->rgsabound[0].cElements, 3u); // the last dimension first
    std::int32_t bound = 0;
    // Dimensions are numbered from 1 in creation order, the reverse of rgsabound. The upper bound
    // of dimension 2 is -1 + 3 - 1 = 1.
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &bound), S_OK);
    EXPECT_EQ(bound, 1);
    EXPECT_EQ(SafeArrayGetUBound(array, 2, &bound), S_OK);
    EXPECT_EQ(bound, 1);
    EXPECT_EQ(SafeArrayGetUBound(array, 3, &bound), DISP_E_BADINDEX);

    // indices[0] goes with rgsabound[0], the dimension that varies fastest.
    for (std::int32_t i = 1; i <= 2; ++i) {
        for (std::int32_t j = -1; j <= 1; ++j) {
            const std::int32_t indices[2] = {j, i};
            const std::int32_t value = i * 10 + j;
            EXPECT_EQ(SafeArrayPutElement(array, indices, &value), S_OK);
        }
    }
    void* data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(array, &data), S_OK);
    // Memory holds 9, 10, 11 for i = 1, then 19, 20, 21 for i = 2, so index 1 is 10 and index 3 is
    // 19.
    EXPECT_EQ(static_cast<std::int32_t*>(data)[1], 10);
    EXPECT_EQ(static_cast<std::int32_t*>(data)[3], 19);
    // Accessing the data locks the array, and it cannot be destroyed until the matching
    // SafeArrayUnaccessData.
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    // The fastest dimension ends at 1, so its index 2 is refused instead of running into the next
    // row.
    const std::int32_t outside[2] = {2, 1};
    std::int32_t value = 0;
    EXPECT_EQ(SafeArrayGetElement(array, outside, &value), DISP_E_BADINDEX);
    const std::int32_t inside[2] = {1, 2};
    EXPECT_EQ(SafeArrayGetElement(array, inside, &value), S_OK);
    EXPECT_EQ(value, 21);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);

    // Arrays of strings and objects own their elements.
    Counted object;
    SAFEARRAY* objects = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    const std::int32_t first = 0;
    IUnknown* pointer = &object;
    // An interface pointer is passed itself, not by address as the integers above were, and the
    // array adds its own reference.
    EXPECT_EQ(SafeArrayPutElement(objects, &first, pointer), S_OK);
    EXPECT_EQ(object.count, 2u);
    SAFEARRAY* copied = nullptr;
    EXPECT_EQ(SafeArrayCopy(objects, &copied), S_OK);
    // One reference each for the test, the array and its copy; each destroy gives one back.
    EXPECT_EQ(object.count, 3u);
    EXPECT_EQ(SafeArrayDestroy(copied), S_OK);
    EXPECT_EQ(SafeArrayDestroy(objects), S_OK);
    EXPECT_EQ(object.count, 1u);

    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 1);
    BSTR text = SysAllocString(u"kept");
    // The array stores a copy, so the caller still frees its own string, and also the one
    // SafeArrayGetElement returns.
    EXPECT_EQ(SafeArrayPutElement(texts, &first, text), S_OK);
    SysFreeString(text);
    BSTR read = nullptr;
    EXPECT_EQ(SafeArrayGetElement(texts, &first, &read), S_OK);
    EXPECT_EQ(std::u16string(read), u"kept");
    SysFreeString(read);
    VARTYPE type = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(texts, &type), S_OK);
    EXPECT_EQ(type, VT_BSTR);
    EXPECT_TRUE(texts->fFeatures & FADF_BSTR);

    // A VARIANT holding an array destroys it when cleared.
    VARIANT holder;
    VariantInit(&holder);
    holder.vt = VT_ARRAY | VT_BSTR;
    // The array now belongs to holder, so clearing holder replaces SafeArrayDestroy; calling both
    // would free it twice.
    holder.parray = texts;
    VARIANT holderCopy;
    VariantInit(&holderCopy);
    EXPECT_EQ(VariantCopy(&holderCopy, &holder), S_OK);
    EXPECT_NE(holderCopy.parray, texts);
    EXPECT_EQ(VariantClear(&holderCopy), S_OK);
    EXPECT_EQ(VariantClear(&holder), S_OK);

    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_I4 | VT_BYREF, 0, 1), nullptr);
    // 0x40000000 elements * 8 bytes is 2^33, which would wrap to 0 in 32 bits, so the size must be
    // checked before allocating.
    EXPECT_EQ(SafeArrayCreateVector(VT_R8, 0, 0x40000000), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, bounds), nullptr);
    // Zero elements are allowed, unlike zero dimensions, and the descriptor still has to be
    // destroyed.
    SAFEARRAY* empty = SafeArrayCreateVector(VT_VARIANT, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SafeArrayDestroy(empty), S_OK);
}

} // namespace
