#pragma once
// Conversion between two charsets through UTF-16.

#include <VorskCharset/VorskConv.h>

#include <cstdint>

namespace VorskCharset::Conv {

// Chains the source charset's reader and the target charset's writer over
// a staging buffer of 16 UTF-16 units. The call operator is itself a
// conversion function (same parameters, same contract). Objects copy
// freely; each thread uses its own, since the staging buffer is state.
class ConversionClass {
public:
    ConversionClass(Vorsk::CHARSET source, Vorsk::CHARSET target);

    // Converts in passes: the reader fills the staging buffer from the rest
    // of the source, the writer empties it into the rest of the target. When
    // the writer takes only part of a pass, only the source bytes of the
    // characters it wrote count as consumed, so nothing is skipped when the
    // caller goes on with a new target. A pass that stages nothing (a
    // dropped byte-order mark) still advances.
    void operator()(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                    std::uint32_t targetLength, std::uint32_t& produced, bool useMappings,
                    bool oneCharacter);

    static constexpr std::uint32_t STAGING_UNITS = 16;

private:
    ConversionFunction m_ToUtf16;
    ConversionFunction m_FromUtf16;
    std::uint8_t m_Staging[STAGING_UNITS * 2];
};

} // namespace VorskCharset::Conv
