#pragma once
// The two interfaces every COM object and every automation object offers,
// and the identifiers that name interfaces and classes. The object runtime
// (reference counting, class registry, dispatch tables) builds on these.

#include <Platform/PlatformExport.h>
#include <Platform/ComGuid.h>
#include <Platform/ComResult.h>
#include <Platform/ComString.h>
#include <Platform/ComVariant.h>

#include <cstdint>

namespace Platform {

using DISPID = std::int32_t;
using LCID = std::uint32_t;

inline constexpr IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00020400-0000-0000-C000-000000000046}
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Locales of automation calls; the object runtime ignores them.
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x400;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;

// Invoke flags.
inline constexpr std::uint16_t DISPATCH_METHOD = 1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 8;

struct PLATFORM_EXPORT IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    // Objects go away through Release, never through a pointer to the interface.
    ~IUnknown() = default;
};

struct ITypeInfo;
struct IEnumVARIANT;

// Arguments of an automation call, in reverse order, named ones first.
struct PLATFORM_EXPORT DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    std::uint32_t cArgs;
    std::uint32_t cNamedArgs;
};

// What a failing automation call reports (with DISP_E_EXCEPTION).
struct PLATFORM_EXPORT EXCEPINFO {
    std::uint16_t wCode;
    std::uint16_t wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    std::uint32_t dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

struct PLATFORM_EXPORT IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t index, LCID locale, ITypeInfo** typeInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID reserved, OLECHAR** names, std::uint32_t count, LCID locale,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID reserved, LCID locale, std::uint16_t flags, DISPPARAMS* parameters,
                           VARIANT* result, EXCEPINFO* exception, std::uint32_t* argumentError) = 0;

protected:
    ~IDispatch() = default;
};

// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00020404-0000-0000-C000-000000000046}
inline constexpr IID IID_IEnumVARIANT = {0x00020404, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00020401-0000-0000-C000-000000000046}
inline constexpr IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The class object of a COM class: makes its instances.
struct PLATFORM_EXPORT IClassFactory : IUnknown {
    // `outer` non-null asks for an aggregated object.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    // Keeps the server loaded (lock) or lets it go (unlock).
    virtual HRESULT LockServer(std::int32_t lock) = 0;

protected:
    ~IClassFactory() = default;
};

// Enumerates values: Next copies up to `count` of them into `values` (the
// caller clears them) and answers S_FALSE when fewer were left.
struct PLATFORM_EXPORT IEnumVARIANT : IUnknown {
    virtual HRESULT Next(std::uint32_t count, VARIANT* values, std::uint32_t* fetched) = 0;
    virtual HRESULT Skip(std::uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** copy) = 0;

protected:
    ~IEnumVARIANT() = default;
};

// Member kinds of a type description (the platform's INVOKEKIND numbers).
inline constexpr std::uint32_t INVOKE_FUNC = 1;
inline constexpr std::uint32_t INVOKE_PROPERTYGET = 2;
inline constexpr std::uint32_t INVOKE_PROPERTYPUT = 4;
inline constexpr std::uint32_t INVOKE_PROPERTYPUTREF = 8;

// One member of a type description.
struct PLATFORM_EXPORT MEMBERDESC {
    DISPID memid;
    std::uint32_t invkind;    // INVOKE_*
    std::uint32_t cParams;    // parameters, the optional ones included (not the result)
    std::uint32_t cParamsOpt; // how many of the last parameters may be left out
    VARTYPE vtReturn;         // VT_EMPTY for none
};

// Type information: our own small description of a dispatch interface
// (member names, identifiers, kinds and arities) for script engines and
// other late-bound callers. It is not the platform's type-library
// interface, which has no counterpart here; it only keeps its name and id.
struct PLATFORM_EXPORT ITypeInfo : IUnknown {
    virtual HRESULT GetMemberCount(std::uint32_t* count) = 0;
    // Member `index` (0..count-1); `name` (may be null) receives a new BSTR.
    virtual HRESULT GetMemberDesc(std::uint32_t index, MEMBERDESC* description, BSTR* name) = 0;

protected:
    ~ITypeInfo() = default;
};

} // namespace Platform
