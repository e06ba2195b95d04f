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
//   -Instance <name>           the instance (default "default")
//   -Verbose                   report each action's outcome
//   -UnitTests                 the names of the test registration (not in the usage text)
//
// Any other argument, or a switch whose condition is not met, makes the
// whole command line invalid. The actions run in a fixed order whatever
// the order of the switches: register, convert, start, stop, unregister;
// each runs on its own, a failure being logged to the process log (and
// shown when verbose, or always for the conversion) before the next one.
// Outcomes shown go to the output stream, failures to the error stream.

#include <iosfwd>
#include <string>
#include <vector>

namespace KytoServiceNS {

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
    bool verbose = false;
    bool unitTests = false;
    std::string instanceName = "default";
};

// Reads the arguments (the program's name left out; UTF-8). False, with the
// argument at fault in `invalid`, for an invalid command line.
bool ReadCommandLine(const std::vector<std::string>& arguments, KytoCommandLine& line, std::string& invalid);

// The usage text (message 5), each "\t" a tab.
std::u16string UsageText();

// Runs the actions; 0, or 1 when one of them failed.
int RunActions(const KytoCommandLine& line, std::ostream& out, std::ostream& errors);

} // namespace KytoServiceNS
