#pragma once
// The script runner's registration of a COM module: the module's own
// DllRegisterServer or DllUnregisterServer, which write or remove its keys
// in the machine hive of the registry store (KYTO_REGISTRY_DIR, else the
// default store).
//
// Only a module the class registry would load is loaded here: named by an
// absolute path, its file and folder owned by root or the caller and
// writable by no one else. Loading a module runs its code, so any other
// module is refused before it is opened.

#include <string>

namespace VorskCOM::Script {

enum class Registration { REGISTER, UNREGISTER };

// Loads the module at `path` and calls its entry point. True when it
// answered S_OK; otherwise false with `message` telling why (a refused
// path, a module that cannot be loaded or lacks the entry point, or the
// entry point's result code and its text).
bool RegisterModule(const std::string& path, Registration what, std::string& message);

} // namespace VorskCOM::Script
