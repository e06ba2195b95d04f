#pragma once
// Opening a web address or a file in the user's browser: BrowseURL.
//
// An address with a known scheme (file, ftp, gopher, http, https) gets its
// blanks as "%20"; an existing file becomes a "file://" address; anything
// else goes to the desktop's opener unchanged. A new window (asked for, or
// Shift held down) starts the browser's command with the address; otherwise
// the desktop's opener gets it.
//
// Every start goes through an IUrlLauncher. The default one opens with
// "xdg-open", or with the command in $BROWSER (cut by SplitCommandLine),
// and starts programs with an argument vector, never through a shell; an
// address that starts with "-" (it would read as an option) is refused.
//
// The browser drivers of the maker's other platform (the browser's
// automation object, DDE conversations, reusing a browser window) are not
// built here: the opener and the browser's command stand in for them. Their
// detection rules that are plain functions are: the leading digits of a
// "Version" value, and the program paths and versions read from the
// registry store at the same key names.

#include <Pavex/PavexExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Pavex {

class PAVEX_EXPORT IUrlLauncher {
public:
    virtual ~IUrlLauncher();
    // Opens a document or an address as the desktop opens it; true when started.
    virtual bool ShellOpen(const std::string& target) = 0;
    // Starts a program with its arguments; true when started.
    virtual bool Run(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

// The desktop's opener, $BROWSER, and programs started with fork and exec.
class PAVEX_EXPORT TSystemUrlLauncher : public IUrlLauncher {
public:
    ~TSystemUrlLauncher() override;
    bool ShellOpen(const std::string& target) override;
    bool Run(const std::string& program, const std::vector<std::string>& arguments) override;
};

// The launcher in use (the system's unless one is installed); installs one
// (null: the system's again) and returns the previous one.
PAVEX_EXPORT IUrlLauncher& UrlLauncher();
PAVEX_EXPORT IUrlLauncher* SetUrlLauncher(IUrlLauncher* launcher);
// Whether the Shift key is down now (the widgets target installs Qt's answer).
PAVEX_EXPORT void SetShiftKeyQuery(bool (*query)());

// Opens the address or file; false when nothing could be started.
PAVEX_EXPORT bool BrowseURL(const std::string& address, bool newWindow);
// Trims the address; true for a known scheme (blanks then "%20") or an
// existing file (then a "file://" address).
PAVEX_EXPORT bool NormalizeURL(std::string& address);
// The open command of a protocol and its DDE application (lower case), from
// HKEY_CLASSES_ROOT; empty when missing.
PAVEX_EXPORT void GetProtocolCommand(const std::string& protocol, std::string& command, std::string& ddeApplication);
// The desktop's opener; when that fails for an address, LaunchURL.
PAVEX_EXPORT bool ShellOpenURL(const std::string& address, const std::string& command);
// Starts the command's program with the address (an empty command: the
// "http" open command, else $BROWSER).
PAVEX_EXPORT bool LaunchURL(const std::string& address, const std::string& command);
// The parameter text a browser program gets for an address.
PAVEX_EXPORT std::string LaunchParameters(const std::string& address, const std::string& program,
                                          const std::string& parameters);
// Cuts a parameter text into arguments at blanks outside double quotes
// (the quotes removed).
PAVEX_EXPORT std::vector<std::string> SplitArguments(const std::string& parameters);

// The number the text starts with (its leading run of digits); -1 for none.
PAVEX_EXPORT std::int32_t LeadingNumber(const std::string& text);
// A browser "Version" whose leading digits read at least 4.
PAVEX_EXPORT bool BrowserVersionInstalled(const std::string& version);
// HKEY_LOCAL_MACHINE "\SOFTWARE\Microsoft\Internet Explorer", value "Version".
PAVEX_EXPORT bool DetectInternetExplorer();
// The Netscape program from its "CurrentVersion" and "Install Directory"
// values; "" when none is found.
PAVEX_EXPORT std::string NetscapeProgramPath();
// The Opera program named by its App Paths entry, when its ProductVersion
// starts with a digit above 3.
PAVEX_EXPORT bool DetectOpera();

} // namespace Pavex
