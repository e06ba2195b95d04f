/*
 * Offers a named system lock as a COM object that holds at most one lock at a time. Lock waits for
 * the lock and parks it in m_Held; Unlock takes it out and lets it go by destroying it.
 * m_StateLock guards only m_Held and is not held during the wait.
 */
#include <VorskCOM/VorskCOMMutex.h>

#include <Platform/NamedLock.h>
#include <Platform/Utf8.h>

namespace VorskCOM {

VorskCOMMutex::VorskCOMMutex() = default;

VorskCOMMutex::~VorskCOMMutex() = default;

const DispatchTable& VorskCOMMutex::Table()
{
    static const DispatchTable table{
        DispatchMethod<&IVorskMutex::Lock>(u"Lock", 1),
        DispatchMethod<&IVorskMutex::Unlock>(u"Unlock", 2),
    };
    return table;
}

Platform::HRESULT VorskCOMMutex::Lock(Platform::BSTR name)
{
    return UnlockedGuard([&] {
        CheckArgument(name != nullptr && Platform::SysStringLen(name) > 0);
        const std::string systemName =
            "VORSKMUTEX-" + Platform::NarrowToUtf8(std::u16string(name, Platform::SysStringLen(name)));
        {
            // The old lock goes first, so locking the same name again does not wait for this
            // object's own lock.
            std::lock_guard<std::mutex> lock(m_StateLock);
            m_Held.reset();
        }
        // The wait happens outside the state lock, so Unlock stays possible.
        auto made = std::make_unique<Platform::NamedLock>(systemName);
        if (made->Lock() != 0)
            made.reset();
        std::lock_guard<std::mutex> lock(m_StateLock);
        m_Held = std::move(made);
        return Platform::S_OK;
    });
}

Platform::HRESULT VorskCOMMutex::Unlock()
{
    return UnlockedGuard([&] {
        // Declared outside the inner block, so the named lock is destroyed after m_StateLock is
        // released. With nothing held the answer is E_FAIL.
        std::unique_ptr<Platform::NamedLock> held;
        {
            std::lock_guard<std::mutex> lock(m_StateLock);
            held = std::move(m_Held);
        }
        return held != nullptr ? Platform::S_OK : Platform::E_FAIL;
    });
}

Vorsk::SmartPtr<IVorskMutex> CreateCOMMutex()
{
    VorskCOMMutex* object = nullptr;
    if (Platform::FAILED(VorskCOMMutex::CreateInstance(&object)))
        return {};
    // The false makes the pointer take over the reference instead of adding one.
    return Vorsk::SmartPtr<IVorskMutex>(object, false);
}

} // namespace VorskCOM
