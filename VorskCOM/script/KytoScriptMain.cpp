// KytoScript: runs an administration script (see KytoScript.h).

#include "KytoScript.h"

#include <iostream>

int main(int argc, char** argv)
{
    return VorskCOM::Script::RunKytoScript(argc, argv, std::cout, std::cerr);
}
