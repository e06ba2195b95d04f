// KytoRunDll <module>,<Entry> [arguments...]: loads the module and runs its
// entry with the signature (window, instance, command line, show) of the
// platform's run-a-library tool; the command line is the further arguments
// joined by blanks. Nothing goes through a shell. Exit status: 0 when the
// entry ran, 2 for bad arguments, 3 when the module or entry is missing.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>

using Entry = void (*)(std::uintptr_t window, void* instance, const char* commandLine, int show);

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: KytoRunDll <module>,<Entry> [arguments...]\n");
        return 2;
    }
    const std::string target = argv[1];
    const std::size_t comma = target.rfind(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 == target.size() || target[0] != '/') {
        std::fprintf(stderr, "KytoRunDll: give an absolute module path, a comma and an entry\n");
        return 2;
    }
    const std::string module = target.substr(0, comma);
    const std::string name = target.substr(comma + 1);
    std::string commandLine;
    for (int i = 2; i < argc; ++i) {
        if (!commandLine.empty())
            commandLine += ' ';
        commandLine += argv[i];
    }
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "KytoRunDll: %s\n", ::dlerror());
        return 3;
    }
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, name.c_str()));
    if (entry == nullptr) {
        std::fprintf(stderr, "KytoRunDll: no entry %s in %s\n", name.c_str(), module.c_str());
        ::dlclose(handle);
        return 3;
    }
    entry(0, handle, commandLine.c_str(), 1);
    ::dlclose(handle);
    return 0;
}
