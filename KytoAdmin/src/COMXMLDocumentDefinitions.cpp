/*
 * Supplies the collection's member table and Add, while the remaining members forward to
 * AdminIDCollection.
 */
#include "COMXMLDocumentDefinitions.h"

#include <KytoAdmin/AdminHelpers.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMXMLDocumentDefinitions::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IXMLDocumentDefinitions>(),
                                               {VorskCOM::DispatchMethod<&IXMLDocumentDefinitions::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMXMLDocumentDefinitions::Add(IXMLDocumentDefinition** definition)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(definition);
        *definition = nullptr;
        const std::int32_t id = SequentialID();
        // The ID and its text go in up front so that a failed addition can be undone. AddElement
        // is the last step that can fail, so `created` goes straight to the caller without a smart
        // pointer.
        RunAddition(id, IDText(id), [&] {
            COMXMLDocumentDefinition* created = nullptr;
            AddElement(&created, std::u16string(), false);
            *definition = created;
        });
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
