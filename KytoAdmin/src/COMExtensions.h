#pragma once
// COMExtensions: the extensions list of a document type, a value
// collection of texts over the document type's "Extension" section, a
// list of values each named by a number and holding one extension. The
// document type makes it at its first get_Extensions, loads it once and
// keeps it; nothing invalidates it.
//
// Once loaded from the instance the list works on the section it
// received, not on the administration copy. `HighestNumber` is the largest
// number among the values' names (0 when none is larger); names past the
// 32-bit range count as INT32_MAX, so the number never wraps.

#include <KytoAdmin/AdminValueHelpers.h>
#include <KytoAdmin/InstanceConnection.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminExport.h>

#include <VorskCOMHelper/VorskCollections.h>
#include <VorskCOMHelper/VorskDispatchTable.h>

#include <cstdint>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMExtensions
    : public VorskCOM::DispatchValueCollection<COMExtensions, Extensions, IExtensions, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    // Binds the list to `section`, `connection` and `changes`; then, unless
    // `isNew` (a section the instance does not know yet), fetches the
    // section (code 3, its full path with "/") under the connection's lock,
    // works on the received section from then on and takes one text item
    // per value, in the section's order. An error answer raises its text
    // (the system's for none) with E_FAIL whatever its code; a pipe failure
    // passes unchanged. On a failure the list stays bound to `section`,
    // empty, with HighestNumber 0.
    void Load(SectionPtr section, bool isNew, const InstanceConnectionPtr& connection, const ChangeRequestPtr& changes);

    Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) override
    {
        return DispatchValueCollection::get__NewEnum(enumerator);
    }
    Platform::HRESULT get_Item(std::int32_t position, Platform::VARIANT* item) override
    {
        return DispatchValueCollection::get_Item(position, item);
    }
    Platform::HRESULT get_Count(std::int32_t* count) override { return DispatchValueCollection::get_Count(count); }
    Platform::HRESULT Add(Platform::BSTR extension, std::int32_t* count) override;
    Platform::HRESULT Remove(std::int32_t position) override;
    Platform::HRESULT RemoveAll() override;

    const SectionPtr& Section() const { return m_Section; }
    const InstanceConnectionPtr& Connection() const { return m_Connection; }
    const ChangeRequestPtr& PendingChanges() const { return m_PendingChanges; }
    bool IsValid() const { return m_IsValid; }
    std::int32_t HighestNumber() const { return m_HighestNumber; }

private:
    SectionPtr m_Section;
    InstanceConnectionPtr m_Connection;
    ChangeRequestPtr m_PendingChanges;
    bool m_IsValid = true;
    std::int32_t m_HighestNumber = 0;
};

} // namespace KytoAdmin
