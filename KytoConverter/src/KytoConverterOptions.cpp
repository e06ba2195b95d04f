/*
 * Turns the argument vector into an Options value. The arguments are joined into one text for the
 * switch parser, then each switch is looked up and the gaps are filled: the temporary path from
 * the environment or the platform's folder, the idle time through a clamping number reader.
 * Nothing is rejected here; the caller checks the pipe name and the path.
 */
#include "KytoConverterOptions.h"

#include <Platform/RuntimeDirectory.h>
#include <VorskCore/VorskParamParser.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace KytoConverterNS {

const char USAGE[] =
    "Usage: KytoConverter -p:pipename [-t:temppath] [-l:logfile] [-i:idletime] [-v]\n"
    "\n"
    "-p: Pipename to listen to (required).\n"
    "-t: Temp path to use (default: \"TEMP\" env. var. or the private temporary folder).\n"
    "-l: File name to log to.\n"
    "-i: Number of seconds of idle time before quitting.\n"
    "-v: Whether or not to show all conversions to the console.\n"
    "\n";

// "+30" gives 30, "-0" gives 0, "-5" gives 4294967, and a lone sign gives 0.
std::uint32_t ParseIdleSeconds(const std::string& text)
{
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    std::uint64_t value = 0;
    bool digits = false;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0; ++at) {
        digits = true;
        // Clamping at each digit keeps the product at 42949679 or less, so a digit string of any
        // length cannot overflow.
        value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(text[at] - '0'), MAX_IDLE_SECONDS);
    }
    if (!digits)
        return 0;
    // A negative count would wrap into a huge period: it is clamped like
    // any other value too large.
    return negative && value != 0 ? MAX_IDLE_SECONDS : static_cast<std::uint32_t>(value);
}

Options Options::Parse(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            line += ' ';
        line += argv[i];
    }
    const Vorsk::ParamParser parser(line);
    Options options;
    options.PipeName = parser.SwitchValue("p");
    options.TemporaryPath = parser.SwitchValue("t");
    // A variable that is set but empty leaves the path empty, so the search moves on to the next
    // one.
    for (const char* variable : {"TEMP", "TMP"}) {
        if (!options.TemporaryPath.empty())
            break;
        if (const char* value = std::getenv(variable))
            options.TemporaryPath = value;
    }
    if (options.TemporaryPath.empty())
        Platform::TempDirectory(options.TemporaryPath);
    options.LogFile = parser.SwitchValue("l");
    options.IdleSeconds = ParseIdleSeconds(parser.SwitchValue("i"));
    options.ShowConversions = parser.SwitchPresent("v");
    return options;
}

} // namespace KytoConverterNS
