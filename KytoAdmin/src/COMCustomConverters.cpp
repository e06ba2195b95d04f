/*
 * Adds custom converters to the collection, from a name, a script path and a script language that
 * must all be present. The checks run before an ID is asked for; the element is then made and
 * filled inside RunAddition, so a refused property takes the new element out again.
 */
#include "COMCustomConverters.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMCustomConverters::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<ICustomConverters>(),
                                               {VorskCOM::DispatchMethod<&ICustomConverters::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMCustomConverters::Add(Platform::BSTR name, Platform::BSTR scriptPath, Platform::BSTR scriptLanguage,
                                           ICustomConverter** converter)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(converter);
        VorskCOM::CheckPointer(name);
        VorskCOM::CheckPointer(scriptPath);
        VorskCOM::CheckPointer(scriptLanguage);
        // Unlike the converters' Add, which has its own code for a missing name, one shared code
        // covers the three texts, so the caller cannot tell which one was empty.
        if (Platform::SysStringLen(name) == 0 || Platform::SysStringLen(scriptPath) == 0 ||
            Platform::SysStringLen(scriptLanguage) == 0)
            ThrowError(Platform::E_INVALIDARG);
        const std::u16string given(name, Platform::SysStringLen(name));
        *converter = nullptr;
        const std::int32_t id = SequentialID();
        RunAddition(id, given, [&] {
            COMCustomConverter* created = nullptr;
            AddElement(&created, given, false);
            // Holds the reference that came from AddElement without counting it again, so that a
            // refused put below does not leak it.
            const Vorsk::SmartPtr<COMCustomConverter> added(created, false);
            // The put's own result is kept and passed on as the error code, so the caller sees why
            // the property refused the text while the message tells which property it was.
            Platform::HRESULT put = added->put_ScriptPath(scriptPath);
            if (Platform::FAILED(put))
                KytoAdmin::ReportError<COMCustomConverters>(KYTOADMIN_MESSAGE(Messages::COM_CALL_FAILED, u"put_ScriptPath"),
                                                            put);
            put = added->put_ScriptLanguage(scriptLanguage);
            if (Platform::FAILED(put))
                KytoAdmin::ReportError<COMCustomConverters>(
                    KYTOADMIN_MESSAGE(Messages::COM_CALL_FAILED, u"put_ScriptLanguage"), put);
            ICustomConverter* face = added.Get();
            // One reference for the caller, separate from the one the smart pointer gives back
            // when the lambda ends.
            face->AddRef();
            *converter = face;
        });
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
