/*
 * Reads the number that follows an option on the command line and checks it against the bounds its
 * caller gives.
 */
#include "KieArguments.h"

#include <charconv>

namespace Kie {

std::uint32_t NumberArgument(const std::vector<std::string>& args, std::size_t& i, std::uint32_t low,
                             std::uint32_t high, bool clamp)
{
    if (i + 1 >= args.size())
        throw UsageError(args[i] + " needs a number");
    // Bound before the index moves, so the message below can still name the option once args[i] is
    // its value.
    const std::string& option = args[i];
    const std::string& text = args[++i];
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits too many for 64 bits still count as a number, so with clamp they become high; 12x and
    // -1 do not.
    const bool number = !text.empty() && end == text.data() + text.size() &&
                        (error == std::errc() || error == std::errc::result_out_of_range);
    if (number && clamp && (error == std::errc::result_out_of_range || value > high))
        return high;
    if (!number || error != std::errc() || value < low || value > high)
        throw UsageError(option + " must be a number from " + std::to_string(low) + " to " + std::to_string(high) +
                         ", not \"" + text + "\"");
    return static_cast<std::uint32_t>(value);
}

} // namespace Kie
