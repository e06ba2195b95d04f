#pragma once
// The pre- and post-conversion objects ("KytoCustomConverter.PreConversion",
// "KytoCustomConverter.PostConversion"): the bytes of one conversion as
// binary data objects, which the objects only hand out.

#include <COMZorvoConvertersWrappers/COMZorvoConvertersWrappers.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

namespace COMZorvoConvertersWrappersNS {

class CPreConversion : public VorskCOM::DispatchObject<CPreConversion, PreConversion, IPreConversion, 1, 0> {
public:
    // Empty, as the class object makes it.
    CPreConversion() = default;
    CPreConversion(Vorsk::SmartPtr<VorskCOM::IVorskBinaryData> input,
                   Vorsk::SmartPtr<VorskCOM::IVorskBinaryData> output) noexcept;

    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_InputData(VorskCOM::IVorskBinaryData** data) override;
    Platform::HRESULT get_OutputData(VorskCOM::IVorskBinaryData** data) override;

private:
    Vorsk::SmartPtr<VorskCOM::IVorskBinaryData> m_InputData;
    Vorsk::SmartPtr<VorskCOM::IVorskBinaryData> m_OutputData;
};

class CPostConversion : public VorskCOM::DispatchObject<CPostConversion, PostConversion, IPostConversion, 1, 0> {
public:
    CPostConversion() = default;
    explicit CPostConversion(Vorsk::SmartPtr<VorskCOM::IVorskBinaryData> converted) noexcept;

    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_ConvertedData(VorskCOM::IVorskBinaryData** data) override;

private:
    Vorsk::SmartPtr<VorskCOM::IVorskBinaryData> m_ConvertedData;
};

} // namespace COMZorvoConvertersWrappersNS
