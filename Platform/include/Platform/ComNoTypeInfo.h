#pragma once
// The IDispatch members of an object that is called through its interface
// only: it offers no type information and nothing by name, so a caller
// that asks gets "not implemented" rather than a wrong answer. Objects a
// program hands to another through a dual interface (browser objects, and
// the fakes of tests) derive from NoTypeInfo<IThing> in place of IThing.

#include <Platform/ComInterfaces.h>

#include <cstdint>

namespace Platform {

template <class I>
class NoTypeInfo : public I {
public:
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        if (count != nullptr)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override
    {
        return E_NOTIMPL;
    }
};

} // namespace Platform
