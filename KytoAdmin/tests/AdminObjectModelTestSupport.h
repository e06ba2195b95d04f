#pragma once
// Helpers of the object model's tests against the fake instance: a root
// made through the module's class object and connected to the fake, the
// fetches and change entries a case caused, sections of the fake's
// configuration made as the instance keeps them, and results read back.

#include "AdminTestSupport.h"
#include "FakeInstance.h"

#include "COMAdmin.h"

#include <KytoAdmin/KytoAdminModule.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestChangeConfig.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace KytoAdmin::Testing {

using Change = Tolvan::RequestChangeConfig::ChangeConfig;

// The actions of change entries, as the tests write them.
inline constexpr std::uint32_t CREATE_VALUE = 0;
inline constexpr std::uint32_t CREATE_SECTION = 1;
inline constexpr std::uint32_t REMOVE_SECTION = 3;
inline constexpr std::uint32_t SET_VALUE = 4;

// A root made as clients make it.
inline Vorsk::SmartPtr<IAdmin> MakeRoot()
{
    Platform::IClassFactory* factory = nullptr;
    EXPECT_EQ(DllGetClassObject(Admin::uuid, Platform::IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              Platform::S_OK);
    IAdmin* admin = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IAdmin::uuid, reinterpret_cast<void**>(&admin)), Platform::S_OK);
    factory->Release();
    return Vorsk::SmartPtr<IAdmin>(admin, false);
}

inline COMAdmin& RootOf(const Vorsk::SmartPtr<IAdmin>& admin)
{
    return *static_cast<COMAdmin*>(admin.Get());
}

inline Platform::HRESULT ConnectRoot(IAdmin& admin, const std::string& instance)
{
    return admin.Connect(Text(u"localhost"), Text(Platform::WidenUtf8(instance)), Platform::VARIANT_FALSE, Text(u""));
}

// The sections fetched (code 3) and defaults asked for (code 4), in order.
inline std::vector<std::pair<std::uint32_t, std::u16string>> Fetches(const Tolvan::Testing::FakeInstance& fake)
{
    std::vector<std::pair<std::uint32_t, std::u16string>> fetches;
    for (const auto& request : fake.Requests()) {
        if (request.code == Tolvan::InstanceMessages::RetrieveConfigSection)
            fetches.emplace_back(3, request.Record<Tolvan::RequestRetrieveConfigSection>().GetSection());
        else if (request.code == Tolvan::InstanceMessages::RetrieveDefaultsAndInstances)
            fetches.emplace_back(4, request.Record<Tolvan::RequestRetrieveDefaultsAndInstances>().GetSection());
    }
    return fetches;
}

// One change entry as the tests write it: action, name, path, type, value.
struct ChangeEntry {
    std::uint32_t action;
    std::u16string name;
    std::u16string path;
    std::u16string type;
    std::u16string value;

    bool operator==(const ChangeEntry& other) const
    {
        return action == other.action && name == other.name && path == other.path && type == other.type &&
               value == other.value;
    }
};

inline std::ostream& operator<<(std::ostream& stream, const ChangeEntry& entry)
{
    return stream << "{" << entry.action << ", " << Utf8(entry.name) << ", " << Utf8(entry.path) << ", "
                  << Utf8(entry.type) << ", " << Utf8(entry.value) << "}";
}

inline std::vector<ChangeEntry> ChangeEntries(const ChangeRequestPtr& changes, std::size_t from = 0)
{
    std::vector<ChangeEntry> entries;
    const auto& all = changes->GetChanges();
    for (std::size_t i = from; i < all.size(); ++i)
        entries.push_back({static_cast<std::uint32_t>(all[i].Action()), all[i].Name(), all[i].Path(), all[i].Type(),
                           all[i].Value()});
    return entries;
}

// The subsection `id` of `parent`, made (of `type`) when it is missing.
inline SectionPtr Ensure(const SectionPtr& parent, const std::u16string& id, const std::u16string& type = {})
{
    return parent->SectionExists(id) ? parent->GetSection(id) : parent->CreateSection(id, type);
}

// Gives a section its own values (made or set).
inline void SetValues(const SectionPtr& section, const std::vector<std::pair<std::u16string, std::u16string>>& values)
{
    for (const auto& [name, text] : values) {
        if (section->ValueExists(name, false))
            *section->GetValue(name) = text;
        else
            section->CreateValue(name, text);
    }
}

// The interface I of an object handed out as IDispatch (its reference
// taken; null when the object is null or does not have I).
template <class I>
Vorsk::SmartPtr<I> Face(Platform::IDispatch* object)
{
    const Vorsk::SmartPtr<Platform::IDispatch> held(object, false);
    I* face = nullptr;
    if (!held.IsNull())
        held->QueryInterface(I::uuid, reinterpret_cast<void**>(&face));
    return Vorsk::SmartPtr<I>(face, false);
}

// The object a VARIANT holds, as interface I (the VARIANT's reference taken).
template <class I>
Vorsk::SmartPtr<I> Held(Platform::VARIANT& item)
{
    if (item.vt != Platform::VT_DISPATCH || item.pdispVal == nullptr)
        return {};
    return Vorsk::SmartPtr<I>(static_cast<I*>(item.pdispVal), false);
}

// The texts of an array of VT_BSTR VARIANTs, destroyed.
inline std::vector<std::u16string> TakeTexts(Platform::SAFEARRAY* array)
{
    std::vector<std::u16string> texts;
    if (array == nullptr)
        return texts;
    const auto* elements = static_cast<const Platform::VARIANT*>(array->pvData);
    for (std::uint32_t i = 0; i < array->rgsabound[0].cElements; ++i)
        texts.emplace_back(elements[i].vt == Platform::VT_BSTR ? std::u16string(elements[i].bstrVal, Platform::SysStringLen(elements[i].bstrVal))
                                                              : u"<not a text>");
    Platform::SafeArrayDestroy(array);
    return texts;
}

// An array of VARIANTs from 0 that a test fills and frees.
class VariantArray {
public:
    explicit VariantArray(std::uint32_t count)
        : m_Array(Platform::SafeArrayCreateVector(Platform::VT_VARIANT, 0, count))
    {
    }
    // Texts, each a VT_BSTR.
    explicit VariantArray(const std::vector<std::u16string>& texts)
        : VariantArray(static_cast<std::uint32_t>(texts.size()))
    {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            (*this)[i].vt = Platform::VT_BSTR;
            (*this)[i].bstrVal = Platform::SysAllocStringLen(texts[i].data(), static_cast<std::uint32_t>(texts[i].size()));
        }
    }
    ~VariantArray() { Platform::SafeArrayDestroy(m_Array); }
    VariantArray(const VariantArray&) = delete;
    VariantArray& operator=(const VariantArray&) = delete;

    Platform::VARIANT& operator[](std::size_t index) { return static_cast<Platform::VARIANT*>(m_Array->pvData)[index]; }
    Platform::SAFEARRAY* Get() const { return m_Array; }
    // A VARIANT holding the array (still owned here).
    Platform::VARIANT AsVariant() const
    {
        Platform::VARIANT value;
        Platform::VariantInit(&value);
        value.vt = Platform::VT_ARRAY | Platform::VT_VARIANT;
        value.parray = m_Array;
        return value;
    }

private:
    Platform::SAFEARRAY* m_Array;
};

} // namespace KytoAdmin::Testing
