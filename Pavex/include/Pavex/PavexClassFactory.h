#pragma once
// A class object over a creation function, for classes made outside the
// COM runtime's class framework (the toolbar's band, a browser host's
// application object): it lives for the program, is not counted, refuses
// aggregation, and passes LockServer to the module's lock when one is
// given.

#include <Platform/ComInterfaces.h>

namespace Pavex {

class TFunctionClassFactory final : public Platform::IClassFactory {
public:
    // Makes an object and answers its interface.
    using Create = Platform::HRESULT (*)(Platform::REFIID iid, void** object);
    // Takes (true) or drops (false) a lock on the module.
    using Lock = void (*)(bool lock);

    explicit TFunctionClassFactory(Create create, Lock lock = nullptr) noexcept : m_Create(create), m_Lock(lock) {}

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override
    {
        if (object == nullptr)
            return Platform::E_POINTER;
        if (iid == Platform::IID_IUnknown || iid == Platform::IID_IClassFactory) {
            *object = static_cast<Platform::IClassFactory*>(this);
            return Platform::S_OK;
        }
        *object = nullptr;
        return Platform::E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    Platform::HRESULT CreateInstance(Platform::IUnknown* outer, Platform::REFIID iid, void** object) override
    {
        if (object == nullptr)
            return Platform::E_POINTER;
        *object = nullptr;
        if (outer != nullptr)
            return Platform::CLASS_E_NOAGGREGATION;
        return m_Create(iid, object);
    }
    Platform::HRESULT LockServer(std::int32_t lock) override
    {
        if (m_Lock != nullptr)
            m_Lock(lock != 0);
        return Platform::S_OK;
    }

private:
    Create m_Create;
    Lock m_Lock;
};

} // namespace Pavex
