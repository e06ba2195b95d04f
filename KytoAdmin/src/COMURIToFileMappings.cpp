/*
 * Supplies what the mapping collection does not inherit from AdminIDCollection: its member table
 * and Add. Add makes the element first and then sets its URI path through the mapping's own
 * setter, so both ways of writing a path share one check. A failure in between undoes the addition
 * before the error goes on.
 */
#include "COMURIToFileMappings.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMURIToFileMappings::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IURIToFileMappings>(),
                                               {VorskCOM::DispatchMethod<&IURIToFileMappings::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMURIToFileMappings::Add(Platform::BSTR uriPath, IURIToFileMapping** mapping)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(uriPath);
        VorskCOM::CheckPointer(mapping);
        // SysStringLen gives 0 for a null BSTR as well as for an empty one.
        if (Platform::SysStringLen(uriPath) == 0)
            ThrowError(Platform::E_INVALIDARG);
        *mapping = nullptr;
        const std::u16string given(uriPath, Platform::SysStringLen(uriPath));
        // Taken before the try block because undo needs it. AddElement is not passed this ID, so
        // the undo depends on both meaning the same one.
        const std::int32_t id = SequentialID();
        // A step that fails after the section was made takes it out again,
        // its removal recorded after its creation.
        const auto undo = [&] {
            // A failing undo is swallowed, so the caller gets the error that caused it.
            try {
                UndoAddition(id, IDText(id));
            } catch (...) {
            }
        };
        try {
            COMURIToFileMapping* created = nullptr;
            AddElement(&created, std::u16string(), false);
            const Vorsk::SmartPtr<COMURIToFileMapping> added(created, false);
            // The setter returns its failure as an HRESULT, which must be tested here; its own
            // error gives way to the collection's.
            if (Platform::FAILED(added->put_URIPath(uriPath)))
                KytoAdmin::ReportError<COMURIToFileMappings>(KYTOADMIN_MESSAGE(Messages::INVALID_URI_TO_FILE_MAPPING, given), KYTOADMIN_E_INVALID_URI_TO_FILE_MAPPING);
            // `added` releases its reference on leaving the block, so the caller needs one of its
            // own.
            IURIToFileMapping* face = added.Get();
            face->AddRef();
            *mapping = face;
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
