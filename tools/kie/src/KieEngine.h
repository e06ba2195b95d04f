#pragma once
// `kie engine`: the keyword index engine as a whole, a container over
// several slices with its URI store, documents manager, security cache and
// transaction thread, driven from the command line.

#include <string>
#include <vector>

namespace Kie {

// Runs "engine <index> <command> ..." (args[0] is "engine"); the exit
// status. Wrong command lines raise UsageError (KieArguments.h).
int Engine(const std::vector<std::string>& args);

extern const char* const ENGINE_USAGE;

} // namespace Kie
