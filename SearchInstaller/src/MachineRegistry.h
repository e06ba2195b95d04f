#pragma once
// The few registry reads and the one write of the installer object, over
// the registry calls of the platform (Platform/Registry.h). Every call opens
// the key afresh: the object keeps nothing between calls.

#include <ZorvoSearchInstaller/ZorvoSearchInstallerExport.h>

#include <cstdint>
#include <string>

namespace ZorvoSearchInstaller {

// The text value `name` of the machine key `key`; an empty text when the
// key cannot be opened, the value is missing or is no text.
ZORVOSEARCHINSTALLER_EXPORT std::u16string ReadMachineString(const char16_t* key, const char16_t* name);

// The 32-bit value `name` of the machine key `key`; -1 when the key cannot
// be opened or the value is missing or is no 32-bit number.
ZORVOSEARCHINSTALLER_EXPORT std::int32_t ReadMachineNumber(const char16_t* key, const char16_t* name);

// Sets the text value `name` of the user key `key`, creating the key; false
// when it cannot.
ZORVOSEARCHINSTALLER_EXPORT bool WriteUserString(const char16_t* key, const char16_t* name,
                                                 const std::u16string& text);

} // namespace ZorvoSearchInstaller
