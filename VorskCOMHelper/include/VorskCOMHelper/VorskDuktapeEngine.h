#pragma once
// The JavaScript engine of the script host, over duktape.
//
// Registered in the class registry as "JScript" and "JavaScript"; any other
// language (vbscript included) has no engine here. One duktape heap per
// engine, used on the thread that made it, with our allocator holding a
// byte cap (past it a script ends in an error and the engine stays usable)
// and our fatal handler.
//
// Named items are globals, resolved once each through the site's
// GetItemInfo(SCRIPTINFO_IUNKNOWN). Automation objects appear as proxies:
// with a type description, methods (and indexed properties) are functions
// invoked with METHOD|PROPERTYGET and plain properties are read and
// written; an object without one is read as a property first and offered
// as a function when that fails for its arguments. A property a script
// defines on such a proxy with Object.defineProperty comes before the
// object's member of that name. Values: EMPTY is
// undefined, NULL null, integral 32-bit numbers VT_I4 and other numbers
// VT_R8, BOOL booleans, BSTR strings (UTF-16 units kept, lone surrogates
// too), DATE Date (an OLE date being a local time), DISPATCH proxies;
// arrays of variants come in as
// VBArray-style objects (toArray, lbound, ubound, getItem, dimensions) and
// JS arrays go out as VT_ARRAY|VT_VARIANT from 0; an Enumerator shim walks
// arrays and collections (Count and Item). A failing call of an object
// (DISP_E_EXCEPTION) reaches the script as an Error with `number` and
// `description`. Scripts get nothing else: no object creation by name, no
// file or process access. No C++ exception crosses duktape's frames.
// Engines share nothing and run side by side; calls into one engine from
// several threads wait for each other.
//
// Duktape cannot interrupt a running script: see VorskActiveScript.h.

#include <VorskCOMHelper/VorskCOMHelperExport.h>

#include <Platform/ComGuid.h>

#include <cstddef>

namespace VorskCOM {

struct VORSKCOMHELPER_EXPORT DuktapeEngineClass {
    // {3F1B6C52-94D7-4E0B-A8C6-2D5E7F901B34}
    static constexpr Platform::CLSID uuid = {0x3F1B6C52, 0x94D7, 0x4E0B, {0xA8, 0xC6, 0x2D, 0x5E, 0x7F, 0x90, 0x1B, 0x34}};
};

// The byte cap of each new engine's heap (default 64 MiB).
VORSKCOMHELPER_EXPORT void SetScriptHeapLimit(std::size_t bytes) noexcept;
VORSKCOMHELPER_EXPORT std::size_t ScriptHeapLimit() noexcept;

} // namespace VorskCOM
