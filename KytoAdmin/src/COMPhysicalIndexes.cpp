#include "COMPhysicalIndexes.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMPhysicalIndexes::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IPhysicalIndexes>(),
                                               {VorskCOM::DispatchMethod<&IPhysicalIndexes::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMPhysicalIndexes::Add(Platform::BSTR name, IPhysicalIndex** index)
{
    using Getter = Platform::HRESULT (COMPhysicalIndex::*)(Platform::IDispatch**);
    struct Child {
        Getter getter;
        const char16_t* call;
    };
    // In this order: the entries of the sections they make follow it.
    static const Child CHILDREN[] = {{&COMPhysicalIndex::get_Mirrors, u"get_Mirrors"},
                                     {&COMPhysicalIndex::get_Collections, u"get_Collections"},
                                     {&COMPhysicalIndex::get_FieldAliases, u"get_FieldAliases"},
                                     {&COMPhysicalIndex::get_FixedResults, u"get_FixedResults"}};
    return MethodBoundary(*this, [&] {
        CheckValid();
        if (name == nullptr || index == nullptr)
            ThrowError(Platform::E_POINTER);
        if (*name == u'\0' || Platform::SysStringLen(name) == 0)
            ThrowError(KYTOADMIN_E_MISSING_NAME);
        *index = nullptr;
        COMPhysicalIndex* created = nullptr;
        AddElementUndoable(&created, std::u16string(name, Platform::SysStringLen(name)), false,
                           [](COMPhysicalIndex& added) {
                               for (const Child& child : CHILDREN) {
                                   Platform::IDispatch* collection = nullptr;
                                   const Platform::HRESULT read = (added.*child.getter)(&collection);
                                   if (collection != nullptr)
                                       collection->Release();
                                   if (read != Platform::S_OK)
                                       KytoAdmin::ReportError<COMPhysicalIndexes>(
                                           KYTOADMIN_MESSAGE(Messages::COM_CALL_FAILED, child.call), read);
                               }
                           });
        *index = created;
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
