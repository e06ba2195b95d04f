// Runs a fuzz target over every file of the folders (or files) named on the
// command line, so the normal build checks each target against its seed
// corpus without libFuzzer. With no argument it runs the empty input and a
// few fixed byte patterns.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int RunFile(const std::filesystem::path& path)
{
    std::ifstream input(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 0;
    const std::vector<std::string> patterns = {
        std::string(), std::string(1, '\0'), std::string(64, '\xFF'), std::string(64, '\0'), "0123456789abcdef",
    };
    for (const std::string& bytes : patterns) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++runs;
    }
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    runs += RunFile(entry.path());
        } else if (std::filesystem::is_regular_file(path)) {
            runs += RunFile(path);
        }
    }
    std::printf("%d inputs ran\n", runs);
    return 0;
}
