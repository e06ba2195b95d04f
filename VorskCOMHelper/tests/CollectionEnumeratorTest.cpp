// The collections' enumerator (ContainerEnumerator): Next's pointer checks
// and a copy that fails part-way, Skip, Reset and Clone; the enumerator over
// a copy (NewSnapshotEnumerator) and the texts it gives.

#include <VorskCOMHelper/VorskCollections.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VorskCOM {
namespace CollectionEnumeratorTest {

using namespace Platform;

// Copies a number as VT_I4; the number -1 cannot be copied.
struct NumberCopy {
    static HRESULT Copy(VARIANT& out, int value)
    {
        if (value < 0)
            return E_OUTOFMEMORY;
        out.vt = VT_I4;
        out.lVal = value;
        return S_OK;
    }
};

using Numbers = std::vector<int>;
using NumberEnumerator = ContainerEnumerator<Numbers, NumberCopy>;

// An enumerator with one reference, over `numbers` (no owner).
IEnumVARIANT* Enumerate(const Numbers& numbers)
{
    auto* enumerator = new NumberEnumerator(nullptr, numbers);
    enumerator->AddRef();
    return enumerator;
}

TEST(CollectionEnumerator, NextChecksItsPointers)
{
    const Numbers numbers{1, 2, 3};
    IEnumVARIANT* enumerator = Enumerate(numbers);
    VARIANT values[3];
    std::uint32_t fetched = 7;
    EXPECT_EQ(enumerator->Next(1, nullptr, &fetched), E_POINTER);
    // More than one, or none, needs the count of what came.
    EXPECT_EQ(enumerator->Next(2, values, nullptr), E_POINTER);
    EXPECT_EQ(enumerator->Next(0, values, nullptr), E_POINTER);
    // One may go without.
    ASSERT_EQ(enumerator->Next(1, values, nullptr), S_OK);
    EXPECT_EQ(values[0].lVal, 1);
    ASSERT_EQ(enumerator->Next(3, values, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(values[0].lVal, 2);
    EXPECT_EQ(values[1].lVal, 3);
    EXPECT_EQ(enumerator->Next(1, values, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    enumerator->Release();
}

TEST(CollectionEnumerator, AFailedCopyReportsNothingFetched)
{
    const Numbers numbers{1, 2, -1, 4};
    IEnumVARIANT* enumerator = Enumerate(numbers);
    VARIANT values[4];
    std::uint32_t fetched = 7;
    EXPECT_EQ(enumerator->Next(4, values, &fetched), E_OUTOFMEMORY);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(values[0].vt, VT_EMPTY);
    EXPECT_EQ(values[1].vt, VT_EMPTY);
    // The position stays after the elements passed.
    EXPECT_EQ(enumerator->Next(1, values, &fetched), E_OUTOFMEMORY);
    EXPECT_EQ(enumerator->Skip(1), S_OK);
    ASSERT_EQ(enumerator->Next(1, values, &fetched), S_OK);
    EXPECT_EQ(values[0].lVal, 4);
    enumerator->Release();
}

TEST(CollectionEnumerator, SkipResetAndClone)
{
    const Numbers numbers{10, 20, 30};
    IEnumVARIANT* enumerator = Enumerate(numbers);
    EXPECT_EQ(enumerator->Skip(0), S_OK);
    EXPECT_EQ(enumerator->Skip(1), S_OK);
    IEnumVARIANT* clone = nullptr;
    EXPECT_EQ(enumerator->Clone(nullptr), E_POINTER);
    ASSERT_EQ(enumerator->Clone(&clone), S_OK);
    VARIANT value;
    std::uint32_t fetched = 0;
    // The clone goes on from the same place and moves alone.
    ASSERT_EQ(clone->Next(1, &value, &fetched), S_OK);
    EXPECT_EQ(value.lVal, 20);
    ASSERT_EQ(clone->Next(1, &value, &fetched), S_OK);
    EXPECT_EQ(value.lVal, 30);
    ASSERT_EQ(enumerator->Next(1, &value, &fetched), S_OK);
    EXPECT_EQ(value.lVal, 20);
    EXPECT_EQ(enumerator->Skip(5), S_FALSE);
    EXPECT_EQ(enumerator->Reset(), S_OK);
    ASSERT_EQ(enumerator->Next(1, &value, &fetched), S_OK);
    EXPECT_EQ(value.lVal, 10);
    clone->Release();
    enumerator->Release();
}

// The copy is the enumerator's own: it and its clone walk what was copied,
// as texts, after the container changed and went.
TEST(CollectionEnumerator, ASnapshotOutlivesItsContainer)
{
    IEnumVARIANT* enumerator = nullptr;
    {
        std::vector<std::u16string> texts{u"alpha", u"beta"};
        enumerator = NewSnapshotEnumerator<TextCopy>(texts);
        texts.clear();
    }
    VARIANT value;
    ASSERT_EQ(enumerator->Next(1, &value, nullptr), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(value.bstrVal, SysStringLen(value.bstrVal)), u"alpha");
    VariantClear(&value);
    IEnumVARIANT* clone = nullptr;
    ASSERT_EQ(enumerator->Clone(&clone), S_OK);
    enumerator->Release();
    ASSERT_EQ(clone->Next(1, &value, nullptr), S_OK);
    EXPECT_EQ(std::u16string(value.bstrVal, SysStringLen(value.bstrVal)), u"beta");
    VariantClear(&value);
    std::uint32_t fetched = 7;
    EXPECT_EQ(clone->Next(1, &value, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    clone->Release();
}

} // namespace CollectionEnumeratorTest
} // namespace VorskCOM
