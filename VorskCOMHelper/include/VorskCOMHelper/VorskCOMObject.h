#pragma once
// The object model of the system's COM classes.
//
//   ObjectRoot        the atomic count (from 0) and the recursive object lock
//   _BaseObject       a class of a co-class with one main interface:
//                     QueryInterface from its static face list, creation,
//                     ReportError and the method guard
//   Object            _BaseObject of a custom interface (on IUnknown)
//   ComObject<T>      the concrete object: IUnknown's methods, counted among
//                     its module's live objects
//   ClassFactory<T>   the class object of T (IClassFactory)
//
// A class T derives from Object<T, CoClass, IThing> (or one of the
// dispatch templates) and implements IThing's methods; it is made with
// T::CreateInstance, which builds a ComObject<T>. Aggregation is not
// supported: CreateInstance with an outer object answers
// CLASS_E_NOAGGREGATION.
//
// Faces: T::InterfaceFaces (a Faces<...> list, first face first) gives the
// interfaces QueryInterface answers; a class adds faces by declaring its own
// list. IUnknown is answered with the first face.
//
// Module counts: each shared object that instantiates these templates
// counts its own live objects and server locks (a hidden variable, one per
// module), which its DllCanUnloadNow reads through ModuleCanUnload. The
// code that counts is hidden too (VORSK_COM_MODULE_LOCAL): each module runs
// its own copy, so an object made in one module is never counted out by
// another module's copy of the same template.

#include <VorskCOMHelper/VorskCOMHelperExport.h>
#include <VorskCOMHelper/VorskCOMExceptions.h>
#include <VorskCOMHelper/VorskCOMUuid.h>

#include <Platform/ComInterfaces.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <utility>

// Code and data private to each module that includes them.
#define VORSK_COM_MODULE_LOCAL __attribute__((visibility("hidden")))

namespace VorskCOM {

namespace Detail {
// One per shared object: live objects plus server locks.
VORSK_COM_MODULE_LOCAL inline std::atomic<std::int32_t> g_ModuleLockCount{0};
} // namespace Detail

VORSK_COM_MODULE_LOCAL inline std::int32_t ModuleLockCount() noexcept
{
    return Detail::g_ModuleLockCount.load();
}
VORSK_COM_MODULE_LOCAL inline void ModuleLock() noexcept
{
    ++Detail::g_ModuleLockCount;
}
VORSK_COM_MODULE_LOCAL inline void ModuleUnlock() noexcept
{
    --Detail::g_ModuleLockCount;
}
// What DllCanUnloadNow answers: S_OK when nothing is alive or locked.
VORSK_COM_MODULE_LOCAL inline Platform::HRESULT ModuleCanUnload() noexcept
{
    return ModuleLockCount() == 0 ? Platform::S_OK : Platform::S_FALSE;
}

// Publishes a failure as the calling thread's error information: the
// description is `text`, or the system's text of `code` when `text` is
// empty; the GUID is `iid`; the source is the ProgID of `clsid`, or
// "unknown class"; the help context when not 0. Never fails visibly.
VORSKCOMHELPER_EXPORT void PublishErrorInfo(const std::u16string& text, Platform::HRESULT code,
                                            std::uint32_t helpContext, Platform::REFIID iid,
                                            Platform::REFCLSID clsid) noexcept;

// Runs a COM method's body: a VorskCOM::Exception answers its code, any
// other exception E_UNEXPECTED. Nothing escapes.
template <class Body>
Platform::HRESULT RunGuarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const Exception& error) {
        return error.Error();
    } catch (...) {
        return Platform::E_UNEXPECTED;
    }
}

// Argument checks of the method guard.
template <class P>
void CheckPointer(P* pointer)
{
    if (pointer == nullptr)
        throw Exception(Platform::E_POINTER, nullptr);
}
inline void CheckArgument(bool valid)
{
    if (!valid)
        throw Exception(Platform::E_INVALIDARG, nullptr);
}

// The interfaces an object answers in QueryInterface.
template <class... Interfaces>
struct Faces {
    template <class Object>
    static void* Find(Object* object, Platform::REFIID iid) noexcept
    {
        void* found = nullptr;
        static_cast<void>(((iid == UuidOf<Interfaces>() ? (found = static_cast<Interfaces*>(object), true) : false) || ...));
        return found;
    }
    template <class Object>
    static Platform::IUnknown* Identity(Object* object) noexcept
    {
        return static_cast<Platform::IUnknown*>(static_cast<FirstOf<Interfaces...>*>(object));
    }

private:
    template <class First, class...>
    struct FirstType {
        using Type = First;
    };
    template <class... List>
    using FirstOf = typename FirstType<List...>::Type;
};

// A small COM object outside the class framework (helper objects made
// with new: error records, enumerators, filters): an atomic count from 0,
// QueryInterface over `Interfaces` (IUnknown answered with the first), and
// Release deleting the object at 0. Derived classes keep their destructor
// private or protected and befriend nothing: deletion goes through Derived.
template <class Derived, class... Interfaces>
class LightObject : public Interfaces... {
public:
    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override
    {
        if (object == nullptr)
            return Platform::E_POINTER;
        *object = iid == Platform::IID_IUnknown ? Faces<Interfaces...>::Identity(this)
                                                 : Faces<Interfaces...>::Find(this, iid);
        if (*object == nullptr)
            return Platform::E_NOINTERFACE;
        AddRef();
        return Platform::S_OK;
    }
    std::uint32_t AddRef() override { return ++m_References; }
    std::uint32_t Release() override
    {
        const std::uint32_t count = --m_References;
        if (count == 0)
            delete static_cast<Derived*>(this);
        return count;
    }

protected:
    LightObject() = default;
    ~LightObject() = default;

private:
    std::atomic<std::uint32_t> m_References{0};
};

class VORSKCOMHELPER_EXPORT ObjectRoot {
public:
    std::uint32_t InternalAddRef() noexcept { return ++m_References; }
    std::uint32_t InternalRelease() noexcept { return --m_References; }
    std::uint32_t References() const noexcept { return m_References.load(); }

    void Lock() const { m_Lock.lock(); }
    void Unlock() const { m_Lock.unlock(); }
    std::recursive_mutex& ObjectLock() const noexcept { return m_Lock; }

    // Hooks a class may hide: after construction (a failure ends the
    // creation) and before destruction.
    Platform::HRESULT FinalConstruct() { return Platform::S_OK; }
    void FinalRelease() {}

protected:
    ObjectRoot() = default;
    ~ObjectRoot() = default;

private:
    std::atomic<std::uint32_t> m_References{0};
    mutable std::recursive_mutex m_Lock;
};

// The concrete object of class T.
template <class T>
class VORSK_COM_MODULE_LOCAL ComObject final : public T {
public:
    template <class... Args>
    explicit ComObject(Args&&... args) : T(std::forward<Args>(args)...)
    {
        ModuleLock();
    }
    ~ComObject()
    {
        this->FinalRelease();
        ModuleUnlock();
    }

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override
    {
        return this->InternalQueryInterface(iid, object);
    }
    std::uint32_t AddRef() override { return this->InternalAddRef(); }
    std::uint32_t Release() override
    {
        const std::uint32_t count = this->InternalRelease();
        if (count == 0)
            delete this;
        return count;
    }
};

template <class T, class CoClass, class Interface>
class _BaseObject : public ObjectRoot {
public:
    using InterfaceFaces = Faces<Interface>;

    // A new object of T (a ComObject<T>) with one reference for the caller.
    template <class... Args>
    VORSK_COM_MODULE_LOCAL static Platform::HRESULT CreateInstance(T** object, Args&&... args) noexcept
    {
        if (object == nullptr)
            return Platform::E_POINTER;
        *object = nullptr;
        ComObject<T>* created = nullptr;
        try {
            created = new ComObject<T>(std::forward<Args>(args)...);
        } catch (const std::bad_alloc&) {
            return Platform::E_OUTOFMEMORY;
        } catch (const Exception& error) {
            return error.Error();
        } catch (...) {
            return Platform::E_UNEXPECTED;
        }
        created->InternalAddRef();
        const Platform::HRESULT constructed = created->FinalConstruct();
        if (Platform::FAILED(constructed)) {
            created->Release();
            return constructed;
        }
        *object = created;
        return Platform::S_OK;
    }
    // As above, then QueryInterface for `iid` (the caller's reference).
    VORSK_COM_MODULE_LOCAL static Platform::HRESULT CreateInstance(Platform::IUnknown* outer, Platform::REFIID iid,
                                                                   void** object) noexcept
    {
        if (object == nullptr)
            return Platform::E_POINTER;
        *object = nullptr;
        if (outer != nullptr)
            return Platform::CLASS_E_NOAGGREGATION;
        T* created = nullptr;
        const Platform::HRESULT result = CreateInstance(&created);
        if (Platform::FAILED(result))
            return result;
        const Platform::HRESULT queried = created->QueryInterface(iid, object);
        created->Release();
        return queried;
    }

    static const Platform::CLSID& GetObjectCLSID() noexcept { return UuidOf<CoClass>(); }

    Platform::HRESULT InternalQueryInterface(Platform::REFIID iid, void** object) noexcept
    {
        if (object == nullptr)
            return Platform::E_POINTER;
        T* self = static_cast<T*>(this);
        void* found = iid == Platform::IID_IUnknown ? T::InterfaceFaces::Identity(self)
                                                     : T::InterfaceFaces::Find(self, iid);
        *object = found;
        if (found == nullptr)
            return Platform::E_NOINTERFACE;
        InternalAddRef();
        return Platform::S_OK;
    }

    // Publishes the failure as error information (see PublishErrorInfo),
    // then with `throwIt` throws VorskCOM::Exception with `code` (E_UNEXPECTED
    // for 0); otherwise answers `code`.
    static Platform::HRESULT ReportError(const std::u16string& text, Platform::HRESULT code,
                                         std::uint32_t helpContext = 0, bool throwIt = false)
    {
        PublishErrorInfo(text, code, helpContext, UuidOf<Interface>(), UuidOf<CoClass>());
        if (throwIt)
            throw Exception(code != 0 ? code : Platform::E_UNEXPECTED, nullptr);
        return code;
    }

protected:
    // The method guard: under the object lock, the body's answer; no
    // exception leaves it.
    template <class Body>
    Platform::HRESULT Guard(Body&& body) const noexcept
    {
        try {
            std::lock_guard<std::recursive_mutex> lock(ObjectLock());
            return RunGuarded(std::forward<Body>(body));
        } catch (...) {
            return Platform::E_UNEXPECTED;
        }
    }
    // The guard without the object lock.
    template <class Body>
    static Platform::HRESULT UnlockedGuard(Body&& body) noexcept
    {
        return RunGuarded(std::forward<Body>(body));
    }
};

// A class with one custom interface, on IUnknown. `Major` and `Minor` are
// kept for the design's signature; nothing reads them.
template <class T, class CoClass, class Interface, unsigned Major = 1, unsigned Minor = 0>
class Object : public _BaseObject<T, CoClass, Interface>, public Interface {
public:
    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override = 0;
    std::uint32_t AddRef() override = 0;
    std::uint32_t Release() override = 0;
};

// The class object of T: creates plain (never aggregated) objects. It is
// one static object per class and is not counted; LockServer counts.
template <class T>
class VORSK_COM_MODULE_LOCAL ClassFactory final : public Platform::IClassFactory {
public:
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
        return T::CreateInstance(outer, iid, object);
    }
    Platform::HRESULT LockServer(std::int32_t lock) override
    {
        if (lock != 0)
            ModuleLock();
        else
            ModuleUnlock();
        return Platform::S_OK;
    }

    // The class object, made on first use (thread-safely).
    static ClassFactory& Instance()
    {
        static ClassFactory factory;
        return factory;
    }
};

// DllGetClassObject over a list of creatable classes: the class object of
// the class whose co-class id is `clsid`, else CLASS_E_CLASSNOTAVAILABLE.
template <class... Classes>
VORSK_COM_MODULE_LOCAL Platform::HRESULT GetClassObjectOf(Platform::REFCLSID clsid, Platform::REFIID iid, void** object) noexcept
{
    if (object == nullptr)
        return Platform::E_POINTER;
    *object = nullptr;
    Platform::HRESULT result = Platform::CLASS_E_CLASSNOTAVAILABLE;
    if constexpr (sizeof...(Classes) > 0) {
        static_cast<void>(((clsid == Classes::GetObjectCLSID()
                                ? (result = ClassFactory<Classes>::Instance().QueryInterface(iid, object), true)
                                : false) ||
                           ...));
    } else {
        (void)clsid;
        (void)iid;
    }
    return result;
}

} // namespace VorskCOM
