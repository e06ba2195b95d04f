/*
 * Opens web addresses in a browser and tells which browsers are installed. BrowseURL normalizes an
 * address and passes it to ShellOpenURL or LaunchURL, and both end in the current IUrlLauncher:
 * one installed by SetUrlLauncher, or else the built-in one, which starts a detached process
 * through execv. LaunchURL takes its command from the caller, the registry or $BROWSER, splits it,
 * puts the address in and splits the result into separate arguments. The launcher and the shift
 * query are shared state held in atomics. The detection functions at the end work on their own and
 * start nothing.
 */
#include <Pavex/PavexMiscStrings.h>
#include <Pavex/PavexRegistry.h>
#include <Pavex/PavexTextFitting.h>
#include <Pavex/PavexVersionInfo.h>
#include <Pavex/PavexWebBrowse.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Pavex {

namespace {

// Null selects the built-in launcher. The pointer is borrowed and nothing here deletes it, so an
// installed launcher must outlive its use.
std::atomic<IUrlLauncher*> s_Launcher{nullptr};
// While this is null, BrowseURL takes shift as not pressed.
std::atomic<bool (*)()> s_ShiftQuery{nullptr};

// Strips control characters as well as spaces from both ends. The unsigned cast keeps bytes from
// 0x80 up, as in UTF-8 text, from comparing as negative and being stripped too.
std::string Trimmed(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(begin, end - begin);
}

// stat follows symbolic links, so a link to a regular file counts, while folders and devices do
// not.
bool IsFile(const std::string& path)
{
    struct stat status;
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The program's file: as given when it has a folder, else found along $PATH.
std::string ProgramFile(const std::string& program)
{
    if (program.empty())
        return std::string();
    // A slash turns the search off. Only existence is tested on this branch; Run checks the
    // execute permission.
    if (program.find('/') != std::string::npos)
        return IsFile(program) ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t colon = folders.find(':', start);
        const std::string folder = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Empty entries are skipped, not read as the current folder: "/a::/b" searches /a and /b
        // only.
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + program;
            if (IsFile(candidate) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return std::string();
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty, as it would match without end.
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with)
{
    std::size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
    return text;
}

TSystemUrlLauncher& SystemLauncher()
{
    // Built on first use, so it does not depend on the order in which static objects are set up.
    static TSystemUrlLauncher launcher;
    return launcher;
}

} // namespace

IUrlLauncher::~IUrlLauncher() = default;
TSystemUrlLauncher::~TSystemUrlLauncher() = default;

IUrlLauncher& UrlLauncher()
{
    IUrlLauncher* launcher = s_Launcher.load();
    return launcher != nullptr ? *launcher : SystemLauncher();
}

// Returns the launcher installed before, so that a caller can put it back; null brings back the
// built-in one.
IUrlLauncher* SetUrlLauncher(IUrlLauncher* launcher)
{
    return s_Launcher.exchange(launcher);
}

void SetShiftKeyQuery(bool (*query)())
{
    s_ShiftQuery.store(query);
}

bool TSystemUrlLauncher::ShellOpen(const std::string& target)
{
    // A leading dash would make the started program read the target as an option.
    if (target.empty() || target.front() == '-')
        return false;
    const char* browser = std::getenv("BROWSER");
    if (browser != nullptr && *browser != '\0') {
        std::string program;
        std::string parameters;
        SplitCommandLine(browser, program, parameters);
        // $BROWSER names the address with "%s" when it wants it elsewhere.
        std::string arguments = parameters.find("%s") != std::string::npos ? ReplaceAll(parameters, "%s", target)
                                                                           : LaunchParameters(target, program, parameters);
        // A $BROWSER that cannot be started gives false; xdg-open is tried only when the variable
        // is unset or empty.
        return Run(program, SplitArguments(arguments));
    }
    return Run("xdg-open", {target});
}

// True means that the program was started, not that it opened the address. Two forks detach it,
// and a pipe carries a failed execv back to the caller.
bool TSystemUrlLauncher::Run(const std::string& program, const std::vector<std::string>& arguments)
{
    const std::string file = ProgramFile(program);
    if (file.empty() || ::access(file.c_str(), X_OK) != 0)
        return false;
    // Everything the child needs is made before the fork.
    std::vector<std::string> owned;
    owned.push_back(file);
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of "owned", which must not change or grow from here on.
    std::vector<char*> argv;
    for (std::string& argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int report[2];
    // Close-on-exec makes the pipe a signal: a successful execv closes the write end and the
    // parent reads zero bytes, while a failed one leaves errno in the pipe.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // The browser runs on in a grandchild that no one has to wait for.
        ::setsid();
        // The child exits right after this fork, so the parent waits only briefly. _exit skips the
        // exit handlers and stdio buffers copied from the parent.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execv(argv[0], argv.data());
            const int error = errno;
            [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof(error));
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    // The parent's write end has to be closed by now, or the read below would never see the end of
    // the pipe.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof(error));
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // Both tests are needed: when the second fork fails the pipe is empty too, and only the
    // child's exit status shows it.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

// ---- Addresses and commands ---------------------------------------------------------------------------

bool NormalizeURL(std::string& address)
{
    // The argument is changed even when the result is false: it comes back trimmed and, if it has
    // a scheme, with its spaces escaped.
    address = Trimmed(address);
    const std::size_t separator = address.find("://");
    if (separator != std::string::npos) {
        // Lower case serves the comparison only; the address keeps the scheme as it was written.
        const std::string scheme = LowerCase(address.substr(0, separator));
        address = ReplaceAll(address, " ", "%20");
        return scheme == "file" || scheme == "ftp" || scheme == "gopher" || scheme == "http" || scheme == "https";
    }
    // Without a scheme, only the name of an existing file is accepted.
    if (IsFile(address)) {
        std::string path = address;
        if (path.front() != '/') {
            // A relative path is resolved against the current folder; if that fails, it is used as
            // it stands.
            char resolved[PATH_MAX];
            if (::realpath(path.c_str(), resolved) != nullptr)
                path = resolved;
        }
        // "file://" and the absolute path: three slashes in all.
        address = "file://" + path;
        return true;
    }
    return false;
}

void GetProtocolCommand(const std::string& protocol, std::string& command, std::string& ddeApplication)
{
    // Cleared first, so an empty result means that no entry was found.
    command.clear();
    ddeApplication.clear();
    try {
        TPavexRegistry registry(HKEY_CLASSES_ROOT, KEY_QUERY_VALUE);
        std::string value;
        if (registry.TryOpenKey(protocol + "\\shell\\open\\command") && registry.ReadString("", value, false))
            command = Trimmed(value);
        // Both paths start at the root, so the first key is closed before the second is opened.
        registry.CloseKey();
        value.clear();
        if (registry.TryOpenKey(protocol + "\\shell\\open\\ddeexec\\Application") && registry.ReadString("", value, false))
            ddeApplication = LowerCase(Trimmed(value));
    } catch (const std::exception&) {
        // Registry errors leave what was found.
    }
}

std::string LaunchParameters(const std::string& address, const std::string& program, const std::string& parameters)
{
    const std::string quoted = "\"" + address + "\"";
    // In this case the parameters are dropped and the address is the whole result.
    if (parameters.empty() || parameters.find("-h") != std::string::npos)
        return StartsWith(address, "http://", true) ? address : quoted;
    // The quoted placeholder is tested before the bare one, which it contains; otherwise the
    // address would get no quotes of its own here.
    if (parameters.find("\"%1\"") != std::string::npos)
        return ReplaceAll(parameters, "\"%1\"", quoted);
    if (parameters.find("%1") != std::string::npos)
        return ReplaceAll(parameters, "%1", address);
    // Without a placeholder the order depends on the program: "-k" becomes -k "address" for
    // iexplore.exe and "address" -k for others.
    if (LowerCase(program).find("iexplore.exe") != std::string::npos)
        return parameters + " " + quoted;
    return quoted + " " + parameters;
}

// Quotes group text and are dropped, with no escape character: -x"b c"d is the single argument -xb
// cd. An unclosed quote runs to the end.
std::vector<std::string> SplitArguments(const std::string& parameters)
{
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false;
    // Tells an empty quoted argument from none at all, so a "" b gives three arguments.
    bool any = false;
    for (const char c : parameters) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any)
                arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        arguments.push_back(current);
    return arguments;
}

bool LaunchURL(const std::string& address, const std::string& command)
{
    if (address.empty() || address.front() == '-')
        return false;
    std::string line = command;
    // The http command is looked up whatever scheme the address has, and $BROWSER comes last.
    if (line.empty()) {
        std::string dde;
        GetProtocolCommand("http", line, dde);
    }
    if (line.empty()) {
        const char* browser = std::getenv("BROWSER");
        line = browser != nullptr ? browser : "";
    }
    if (line.empty())
        return false;
    std::string program;
    std::string parameters;
    SplitCommandLine(line, program, parameters);
    // Resolved here, so the launcher receives a file that was found and not a bare name.
    const std::string file = ProgramFile(program);
    if (file.empty())
        return false;
    return UrlLauncher().Run(file, SplitArguments(LaunchParameters(address, program, parameters)));
}

bool ShellOpenURL(const std::string& address, const std::string& command)
{
    if (address.empty() || address.front() == '-')
        return false;
    if (UrlLauncher().ShellOpen(address))
        return true;
    // The command matters only in this fallback, which needs an address with a scheme.
    return address.find("://") != std::string::npos && LaunchURL(address, command);
}

bool BrowseURL(const std::string& address, bool newWindow)
{
    bool (*shift)() = s_ShiftQuery.load();
    newWindow = newWindow || (shift != nullptr && shift());
    std::string normalized = address;
    // NormalizeURL may have altered its copy, so an address it rejects is passed on as the caller
    // gave it.
    if (!NormalizeURL(normalized))
        return ShellOpenURL(address, std::string());
    // A new window is requested by starting the browser's command directly instead of using the
    // shell's opener.
    bool result = newWindow ? LaunchURL(normalized, std::string()) : ShellOpenURL(normalized, std::string());
    if (!result) {
        const std::string explorer = GetAppPath("iexplore.exe");
        if (!explorer.empty())
            result = LaunchURL(normalized, explorer);
    }
    return result;
}

// ---- Detection rules -------------------------------------------------------------------------------------

std::int32_t LeadingNumber(const std::string& text)
{
    // Gives -1 when there is no leading digit; "5.50" gives 5. Digits stop counting once INT32_MAX
    // is reached, so the 64-bit value cannot overflow before it is clamped.
    std::int64_t value = 0;
    std::size_t at = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value < INT32_MAX) {
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    return at == 0 ? -1 : static_cast<std::int32_t>(std::min<std::int64_t>(value, INT32_MAX));
}

bool BrowserVersionInstalled(const std::string& version)
{
    // Compared as a number, so "10.0" passes, while text without a leading digit gives -1 and
    // fails.
    return LeadingNumber(version) >= 4;
}

bool DetectInternetExplorer()
{
    try {
        TPavexRegistry registry(HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE);
        std::string version;
        return registry.TryOpenKey("\\SOFTWARE\\Microsoft\\Internet Explorer") &&
               registry.ReadString("Version", version, false) && BrowserVersionInstalled(version);
    } catch (const std::exception&) {
        return false;
    }
}

std::string NetscapeProgramPath()
{
    // Tried in order, and the first program file found wins. The keys end in a backslash so that
    // the version can be appended; it is cut off to open the key itself.
    static const std::pair<const char*, const char*> CANDIDATES[] = {
        {"SOFTWARE\\Netscape\\Netscape 6\\", "netscp.exe"},
        {"SOFTWARE\\Netscape\\Netscape 6\\", "netscp6.exe"},
        {"SOFTWARE\\Netscape\\Netscape Navigator\\", "netscape.exe"},
    };
    for (const auto& [key, program] : CANDIDATES) {
        try {
            TPavexRegistry registry(HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE);
            std::string base = key;
            std::string version;
            if (!registry.TryOpenKey(base.substr(0, base.size() - 1)) ||
                !registry.ReadString("CurrentVersion", version, false) || version.empty() || version[0] < '4' ||
                version[0] > '9')
                continue;
            registry.CloseKey();
            std::string folder;
            // With version "6.2" the first candidate opens SOFTWARE\Netscape\Netscape 6\6.2\Main.
            if (!registry.TryOpenKey(base + version + "\\Main") || !registry.ReadString("Install Directory", folder, false))
                continue;
            if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
                folder += '\\';
            // The install folder comes first, then its "program" subfolder, then the path stored
            // in PathToExe.
            if (IsFile(folder + program))
                return folder + program;
            if (IsFile(folder + "program\\" + program))
                return folder + "program\\" + program;
            std::string exe;
            if (registry.ReadString("PathToExe", exe, false) && IsFile(exe))
                return exe;
        } catch (const std::exception&) {
        }
    }
    return std::string();
}

bool DetectOpera()
{
    const std::string program = GetAppPath("Opera.exe");
    if (program.empty() || !IsFile(program))
        return false;
    try {
        TFileVersionInfo info(program);
        const std::string version = info.GetValue("ProductVersion");
        // Only the first character is tested, and it must be 4 to 9: "9.5" passes and "3.6" does
        // not.
        return !version.empty() && version[0] > '3' && version[0] <= '9';
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace Pavex
