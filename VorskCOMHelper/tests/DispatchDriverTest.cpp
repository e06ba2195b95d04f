#include <VorskCOMHelper/VorskDispatchDriver.h>

#include "COMTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Platform;

// A hand-written automation object that records what it is called with.
struct RecordingObject : VorskCOM::Testing::FakeDispatch {
    std::vector<VARIANT> received; // copies, in parameter order
    std::vector<DISPID> named;
    std::uint16_t flags = 0;
    DISPID member = 0;
    std::int32_t property = 0;

    ~RecordingObject() { Forget(); }
    void Forget()
    {
        for (VARIANT& v : received)
            VariantClear(&v);
        received.clear();
    }

    HRESULT GetIDsOfNames(REFIID, OLECHAR** names, std::uint32_t count, LCID, DISPID* ids) override
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::u16string name(names[i]);
            if (name == u"Call")
                ids[i] = 1;
            else if (name == u"Value")
                ids[i] = 2;
            else if (name == u"Fail")
                ids[i] = 3;
            else if (name == u"Fill")
                ids[i] = 4;
            else
                return DISP_E_UNKNOWNNAME;
        }
        return S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t callFlags, DISPPARAMS* parameters, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t*) override
    {
        Forget();
        member = id;
        flags = callFlags;
        named.assign(parameters->rgdispidNamedArgs, parameters->rgdispidNamedArgs + parameters->cNamedArgs);
        // The array holds the last parameter first.
        for (std::uint32_t i = parameters->cArgs; i-- > 0;) {
            VARIANT copy;
            VariantInit(&copy);
            VariantCopy(&copy, &parameters->rgvarg[i]);
            received.push_back(copy);
        }
        switch (id) {
        case 1:
            result->vt = VT_I4;
            result->lVal = static_cast<std::int32_t>(parameters->cArgs);
            return S_OK;
        case 2:
            if (callFlags == DISPATCH_PROPERTYPUT) {
                property = parameters->rgvarg[0].lVal;
                return S_OK;
            }
            result->vt = VT_I4;
            result->lVal = property;
            return S_OK;
        case 3:
            exception->scode = E_ACCESSDENIED;
            exception->bstrSource = SysAllocString(u"Test.Object");
            exception->bstrDescription = SysAllocString(u"No access to the thing");
            return DISP_E_EXCEPTION;
        case 4: {
            VARIANT* target = parameters->rgvarg[0].pvarVal;
            VariantClear(target);
            target->vt = VT_BSTR;
            target->bstrVal = SysAllocString(u"filled");
            return S_OK;
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }
};

VARIANT Text(const char16_t* text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

TEST(DispatchDriverCalls, PushedArgumentsArriveInOrder)
{
    RecordingObject object;
    VorskCOM::DispatchDriver driver{Vorsk::SmartPtr<IDispatch>(&object)};
    driver.PushByVal(Text(u"first"));
    driver.PushByVal(Vorsk::Variant(7));
    EXPECT_EQ(driver.Args().Count(), 2u);
    EXPECT_EQ(driver.Args()[0].vt, VT_I4); // the last pushed comes first
    driver.Invoke(u"Call");
    EXPECT_EQ(object.flags, DISPATCH_METHOD);
    ASSERT_EQ(object.received.size(), 2u);
    EXPECT_EQ(std::u16string(object.received[0].bstrVal), u"first");
    EXPECT_EQ(object.received[1].lVal, 7);
    EXPECT_TRUE(object.named.empty());
    EXPECT_EQ(driver.RetVal().AsLong(), 2);
    EXPECT_EQ(driver.Args().Count(), 0u);
    EXPECT_EQ(driver.Args().First(), nullptr);
}

TEST(DispatchDriverCalls, SeventeenArgumentsGrowTheList)
{
    RecordingObject object;
    VorskCOM::DispatchDriver driver{Vorsk::SmartPtr<IDispatch>(&object)};
    EXPECT_EQ(driver.Args().Capacity(), 16u);
    for (int i = 0; i < 17; ++i)
        driver.PushByVal(Vorsk::Variant(i));
    EXPECT_EQ(driver.Args().Capacity(), 32u);
    driver.Invoke(1);
    ASSERT_EQ(object.received.size(), 17u);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(object.received[static_cast<std::size_t>(i)].lVal, i);
    EXPECT_EQ(driver.RetVal().AsLong(), 17);
}

TEST(DispatchDriverCalls, PropertiesByName)
{
    RecordingObject object;
    VorskCOM::DispatchDriver driver{Vorsk::SmartPtr<IDispatch>(&object)};
    driver.PushByVal(Vorsk::Variant(42));
    driver.PutProperty(u"Value");
    EXPECT_EQ(object.flags, DISPATCH_PROPERTYPUT);
    ASSERT_EQ(object.named.size(), 1u);
    EXPECT_EQ(object.named[0], DISPID_PROPERTYPUT);
    EXPECT_EQ(object.received.size(), 1u);
    driver.GetProperty(u"Value");
    EXPECT_EQ(object.flags, DISPATCH_PROPERTYGET);
    EXPECT_EQ(driver.RetVal().AsLong(), 42);
}

TEST(DispatchDriverCalls, FailuresThrowAndEmptyTheList)
{
    RecordingObject object;
    VorskCOM::DispatchDriver driver{Vorsk::SmartPtr<IDispatch>(&object)};
    driver.PushByVal(Vorsk::Variant(5));
    driver.Invoke(1);
    driver.PushByVal(Text(u"lost"));
    try {
        driver.Invoke(u"Fail");
        FAIL();
    } catch (const VorskCOM::DispatchDriver::Exception& e) {
        EXPECT_EQ(e.Error(), DISP_E_EXCEPTION);
        EXPECT_EQ(e.What(), u"The called object raised an exception. - Test.Object - No access to the thing");
    }
    EXPECT_EQ(driver.Args().Count(), 0u);
    EXPECT_EQ(driver.RetVal().AsLong(), 1); // the last successful result stays

    object.member = 0;
    driver.PushByVal(Vorsk::Variant(1));
    try {
        driver.Invoke(u"Nothing");
        FAIL();
    } catch (const VorskCOM::DispatchDriver::Exception& e) {
        EXPECT_EQ(e.Error(), DISP_E_UNKNOWNNAME);
        EXPECT_EQ(e.What(), u"The name is not known.");
    }
    EXPECT_EQ(object.member, 0); // nothing was invoked
    try {
        driver.Invoke(99);
        FAIL();
    } catch (const VorskCOM::DispatchDriver::Exception& e) {
        EXPECT_EQ(e.Error(), DISP_E_MEMBERNOTFOUND);
    }
    EXPECT_EQ(driver.Args().Count(), 0u);
}

TEST(DispatchDriverCalls, ByReferenceArgumentsStayTheCallers)
{
    RecordingObject object;
    VorskCOM::DispatchDriver driver{Vorsk::SmartPtr<IDispatch>(&object)};
    VARIANT mine = Text(u"before");
    driver.PushByRef(mine);
    EXPECT_EQ(driver.Args()[0].vt, VT_BYREF | VT_VARIANT);
    driver.Invoke(u"Fill");
    EXPECT_EQ(mine.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(mine.bstrVal), u"filled");
    VariantClear(&mine);
}

TEST(DispatchDriverCalls, CopiesTakeTheInterfaceOnly)
{
    RecordingObject object;
    VorskCOM::DispatchDriver driver{Vorsk::SmartPtr<IDispatch>(&object)};
    driver.PushByVal(Vorsk::Variant(1));
    VorskCOM::DispatchDriver copy(driver);
    EXPECT_EQ(copy.Args().Count(), 0u);
    EXPECT_EQ(copy.Args().Capacity(), 16u);
    EXPECT_FALSE(copy != driver.DispatchInterface());
    EXPECT_EQ(object.references.load(), 3u);
    VorskCOM::DispatchDriver other;
    other = driver;
    EXPECT_EQ(other.operator->(), &object);
    EXPECT_EQ(driver.Args().Count(), 1u);
}

} // namespace
