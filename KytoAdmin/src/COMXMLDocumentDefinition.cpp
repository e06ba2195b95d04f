#include "COMXMLDocumentDefinition.h"

#include <KytoAdmin/AdminChildCollection.h>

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
    return ChildCollection<COMXMLRecordDefinitions, IXMLRecordDefinitions>(
        *this, m_RecordDefinitions, ConfigHelpers::SECTION_TYPE_RECORD_DEFINITIONS,
        ConfigHelpers::SECTION_TYPE_RECORD_DEFINITION, definitions);
}

} // namespace KytoAdmin
