#pragma once
// Runs programs as the installer object needs: by their path, never through
// a shell, with the caller's environment, standard input from /dev/null and
// no descriptor of the host process but standard output and error.

#include <ZorvoSearchInstaller/ZorvoSearchInstallerExport.h>

#include <optional>
#include <string>
#include <vector>

namespace ZorvoSearchInstaller {

// Runs `program` with `arguments` (after its own path, each one word as
// given) and waits for it: its exit code, or nothing when it could not be
// started or did not exit by itself (a signal ended it).
ZORVOSEARCHINSTALLER_EXPORT std::optional<int> RunAndWait(const std::string& program,
                                                          const std::vector<std::string>& arguments);

// Starts `program` without arguments and without waiting for it: it runs
// in a session of its own, as no child of this process (nothing is left to
// reap). False when it could not be started.
ZORVOSEARCHINSTALLER_EXPORT bool StartDetached(const std::string& program);

} // namespace ZorvoSearchInstaller
