#include <Pavex/PavexFiles.h>

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace Pavex {

PAVEX_DEFINE_EXCEPTION(EOnRebootError)
PAVEX_DEFINE_EXCEPTION(EGetShortFileName)

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string HomeFolder()
{
    std::string home = Environment("HOME");
    if (!home.empty())
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        home = found->pw_dir;
    return home;
}

std::string StateDirectory()
{
    // systemd lists one path per StateDirectory= entry, ':'-separated.
    const std::string state = Environment("STATE_DIRECTORY");
    const std::string first = state.substr(0, state.find(':'));
    if (!first.empty())
        return first;
    std::string base = Environment("XDG_STATE_HOME");
    if (base.empty() || base.front() != '/') {
        const std::string home = HomeFolder();
        if (home.empty())
            return std::string();
        base = home + "/.local/state";
    }
    return base + "/kyto";
}

// Makes the folder and its parents (0700 for new ones); false on failure.
bool MakeFolders(const std::string& folder)
{
    if (folder.empty())
        return false;
    std::string path;
    std::size_t start = 0;
    while (start <= folder.size()) {
        const std::size_t slash = folder.find('/', start);
        path = folder.substr(0, slash == std::string::npos ? folder.size() : slash);
        if (!path.empty() && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    struct stat status;
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool SameTextAscii(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream stream(text);
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace

void RemoveReadOnly(const std::string& path)
{
    struct stat status;
    const bool exists = ::stat(path.c_str(), &status) == 0;
    PAVEX_PRE(exists && (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)),
              "FileExists(AFileName) or DirectoryExists(IncludeTrailingPathDelimiter(AFileName))");
    if ((status.st_mode & S_IWUSR) == 0)
        ::chmod(path.c_str(), (status.st_mode & 07777) | S_IWUSR);
}

int DeleteFileNow(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return errno;
    RemoveReadOnly(path);
    if (::unlink(path.c_str()) != 0)
        return errno;
    return 0;
}

std::string PendingOperationsFile()
{
    const std::string folder = StateDirectory();
    return folder.empty() ? std::string() : folder + "/PendingFileOperations.ini";
}

std::string AddRenameLine(const std::string& text, const std::string& target, const std::string& source)
{
    std::vector<std::string> lines = SplitLines(text);
    const std::string entry = target + "=" + source;
    std::size_t section = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (SameTextAscii(lines[i], "[rename]")) {
            section = i;
            break;
        }
    if (section == lines.size()) {
        lines.push_back(std::string());
        lines.push_back("[rename]");
        lines.push_back(entry);
    } else {
        std::size_t at = section + 1;
        while (at < lines.size() && !lines[at].empty())
            ++at;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
    }
    std::string result;
    for (const std::string& line : lines)
        result += line + "\n";
    return result;
}

void RenameFileOnReboot(const std::string& source, const std::string& target)
{
    PAVEX_PRE(!source.empty(), "ASourceFile <> ''");
    const std::string shortSource = ShortPathOf(source);
    const std::string shortTarget = target.empty() ? std::string("NUL") : ShortPathOf(target);
    const std::string file = PendingOperationsFile();
    const std::string folder = file.substr(0, file.rfind('/'));
    if (file.empty() || !MakeFolders(folder))
        throw EOnRebootError(errno != 0 ? errno : ENOENT);
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            std::ostringstream content;
            content << in.rdbuf();
            text = content.str();
        }
    }
    const std::string updated = AddRenameLine(text, shortTarget, shortSource);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        throw EPavexWindowsError(errno != 0 ? errno : EIO);
    out << updated;
    out.flush();
    if (!out)
        throw EPavexWindowsError(errno != 0 ? errno : EIO);
}

void DeleteFileOnReboot(const std::string& path)
{
    PAVEX_PRE(!path.empty(), "AFile <> ''");
    RenameFileOnReboot(path, std::string());
}

std::string ShortPathOf(const std::string& path)
{
    return path;
}

std::string ShortPathName(const std::string& path)
{
    if (path.empty() || path.size() > 260)
        throw EGetShortFileName(path.empty() ? ENOENT : ENAMETOOLONG);
    return path;
}

std::string LongPathOf(const std::string& path)
{
    return path;
}

std::string ModuleFileName(const void* addressInModule, bool longName)
{
    Dl_info info{};
    std::string name;
    if (addressInModule != nullptr && ::dladdr(addressInModule, &info) != 0 && info.dli_fname != nullptr)
        name = info.dli_fname;
    // The program itself may be named as it was started: the kernel knows its file.
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length > 0) {
        self[length] = '\0';
        if (name.empty() || name.find('/') == std::string::npos)
            name = self;
    }
    if (!name.empty() && name.front() != '/') {
        char resolved[PATH_MAX];
        if (::realpath(name.c_str(), resolved) != nullptr)
            name = resolved;
    }
    return longName ? LongPathOf(name) : name;
}

std::string ThisModuleFileName(bool longName)
{
    return ModuleFileName(reinterpret_cast<const void*>(&ThisModuleFileName), longName);
}

} // namespace Pavex
