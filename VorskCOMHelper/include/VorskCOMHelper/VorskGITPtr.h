#pragma once
// The global interface table and pointers kept in it.
//
// The table is one process-wide map from cookies to counted interface
// pointers. A thread registers an interface and passes the cookie on;
// another thread fetches the interface by cookie, through QueryInterface
// for the id it asks. There is no marshalling in this runtime, so the
// fetched pointer is the registered object itself; the table keeps the
// cookie discipline that code written for apartments relies on. All its
// operations are safe from any thread.
//
// GITPtrBase holds one registration's cookie. Copies name the same
// registration and keep no count of it: only Assign and Unlink revoke, and
// the destructor revokes nothing.

#include <VorskCOMHelper/VorskCOMHelperExport.h>

#include <VorskBase/VorskSmartPtr.h>

#include <Platform/ComInterfaces.h>

#include <cstdint>

namespace VorskCOM {

// {00000146-0000-0000-C000-000000000046}
inline constexpr Platform::IID IID_IGlobalInterfaceTable = {0x00000146, 0x0000, 0x0000,
                                                            {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct VORSKCOMHELPER_EXPORT IGlobalInterfaceTable : Platform::IUnknown {
    // Keeps a reference to `object`, registered as interface `iid`; the
    // cookie is never 0 or 0xFFFFFFFF. E_INVALIDARG for a null argument.
    virtual Platform::HRESULT RegisterInterfaceInGlobal(Platform::IUnknown* object, Platform::REFIID iid,
                                                        std::uint32_t* cookie) = 0;
    // Drops the registration and its reference; E_INVALIDARG for an
    // unknown cookie.
    virtual Platform::HRESULT RevokeInterfaceFromGlobal(std::uint32_t cookie) = 0;
    // The registered object's `iid` interface, with a reference for the
    // caller; E_INVALIDARG for an unknown cookie, or QueryInterface's failure.
    virtual Platform::HRESULT GetInterfaceFromGlobal(std::uint32_t cookie, Platform::REFIID iid,
                                                     void** object) = 0;

protected:
    ~IGlobalInterfaceTable() = default;
};

// The process's table, with a reference for the caller. Always S_OK.
VORSKCOMHELPER_EXPORT Platform::HRESULT GetGlobalInterfaceTable(IGlobalInterfaceTable** table) noexcept;

class VORSKCOMHELPER_EXPORT GITPtrBase {
public:
    static constexpr std::uint32_t NO_COOKIE = 0xFFFFFFFF;

    GITPtrBase() noexcept = default;
    GITPtrBase(const GITPtrBase&) noexcept = default;
    GITPtrBase& operator=(const GITPtrBase&) noexcept = default;
    virtual ~GITPtrBase();

    std::uint32_t Cookie() const noexcept { return m_Cookie; }
    bool IsNull() const noexcept { return m_Cookie == NO_COOKIE; }

protected:
    // Revokes the current registration, then registers `object` (when not
    // null) as `iid`. A failed registration leaves no cookie.
    void Assign(Platform::IUnknown* object, Platform::REFIID iid) noexcept;
    // The registered interface `iid` with a reference for the caller, or
    // null without a registration.
    void* GetP(Platform::REFIID iid) const noexcept;
    // Revokes the registration, if any.
    void Unlink() noexcept;

    // The process's table, created once by its first user.
    static IGlobalInterfaceTable* GetGITP() noexcept;

private:
    std::uint32_t m_Cookie = NO_COOKIE;
};

// A pointer of interface `Interface` (whose id is `Iid`) kept in the table.
template <class Interface, const Platform::IID& Iid>
class GITPtr : public GITPtrBase {
public:
    GITPtr() noexcept = default;
    explicit GITPtr(Interface* object) noexcept { Assign(object, Iid); }

    GITPtr& operator=(Interface* object) noexcept
    {
        Assign(object, Iid);
        return *this;
    }
    // The interface for the calling thread (null without a registration).
    Vorsk::SmartPtr<Interface> Get() const noexcept
    {
        return Vorsk::SmartPtr<Interface>(static_cast<Interface*>(GetP(Iid)), false);
    }
    using GITPtrBase::Unlink;
};

} // namespace VorskCOM
