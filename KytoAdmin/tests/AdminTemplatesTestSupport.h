/*
 * Supplies a small element class and its collection, so that the templates can be run without the
 * real object model. The tests create a TestElements, which builds TestElement objects from
 * configuration sections and hands them out as ITestElement. Most methods only pass on to the
 * template base; reading the name and adding by name are written here. The element hooks write to
 * one global list guarded by a mutex, which the tests drain with TakeHooks to check which hooks
 * ran and in what order.
 */
#pragma once
// An element class and a collection class of the tests, built on the
// templates as the object model's classes are: the element reads its
// "Name" and records its hooks; the collection adds elements by name.

#include "AdminTestSupport.h"

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/AdminValueHelpers.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

#include <mutex>
#include <string>
#include <vector>

namespace KytoAdmin::Testing {

struct ITestElement : Platform::IDispatch {
    static constexpr Platform::IID uuid = {0x6B1D0C2E, 0x3F4A, 0x4B5C, {0x8D, 0x9E, 0xAF, 0xB0, 0xC1, 0xD2, 0xE3, 0xF4}};
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;

protected:
    // Protected and not virtual, so nobody can delete an element through the interface; callers
    // give it back with Release.
    ~ITestElement() = default;
};

struct ITestElements : Platform::IDispatch {
    // Also the identifier that the tests expect in the error info when an add is refused.
    static constexpr Platform::IID uuid = {0x7C2E1D3F, 0x405B, 0x4C6D, {0x9E, 0xAF, 0xB0, 0xC1, 0xD2, 0xE3, 0xF4, 0x05}};
    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    virtual Platform::HRESULT Add(Platform::BSTR name, Platform::IDispatch** element) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;

protected:
    ~ITestElements() = default;
};

struct TestElementClass {
    static constexpr Platform::CLSID uuid = {0x8D3F2E40, 0x516C, 0x4D7E, {0xAF, 0xB0, 0xC1, 0xD2, 0xE3, 0xF4, 0x05, 0x16}};
};
struct TestElementsClass {
    static constexpr Platform::CLSID uuid = {0x9E403F51, 0x627D, 0x4E8F, {0xB0, 0xC1, 0xD2, 0xE3, 0xF4, 0x05, 0x16, 0x27}};
};

// What the hooks saw, in order: "<hook> <ID>".
inline std::mutex g_HookMutex;
// Access it only under the mutex: in the enumeration test the hooks run on a second thread.
inline std::vector<std::string> g_Hooks;

inline void RecordHook(const std::string& hook, std::int32_t id)
{
    std::lock_guard<std::mutex> lock(g_HookMutex);
    g_Hooks.push_back(hook + " " + std::to_string(id));
}

// The swap empties the list under the lock, so each call returns just the hooks recorded since the
// previous one.
inline std::vector<std::string> TakeHooks()
{
    std::lock_guard<std::mutex> lock(g_HookMutex);
    std::vector<std::string> hooks;
    hooks.swap(g_Hooks);
    return hooks;
}

class TestElement : public AdminElement<TestElement, TestElementClass, ITestElement> {
public:
    static const VorskCOM::DispatchTable& Table()
    {
        // A static local, built at the first call and shared by all elements.
        static const VorskCOM::DispatchTable table{
            VorskCOM::DispatchGet<&ITestElement::get_ID>(u"ID", 1),
            VorskCOM::DispatchGet<&ITestElement::get_Name>(u"Name", 2),
        };
        return table;
    }

    // The template base does not fill the interface's pure virtual method by itself, so it is
    // overridden here. The qualified call reaches the base version; an unqualified one would call
    // itself without end.
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_Name(Platform::BSTR* name) override
    {
        // Exceptions from the body end at the boundary and come back as a result code. On an
        // invalidated element CheckValid throws and the caller gets KYTOADMIN_E_OBJECT_INVALID.
        return MethodBoundary(*this, [&] {
            CheckValid();
            GetConfigValue(Section(), u"Name", this, name);
            return Platform::S_OK;
        });
    }

    // The three hooks do nothing but record the ID of the section the element is bound to. For two
    // sections sharing one key that is the later one.
    void InvalidateChildren() override { RecordHook("InvalidateChildren", SectionID()); }
    void ChangesApplied() override { RecordHook("ChangesApplied", SectionID()); }
    void BeforeRemove() override { RecordHook("BeforeRemove", SectionID()); }
};

class TestElements : public AdminIDCollection<TestElements, TestElementsClass, ITestElements, TestElement,
                                              ITestElement> {
public:
    static const VorskCOM::DispatchTable& Table()
    {
        // Takes the members common to the collections and appends Add under 6, a number that must
        // stay distinct from theirs.
        static const VorskCOM::DispatchTable table(AdminCollectionMembers<ITestElements>(),
                                                   {VorskCOM::DispatchMethod<&ITestElements::Add>(u"Add", 6)});
        return table;
    }

    Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) override
    {
        return AdminIDCollection::get__NewEnum(enumerator);
    }
    Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_Item(id, item);
    }
    Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_ItemByName(name, item);
    }
    Platform::HRESULT get_Count(std::int32_t* count) override { return AdminIDCollection::get_Count(count); }
    Platform::HRESULT Add(Platform::BSTR name, Platform::IDispatch** element) override
    {
        return MethodBoundary(*this, [&] {
            CheckValid();
            // Checked before AddElement, so that a call without an out pointer creates no section
            // and records no change.
            VorskCOM::CheckPointer(element);
            TestElement* created = nullptr;
            // SysStringLen gives 0 for a null BSTR, so null and empty names both arrive as an
            // empty string. The length comes from the BSTR and not from a terminator. The
            // reference in `created` passes to the caller, who has to release it.
            AddElement(&created, std::u16string(name != nullptr ? name : u"", Platform::SysStringLen(name)), Random);
            *element = static_cast<ITestElement*>(created);
            return Platform::S_OK;
        });
    }
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }

    // Read at each Add: false gives sequential IDs, true draws them from the random source.
    bool Random = false;
};

} // namespace KytoAdmin::Testing
