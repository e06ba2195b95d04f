// A pipe server for the listener tests, run as a process of its own:
//   PipeTestServer <pipe name>...
// It listens on every pipe named (Platform::PipeListener), prints
// "listening" once it does, and closes them and exits 0 when its standard
// input ends; exit 1 when a name cannot be taken.

#include <Platform/PipeSocket.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::unique_ptr<Platform::PipeListener>> listeners;
    for (int i = 1; i < argc; ++i) {
        listeners.push_back(std::make_unique<Platform::PipeListener>());
        if (const int error = listeners.back()->Open(argv[i], 0600)) {
            std::printf("cannot listen on %s: %s\n", argv[i], std::strerror(error));
            return 1;
        }
    }
    std::printf("listening\n");
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    listeners.clear();
    return 0;
}
