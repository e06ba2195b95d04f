// The entry of the service program: with no argument the usage text; an
// invalid command line is refused whole (exit status 1); otherwise the
// actions it asks for (exit status 1 when one of them failed), then the
// run it asks for, whose result is the exit status: 0, 255 for a failed or
// refused stand-alone run (-1), 1 for a service that could not run its
// instance or that an emergency stopped (its status code 1066 does not fit
// in an exit status).

#include "KytoCommandLine.h"
#include "KytoServiceRun.h"

#include <Platform/Registry.h>
#include <Platform/Utf8.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

int main(int argc, char** argv)
{
    // What the program writes (logs, configurations) stays private.
    ::umask(027);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    KytoServiceNS::KytoCommandLine line;
    std::string invalid;
    if (!arguments.empty() && !KytoServiceNS::ReadCommandLine(arguments, line, invalid)) {
        std::cerr << "Invalid command line argument: " << invalid << std::endl;
        return 1;
    }
    if (arguments.empty() || line.help) {
        std::cout << Platform::NarrowToUtf8(KytoServiceNS::UsageText()) << std::endl;
        return 0;
    }
    if (!line.registryFolder.empty()) {
        // Everything this run reads or writes in the registry is there.
        line.registryFolder = KytoServiceNS::AbsoluteFolder(line.registryFolder);
        Platform::RegistryStore::SetMachineHiveFolder(line.registryFolder);
    }
    if (line.passwordArgument != std::string::npos) {
        // Nowhere to be read: not in the copy, nor in the process's command line.
        std::string& copy = arguments[line.passwordArgument];
        std::fill(copy.begin(), copy.end(), '\0');
        char* password = argv[1 + line.passwordArgument];
        std::fill(password, password + std::strlen(password), '\0');
    }
    int status = KytoServiceNS::RunActions(line, std::cout, std::cerr);
    if (line.Runs()) {
        const std::int32_t result = KytoServiceNS::RunKytoService(line);
        status = result == KytoServiceNS::KytoService::ERROR_SERVICE_SPECIFIC_ERROR ? 1 : result & 0xFF;
    }
    return status;
}
