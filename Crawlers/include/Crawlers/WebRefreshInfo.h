#pragma once
// The refresh cursor of a web source: how far the revisit of what the
// crawler already knows of the source has gone. It is kept as the custom
// data of the source's status record in the source-information database,
// so a refresh interrupted by a restart goes on where it stopped.
//
// Stored form (binary stream encoding, little-endian):
//   LastURI    wide string (u16 count, or 0xFFFF and a u32 count, then the
//              UTF-16 units)
//   StartDate  i32 seconds since 1970-01-01 UTC
//   Phase      u32: 0 alias records, 1 indexed documents, 2 not-indexed
//              records, 3 revisit done
// Reading never reserves memory on a count it has merely read: a string
// grows as its units arrive, so damaged data costs at most its own size.

#include <Crawlers/CrawlersExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <string>

namespace Tolvan {

struct CRAWLERS_EXPORT WebRefreshInfo {
    enum PhaseEnum : std::uint32_t {
        PHASE_ALIAS = 0,
        PHASE_INDEXED = 1,
        PHASE_NOT_INDEXED = 2,
        PHASE_DONE = 3,
    };

    // Where the current phase goes on; empty at the start of a phase.
    std::u16string LastURI;
    // The source's refresh start when the refresh began.
    Vorsk::DateTime StartDate;
    std::uint32_t Phase = PHASE_ALIAS;

    friend bool operator==(const WebRefreshInfo&, const WebRefreshInfo&) = default;

    // Replaces the buffer's content by the stored form.
    void Write(Vorsk::BinaryStreamBuf& buffer) const;
    // Reads the stored form from the buffer's start. False, with the cursor
    // left as it was, when the data ends early or names no phase.
    bool Read(Vorsk::BinaryStreamBuf& buffer);
};

} // namespace Tolvan
