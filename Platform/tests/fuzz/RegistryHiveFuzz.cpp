// Feeds arbitrary text to the registry hive reader: it either refuses the
// text or gives a hive whose written form reads back to the same form.

#include <Platform/Registry.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Platform::RegistryHive hive;
    if (!hive.Parse(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    const std::string text = hive.Format();
    Platform::RegistryHive again;
    if (!again.Parse(text) || again.Format() != text)
        std::abort();
    return 0;
}
