/*
 * Gives scripts the external-entities switch and the document definitions of a source's
 * XML-indexing settings. The switch is read and written by the shared typed-property helpers,
 * while the definitions are a child collection held in a member.
 */
#include "COMXMLIndexing.h"

#include <KytoAdmin/AdminElementProperties.h>

#include <KytoInstance/ConfigHelpers.h>

namespace KytoAdmin {

namespace COMXMLIndexingDetail {

// The getter and the setter both use this one constant, so they cannot drift apart to different
// values of the section.
const std::u16string INCLUDE_EXTERNAL_ENTITIES = u"IncludeExternalEntities";

} // namespace COMXMLIndexingDetail

const VorskCOM::DispatchTable& COMXMLIndexing::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    // VT_BOOL is spelled out because VARIANT_BOOL is only a 16-bit integer type in COM, which the
    // signature alone cannot tell from a number.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IXMLIndexing::get_IncludeExternalEntities>(u"IncludeExternalEntities", 1).Returns(Platform::VT_BOOL),
        DispatchPut<&IXMLIndexing::put_IncludeExternalEntities>(u"IncludeExternalEntities", 1).Param(0, Platform::VT_BOOL),
        DispatchGet<&IXMLIndexing::get_DocumentDefinitions>(u"DocumentDefinitions", 2),
    };
    return table;
}

Platform::HRESULT COMXMLIndexing::get_IncludeExternalEntities(Platform::VARIANT_BOOL* include)
{
    return GetTypedBool(*this, COMXMLIndexingDetail::INCLUDE_EXTERNAL_ENTITIES, include);
}

Platform::HRESULT COMXMLIndexing::put_IncludeExternalEntities(Platform::VARIANT_BOOL include)
{
    return PutTypedBool(*this, COMXMLIndexingDetail::INCLUDE_EXTERNAL_ENTITIES, include);
}

Platform::HRESULT COMXMLIndexing::get_DocumentDefinitions(IXMLDocumentDefinitions** definitions)
{
    return MethodBoundary(*this, [&] {
        // The two section types name the container and the entries inside it, in that order. The
        // call must precede HandOutChild, which reads the member it fills.
        ChildCollection(m_DocumentDefinitions, Tolvan::ConfigHelpers::SECTION_TYPE_DOCUMENT_DEFINITIONS,
                        Tolvan::ConfigHelpers::SECTION_TYPE_DOCUMENT_DEFINITION);
        HandOutChild<IXMLDocumentDefinitions>(m_DocumentDefinitions, definitions);
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
