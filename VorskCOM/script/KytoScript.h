#pragma once
// KytoScript, the script runner of administration scripts:
//
//   KytoScript <script.js> [words...]
//       runs the file (UTF-8) as "JScript" with the object WScript
//       (WScriptObject.h) and the words after its path as its arguments,
//       the collection WScript.Arguments (ArgumentsCollection.h)
//   KytoScript -RegServer <module>    registers a COM module
//   KytoScript -UnregServer <module>  unregisters it (ModuleRegistration.h)
//
// Exit statuses: 0, or the code of WScript.Quit; 1 for an error of the
// script (on the error stream as "<file>(<line>, <column>) <source>:
// <description>", followed by " (0xXXXXXXXX)", the result code, for the
// failed call of an object that does not name it), an engine that cannot be made or a failed
// registration; 2 for a wrong command line or a script file that cannot
// be read or is no UTF-8 (the reason on the error stream).
//
// What the runner writes to a terminal (the lines of WScript.Echo, the
// errors) is shown as visible text: each control character but TAB and LF
// an escape such as "\x1b" (Platform/ControlCharacters.h), so that text a
// script prints from documents (titles, names, summaries) cannot make the
// terminal obey a sequence. To a file or a pipe the lines go as they are.
//
// The runner runs with its user's own rights and adds none. Runners run
// side by side: a script never waits for another one, of its account or
// of any other. The engine cannot interrupt a running script: one that
// never ends runs until the process is stopped (SIGINT and SIGTERM end it).

#include <ostream>

namespace VorskCOM::Script {

inline constexpr int EXIT_SCRIPT_ERROR = 1;
inline constexpr int EXIT_USAGE = 2;

// Which of the two streams reach a terminal.
struct Terminals {
    bool output = false;
    bool errors = false;
};

int RunKytoScript(int argc, char** argv, std::ostream& output, std::ostream& errors, Terminals terminals = {});

} // namespace VorskCOM::Script
