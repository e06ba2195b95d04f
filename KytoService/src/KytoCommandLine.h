#pragma once
// The command line of the service program and the actions it asks for.
//
// Switches are compared without regard to case, in any order; one that
// takes values consumes the arguments after it:
//
//   -Register                  register the service
//   -User <user> <password>    its account (after -Register)
//   -Automatic                 automatic start (after -Register)
//   -Unregister                unregister the service
//   -ConvertConfig <src> <dst> convert the configuration of an index moved from src to dst
//   -Start, -Stop              start or stop the service
//   -Standalone                run the instance in the foreground, the console on
//   -Service                   run the instance as the service (what the registration runs)
//   -Instance <name>           the instance (default "default")
//   -Registry <key>            the base registry key (after -Standalone)
//   -Registry <folder>         the folder of the registry files (a value with
//                              a '/'; after -Register, -Unregister or
//                              -Standalone): a registration of its own there
//   --help, -help, -h, -?      the usage text, and nothing else
//   -Console, -NoConsole       the console on or off
//   -Verbose                   report each action's outcome
//   -UnitTests                 the names of the test registration (not in the usage text)
//
// -Unregister, -ConvertConfig, -Start and -Stop must come before
// -Standalone or -Service, and only one of these two may be given. After
// -Service, "--" ends the command line: the arguments after it are the
// service's start parameters (-Instance, -Registry, -Console, -NoConsole;
// see KytoServiceRun.h), which a service manager's start request would
// carry.
//
// Any other argument, or a switch whose condition is not met, makes the
// whole command line invalid. The actions run in a fixed order whatever
// the order of the switches: register, convert, start, stop, unregister;
// each runs on its own, a failure being logged to the process log (and
// shown when verbose, or always for the conversion) before the next one.
// Outcomes shown go to the output stream, failures to the error stream.
// The run, when asked for, comes last (KytoServiceRun.h).

#include <iosfwd>
#include <string>
#include <vector>

namespace KytoServiceNS {

inline constexpr char DEFAULT_INSTANCE_NAME[] = "default";
// Below the machine root of the registry.
inline constexpr char DEFAULT_BASE_KEY[] = "SOFTWARE\\Zorvo\\Kyto\\3.50";

struct KytoCommandLine {
    bool registerService = false;
    std::u16string user;
    // Where the password of -User stands among the arguments (npos: none).
    // It is not kept: systemd starts services without one, and the caller
    // blanks it so that the process's command line does not show it.
    std::size_t passwordArgument = std::string::npos;
    bool automatic = false;
    bool unregister = false;
    bool convert = false;
    std::string source;
    std::string destination;
    bool start = false;
    bool stop = false;
    bool standalone = false;
    bool service = false;
    bool console = false;
    bool verbose = false;
    bool unitTests = false;
    std::string instanceName = DEFAULT_INSTANCE_NAME;
    std::string baseKey = DEFAULT_BASE_KEY;
    // The folder of the registry files; empty: the machine's.
    std::string registryFolder;
    bool help = false;
    // The start parameters given after "--" (with -Service).
    std::vector<std::string> startParameters;

    bool Runs() const { return standalone || service; }
};

// Reads the arguments (the program's name left out; UTF-8). False, with the
// argument at fault in `invalid`, for an invalid command line.
bool ReadCommandLine(const std::vector<std::string>& arguments, KytoCommandLine& line, std::string& invalid);

// `folder` as an absolute path (from the working folder), without a final
// "/".
std::string AbsoluteFolder(const std::string& folder);

// The usage text (message 5), each "\t" a tab.
std::u16string UsageText();

// The service name and display name of the command line's registration
// (message 12 and 11, with the test registration's suffixes).
std::u16string CommandLineServiceName(const KytoCommandLine& line);
std::u16string CommandLineDisplayName(const KytoCommandLine& line);

// Runs the actions; 0, or 1 when one of them failed.
int RunActions(const KytoCommandLine& line, std::ostream& out, std::ostream& errors);

} // namespace KytoServiceNS
