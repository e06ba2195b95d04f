#pragma once
// COMDocumentType: one document type of a source, an administration
// element over one "DocumentType" section of the source's "DocumentTypes",
// named by its ID: what the instance does with the documents of the kind
// ("Action"), on their conversion errors ("ActionOnError"), the converter
// they are bound to ("BindToConverter") and, for the custom converter
// type, which custom converter ("CustomConverter", the ID of one; -1 while
// the type names none); typed properties and by-name access as the
// converters have them (AdminElementProperties.h).
//
// Its extensions and content types are lists (COMExtensions,
// COMContentTypes) made at the first read of their property under the
// type's lock, over the type's "Extension" and "ContentType" sections; a
// missing one is made as a list of values and recorded {Action 1, Name the
// list, Path the type's section, sequence flag set}. A list that cannot be
// loaded answers the failure and is not kept. Its hooks do nothing: it
// never invalidates its lists.

#include "COMContentTypes.h"
#include "COMExtensions.h"

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMDocumentType : public AdminElement<COMDocumentType, DocumentType, IDocumentType, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_Action(Platform::BSTR* action) override;
    Platform::HRESULT put_Action(Platform::BSTR action) override;
    Platform::HRESULT get_ActionOnError(Platform::BSTR* action) override;
    Platform::HRESULT put_ActionOnError(Platform::BSTR action) override;
    Platform::HRESULT get_BindToConverter(Platform::BSTR* converter) override;
    Platform::HRESULT put_BindToConverter(Platform::BSTR converter) override;
    Platform::HRESULT get_CustomConverter(std::int32_t* converter) override;
    Platform::HRESULT put_CustomConverter(std::int32_t converter) override;
    Platform::HRESULT get_Extensions(IExtensions** extensions) override;
    Platform::HRESULT get_ContentTypes(IContentTypes** types) override;
    Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) override;
    Platform::HRESULT GetPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) override;

private:
    // The list L kept in `list`, over the type's section `name`.
    template <class L, class I>
    Platform::HRESULT List(Vorsk::SmartPtr<L>& list, const std::u16string& name, I** out);

    Vorsk::SmartPtr<COMExtensions> m_Extensions;
    Vorsk::SmartPtr<COMContentTypes> m_ContentTypes;
};

} // namespace KytoAdmin
