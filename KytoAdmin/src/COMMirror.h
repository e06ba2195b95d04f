#pragma once
// COMMirror: one mirror of a physical index, an administration element
// over one "Mirror" section of the index's "Mirrors": its name and
// description, any value of its section by name, and its slices (made and
// loaded at their first read, its "Slices" section made and recorded when
// it lacks one, and kept for the object's life).
//
// Invalidating the mirror invalidates and empties its slices; the root's
// apply passes on to each slice.

#include "COMSlices.h"

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMMirror : public AdminElement<COMMirror, Mirror, IMirror, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_Description(Platform::BSTR* description) override;
    Platform::HRESULT put_Description(Platform::BSTR description) override;
    // No connection or validity check: an invalidated mirror hands out its
    // emptied slices.
    Platform::HRESULT get_Slices(Platform::IDispatch** slices) override;
    Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) override;
    Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;

    void InvalidateChildren() override;
    void ChangesApplied() override;

    // The name, outside the interface (the collection's key stays).
    virtual Platform::HRESULT put_Name(Platform::BSTR name);

private:
    Vorsk::SmartPtr<COMSlices> m_Slices;
};

} // namespace KytoAdmin
