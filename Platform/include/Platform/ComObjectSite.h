#pragma once
// How an object hosted by a page learns where it is and tells whether it
// may be scripted: the site the host hands it (IObjectWithSite), the
// services that site offers (IServiceProvider: the browser showing the
// page), and the safety options the host asks of it (IObjectSafety). The
// interface ids and option numbers are the platform's. No browser exists
// on this platform: hosts and tests provide these objects themselves.

#include <Platform/PlatformExport.h>
#include <Platform/ComInterfaces.h>

#include <cstdint>

namespace Platform {

// {6D5140C1-7436-11CE-8034-00AA006009FA}
inline constexpr IID IID_IServiceProvider = {0x6D5140C1, 0x7436, 0x11CE,
                                             {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};
// {FC4801A3-2BA9-11CF-A229-00AA003D7352}
inline constexpr IID IID_IObjectWithSite = {0xFC4801A3, 0x2BA9, 0x11CF,
                                            {0xA2, 0x29, 0x00, 0xAA, 0x00, 0x3D, 0x73, 0x52}};
// {CB5BDC81-93C1-11CF-8F20-00805F2CD064}
inline constexpr IID IID_IObjectSafety = {0xCB5BDC81, 0x93C1, 0x11CF,
                                          {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
// The service of the browser application that shows a page (the browser's
// IWebBrowserApp interface id, which names the service).
// {0002DF05-0000-0000-C000-000000000046}
inline constexpr GUID SID_SWebBrowserApp = {0x0002DF05, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Safety options: the object is safe for callers the host does not trust
// (scripts of any page), and for data it does not trust (initialisation
// from a page).
inline constexpr std::uint32_t INTERFACESAFE_FOR_UNTRUSTED_CALLER = 0x1;
inline constexpr std::uint32_t INTERFACESAFE_FOR_UNTRUSTED_DATA = 0x2;

// Services of an object by service id: the interface `iid` of the service
// `service`, with a reference for the caller (null and a failure code when
// the object offers no such service).
struct PLATFORM_EXPORT IServiceProvider : IUnknown {
    virtual HRESULT QueryService(REFGUID service, REFIID iid, void** object) = 0;

protected:
    ~IServiceProvider() = default;
};

// An object told where it is hosted. SetSite keeps a reference to the site
// (null: the object leaves its host); GetSite queries the kept site for
// `iid` (E_FAIL, with null, when none is kept).
struct PLATFORM_EXPORT IObjectWithSite : IUnknown {
    virtual HRESULT SetSite(IUnknown* site) = 0;
    virtual HRESULT GetSite(REFIID iid, void** site) = 0;

protected:
    ~IObjectWithSite() = default;
};

// What a host asks before it lets a page's script or data reach an object:
// the options the object supports and has enabled for interface `iid`, and
// the enabling (`enabled` for the options of `mask`). A failure of
// SetInterfaceSafetyOptions means the object refuses to be used so.
struct PLATFORM_EXPORT IObjectSafety : IUnknown {
    virtual HRESULT GetInterfaceSafetyOptions(REFIID iid, std::uint32_t* supported, std::uint32_t* enabled) = 0;
    virtual HRESULT SetInterfaceSafetyOptions(REFIID iid, std::uint32_t mask, std::uint32_t enabled) = 0;

protected:
    ~IObjectSafety() = default;
};

// Initialisation parameters a host hands an object (a page's parameters of
// its object element): Read fills `value` for a name (failing for one the
// bag lacks), Write stores one.
// {55272A00-42CB-11CE-8135-00AA004BB851}
inline constexpr IID IID_IPropertyBag = {0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
// {3127CA40-446E-11CE-8135-00AA004BB851}
inline constexpr IID IID_IErrorLog = {0x3127CA40, 0x446E, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
// {37D84F60-42CB-11CE-8135-00AA004BB851}
inline constexpr IID IID_IPersistPropertyBag = {0x37D84F60, 0x42CB, 0x11CE,
                                                {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

struct PLATFORM_EXPORT IErrorLog : IUnknown {
    virtual HRESULT AddError(const OLECHAR* property, EXCEPINFO* information) = 0;

protected:
    ~IErrorLog() = default;
};

struct PLATFORM_EXPORT IPropertyBag : IUnknown {
    virtual HRESULT Read(const OLECHAR* name, VARIANT* value, IErrorLog* log) = 0;
    virtual HRESULT Write(const OLECHAR* name, VARIANT* value) = 0;

protected:
    ~IPropertyBag() = default;
};

// An object initialised from a property bag (after IPersist's GetClassID).
struct PLATFORM_EXPORT IPersistPropertyBag : IUnknown {
    virtual HRESULT GetClassID(CLSID* classId) = 0;
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
    virtual HRESULT Save(IPropertyBag* bag, std::int32_t clearDirty, std::int32_t saveAllProperties) = 0;

protected:
    ~IPersistPropertyBag() = default;
};

// The component categories a class marks itself safe with.
// {7DD95801-9882-11CF-9FA9-00AA006C42C4}
inline constexpr GUID CATID_SafeForScripting = {0x7DD95801, 0x9882, 0x11CF,
                                                {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};
// {7DD95802-9882-11CF-9FA9-00AA006C42C4}
inline constexpr GUID CATID_SafeForInitializing = {0x7DD95802, 0x9882, 0x11CF,
                                                   {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};

} // namespace Platform
