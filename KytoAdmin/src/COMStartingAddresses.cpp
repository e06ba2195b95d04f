#include "COMStartingAddresses.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMStartingAddresses::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IStartingAddresses>(),
                                               {VorskCOM::DispatchMethod<&IStartingAddresses::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMStartingAddresses::Add(Platform::BSTR address, IStartingAddress** startingAddress)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(address);
        VorskCOM::CheckPointer(startingAddress);
        if (Platform::SysStringLen(address) == 0)
            ThrowError(Platform::E_INVALIDARG);
        *startingAddress = nullptr;
        const std::u16string given(address, Platform::SysStringLen(address));
        const std::int32_t id = SequentialID();
        // A step that fails after the section was made takes it out again,
        // its removal recorded after its creation.
        const auto undo = [&] {
            try {
                UndoAddition(id, IDText(id));
            } catch (...) {
            }
        };
        try {
            COMStartingAddress* created = nullptr;
            AddElement(&created, std::u16string(), false);
            const Vorsk::SmartPtr<COMStartingAddress> added(created, false);
            if (Platform::FAILED(added->put_Address(address)))
                KytoAdmin::ReportError<COMStartingAddresses>(KYTOADMIN_MESSAGE(Messages::INVALID_STARTING_ADDRESS, given), KYTOADMIN_E_INVALID_STARTING_ADDRESS);
            IStartingAddress* face = added.Get();
            face->AddRef();
            *startingAddress = face;
            return Platform::S_OK;
        } catch (const VorskCOM::Exception& error) {
            undo();
            ThrowError(error.Error());
        } catch (...) {
            undo();
            ThrowError(Platform::E_UNEXPECTED);
        }
    });
}

} // namespace KytoAdmin
