/*
 * Calls tzset() only when TZ differs from the value remembered under a mutex, or on the first
 * call.
 */
#include "VorskTimeZone.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

namespace Vorsk {

void RefreshTimeZone()
{
    static std::mutex lock;
    static bool initialised = false;
    static std::optional<std::string> lastZone;

    const char* zone = std::getenv("TZ");
    std::lock_guard guard(lock);
    const bool same = initialised && (zone == nullptr ? !lastZone : (lastZone && *lastZone == zone));
    if (same)
        return;
    tzset();
    initialised = true;
    // Keeps its own copy, since a later setenv may invalidate getenv's pointer.
    lastZone = zone == nullptr ? std::nullopt : std::optional<std::string>(zone);
}

} // namespace Vorsk
