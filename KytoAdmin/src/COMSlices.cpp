#include "COMSlices.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <VorskXML/VorskXMLFormatRules.h>

namespace KytoAdmin {

namespace COMSlicesDetail {

bool IsEmpty(Platform::BSTR text)
{
    return *text == u'\0' || Platform::SysStringLen(text) == 0;
}

} // namespace COMSlicesDetail

const VorskCOM::DispatchTable& COMSlices::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<ISlices>(),
                                               {VorskCOM::DispatchMethod<&ISlices::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMSlices::Add(Platform::BSTR name, Platform::BSTR indexFilesPath, Platform::BSTR hostName,
                                 ISlice** slice)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        if (name == nullptr || indexFilesPath == nullptr || hostName == nullptr || slice == nullptr)
            ThrowError(Platform::E_POINTER);
        const std::u16string host(hostName, Platform::SysStringLen(hostName));
        // A host name at all: labels of letters, digits and hyphens between
        // single periods.
        if (!VorskXML::XMLValidationRuleForHostname(1).IsDataValid(host))
            ThrowError(KYTOADMIN_E_INVALID_VALUE);
        if (COMSlicesDetail::IsEmpty(indexFilesPath))
            ThrowError(KYTOADMIN_E_INVALID_PATH);
        if (COMSlicesDetail::IsEmpty(name))
            ThrowError(KYTOADMIN_E_MISSING_NAME);
        *slice = nullptr;
        const std::u16string path(indexFilesPath, Platform::SysStringLen(indexFilesPath));
        COMSlice* created = nullptr;
        AddElementUndoable(&created, std::u16string(name, Platform::SysStringLen(name)), false, [&](COMSlice& added) {
            if (Platform::FAILED(added.put_HostName(hostName)))
                KytoAdmin::ReportError<COMSlices>(KYTOADMIN_MESSAGE(Messages::INVALID_VALUE, host),
                                                  KYTOADMIN_E_INVALID_VALUE);
            if (Platform::FAILED(added.put_IndexFilesPath(indexFilesPath)))
                KytoAdmin::ReportError<COMSlices>(KYTOADMIN_MESSAGE(Messages::INVALID_VALUE, path),
                                                  KYTOADMIN_E_INVALID_PATH);
        });
        *slice = created;
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
