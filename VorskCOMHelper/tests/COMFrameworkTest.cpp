// The object templates, dispatch tables and collections, with classes of
// the test program itself.

#include "COMTestSupport.h"

#include <VorskCOMHelper/VorskCOMErrorInfo.h>
#include <VorskCOMHelper/VorskCollections.h>
#include <VorskCOMHelper/VorskDispatchObject.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace Platform;

// Its members cover the cases that late-bound calls must handle: a property, a method with a
// result, a method with optional parameters, one that throws and one that reports a failure.
struct IFrameworkItem : IDispatch {
    // The four identifiers of these test classes differ only in their last byte, 01 to 04. They
    // must stay distinct, since error information and class lookup are checked by comparing them.
    static constexpr IID uuid = {0x7B4F2A21, 0x3C8D, 0x4E62, {0xAF, 0x1B, 0x6D, 0x2C, 0x8E, 0x3F, 0x40, 0x01}};
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT Scale(double value, std::int32_t factor, double* result) = 0;
    virtual HRESULT Describe(BSTR prefix, VARIANT suffix, std::int32_t count, BSTR* text) = 0;
    virtual HRESULT Explode() = 0;
    virtual HRESULT Quiet() = 0;

protected:
    // Protected, so that code holding only the interface cannot delete the object and has to call
    // Release.
    ~IFrameworkItem() = default;
};

// Carries the class identifier apart from the implementation, so that the templates can take it as
// an argument.
struct FrameworkItemClass {
    static constexpr GUID uuid = {0x7B4F2A21, 0x3C8D, 0x4E62, {0xAF, 0x1B, 0x6D, 0x2C, 0x8E, 0x3F, 0x40, 0x02}};
};

// Passes itself to the template as the first argument, which lets the base reach the static
// Table() and serve GetIDsOfNames, Invoke and the type description from it.
class FrameworkItem : public VorskCOM::DispatchObject<FrameworkItem, FrameworkItemClass, IFrameworkItem> {
public:
    explicit FrameworkItem(std::u16string name = u"") : m_Name(std::move(name)) {}

    static const VorskCOM::DispatchTable& Table()
    {
        // Built once, on the first call. The number beside a name is its dispatch id, while the
        // place in the list is the index for GetMemberDesc: Describe has id 3 but index 2.
        // Optional(2, ...) lets the last two parameters of Describe be left out and gives 3 as the
        // default for the last one.
        static const VorskCOM::DispatchTable table{
            VorskCOM::DispatchGet<&IFrameworkItem::get_Name>(u"Name", 1),
            VorskCOM::DispatchMethod<&IFrameworkItem::Scale>(u"Scale", 2),
            VorskCOM::DispatchMethod<&IFrameworkItem::Describe>(u"Describe", 3)
                .Optional(2, {Vorsk::Variant(3)}),
            VorskCOM::DispatchMethod<&IFrameworkItem::Explode>(u"Explode", 4),
            VorskCOM::DispatchMethod<&IFrameworkItem::Quiet>(u"Quiet", 5),
        };
        return table;
    }

    HRESULT get_Name(BSTR* name) override
    {
        // Guard turns an exception into a returned code, so the pointer check belongs inside it;
        // nothing may be thrown across a COM interface.
        return Guard([&] {
            VorskCOM::CheckPointer(name);
            *name = SysAllocString(m_Name.c_str());
            return S_OK;
        });
    }
    HRESULT Scale(double value, std::int32_t factor, double* result) override
    {
        *result = value * factor;
        return S_OK;
    }
    HRESULT Describe(BSTR prefix, VARIANT suffix, std::int32_t count, BSTR* text) override
    {
        std::u16string out(prefix);
        // An optional VARIANT that the caller left out arrives with type VT_ERROR. The value plays
        // no part, so a given 0 still counts as given.
        out += suffix.vt == VT_ERROR ? u"<missing>" : u"<given>";
        // One mark for each count, which makes the default visible in the text: 3 gives "!!!".
        out += std::u16string(static_cast<std::size_t>(count), u'!');
        *text = SysAllocString(out.c_str());
        return S_OK;
    }
    HRESULT Explode() override
    {
        // The return type is spelled out because the body only throws, and the lambda would
        // otherwise be deduced to return void.
        return Guard([&]() -> HRESULT { throw std::runtime_error("boom"); });
    }
    // With an empty text, the description is taken from the code, here "There is not enough
    // memory."
    HRESULT Quiet() override { return ReportError(u"", E_OUTOFMEMORY); }

private:
    std::u16string m_Name;
};

struct IFrameworkList : IDispatch {
    static constexpr IID uuid = {0x7B4F2A21, 0x3C8D, 0x4E62, {0xAF, 0x1B, 0x6D, 0x2C, 0x8E, 0x3F, 0x40, 0x03}};
    virtual HRESULT get_Count(std::int32_t* count) = 0;
    virtual HRESULT get_Item(std::int32_t index, VARIANT* item) = 0;
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;

protected:
    ~IFrameworkList() = default;
};

struct FrameworkListClass {
    static constexpr GUID uuid = {0x7B4F2A21, 0x3C8D, 0x4E62, {0xAF, 0x1B, 0x6D, 0x2C, 0x8E, 0x3F, 0x40, 0x04}};
};

class FrameworkNamedList
    : public VorskCOM::NamedDispatchCollection<FrameworkNamedList, FrameworkListClass, IFrameworkList, FrameworkItem,
                                               IFrameworkItem> {
public:
    static const VorskCOM::DispatchTable& Table()
    {
        // The list has no members beyond the common ones for collections, hence the empty second
        // part.
        static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<IFrameworkList>(), {});
        return table;
    }
    void Add(const std::u16string& name)
    {
        FrameworkItem* item = nullptr;
        FrameworkItem::CreateInstance(&item, name);
        // The key ignores case, so adding "ALPHA" after "Alpha" replaces the item and leaves the
        // count as it was.
        m_coll[name] = item;
        // Gives back the reference from CreateInstance. The collection holds its own, so it is now
        // the only owner.
        item->Release();
    }
};

class FrameworkValueList
    : public VorskCOM::DispatchValueCollection<FrameworkValueList, FrameworkListClass, IFrameworkList> {
public:
    static const VorskCOM::DispatchTable& Table()
    {
        // The same member set as the named list, so both kinds of collection look alike to a
        // late-bound caller.
        static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<IFrameworkList>(), {});
        return table;
    }
};

// Calls a member the way a script does: it looks up the id by name, then calls Invoke. Arguments
// are given in reading order. A failed lookup is returned at once, and Invoke is then not tried.
HRESULT CallByName(IDispatch* object, const char16_t* name, std::uint16_t flags, std::vector<VARIANT> arguments,
                   VARIANT* result, EXCEPINFO* exception = nullptr, std::uint32_t* argumentError = nullptr)
{
    DISPID id = 0;
    // The lookup takes an array of non-const pointers, so the const has to be cast away.
    OLECHAR* names[] = {const_cast<OLECHAR*>(name)};
    HRESULT found = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(found))
        return found;
    // DISPPARAMS wants the last argument first: for Scale(1.5, 4) the array holds 4, then 1.5.
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    // A property put must name its value with this special id; other calls have no named
    // arguments.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS parameters = {reversed.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr,
                             static_cast<std::uint32_t>(reversed.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    const HRESULT called =
        object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result, exception, argumentError);
    // The strings in this array are the ones the caller passed in, so they are freed here and
    // tests can build texts right in the call.
    for (VARIANT& v : reversed)
        VariantClear(&v);
    return called;
}

// The returned variant owns a new string, which has to be cleared; CallByName does this for its
// arguments.
VARIANT FrameworkText(const char16_t* text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

VARIANT FrameworkLong(std::int32_t value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

TEST(COMFramework, NamesInAnyCaseAndTheTypeDescription)
{
    FrameworkItem* item = nullptr;
    ASSERT_EQ(FrameworkItem::CreateInstance(&item, u"x"), S_OK);
    // Takes over the reference that CreateInstance returned, which is why the test never releases
    // item itself.
    Vorsk::SmartPtr<FrameworkItem> held(item, false);
    DISPID ids[2] = {};
    OLECHAR* names[] = {const_cast<OLECHAR*>(u"sCALE")};
    EXPECT_EQ(item->GetIDsOfNames(IID_NULL, names, 1, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 2);
    OLECHAR* unknown[] = {const_cast<OLECHAR*>(u"Nope")};
    EXPECT_EQ(item->GetIDsOfNames(IID_NULL, unknown, 1, 0, ids), DISP_E_UNKNOWNNAME);
    // A failed lookup overwrites the slot, so the 2 from the lookup before is gone.
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);

    std::uint32_t count = 0;
    EXPECT_EQ(item->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(item->GetTypeInfo(0, 0, &info), S_OK);
    info->GetMemberCount(&count);
    // One for each entry in Table().
    EXPECT_EQ(count, 5u);
    MEMBERDESC description;
    BSTR name = nullptr;
    ASSERT_EQ(info->GetMemberDesc(2, &description, &name), S_OK);
    EXPECT_EQ(std::u16string(name), u"Describe");
    SysFreeString(name);
    EXPECT_EQ(description.invkind, INVOKE_FUNC);
    // The C++ method has four parameters, but the trailing BSTR pointer is the result and is
    // described by vtReturn, which leaves three.
    EXPECT_EQ(description.cParams, 3u);
    EXPECT_EQ(description.cParamsOpt, 2u);
    EXPECT_EQ(description.vtReturn, VT_BSTR);
    // The name may be left out by passing null.
    ASSERT_EQ(info->GetMemberDesc(0, &description, nullptr), S_OK);
    EXPECT_EQ(description.invkind, INVOKE_PROPERTYGET);
    info->Release();

    EXPECT_EQ(item->InterfaceSupportsErrorInfo(IFrameworkItem::uuid), S_OK);
    // Only the object's own interface is reported as giving error information, not the IDispatch
    // below it.
    EXPECT_EQ(item->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    ISupportErrorInfo* support = nullptr;
    EXPECT_EQ(item->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    support->Release();
    IUnknown* unknownFace = nullptr;
    EXPECT_EQ(item->QueryInterface(IID_IStream, reinterpret_cast<void**>(&unknownFace)), E_NOINTERFACE);
    // The item is passed as an outer object here, which asks for aggregation and has to be
    // refused.
    EXPECT_EQ(FrameworkItem::CreateInstance(static_cast<IFrameworkItem*>(item), IID_IUnknown, reinterpret_cast<void**>(&unknownFace)),
              CLASS_E_NOAGGREGATION);
}

TEST(COMFramework, InvokeChecksCountsTypesAndKinds)
{
    FrameworkItem* item = nullptr;
    ASSERT_EQ(FrameworkItem::CreateInstance(&item), S_OK);
    Vorsk::SmartPtr<FrameworkItem> held(item, false);
    VARIANT result;
    VariantInit(&result);
    // Texts are converted to the parameter types: "1.5" becomes a double and "4" an integer, and
    // their product is 6.0.
    ASSERT_EQ(CallByName(item, u"Scale", DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                         {FrameworkText(u"1.5"), FrameworkText(u"4")}, &result),
              S_OK);
    EXPECT_EQ(result.vt, VT_R8);
    EXPECT_EQ(result.dblVal, 6.0);

    // Starts at a value that cannot be a position here, so the 0 below must have been written by
    // Invoke.
    std::uint32_t argumentError = 99;
    EXPECT_EQ(CallByName(item, u"Scale", DISPATCH_METHOD, {FrameworkLong(1), FrameworkText(u"four")}, &result,
                         nullptr, &argumentError),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argumentError, 0u); // the last parameter comes first in the array
    // Too few and too many arguments fail with different codes: one of two is a missing required
    // parameter, three of two is a bad count.
    EXPECT_EQ(CallByName(item, u"Scale", DISPATCH_METHOD, {FrameworkLong(1)}, &result), DISP_E_PARAMNOTOPTIONAL);
    EXPECT_EQ(CallByName(item, u"Scale", DISPATCH_METHOD, {FrameworkLong(1), FrameworkLong(1), FrameworkLong(1)},
                         &result),
              DISP_E_BADPARAMCOUNT);
    // Name has only a get entry in the table, so a put finds no member.
    EXPECT_EQ(CallByName(item, u"Name", DISPATCH_PROPERTYPUT, {FrameworkText(u"x")}, &result), DISP_E_MEMBERNOTFOUND);

    VariantClear(&result);
    // Both optional parameters are left out: the suffix arrives as missing and the count as its
    // default 3.
    ASSERT_EQ(CallByName(item, u"Describe", DISPATCH_METHOD, {FrameworkText(u"a")}, &result), S_OK);
    EXPECT_EQ(std::u16string(result.bstrVal), u"a<missing>!!!");
    VariantClear(&result);
    ASSERT_EQ(CallByName(item, u"Describe", DISPATCH_METHOD, {FrameworkText(u"b"), FrameworkLong(0), FrameworkLong(1)},
                         &result),
              S_OK);
    EXPECT_EQ(std::u16string(result.bstrVal), u"b<given>!");
    VariantClear(&result);

    // A put needs its named argument.
    DISPPARAMS unnamed = {nullptr, nullptr, 0, 0};
    // The call made here is a get: id 1 is Name, and it needs no arguments at all.
    EXPECT_EQ(item->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &unnamed, &result, nullptr, nullptr), S_OK);
    VariantClear(&result);
}

TEST(COMFramework, FailingMethodsReachScriptsAsExceptions)
{
    FrameworkItem* item = nullptr;
    ASSERT_EQ(FrameworkItem::CreateInstance(&item), S_OK);
    Vorsk::SmartPtr<FrameworkItem> held(item, false);
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception = {};
    // Invoke itself returns DISP_E_EXCEPTION; the method's own code and texts travel in the
    // exception structure.
    EXPECT_EQ(CallByName(item, u"Quiet", DISPATCH_METHOD, {}, &result, &exception), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_OUTOFMEMORY);
    EXPECT_EQ(std::u16string(exception.bstrSource), u"unknown class");
    EXPECT_EQ(std::u16string(exception.bstrDescription), u"There is not enough memory.");
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    // The caller owns all three strings. SysFreeString accepts null, so it does not matter which
    // of them were filled.
    SysFreeString(exception.bstrHelpFile);

    // Cleared before reuse, because the structure still holds pointers to the freed strings.
    exception = {};
    EXPECT_EQ(CallByName(item, u"Explode", DISPATCH_METHOD, {}, &result, &exception), DISP_E_EXCEPTION);
    // The std::runtime_error from Explode carries no COM code, so Guard gives E_UNEXPECTED.
    EXPECT_EQ(exception.scode, E_UNEXPECTED);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    // A direct call sees the plain code; only Invoke wraps it in DISP_E_EXCEPTION.
    EXPECT_EQ(item->Explode(), E_UNEXPECTED);

    // ReportError publishes the thread's error information.
    EXPECT_THROW(FrameworkItem::ReportError(u"custom", 0, 7, true), VorskCOM::Exception);
    IErrorInfo* info = nullptr;
    // ReportError stored the information before it threw, so it can still be fetched afterwards.
    ASSERT_EQ(VorskCOM::GetErrorInfo(0, &info), S_OK);
    BSTR text = nullptr;
    info->GetDescription(&text);
    EXPECT_EQ(std::u16string(text), u"custom");
    SysFreeString(text);
    std::uint32_t context = 0;
    info->GetHelpContext(&context);
    // The 7 passed to ReportError comes back as the help context.
    EXPECT_EQ(context, 7u);
    GUID guid;
    info->GetGUID(&guid);
    // The information names the interface, not the class.
    EXPECT_TRUE(guid == IFrameworkItem::uuid);
    info->Release();
    try {
        FrameworkItem::ReportError(u"zero", 0, 0, true);
    } catch (const VorskCOM::Exception& e) {
        // A code of 0 would mean success, so the exception carries E_UNEXPECTED in its place.
        EXPECT_EQ(e.Error(), E_UNEXPECTED);
    }
}

TEST(COMFramework, NamedCollectionsCountFromOneInCaseBlindOrder)
{
    FrameworkNamedList* list = nullptr;
    ASSERT_EQ(FrameworkNamedList::CreateInstance(&list), S_OK);
    Vorsk::SmartPtr<FrameworkNamedList> held(list, false);
    list->Add(u"beta");
    list->Add(u"Alpha");
    list->Add(u"ALPHA"); // the same name
    std::int32_t count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    // Three calls to Add but two entries, since two of the names differ only in case.
    EXPECT_EQ(count, 2);
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(list->get_Item(1, &item), S_OK);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    BSTR name = nullptr;
    static_cast<IFrameworkItem*>(item.pdispVal)->get_Name(&name);
    // "alpha" sorts before "beta" whatever the case, so position 1 is the item added last.
    EXPECT_EQ(std::u16string(name), u"ALPHA");
    SysFreeString(name);
    // Casts down in two steps, from IDispatch to the interface and then to the class. The count
    // has to be read before the variant is cleared: it is 2, one for the collection and one for
    // the variant.
    const std::uint32_t references = static_cast<FrameworkItem*>(static_cast<IFrameworkItem*>(item.pdispVal))->References();
    VariantClear(&item);
    ASSERT_EQ(list->get_Item(2, &item), S_OK);
    EXPECT_EQ(static_cast<FrameworkItem*>(static_cast<IFrameworkItem*>(item.pdispVal))->References(), 2u);
    EXPECT_EQ(references, 2u);
    VariantClear(&item);
    // Valid positions are 1 and 2, so these lie just below, further below and just above. The
    // VT_I2 type is a marker that shows whether a failing call wrote to the result.
    for (std::int32_t bad : {0, -1, 3}) {
        item.vt = VT_I2;
        EXPECT_EQ(list->get_Item(bad, &item), E_FAIL);
        EXPECT_EQ(item.vt, VT_I2); // untouched
    }
    VariantInit(&item);
    EXPECT_EQ(list->get_Item(1, nullptr), E_POINTER);

    // Late-bound: Item is the default member.
    VARIANT result;
    VariantInit(&result);
    // Both flags are given, as by script callers that cannot tell a method from a property get.
    ASSERT_EQ(CallByName(list, u"item", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {FrameworkLong(2)}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_DISPATCH);
    VariantClear(&result);

    IUnknown* unknown = nullptr;
    ASSERT_EQ(list->get__NewEnum(&unknown), S_OK);
    IEnumVARIANT* enumerator = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)), S_OK);
    unknown->Release();
    VARIANT values[3];
    std::uint32_t fetched = 0;
    // Asking for three when two are left gives S_FALSE, yet the two are delivered and counted.
    EXPECT_EQ(enumerator->Next(3, values, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    // Only the fetched values may be cleared; the third was never initialised.
    for (std::uint32_t i = 0; i < fetched; ++i)
        VariantClear(&values[i]);
    held.Reset(); // the enumerator keeps the collection alive
    // Goes back to the start, so Next delivers an item again after the end was reached.
    EXPECT_EQ(enumerator->Reset(), S_OK);
    EXPECT_EQ(enumerator->Next(1, values, &fetched), S_OK);
    VariantClear(&values[0]);
    enumerator->Release();
}

TEST(COMFramework, EmptyEnumeratorsAndValueCollections)
{
    FrameworkValueList* list = nullptr;
    ASSERT_EQ(FrameworkValueList::CreateInstance(&list), S_OK);
    Vorsk::SmartPtr<FrameworkValueList> held(list, false);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(list->get__NewEnum(&unknown), S_OK);
    auto* enumerator = static_cast<IEnumVARIANT*>(static_cast<void*>(nullptr));
    unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator));
    unknown->Release();
    VARIANT value;
    // Starts at 9, so the 0 below shows that the count is written even when nothing is delivered.
    std::uint32_t fetched = 9;
    EXPECT_EQ(enumerator->Next(1, &value, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    enumerator->Release();

    // Values of different types sit side by side, and positions follow the order of adding, again
    // from one.
    list->m_coll.push_back(FrameworkText(u"first"));
    list->m_coll.push_back(FrameworkLong(2));
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(list->get_Item(1, &item), S_OK);
    EXPECT_EQ(std::u16string(item.bstrVal), u"first");
    VariantClear(&item);
    ASSERT_EQ(list->get_Item(2, &item), S_OK);
    EXPECT_EQ(item.lVal, 2);
}

TEST(COMFramework, ObjectsCountInTheirModule)
{
    // Later counts are compared with this one, as other objects may already be counted in the
    // module.
    const std::int32_t before = VorskCOM::ModuleLockCount();
    FrameworkItem* item = nullptr;
    ASSERT_EQ(FrameworkItem::CreateInstance(&item), S_OK);
    EXPECT_EQ(VorskCOM::ModuleLockCount(), before + 1);
    EXPECT_EQ(VorskCOM::ModuleCanUnload(), S_FALSE);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(VorskCOM::GetClassObjectOf<FrameworkItem>(FrameworkItemClass::uuid, IID_IClassFactory,
                                                         reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->LockServer(1);
    item->Release();
    // Releasing the item took one away and the lock added one, so the module stays in use with no
    // item alive.
    EXPECT_EQ(VorskCOM::ModuleLockCount(), before + 1);
    factory->LockServer(0);
    // The factory pointer is still held here, so holding a factory without a lock adds nothing to
    // the count.
    EXPECT_EQ(VorskCOM::ModuleLockCount(), before);
    IDispatch* made = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&made)), S_OK);
    made->Release();
    // The identifier belongs to another class, and the lookup must refuse it before making a
    // factory.
    EXPECT_EQ(VorskCOM::GetClassObjectOf<FrameworkItem>(FrameworkListClass::uuid, IID_IClassFactory,
                                                         reinterpret_cast<void**>(&factory)),
              CLASS_E_CLASSNOTAVAILABLE);
}

} // namespace
