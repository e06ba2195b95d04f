#pragma once
// COMCollection: one collection of a physical index, an administration
// element over one "Collection" section of the index's "Collections": its
// name and description, the accounts that may and may not see its
// documents, any value of its section by name, and its sources (made and
// loaded at their first read, its "Sources" section made and recorded when
// it lacks one, and kept for the object's life).
//
// Accounts are shown as "domain\user" names and stored as security
// identifiers: a list the account checks refuse leaves the stored list as
// it was. Invalidating a collection invalidates and empties its sources;
// removing it removes its sources first (their scheduled tasks with them).

#include "COMSources.h"

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMCollection : public AdminElement<COMCollection, Collection, ICollection, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    // Neither checked against the other names nor re-keyed: the collection
    // knows the element by the name it had when it was loaded or added.
    Platform::HRESULT put_Name(Platform::BSTR name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_Description(Platform::BSTR* description) override;
    Platform::HRESULT put_Description(Platform::BSTR description) override;
    // No validity or connection check: an invalidated collection hands out
    // its emptied sources.
    Platform::HRESULT get_Sources(Platform::IDispatch** sources) override;
    // The stored identifiers shown as names; a value the section lacks or a
    // list that cannot be shown, E_UNEXPECTED without a text.
    Platform::HRESULT get_AllowedUsers(Platform::BSTR* accounts) override;
    // Checked and stored as identifiers; recorded when the given text
    // differs from the stored one.
    Platform::HRESULT put_AllowedUsers(Platform::BSTR accounts) override;
    Platform::HRESULT get_DeniedUsers(Platform::BSTR* accounts) override;
    Platform::HRESULT put_DeniedUsers(Platform::BSTR accounts) override;
    Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) override;
    Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;

    void InvalidateChildren() override;
    void ChangesApplied() override;
    // Removes the sources (read first when they were not: a missing
    // "Sources" is made and recorded); their failures are ignored.
    void BeforeRemove() override;

    // The schedules the next BeforeRemove removes the sources' tasks with,
    // taken from the root by the collections before their own lock.
    KYTOADMIN_EXPORT void PrepareRemoval(const RootSchedules& schedules);

private:
    Platform::HRESULT GetAccounts(const std::u16string& name, Platform::BSTR* accounts);
    Platform::HRESULT PutAccounts(const std::u16string& name, Platform::BSTR accounts);

    Vorsk::SmartPtr<COMSources> m_Sources;
    RootSchedules m_RemovalSchedules;
    bool m_RemovalPrepared = false;
};

} // namespace KytoAdmin
