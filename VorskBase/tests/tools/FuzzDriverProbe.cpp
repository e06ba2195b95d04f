// A fuzz target with planted faults, run by the fuzz driver's tests: an
// input that starts with "KY!" aborts, one that starts with "HANG" never
// returns, one that starts with "GROW" keeps 32 MiB resident.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.starts_with("KY!"))
        std::abort();
    if (input.starts_with("HANG"))
        for (;;)
            ::pause();
    if (input.starts_with("GROW")) {
        static std::vector<char> held;
        held.assign(32u << 20, '\1');
    }
    return 0;
}
