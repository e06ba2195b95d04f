/*
 * Supplies the collection's member table and Add, which makes a metadata field from a name and a
 * value. Both texts are written through the new field's own setters inside RunAddition, so a
 * refusal of either undoes the whole addition.
 */
#include "COMXMLMetaFields.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMXMLMetaFields::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IXMLMetaFields>(),
                                               {VorskCOM::DispatchMethod<&IXMLMetaFields::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMXMLMetaFields::Add(Platform::BSTR metaName, Platform::BSTR metaValue, IXMLMetaField** field)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(metaName);
        VorskCOM::CheckPointer(metaValue);
        VorskCOM::CheckPointer(field);
        // A leading null character counts as empty too: a BSTR holding a null and then "abc" has
        // length 4 but is still refused. This runs before an ID is taken, so a refused call
        // creates nothing.
        if (Platform::SysStringLen(metaName) == 0 || metaName[0] == u'\0' || Platform::SysStringLen(metaValue) == 0 ||
            metaValue[0] == u'\0')
            ThrowError(Platform::E_INVALIDARG);
        *field = nullptr;
        const std::int32_t id = SequentialID();
        RunAddition(id, IDText(id), [&] {
            COMXMLMetaField* created = nullptr;
            AddElement(&created, std::u16string(), false);
            const Vorsk::SmartPtr<COMXMLMetaField> added(created, false);
            // The setters report failure by HRESULT and do not throw, so each result is tested and
            // turned into an error that names the refused text.
            if (Platform::FAILED(added->put_MetaName(metaName)))
                KytoAdmin::ReportError<COMXMLMetaFields>(
                    KYTOADMIN_MESSAGE(Messages::INVALID_XML_META_NAME,
                                      std::u16string(metaName, Platform::SysStringLen(metaName))),
                    KYTOADMIN_E_INVALID_XML_META_NAME);
            // By now the name is already stored, so a refused value must fail the whole addition;
            // otherwise a field with only a name would stay behind.
            if (Platform::FAILED(added->put_MetaValue(metaValue)))
                KytoAdmin::ReportError<COMXMLMetaFields>(
                    KYTOADMIN_MESSAGE(Messages::INVALID_XML_META_VALUE,
                                      std::u16string(metaValue, Platform::SysStringLen(metaValue))),
                    KYTOADMIN_E_INVALID_XML_META_VALUE);
            // The extra reference is the caller's, since `added` drops its own at the end of the
            // lambda. `field` is set last and stays null when a step fails.
            IXMLMetaField* face = added.Get();
            face->AddRef();
            *field = face;
        });
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
