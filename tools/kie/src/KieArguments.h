#pragma once
// kie's command lines: the error of a wrong one (exit status 2, with the
// usage) and the numbers its options take.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kie {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The number after the option args[i] (i moves onto it), from `low` to
// `high`. A number beyond `high` is taken as `high` when `clamp`, else
// refused with the bounds named, as is anything that is not a number.
std::uint32_t NumberArgument(const std::vector<std::string>& args, std::size_t& i, std::uint32_t low,
                             std::uint32_t high, bool clamp = false);

} // namespace Kie
