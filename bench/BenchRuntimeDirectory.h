#pragma once
// A private runtime directory for a benchmark's pipes, removed at exit.

#include <cstdlib>
#include <string>

#include <stdlib.h>

namespace BenchPipes {

struct RuntimeDirectory {
    explicit RuntimeDirectory(const char* prefix)
    {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern;
        ::setenv("KYTO_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeDirectory() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

} // namespace BenchPipes
