/*
 * Gives scripts a document definition's ID and its collection of record definitions. The
 * collection is held in m_RecordDefinitions, so repeated reads work on the same member.
 */
#include "COMXMLDocumentDefinition.h"


#include <KytoInstance/ConfigHelpers.h>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

const VorskCOM::DispatchTable& COMXMLDocumentDefinition::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IXMLDocumentDefinition::get_ID>(u"ID", 1),
        DispatchGet<&IXMLDocumentDefinition::get_RecordDefinitions>(u"RecordDefinitions", 2),
    };
    return table;
}

Platform::HRESULT COMXMLDocumentDefinition::get_RecordDefinitions(IXMLRecordDefinitions** definitions)
{
    return MethodBoundary(*this, [&] {
        // This has to run first: it sees to it that m_RecordDefinitions is filled, and
        // HandOutChild then passes that member on.
        ChildCollection(m_RecordDefinitions, ConfigHelpers::SECTION_TYPE_RECORD_DEFINITIONS,
                        ConfigHelpers::SECTION_TYPE_RECORD_DEFINITION);
        HandOutChild<IXMLRecordDefinitions>(m_RecordDefinitions, definitions);
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
