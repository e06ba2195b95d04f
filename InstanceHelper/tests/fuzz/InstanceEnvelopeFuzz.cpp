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
    static const Tolvan::Fuzzing::Reader readers[] = {
        &RoundTrip<Tolvan::RequestConnect>,
        &RoundTrip<Tolvan::ResultError>,
        &RoundTrip<Tolvan::ResultDefaultCommand>,
    };
    return Tolvan::Fuzzing::Dispatch(data, size, readers);
}
