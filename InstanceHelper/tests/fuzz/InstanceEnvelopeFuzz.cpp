// The connect record and the result envelope as the instance and its
// clients read them from a pipe, through the reading window. A record that
// reads must write a form that reads back to itself.

#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/ResultDefaultCommand.h>

#include "RecordRoundTrip.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using Tolvan::Fuzzing::RoundTrip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: RoundTrip<Tolvan::RequestConnect>(bytes); break;
    case 1: RoundTrip<Tolvan::ResultError>(bytes); break;
    default: RoundTrip<Tolvan::ResultDefaultCommand>(bytes); break;
    }
    return 0;
}
