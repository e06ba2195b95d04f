#pragma once
// A named mutex for scripts: "VorskCOM.VorskMutex", handed to conversion
// scripts as "Mutex".
//
// The system name is "VORSKMUTEX-" followed by the name given to Lock. On
// this platform it is the platform's named lock (a kernel file lock,
// released when its holder dies), held by the object rather than by a
// thread: Unlock from another thread does release it. Lock waits without a
// time limit; a second Lock first lets the held name go. The object takes
// no lock of its own beyond what guards its state.

#include <VorskCOM/VorskCOMExport.h>
#include <VorskCOM/VorskCOMInterfaces.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <memory>

namespace Platform {
class NamedLock;
}

namespace VorskCOM {

class VORSKCOM_EXPORT VorskCOMMutex : public DispatchObject<VorskCOMMutex, VorskMutex, IVorskMutex> {
public:
    VorskCOMMutex();
    ~VorskCOMMutex();

    static const DispatchTable& Table();

    // A null or empty name: E_INVALIDARG, a held name untouched. A lock
    // that cannot be made is not reported (the object then holds none).
    Platform::HRESULT Lock(Platform::BSTR name) override;
    // E_FAIL when nothing is held.
    Platform::HRESULT Unlock() override;

private:
    std::mutex m_StateLock;
    std::unique_ptr<Platform::NamedLock> m_Held;
};

VORSKCOM_EXPORT Vorsk::SmartPtr<IVorskMutex> CreateCOMMutex();

} // namespace VorskCOM
