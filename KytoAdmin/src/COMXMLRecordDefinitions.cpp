/*
 * Creates record definitions for the collection and extends the inherited dispatch members with
 * Add. An addition runs inside RunAddition, so a failure at any step after the section is made
 * undoes it.
 */
#include "COMXMLRecordDefinitions.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMXMLRecordDefinitions::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IXMLRecordDefinitions>(),
                                               {VorskCOM::DispatchMethod<&IXMLRecordDefinitions::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMXMLRecordDefinitions::Add(Platform::BSTR xmlElement, IXMLRecordDefinition** definition)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(xmlElement);
        VorskCOM::CheckPointer(definition);
        // A BSTR carries its own length, so a text that starts with a null character can have a
        // length above zero; it counts as empty too.
        if (Platform::SysStringLen(xmlElement) == 0 || xmlElement[0] == u'\0')
            ThrowError(Platform::E_INVALIDARG);
        *definition = nullptr;
        const std::int32_t id = SequentialID();
        RunAddition(id, IDText(id), [&] {
            COMXMLRecordDefinition* created = nullptr;
            AddElement(&created, std::u16string(), false);
            // Takes over the reference AddElement returned, without adding one, so it is released
            // on every way out.
            const Vorsk::SmartPtr<COMXMLRecordDefinition> added(created, false);
            if (Platform::FAILED(added->put_XMLElement(xmlElement)))
                KytoAdmin::ReportError<COMXMLRecordDefinitions>(
                    KYTOADMIN_MESSAGE(Messages::INVALID_XML_ELEMENT,
                                      std::u16string(xmlElement, Platform::SysStringLen(xmlElement))),
                    KYTOADMIN_E_INVALID_XML_ELEMENT);
            // The caller gets a reference of its own, as `added` drops its one at the end of this
            // block. The output is set last, so it stays null after a failure.
            IXMLRecordDefinition* face = added.Get();
            face->AddRef();
            *definition = face;
        });
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
