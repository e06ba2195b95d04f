#pragma once
// COMTopKeyword: one of the most searched keywords of a period, with the
// measure the instance gave it; made by COMQueryStatistics::get_TopKeywords
// for each read, never through a ProgID.

#include "COMTopItem.h"

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMTopKeyword : public COMTopItem<COMTopKeyword, TopKeyword, ITopKeyword> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_Keyword(Platform::BSTR* keyword) override { return GetText(keyword); }
};

} // namespace KytoAdmin
