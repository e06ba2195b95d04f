#pragma once
// COMTopCollection: one of the most searched collections of a period, with the
// measure the instance gave it; made by COMQueryStatistics::get_TopCollections
// for each read, never through a ProgID.

#include "COMTopItem.h"

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMTopCollection : public COMTopItem<COMTopCollection, TopCollection, ITopCollection> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_Name(Platform::BSTR* name) override { return GetText(name); }
};

} // namespace KytoAdmin
