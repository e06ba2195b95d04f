/*
 * Declares the COM interfaces through which a script host and a language engine talk to each
 * other. The host drives the engine through IActiveScript and IActiveScriptParse, which are two
 * interfaces of one engine. The engine calls back through the host's IActiveScriptSite, to resolve
 * named items and to hand over an IActiveScriptError when a script fails. The order of the virtual
 * methods is the binary contract, so moving or inserting one breaks callers built against the old
 * layout.
 */
#pragma once
// Script engine interfaces: our own, in the platform's method order, with
// the calls the script host makes (the script, its parser, the host's site
// and the error a failing script reports). Engines are COM classes found
// by language name as ProgID in the class registry; this library registers
// its JavaScript engine (VorskDuktapeEngine.h) as "JScript" and
// "JavaScript".

#include <VorskCOMHelper/VorskCOMHelperExport.h>

#include <Platform/ComInterfaces.h>

#include <cstdint>

namespace VorskCOM {

// The values don't follow the life cycle: INITIALIZED is 5 but comes before STARTED, which is 1.
// Test states for equality, not with < or >.
enum SCRIPTSTATE : std::uint32_t {
    SCRIPTSTATE_UNINITIALIZED = 0,
    SCRIPTSTATE_STARTED = 1,
    SCRIPTSTATE_CONNECTED = 2,
    SCRIPTSTATE_DISCONNECTED = 3,
    SCRIPTSTATE_CLOSED = 4,
    SCRIPTSTATE_INITIALIZED = 5,
};

inline constexpr std::uint32_t SCRIPTITEM_ISVISIBLE = 0x2;
// These two are bits of GetItemInfo's mask and can be combined: 0x1 | 0x2 = 0x3 asks for the
// object and its type information in one call.
inline constexpr std::uint32_t SCRIPTINFO_IUNKNOWN = 0x1;
inline constexpr std::uint32_t SCRIPTINFO_ITYPEINFO = 0x2;

struct VORSKCOMHELPER_EXPORT IActiveScriptError : Platform::IUnknown {
    // {EAE1BA61-A4ED-11CF-8F20-00805F2CD064}
    static constexpr Platform::IID uuid = {0xEAE1BA61, 0xA4ED, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
    virtual Platform::HRESULT GetExceptionInfo(Platform::EXCEPINFO* info) = 0;
    // `line` is 0-based.
    virtual Platform::HRESULT GetSourcePosition(std::uint32_t* context, std::uint32_t* line, std::int32_t* column) = 0;
    virtual Platform::HRESULT GetSourceLineText(Platform::BSTR* text) = 0;

protected:
    // Protected and not virtual, so deleting through the interface pointer doesn't compile; an
    // object's lifetime goes through Release.
    ~IActiveScriptError() = default;
};

struct VORSKCOMHELPER_EXPORT IActiveScriptSite : Platform::IUnknown {
    // {DB01A1E3-A42B-11CF-8F20-00805F2CD064}
    static constexpr Platform::IID uuid = {0xDB01A1E3, 0xA42B, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
    virtual Platform::HRESULT GetLCID(Platform::LCID* locale) = 0;
    // The mask tells which out pointers the engine wants; the other one may be null.
    virtual Platform::HRESULT GetItemInfo(const char16_t* name, std::uint32_t mask, Platform::IUnknown** object,
                                          Platform::ITypeInfo** typeInfo) = 0;
    virtual Platform::HRESULT GetDocVersionString(Platform::BSTR* version) = 0;
    virtual Platform::HRESULT OnScriptTerminate(const Platform::VARIANT* result, const Platform::EXCEPINFO* info) = 0;
    virtual Platform::HRESULT OnStateChange(std::uint32_t state) = 0;
    virtual Platform::HRESULT OnScriptError(IActiveScriptError* error) = 0;
    virtual Platform::HRESULT OnEnterScript() = 0;
    virtual Platform::HRESULT OnLeaveScript() = 0;

protected:
    ~IActiveScriptSite() = default;
};

struct VORSKCOMHELPER_EXPORT IActiveScript : Platform::IUnknown {
    // {BB1A2AE1-A4F9-11CF-8F20-00805F2CD064}
    static constexpr Platform::IID uuid = {0xBB1A2AE1, 0xA4F9, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
    // Holding a reference doesn't keep the host's _ActiveScriptSite alive, as its AddRef counts
    // nothing. The engine must stop using the site before the host is destroyed.
    virtual Platform::HRESULT SetScriptSite(IActiveScriptSite* site) = 0;
    virtual Platform::HRESULT SetScriptState(std::uint32_t state) = 0;
    virtual Platform::HRESULT Close() = 0;
    virtual Platform::HRESULT AddNamedItem(const char16_t* name, std::uint32_t flags) = 0;

protected:
    ~IActiveScript() = default;
};

struct VORSKCOMHELPER_EXPORT IActiveScriptParse : Platform::IUnknown {
    // {BB1A2AE2-A4F9-11CF-8F20-00805F2CD064}
    static constexpr Platform::IID uuid = {0xBB1A2AE2, 0xA4F9, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
    virtual Platform::HRESULT InitNew() = 0;
    virtual Platform::HRESULT ParseScriptText(const char16_t* code, const char16_t* itemName, Platform::IUnknown* context,
                                              const char16_t* delimiter, std::uint64_t sourceContext,
                                              std::uint32_t startingLine, std::uint32_t flags,
                                              Platform::VARIANT* result, Platform::EXCEPINFO* exception) = 0;

protected:
    ~IActiveScriptParse() = default;
};

} // namespace VorskCOM
