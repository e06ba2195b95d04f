/*
 * Serves a conversion's bytes to a script through binary data objects that are set at construction
 * and not replaced afterwards. Each getter runs under Guard, checks its out pointer, and leaves
 * the empty case and the reference count to HandOut.
 */
#include "CConversionData.h"

namespace COMZorvoConvertersWrappersNS {

namespace ConversionDataDetail {

// Hands out `held` with a reference for the caller; an object made by
// class id holds nothing: E_UNEXPECTED with a null result.
Platform::HRESULT HandOut(const Vorsk::SmartPtr<VorskCOM::IVorskBinaryData>& held, VorskCOM::IVorskBinaryData** data)
{
    *data = held.Get();
    // Tested after the write above, so that a caller who ignores the error code finds null and not
    // a stale pointer.
    if (held.IsNull())
        return Platform::E_UNEXPECTED;
    // The member keeps its own reference, so the caller's release does not end the object and a
    // later call can hand it out again.
    held->AddRef();
    return Platform::S_OK;
}

} // namespace ConversionDataDetail

CPreConversion::CPreConversion(Vorsk::SmartPtr<VorskCOM::IVorskBinaryData> input,
                               Vorsk::SmartPtr<VorskCOM::IVorskBinaryData> output) noexcept
    : m_InputData(std::move(input)), m_OutputData(std::move(output))
{
}

const VorskCOM::DispatchTable& CPreConversion::Table()
{
    static const VorskCOM::DispatchTable table{
        VorskCOM::DispatchGet<&IPreConversion::get_InputData>(u"InputData", 1),
        VorskCOM::DispatchGet<&IPreConversion::get_OutputData>(u"OutputData", 2),
    };
    return table;
}

Platform::HRESULT CPreConversion::get_InputData(VorskCOM::IVorskBinaryData** data)
{
    return Guard([&] {
        // HandOut writes through `data` without a test of its own, so this check has to come
        // first.
        VorskCOM::CheckPointer(data);
        return ConversionDataDetail::HandOut(m_InputData, data);
    });
}

Platform::HRESULT CPreConversion::get_OutputData(VorskCOM::IVorskBinaryData** data)
{
    return Guard([&] {
        VorskCOM::CheckPointer(data);
        return ConversionDataDetail::HandOut(m_OutputData, data);
    });
}

CPostConversion::CPostConversion(Vorsk::SmartPtr<VorskCOM::IVorskBinaryData> converted) noexcept
    : m_ConvertedData(std::move(converted))
{
}

const VorskCOM::DispatchTable& CPostConversion::Table()
{
    static const VorskCOM::DispatchTable table{
        VorskCOM::DispatchGet<&IPostConversion::get_ConvertedData>(u"ConvertedData", 1),
    };
    return table;
}

Platform::HRESULT CPostConversion::get_ConvertedData(VorskCOM::IVorskBinaryData** data)
{
    return Guard([&] {
        // Deliberately not CheckPointer: a null pointer answers E_INVALIDARG here, but E_POINTER
        // in the two getters above.
        VorskCOM::CheckArgument(data != nullptr);
        return ConversionDataDetail::HandOut(m_ConvertedData, data);
    });
}

} // namespace COMZorvoConvertersWrappersNS
