#include "COMMirrors.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMMirrors::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IMirrors>(),
                                               {VorskCOM::DispatchMethod<&IMirrors::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMMirrors::Add(Platform::BSTR name, IMirror** mirror)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        if (name == nullptr || mirror == nullptr)
            ThrowError(Platform::E_POINTER);
        if (*name == u'\0' || Platform::SysStringLen(name) == 0)
            ThrowError(KYTOADMIN_E_MISSING_NAME);
        *mirror = nullptr;
        COMMirror* created = nullptr;
        AddElementUndoable(&created, std::u16string(name, Platform::SysStringLen(name)), false, [](COMMirror& added) {
            Platform::IDispatch* slices = nullptr;
            const Platform::HRESULT read = added.get_Slices(&slices);
            if (slices != nullptr)
                slices->Release();
            if (read != Platform::S_OK)
                KytoAdmin::ReportError<COMMirrors>(KYTOADMIN_MESSAGE(Messages::COM_CALL_FAILED, u"get_Slices"), read);
        });
        *mirror = created;
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
