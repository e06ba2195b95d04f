#pragma once
// The conversion module's command line:
//   KytoConverter -p:pipename [-t:temppath] [-l:logfile] [-i:idletime] [-v]
// The arguments, the program path included, are joined with one blank and
// parsed as one text (switch names in any case, values after ':'): a blank
// outside double quotes ends a value. The proxy manager writes values that
// may hold blanks inside literal double quotes.

#include <cstdint>
#include <string>

namespace KytoConverterNS {

struct Options {
    std::string PipeName;       // empty: print the usage
    std::string TemporaryPath;  // -t, else TEMP, else TMP, else the private temporary directory
    std::string LogFile;        // empty: no log file
    std::uint32_t IdleSeconds = 0;  // 0: no idle timer
    bool ShowConversions = false;   // -v given, with any value or none

    static Options Parse(int argc, const char* const* argv);
};

// The leading decimal digits of `text` (an optional sign first) as seconds,
// clamped to 0..MAX_IDLE_SECONDS: no digits give 0, "30x" gives 30.
std::uint32_t ParseIdleSeconds(const std::string& text);
// The longest idle period whose milliseconds fit in 32 bits.
inline constexpr std::uint32_t MAX_IDLE_SECONDS = 4294967;

// The usage text, 8 lines, the last one empty.
extern const char USAGE[];

} // namespace KytoConverterNS
