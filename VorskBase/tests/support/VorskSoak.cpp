/*
 * Reads the switch and the loops' own settings from the environment anew on each call, with
 * nothing cached.
 */
#include "VorskSoak.h"

#include "VorskKilledChild.h"

#include <cstdlib>
#include <cstring>

namespace Vorsk::Testing {

bool SoakRequested()
{
    const char* text = std::getenv("KYTO_SOAK");
    // Only the exact text "1" counts: "true" or "01" keeps the short forms.
    return text != nullptr && std::strcmp(text, "1") == 0;
}

std::uint64_t SoakNumber(const char* setting, std::uint64_t shortForm, std::uint64_t soakForm)
{
    return SoakRequested() ? EnvironmentNumber(setting, soakForm) : shortForm;
}

const char* SoakSetting(const char* setting)
{
    if (!SoakRequested())
        return nullptr;
    const char* text = std::getenv(setting);
    return text != nullptr && *text != '\0' ? text : nullptr;
}

} // namespace Vorsk::Testing
