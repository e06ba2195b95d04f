#pragma once
// Hand-written COM objects for the tests of the COM helper library.

#include <Platform/ComInterfaces.h>

#include <atomic>
#include <cstdint>

namespace VorskCOM::Testing {

// An automation object with a count that starts at 1 and never deletes
// (objects live on the test's stack), answering IUnknown and IDispatch;
// its dispatch methods are E_NOTIMPL unless a test overrides them.
struct FakeDispatch : Platform::IDispatch {
    std::atomic<std::uint32_t> references{1};

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override
    {
        if (!(iid == Platform::IID_IUnknown) && !(iid == Platform::IID_IDispatch)) {
            *object = nullptr;
            return Platform::E_NOINTERFACE;
        }
        *object = static_cast<Platform::IDispatch*>(this);
        AddRef();
        return Platform::S_OK;
    }
    std::uint32_t AddRef() override { return ++references; }
    std::uint32_t Release() override { return --references; }
    Platform::HRESULT GetTypeInfoCount(std::uint32_t*) override { return Platform::E_NOTIMPL; }
    Platform::HRESULT GetTypeInfo(std::uint32_t, Platform::LCID, Platform::ITypeInfo**) override
    {
        return Platform::E_NOTIMPL;
    }
    Platform::HRESULT GetIDsOfNames(Platform::REFIID, Platform::OLECHAR**, std::uint32_t, Platform::LCID,
                                    Platform::DISPID*) override
    {
        return Platform::E_NOTIMPL;
    }
    Platform::HRESULT Invoke(Platform::DISPID, Platform::REFIID, Platform::LCID, std::uint16_t,
                             Platform::DISPPARAMS*, Platform::VARIANT*, Platform::EXCEPINFO*,
                             std::uint32_t*) override
    {
        return Platform::E_NOTIMPL;
    }
};

} // namespace VorskCOM::Testing
