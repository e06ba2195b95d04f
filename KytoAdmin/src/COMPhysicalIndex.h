#pragma once
// COMPhysicalIndex: one physical index, an administration element over one
// "PhysicalIndex" section of the instance's "PhysicalIndexes": its name,
// any value of its section by name, and the four collections below it
// (mirrors, collections, field aliases, pinned results), each made and
// loaded at its first read and kept for the object's life.
//
// The root's discard invalidates its collections, mirrors and field
// aliases with their elements (the pinned results stay as they are); the
// root's apply passes on to the elements of the same three.

#include "COMCollections.h"
#include "COMFieldAliases.h"
#include "COMFixedResults.h"
#include "COMMirrors.h"

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMPhysicalIndex : public AdminElement<COMPhysicalIndex, PhysicalIndex, IPhysicalIndex, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_Mirrors(Platform::IDispatch** mirrors) override;
    Platform::HRESULT get_Collections(Platform::IDispatch** collections) override;
    Platform::HRESULT get_FieldAliases(Platform::IDispatch** aliases) override;
    Platform::HRESULT get_FixedResults(Platform::IDispatch** results) override;
    // Any value of the section; a name whose own property ran on this
    // object is refused (message 18).
    Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) override;
    Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
    // Code 33 for the index (the low 16 bits of its section name), and a
    // new thesaurus object of the answer on every call; no validity check.
    // The instance's error, a broken pipe or a text the thesaurus reader
    // refuses: E_FAIL with its text, and no object.
    Platform::HRESULT get_Thesaurus(Platform::IDispatch** thesaurus) override;

    void InvalidateChildren() override;
    void ChangesApplied() override;

    // The name, outside the interface (the collection's Add sets it): the
    // key the collection knows the element by stays.
    virtual Platform::HRESULT put_Name(Platform::BSTR name);

private:
    std::uint16_t ThesaurusIndexID() const;

    Vorsk::SmartPtr<COMMirrors> m_Mirrors;
    Vorsk::SmartPtr<COMCollections> m_Collections;
    Vorsk::SmartPtr<COMFieldAliases> m_FieldAliases;
    Vorsk::SmartPtr<COMFixedResults> m_FixedResults;
};

} // namespace KytoAdmin
