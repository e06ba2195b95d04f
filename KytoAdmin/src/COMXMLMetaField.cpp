/*
 * Gives scripts the name and the value format of one metadata field. The four text accessors
 * differ only in the setting name they pass to GetDefinitionText or PutDefinitionText, so checks
 * and recording are the same for both texts.
 */
#include "COMXMLMetaField.h"

#include <KytoAdmin/AdminElementProperties.h>

#include <KytoInstance/ConfigHelpers.h>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

const VorskCOM::DispatchTable& COMXMLMetaField::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IXMLMetaField::get_ID>(u"ID", 1),
        DispatchGet<&IXMLMetaField::get_MetaName>(u"MetaName", 2),
        DispatchPut<&IXMLMetaField::put_MetaName>(u"MetaName", 2),
        DispatchGet<&IXMLMetaField::get_MetaValue>(u"MetaValue", 3),
        DispatchPut<&IXMLMetaField::put_MetaValue>(u"MetaValue", 3),
    };
    return table;
}

Platform::HRESULT COMXMLMetaField::get_MetaName(Platform::BSTR* name)
{
    // There is no MethodBoundary here, unlike in accessors that do their work in place: the helper
    // receives the element itself and its result is returned unchanged.
    return GetDefinitionText(*this, ConfigHelpers::XML_META_NAME_NAME, name);
}

Platform::HRESULT COMXMLMetaField::put_MetaName(Platform::BSTR name)
{
    return PutDefinitionText(*this, ConfigHelpers::XML_META_NAME_NAME, name);
}

Platform::HRESULT COMXMLMetaField::get_MetaValue(Platform::BSTR* value)
{
    return GetDefinitionText(*this, ConfigHelpers::XML_META_VALUE_NAME, value);
}

Platform::HRESULT COMXMLMetaField::put_MetaValue(Platform::BSTR value)
{
    // The format string is not examined here, so a success does not mean that the instance will
    // accept it.
    return PutDefinitionText(*this, ConfigHelpers::XML_META_VALUE_NAME, value);
}

} // namespace KytoAdmin
