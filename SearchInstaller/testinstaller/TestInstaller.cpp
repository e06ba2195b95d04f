// The companion program's stand-in: the installer image this tree embeds in
// the installer object, and, copied by itself into the target folder, the
// installed program and its uninstaller. What it does depends on the name
// it runs under:
//
//   MarivellPellora   the program: records its run and ends
//   Uninstall         the uninstaller: removes the program's registry values
//                     and uninstall entry and its two files, records its run
//   anything else     the installer: "/S", "/D" and the target folder
//                     expected; makes "<folder>/Zorvo Pellora" with the
//                     program and the uninstaller (copies of itself), writes
//                     RootFolder (that folder), EditionName "Zorvo",
//                     BuildNumber 612 and this edition's UninstallString
//                     (the uninstaller) into the machine hive
//
// The environment steers it for tests:
//   ZORVO_TEST_RECORD          a file each run appends to: "run <role>", one
//                              "arg <word>" per argument (its own path
//                              first), "end"
//   ZORVO_TEST_INSTALLER_EXIT  the installer's exit code; other than 0, it
//                              ends with it before doing anything
//   ZORVO_TEST_INSTALLER_OMIT  values the installer leaves out, separated by
//                              "," ("RootFolder,UninstallString")
//   ZORVO_TEST_INSTALLER_LEAVE a file name the installer leaves beside
//                              itself (as installers that unpack do)
//   ZORVO_TEST_UNINSTALL_EXIT  the uninstaller's exit code
// The installer ends with 2 for other switches.

#include <Platform/Registry.h>
#include <Platform/Utf8.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char16_t PROGRAM_KEY[] = u"Software\\Marivell\\Pellora";
const char16_t SYSTEM_KEY[] = u"Software\\Marivell\\Pellora\\System";
const char16_t UNINSTALL_KEY[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zorvo Pellora";
constexpr std::uint32_t BUILD_NUMBER = 612;

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

int ExitCode(const char* name)
{
    const std::string value = Environment(name);
    return value.empty() ? 0 : std::atoi(value.c_str());
}

void Record(const char* role, int argc, char** argv)
{
    const std::string path = Environment("ZORVO_TEST_RECORD");
    if (path.empty())
        return;
    std::string text = std::string("run ") + role + "\n";
    for (int i = 0; i < argc; ++i)
        text += std::string("arg ") + argv[i] + "\n";
    text += "end\n";
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    // One write, so that runs never interleave.
    [[maybe_unused]] const ssize_t written = ::write(file, text.data(), text.size());
    ::close(file);
}

bool Omitted(const std::string& value)
{
    const std::string list = "," + Environment("ZORVO_TEST_INSTALLER_OMIT") + ",";
    return list.find("," + value + ",") != std::string::npos;
}

bool CopySelf(const std::string& target)
{
    const int from = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    const std::string partial = target + ".partial";
    const int to = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    bool copied = to >= 0;
    char buffer[65536];
    while (copied) {
        const ssize_t count = ::read(from, buffer, sizeof buffer);
        if (count == 0)
            break;
        copied = count > 0 && ::write(to, buffer, static_cast<std::size_t>(count)) == count;
    }
    ::close(from);
    if (to >= 0)
        copied = ::close(to) == 0 && copied;
    copied = copied && ::rename(partial.c_str(), target.c_str()) == 0;
    if (!copied)
        ::unlink(partial.c_str());
    return copied;
}

bool SetValue(const char16_t* key, const char16_t* name, std::uint32_t type, const void* data, std::size_t size)
{
    Platform::HKEY opened{};
    if (Platform::RegCreateKeyExW(Platform::HKEY_LOCAL_MACHINE, key, 0, Platform::KEY_WRITE, &opened, nullptr) != 0)
        return false;
    const bool set = Platform::RegSetValueExW(opened, name, type, static_cast<const std::uint8_t*>(data),
                                              static_cast<std::uint32_t>(size)) == 0;
    Platform::RegCloseKey(opened);
    return set;
}

bool SetText(const char16_t* key, const char16_t* name, const std::string& text)
{
    if (Omitted(Platform::NarrowToUtf8(name)))
        return true;
    const std::u16string wide = Platform::WidenUtf8(text);
    return SetValue(key, name, Platform::REG_SZ, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
}

int Install(int argc, char** argv)
{
    Record("installer", argc, argv);
    if (const std::string left = Environment("ZORVO_TEST_INSTALLER_LEAVE"); !left.empty()) {
        const std::string self = argv[0];
        const int file = ::open((self.substr(0, self.rfind('/') + 1) + left).c_str(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file >= 0)
            ::close(file);
    }
    const int code = ExitCode("ZORVO_TEST_INSTALLER_EXIT");
    if (code != 0)
        return code;
    if (argc != 4 || std::strcmp(argv[1], "/S") != 0 || std::strcmp(argv[2], "/D") != 0 || argv[3][0] == '\0')
        return 2;
    std::string folder = argv[3];
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string root = folder + "/Zorvo Pellora";
    if ((::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) || (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST))
        return 4;
    if (!CopySelf(root + "/MarivellPellora") || !CopySelf(root + "/Uninstall"))
        return 5;
    bool written = SetText(PROGRAM_KEY, u"RootFolder", root) && SetText(PROGRAM_KEY, u"EditionName", "Zorvo") &&
                   SetText(UNINSTALL_KEY, u"UninstallString", root + "/Uninstall");
    if (!Omitted("BuildNumber"))
        written = written && SetValue(SYSTEM_KEY, u"BuildNumber", Platform::REG_DWORD, &BUILD_NUMBER, sizeof BUILD_NUMBER);
    return written ? 0 : 6;
}

int Uninstall(int argc, char** argv)
{
    Platform::HKEY opened{};
    if (Platform::RegOpenKeyExW(Platform::HKEY_LOCAL_MACHINE, PROGRAM_KEY, 0, Platform::KEY_ALL_ACCESS, &opened) == 0) {
        Platform::RegDeleteValueW(opened, u"RootFolder");
        Platform::RegDeleteValueW(opened, u"EditionName");
        Platform::RegCloseKey(opened);
    }
    Platform::RegDeleteKeyW(Platform::HKEY_LOCAL_MACHINE, SYSTEM_KEY);
    Platform::RegDeleteKeyW(Platform::HKEY_LOCAL_MACHINE, UNINSTALL_KEY);
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        std::string folder(self, static_cast<std::size_t>(length));
        folder.erase(folder.rfind('/'));
        ::unlink((folder + "/MarivellPellora").c_str());
        ::unlink((folder + "/Uninstall").c_str());
    }
    Record("uninstaller", argc, argv);
    return ExitCode("ZORVO_TEST_UNINSTALL_EXIT");
}

} // namespace

int main(int argc, char** argv)
{
    std::string name = argc > 0 ? argv[0] : "";
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    if (name == "MarivellPellora") {
        Record("program", argc, argv);
        return 0;
    }
    if (name == "Uninstall")
        return Uninstall(argc, argv);
    return Install(argc, argv);
}
