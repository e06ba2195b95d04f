/*
 * Exposes one XML record definition's settings as COM properties, each a named text value in the
 * configuration section behind the object. An accessor is a single call that pairs a value name
 * from ConfigHelpers with a shared helper, so validation, defaults and change recording are left
 * to the helpers. The element path uses the DefinitionText helpers, the format strings and the
 * date form the TypedText ones. The metadata collection is the exception: it is a child object
 * kept in m_MetaFields and handed out on request.
 */
#include "COMXMLRecordDefinition.h"

#include <KytoAdmin/AdminElementProperties.h>

#include <KytoInstance/ConfigHelpers.h>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

// The table is a function-local static: it is built once, at the first call, even when several
// threads arrive together, and the returned reference stays good until the program ends.
const VorskCOM::DispatchTable& COMXMLRecordDefinition::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchPut;
    // The get and put entries of a property share one name and one number. ID and MetaFields have
    // no put entry, so late-bound callers can only read them. Callers may keep these numbers, so a
    // new property needs an unused one instead of renumbering those here.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IXMLRecordDefinition::get_ID>(u"ID", 1),
        DispatchGet<&IXMLRecordDefinition::get_XMLElement>(u"XMLElement", 2),
        DispatchPut<&IXMLRecordDefinition::put_XMLElement>(u"XMLElement", 2),
        DispatchGet<&IXMLRecordDefinition::get_UID>(u"UID", 3),
        DispatchPut<&IXMLRecordDefinition::put_UID>(u"UID", 3),
        DispatchGet<&IXMLRecordDefinition::get_Body>(u"Body", 4),
        DispatchPut<&IXMLRecordDefinition::put_Body>(u"Body", 4),
        DispatchGet<&IXMLRecordDefinition::get_Title>(u"Title", 5),
        DispatchPut<&IXMLRecordDefinition::put_Title>(u"Title", 5),
        DispatchGet<&IXMLRecordDefinition::get_URI>(u"URI", 6),
        DispatchPut<&IXMLRecordDefinition::put_URI>(u"URI", 6),
        DispatchGet<&IXMLRecordDefinition::get_Date>(u"Date", 7),
        DispatchPut<&IXMLRecordDefinition::put_Date>(u"Date", 7),
        DispatchGet<&IXMLRecordDefinition::get_Excerpt>(u"Excerpt", 8),
        DispatchPut<&IXMLRecordDefinition::put_Excerpt>(u"Excerpt", 8),
        DispatchGet<&IXMLRecordDefinition::get_MetaFields>(u"MetaFields", 9),
        DispatchGet<&IXMLRecordDefinition::get_DateFormat>(u"DateFormat", 10),
        DispatchPut<&IXMLRecordDefinition::put_DateFormat>(u"DateFormat", 10),
    };
    return table;
}

Platform::HRESULT COMXMLRecordDefinition::get_XMLElement(Platform::BSTR* element)
{
    return GetDefinitionText(*this, ConfigHelpers::XML_ELEMENT_NAME, element);
}

Platform::HRESULT COMXMLRecordDefinition::put_XMLElement(Platform::BSTR element)
{
    // COMXMLRecordDefinitions::Add sets the path of a new definition through this method and reads
    // a failure code as a refused path, so a refusal has to come back as a failed HRESULT.
    return PutDefinitionText(*this, ConfigHelpers::XML_ELEMENT_NAME, element);
}

Platform::HRESULT COMXMLRecordDefinition::get_UID(Platform::BSTR* format)
{
    return GetTypedText(*this, ConfigHelpers::XML_UID_NAME, format);
}

Platform::HRESULT COMXMLRecordDefinition::put_UID(Platform::BSTR format)
{
    return PutTypedText(*this, ConfigHelpers::XML_UID_NAME, format);
}

Platform::HRESULT COMXMLRecordDefinition::get_Body(Platform::BSTR* format)
{
    return GetTypedText(*this, ConfigHelpers::XML_BODY_NAME, format);
}

Platform::HRESULT COMXMLRecordDefinition::put_Body(Platform::BSTR format)
{
    return PutTypedText(*this, ConfigHelpers::XML_BODY_NAME, format);
}

Platform::HRESULT COMXMLRecordDefinition::get_Title(Platform::BSTR* format)
{
    return GetTypedText(*this, ConfigHelpers::XML_TITLE_NAME, format);
}

Platform::HRESULT COMXMLRecordDefinition::put_Title(Platform::BSTR format)
{
    return PutTypedText(*this, ConfigHelpers::XML_TITLE_NAME, format);
}

Platform::HRESULT COMXMLRecordDefinition::get_URI(Platform::BSTR* format)
{
    return GetTypedText(*this, ConfigHelpers::XML_URI_NAME, format);
}

Platform::HRESULT COMXMLRecordDefinition::put_URI(Platform::BSTR format)
{
    return PutTypedText(*this, ConfigHelpers::XML_URI_NAME, format);
}

Platform::HRESULT COMXMLRecordDefinition::get_Date(Platform::BSTR* format)
{
    return GetTypedText(*this, ConfigHelpers::XML_DATE_NAME, format);
}

Platform::HRESULT COMXMLRecordDefinition::put_Date(Platform::BSTR format)
{
    return PutTypedText(*this, ConfigHelpers::XML_DATE_NAME, format);
}

Platform::HRESULT COMXMLRecordDefinition::get_Excerpt(Platform::BSTR* format)
{
    return GetTypedText(*this, ConfigHelpers::XML_EXCERPT_NAME, format);
}

Platform::HRESULT COMXMLRecordDefinition::put_Excerpt(Platform::BSTR format)
{
    return PutTypedText(*this, ConfigHelpers::XML_EXCERPT_NAME, format);
}

Platform::HRESULT COMXMLRecordDefinition::get_DateFormat(Platform::BSTR* format)
{
    return GetTypedText(*this, ConfigHelpers::XML_DATE_FORMAT_NAME, format);
}

Platform::HRESULT COMXMLRecordDefinition::put_DateFormat(Platform::BSTR format)
{
    // The date text and its form are separate values: writing one neither reads nor adjusts the
    // other here.
    return PutTypedText(*this, ConfigHelpers::XML_DATE_FORMAT_NAME, format);
}

Platform::HRESULT COMXMLRecordDefinition::get_MetaFields(IXMLMetaFields** fields)
{
    return MethodBoundary(*this, [&] {
        // This has to come first: it fills m_MetaFields when the collection has not been made yet,
        // and the next call hands out what it finds there. The two names are the container section
        // and the type of the sections inside it.
        ChildCollection(m_MetaFields, ConfigHelpers::SECTION_TYPE_META_FIELDS, ConfigHelpers::SECTION_TYPE_META_FIELD);
        HandOutChild<IXMLMetaFields>(m_MetaFields, fields);
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
