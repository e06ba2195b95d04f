// KytoScript: runs an administration script (see KytoScript.h).

#include "KytoScript.h"

#include <unistd.h>

#include <iostream>

int main(int argc, char** argv)
{
    const VorskCOM::Script::Terminals terminals{::isatty(STDOUT_FILENO) == 1, ::isatty(STDERR_FILENO) == 1};
    return VorskCOM::Script::RunKytoScript(argc, argv, std::cout, std::cerr, terminals);
}
