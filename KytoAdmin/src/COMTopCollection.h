#pragma once
// COMTopCollection: one of the most searched collections of a period, with the
// measure the instance gave it; made by COMQueryStatistics::get_TopCollections
// for each read, never through a ProgID.

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <string>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMTopCollection : public VorskCOM::DispatchObject<COMTopCollection, TopCollection, ITopCollection, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    // An empty name is an empty BSTR, never a null one.
    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_Value(double* value) override;

    // Its text and measure, under its lock.
    void SetItem(const std::u16string& text, double value);

private:
    std::u16string m_Text;
    double m_Value = 0;
};

} // namespace KytoAdmin
