// The entry of the service program: with no argument the usage text; an
// invalid command line is refused whole (exit status 1); otherwise the
// actions it asks for, exit status 1 when one of them failed.

#include "KytoCommandLine.h"

#include <Platform/Utf8.h>

#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

int main(int argc, char** argv)
{
    // What the program writes (logs, configurations) stays private.
    ::umask(027);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        std::cout << Platform::NarrowToUtf8(KytoServiceNS::UsageText()) << std::endl;
        return 0;
    }
    KytoServiceNS::KytoCommandLine line;
    std::string invalid;
    if (!KytoServiceNS::ReadCommandLine(arguments, line, invalid)) {
        std::cerr << "Invalid command line argument: " << invalid << std::endl;
        return 1;
    }
    return KytoServiceNS::RunActions(line, std::cout, std::cerr);
}
