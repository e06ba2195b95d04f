#pragma once
// The safety of a COM class for pages: the component categories "safe for
// scripting" and "safe for initialising" under its class key
// (HKEY_CLASSES_ROOT "CLSID\{id}\Implemented Categories"), written or
// removed by the class's registration.

#include <Pavex/PavexExport.h>

#include <Platform/ComGuid.h>

#include <cstdint>

namespace Pavex {

enum TSafetyOption : std::uint8_t { soSafeForScripting = 1, soSafeForInitializing = 2 };
using TSafetyOptions = std::uint8_t;

// Opens (creating) the class's categories key, creates the subkey of each
// category in `options` and deletes the others, then deletes the key when
// nothing is left in it. The registry wrapper's errors pass on.
PAVEX_EXPORT void UpdateSafetyCategories(const Platform::CLSID& classId, TSafetyOptions options);

} // namespace Pavex
