#pragma once
// Conversion between two charsets through UTF-16.

#include <VorskCharset/VorskCharsetExport.h>
#include <VorskCharset/VorskConv.h>

#include <cstdint>

namespace VorskCharset::Conv {

// Chains the source charset's reader and the target charset's writer over
// a staging buffer of 16 UTF-16 units. The call operator has the
// parameters and contract of a conversion function, and one object
// converts one text: successive calls convert successive blocks of it (the
// byte order a mark chose, and the mark the 65010 writer wrote, hold for
// the whole text); Reset starts another. Objects copy freely, state
// included; each thread uses its own.
class VORSKCHARSET_EXPORT ConversionClass {
public:
    ConversionClass(Vorsk::CHARSET source, Vorsk::CHARSET target);

    // Starts a new text.
    void Reset();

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
    ContinuedConversion m_ToUtf16;
    ContinuedConversion m_FromUtf16;
    std::uint8_t m_Staging[STAGING_UNITS * 2];
};

} // namespace VorskCharset::Conv
