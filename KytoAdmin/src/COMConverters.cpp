/*
 * Adds converters to the instance's collection: the arguments are checked first, then the element
 * is created, given its host and folder, and handed to the caller. The creating steps run inside
 * RunAddition, so that a refusal on the way undoes the whole addition.
 */
#include "COMConverters.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <VorskXML/VorskXMLFormatRules.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMConverters::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IConverters>(),
                                               {VorskCOM::DispatchMethod<&IConverters::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMConverters::Add(Platform::BSTR name, Platform::BSTR hostName, Platform::BSTR tempPath,
                                     IConverter** converter)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        // These come before the lengths are read because SysStringLen gives 0 for a null BSTR;
        // without them a null name would be reported as a missing name and not as a bad pointer.
        VorskCOM::CheckPointer(name);
        VorskCOM::CheckPointer(hostName);
        VorskCOM::CheckPointer(tempPath);
        VorskCOM::CheckPointer(converter);
        const std::u16string given(name, Platform::SysStringLen(name));
        if (given.empty())
            ThrowError(KYTOADMIN_E_MISSING_NAME);
        const std::u16string host(hostName, Platform::SysStringLen(hostName));
        if (!VorskXML::XMLValidationRuleForHostname().IsDataValid(host))
            ThrowError(KYTOADMIN_E_INVALID_VALUE);
        // Copied only for the error text; the property itself gets the caller's BSTR.
        const std::u16string folder(tempPath, Platform::SysStringLen(tempPath));
        *converter = nullptr;
        const std::int32_t id = SequentialID();
        RunAddition(id, given, [&] {
            COMConverter* created = nullptr;
            AddElement(&created, given, false);
            // Takes over the reference AddElement gave out, without adding one, so it is released
            // on every way out of the lambda.
            const Vorsk::SmartPtr<COMConverter> added(created, false);
            if (Platform::FAILED(added->put_HostName(hostName)))
                KytoAdmin::ReportError<COMConverters>(KYTOADMIN_MESSAGE(Messages::INVALID_VALUE, host),
                                                      KYTOADMIN_E_INVALID_VALUE);
            if (Platform::FAILED(added->put_TempPath(tempPath)))
                KytoAdmin::ReportError<COMConverters>(KYTOADMIN_MESSAGE(Messages::INVALID_VALUE, folder),
                                                      KYTOADMIN_E_INVALID_PATH);
            IConverter* face = added.Get();
            // The caller needs a reference of its own, since the smart pointer drops its one at
            // the end of the lambda. The out pointer is filled last and so stays null when a put
            // is refused.
            face->AddRef();
            *converter = face;
        });
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
