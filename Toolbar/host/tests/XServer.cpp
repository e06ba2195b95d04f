#include "XServer.h"

#include <unistd.h>

#include <cstdlib>

namespace HostTesting {

std::string ReadLine(int descriptor)
{
    std::string line;
    char c = 0;
    while (line.size() < 64 && ::read(descriptor, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

int Run(const std::string& command)
{
    return std::system(command.c_str());
}

} // namespace HostTesting
