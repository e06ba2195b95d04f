/*
 * Turns the program's arguments into a KytoCommandLine and carries out the service actions it asks
 * for. ReadCommandLine goes through the arguments once from left to right, and a switch that
 * depends on another is judged by what has been read before it. RunActions then works from the
 * filled structure alone, sending each action through one helper that reports its outcome and
 * turns a failure into a result. Call it only after ReadCommandLine returned true, since a refused
 * command line leaves the structure partly filled. The foreground or service run is not started
 * here.
 */
#include "KytoCommandLine.h"

#include "KytoConfigConversion.h"
#include "KytoProcessLog.h"
#include "KytoService.h"
#include "KytoServiceException.h"

#include <VorskBase/VorskString.h>

#include <Platform/Utf8.h>

#include <climits>
#include <functional>
#include <ostream>
#include <unistd.h>

namespace KytoServiceNS {

namespace CommandLineDetail {

bool Is(const std::string& argument, const char* name)
{
    return Vorsk::NoCase::IsEqual(argument, name);
}

void Show(std::ostream& stream, const std::u16string& text)
{
    stream << Platform::NarrowToUtf8(text) << '\n';
    // Flushed at once, so an outcome is visible before the next action begins, which may take a
    // while.
    stream.flush();
}

// Runs one action: its success message when verbose (or `alwaysShown`),
// its failure in the process log and, when shown, on the error stream.
bool RunAction(const std::function<void()>& action, std::int32_t successMessage, bool verbose, bool alwaysShown,
               std::ostream& out, std::ostream& errors)
{
    try {
        action();
        if (verbose || alwaysShown)
            Show(out, ServiceText(successMessage));
        return true;
    } catch (const Vorsk::BaseException& error) {
        // Logged whether or not it is shown. Only this exception type counts as a failed action;
        // another one would leave RunActions and skip the actions still to come.
        ProcessLog()->AddEntry(error.What(), Vorsk::LogEntryCallInterface::ERROR);
        if (verbose || alwaysShown)
            Show(errors, error.What());
        return false;
    }
}

// "/a" becomes "/a/", "/a/" stays as it is, and an empty folder becomes "/".
std::string WithSlash(const std::string& folder)
{
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

} // namespace CommandLineDetail

namespace CLD = CommandLineDetail;

bool ReadCommandLine(const std::vector<std::string>& arguments, KytoCommandLine& line, std::string& invalid)
{
    // Help is looked for in a pass of its own, so it wins wherever it stands, even beside invalid
    // switches or in the place of a value: "-Instance -h" shows the usage.
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-?" || CLD::Is(argument, "-help") || CLD::Is(argument, "-h")) {
            line.help = true;
            return true;
        }
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The number of arguments after this one, checked before any value is taken. With three
        // arguments and i = 0 it is 2, just enough for -ConvertConfig and its two folders.
        const std::size_t left = arguments.size() - i - 1;
        // The actions that control the service from outside come before a run.
        const bool beforeRun = !line.Runs();
        bool valid = true;
        if (CLD::Is(argument, "-Register")) {
            line.registerService = true;
        } else if (CLD::Is(argument, "-User")) {
            valid = line.registerService && left >= 2;
            if (valid) {
                line.user = Platform::WidenUtf8(arguments[++i]);
                // Keeps the index within `arguments`, which leaves out the program's name. For
                // "-Register -User bob x" it is 3, so the password stands one place later in an
                // argv that starts with the name.
                line.passwordArgument = ++i;
            }
        } else if (CLD::Is(argument, "-Automatic")) {
            valid = line.registerService;
            line.automatic = valid;
        } else if (CLD::Is(argument, "-Unregister")) {
            valid = beforeRun;
            line.unregister = valid;
        } else if (CLD::Is(argument, "-ConvertConfig")) {
            valid = left >= 2 && beforeRun;
            if (valid) {
                line.convert = true;
                line.source = arguments[++i];
                line.destination = arguments[++i];
            }
        } else if (CLD::Is(argument, "-Start")) {
            valid = beforeRun;
            line.start = valid;
        } else if (CLD::Is(argument, "-Stop")) {
            valid = beforeRun;
            line.stop = valid;
        } else if (CLD::Is(argument, "-Standalone")) {
            // Only the other run switch is refused, so repeating this one does no harm. It turns
            // the console on at this point, and the later switch wins: "-Standalone -NoConsole"
            // ends with it off, "-NoConsole -Standalone" with it on.
            valid = !line.service;
            line.standalone = valid;
            line.console = line.console || valid;
        } else if (CLD::Is(argument, "-Service")) {
            valid = !line.standalone;
            line.service = valid;
        } else if (CLD::Is(argument, "-Instance")) {
            valid = left >= 1;
            if (valid)
                line.instanceName = arguments[++i];
        } else if (CLD::Is(argument, "-Registry")) {
            // A value with a '/' is a folder of registry files, for a
            // registration or a stand-alone run; any other a base key, for a
            // stand-alone run.
            const bool folder = left >= 1 && arguments[i + 1].find('/') != std::string::npos;
            // The switches that permit -Registry must already have been read. "./reg" has a slash
            // and goes to registryFolder, while "SOFTWARE\Test" has none and goes to baseKey,
            // which needs -Standalone.
            valid = left >= 1 && (line.standalone || (folder && (line.registerService || line.unregister)));
            if (valid && folder)
                line.registryFolder = arguments[++i];
            else if (valid)
                line.baseKey = arguments[++i];
        } else if (CLD::Is(argument, "-Console")) {
            line.console = true;
        } else if (CLD::Is(argument, "-NoConsole")) {
            line.console = false;
        } else if (CLD::Is(argument, "-Verbose")) {
            line.verbose = true;
        } else if (CLD::Is(argument, "-UnitTests")) {
            line.unitTests = true;
        } else if (argument == "--" && line.service) {
            // The + 1 leaves out the "--" itself; with nothing after it the list is empty. Reading
            // stops here, so these arguments are not checked.
            line.startParameters.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            return true;
        } else {
            valid = false;
        }
        if (!valid) {
            // `argument` still refers to the switch even when `i` has moved on to its values, so
            // the switch is what gets named.
            invalid = argument;
            return false;
        }
    }
    return true;
}

// Only joins and trims; "." and ".." stay in the path. From /srv, "data/" gives "/srv/data" and an
// empty folder gives "/srv".
std::string AbsoluteFolder(const std::string& folder)
{
    std::string path = folder;
    if (path.empty() || path[0] != '/') {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here) != nullptr)
            path = std::string(here) + "/" + path;
    }
    // The size check keeps the root: "///" is cut to "/" and not to nothing.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::u16string UsageText()
{
    const std::u16string text = ServiceText(ServiceMsg::USAGE);
    std::u16string usage;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The message holds a backslash and a 't' as two characters. Both are replaced by one tab,
        // and `i` skips the second. The length is tested first, so a backslash at the very end is
        // copied unchanged.
        const bool tab = text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u't';
        usage.push_back(tab ? u'\t' : text[i]);
        i += tab ? 1 : 0;
    }
    return usage;
}

// The suffix keeps a test registration apart from the normal one. Starting, stopping or
// unregistering it needs -UnitTests again, because the name is built anew from each command line.
std::u16string CommandLineServiceName(const KytoCommandLine& line)
{
    return ServiceText(ServiceMsg::SERVICE_NAME) + (line.unitTests ? u"_UNITTESTS" : u"");
}

std::u16string CommandLineDisplayName(const KytoCommandLine& line)
{
    return ServiceText(ServiceMsg::DISPLAY_NAME) + (line.unitTests ? u" UNITTESTS" : u"");
}

int RunActions(const KytoCommandLine& line, std::ostream& out, std::ostream& errors)
{
    const std::u16string instance = Platform::WidenUtf8(line.instanceName);
    const std::u16string service = CommandLineServiceName(line);
    const std::u16string display = CommandLineDisplayName(line);
    const std::u16string description = ServiceText(ServiceMsg::SERVICE_DESCRIPTION);
    bool succeeded = true;
    const auto run = [&](bool asked, const std::function<void()>& action, std::int32_t message, bool alwaysShown) {
        // The action stands to the left of && so that it runs even after an earlier failure; with
        // the operands swapped, the first failure would skip all later actions.
        if (asked)
            succeeded = CLD::RunAction(action, message, line.verbose, alwaysShown, out, errors) && succeeded;
    };
    run(line.registerService,
        [&] {
            RegisterKytoService(service, display, description, instance, line.user, std::u16string(), line.automatic,
                                line.registryFolder);
        },
        ServiceMsg::SERVICE_REGISTERED, false);
    // The folders keep their letter case: the file system tells cases apart.
    run(line.convert, [&] { ConvertConfiguration(CLD::WithSlash(line.source), CLD::WithSlash(line.destination)); },
        ServiceMsg::CONFIG_CONVERTED, true);
    run(line.start, [&] { StartKytoService(service, instance); }, ServiceMsg::SERVICE_STARTED, false);
    run(line.stop, [&] { StopKytoService(service, instance); }, ServiceMsg::SERVICE_STOPPED, false);
    run(line.unregister, [&] { UnregisterKytoService(service, instance, line.registryFolder); },
        ServiceMsg::SERVICE_UNREGISTERED, false);
    // One failure is enough for 1, even if later actions succeed. With no action asked for, the
    // result is 0.
    return succeeded ? 0 : 1;
}

} // namespace KytoServiceNS
