// Registration and control of the service: the names of a registration;
// registrations run as the program does, from an installation in a private
// root (the keys, the definitions' files, the converter account, the unit
// with its alias and links, checked by systemd-analyze where it exists),
// all or nothing, refused the second time, undone by unregistration; a
// registration into a folder of its own; and start, stop and removal
// against a systemctl stand-in that keeps each unit's state in a file.

#include "KytoService.h"
#include "KytoSystem.h"

#include "PrivateRootSupport.h"

#include <VorskWindows/VorskRegistry.h>

#include <VorskCore/VorskLogToVoid.h>
#include <VorskThread/VorskEventSemaphore.h>

#include <Platform/Registry.h>
#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace KytoServiceNS::Testing {

const std::u16string SERVICE = u"KYTO3_5";
const std::u16string DISPLAY = u"Zorvo Kyto 3.5";
const std::u16string DESCRIPTION = u"Enables Zorvo Kyto searching, indexing and crawling functions.";
const std::string BASE = "SOFTWARE\\Zorvo\\Kyto\\3.50";
const std::string RECORD = "System\\CurrentControlSet\\Services\\";

// A systemctl that answers from "<state folder>/<unit>" (no file:
// inactive) and logs its calls to "<state folder>/calls". Stopping leaves
// the unit deactivating for one more question; a file "refuse" makes
// starts fail the way systemctl reports it.
const char STATEFUL_SYSTEMCTL[] = R"(
state="$KYTO_TEST_SYSTEMCTL_STATE"
echo "$*" >> "$state/calls"
unit=""
for word in "$@"; do unit="$word"; done
case "$1" in
is-active)
    if [ -f "$state/$unit" ]; then now=$(cat "$state/$unit"); else now=inactive; fi
    [ "$now" = deactivating ] && echo inactive > "$state/$unit"
    echo "$now"
    [ "$now" = active ]
    exit $?;;
start)
    if [ -f "$state/refuse" ]; then
        echo "Failed to start $unit: Unit $unit is masked." >&2
        exit 1
    fi
    echo active > "$state/$unit";;
stop)
    echo deactivating > "$state/$unit";;
esac
exit 0
)";

template <class Call>
std::string ErrorOf(Call call)
{
    try {
        call();
    } catch (const Vorsk::BaseException& error) {
        return error.WhatUtf8();
    }
    return "no error";
}

bool HasProgram(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A text value of the machine hive (the root's, or the folder's).
std::string Value(const std::string& key, const std::u16string& name)
{
    using Key = VorskWindows::RegKeyW;
    return ReadRegistryText(*Key::Create(Key::LOCAL_MACHINE, Platform::WidenUtf8(key), Key::OPEN_READ_ONLY), name);
}

bool KeyExists(const std::string& key)
{
    using Key = VorskWindows::RegKeyW;
    try {
        Key::Create(Key::LOCAL_MACHINE, Platform::WidenUtf8(key), Key::OPEN_READ_ONLY);
        return true;
    } catch (const VorskWindows::RegistryException&) {
        return false;
    }
}

// The machine hive's keys, one a line.
std::string HiveKeys(const std::string& hive)
{
    std::string keys;
    for (const std::string& line : {Vorsk::Testing::ReadFile(hive)})
        for (std::size_t at = line.find('['); at != std::string::npos; at = line.find('[', at + 1))
            if (at == 0 || line[at - 1] == '\n')
                keys += line.substr(at, line.find('\n', at) - at) + "\n";
    return keys;
}

std::string LinkTarget(const std::string& link)
{
    std::error_code error;
    return std::filesystem::read_symlink(link, error).string();
}

TEST(RegistrationNamesTest, NamesOfARegistration)
{
    for (const char16_t* plain : {u"default", u"DEFAULT", u"Default"}) {
        EXPECT_EQ(RegisteredServiceName(SERVICE, plain), u"KYTO3_5");
        EXPECT_EQ(RegisteredDisplayName(DISPLAY, plain), u"Zorvo Kyto 3.5");
        EXPECT_EQ(RegisteredCommand("/opt/kyto/KytoService", plain),
                  (std::vector<std::string>{"/opt/kyto/KytoService", "-Service"}));
    }
    EXPECT_EQ(RegisteredServiceName(SERVICE, u"Sales"), u"KYTO3_5_Sales");
    EXPECT_EQ(RegisteredDisplayName(DISPLAY, u"Sales"), u"Zorvo Kyto 3.5 [Sales]");
    EXPECT_EQ(RegisteredCommand("/opt/kyto/KytoService", u"Sales"),
              (std::vector<std::string>{"/opt/kyto/KytoService", "-Service", "-instance", "Sales"}));
    for (const char16_t* bad : {u"", u"two words", u"a/b", u"a\\b", u"new\nline", u"caf\u00e9"})
        EXPECT_EQ(ErrorOf([&] { RegisteredServiceName(SERVICE, bad); }),
                  "The instance name \"" + Platform::NarrowToUtf8(bad) + "\" cannot be part of a service name.");
}

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The machine has its unit folder and no /etc/sysusers.d.
        m_Root.Make("/etc/systemd/system");
        m_Root.Install();
    }

    std::string Hive() const { return m_Root.Path("/etc/kyto/registry/HKEY_LOCAL_MACHINE.reg"); }
    std::string Unit(const std::string& name) const
    {
        return Vorsk::Testing::ReadFile(m_Root.Path("/etc/systemd/system/" + name));
    }

    PrivateRoot m_Root;
};

// Everything the service needs, on a machine without /etc/sysusers.d: the
// keys, where the definitions and the instance's files are, the account,
// the unit with its alias and enabling link; and what it wrote is enough
// for the system object to start from.
TEST_F(RegistrationTest, ARegistrationCreatesEverythingTheServiceNeeds)
{
    ASSERT_FALSE(std::filesystem::exists(m_Root.Path("/etc/sysusers.d")));
    const Outcome registered = m_Root.Run("-Register -Automatic -Verbose");
    ASSERT_EQ(registered.status, 0) << registered.errors;
    EXPECT_EQ(registered.output, "The service was successfully registered.\n");

    const std::string text = Unit("KYTO3_5.service");
    for (const std::string& line :
         {"# " + Platform::NarrowToUtf8(DESCRIPTION), std::string("Description=Zorvo Kyto 3.5"),
          std::string("ExecStart=\"/usr/sbin/KytoService\" \"-Service\""), std::string("Type=notify"),
          std::string("After=systemd-journald-dev-log.socket"), std::string("Wants=systemd-journald-dev-log.socket"),
          std::string("RuntimeDirectory=kyto"), std::string("StateDirectory=kyto"), std::string("Alias=kyto.service")})
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
    // Root, no account of its own; the unit the build installs is the same.
    EXPECT_EQ(text.find("User="), std::string::npos) << text;
    EXPECT_EQ(text, PrivateRoot::InstalledUnitText());
    // "systemctl start kyto", and the start at boot.
    EXPECT_EQ(LinkTarget(m_Root.Path("/etc/systemd/system/kyto.service")), "/etc/systemd/system/KYTO3_5.service");
    EXPECT_EQ(LinkTarget(m_Root.Path("/etc/systemd/system/multi-user.target.wants/KYTO3_5.service")),
              "/etc/systemd/system/KYTO3_5.service");
    if (HasProgram("systemd-analyze")) {
        // The program it names is the root's.
        const std::string copy = m_Root.Beside("KYTO3_5.service");
        std::string verified = text;
        verified.replace(verified.find("/usr/sbin/KytoService"), 21, m_Root.Program());
        Vorsk::Testing::WriteFile(copy, verified);
        EXPECT_EQ(std::system(("systemd-analyze verify '" + copy + "' >/dev/null 2>&1").c_str()), 0)
            << Vorsk::Testing::CommandOutput("systemd-analyze verify '" + copy + "' 2>&1");
    }

    // The conversion modules' account and the administrators' group,
    // declared and made.
    EXPECT_EQ(Vorsk::Testing::ReadFile(m_Root.Path("/etc/sysusers.d/KYTO3_5.conf")),
              "# The system accounts of the Kyto service.\nu kyto-convert - \"Kyto document conversion\"\n"
              "g kyto-admin -\n");
    EXPECT_NE(Vorsk::Testing::ReadFile(m_Root.Path("/etc/passwd")).find("kyto-convert:x:"), std::string::npos);
    EXPECT_NE(Vorsk::Testing::ReadFile(m_Root.Path("/etc/group")).find("kyto-admin:x:"), std::string::npos);

    // The keys, in the root's machine hive.
    ::setenv("KYTO_REGISTRY_DIR", m_Root.Path("/etc/kyto/registry").c_str(), 1);
    EXPECT_EQ(Value(BASE + "\\Install", u"InstallationPath"), "/usr/share/kyto");
    EXPECT_EQ(Value(BASE + "\\Install", u"CoreDumpPath"), "/var/lib/kyto/CoreDumps");
    EXPECT_EQ(Value(BASE + "\\Instance\\default", u"ConfigPath"), "");
    EXPECT_EQ(Value(RECORD + "KYTO3_5", u"Description"), Platform::NarrowToUtf8(DESCRIPTION));
    EXPECT_EQ(Value(RECORD + "KYTO3_5", u"ImagePath"), "\"/usr/sbin/KytoService\" \"-Service\"");
    EXPECT_EQ(Value(RECORD + "KYTO3_5", u"Instance"), "default");

    // The system object reads them; the files they name are there (seen
    // from the root).
    {
        VorskThread::EventSemaphore stop(true, false);
        const Vorsk::SmartPtr<KytoSystem> system(
            new KytoSystem("default", BASE, &stop, Vorsk::SmartPtr<Vorsk::LogCallInterface>(new Vorsk::LogToVoid)));
        EXPECT_EQ(system->Paths().defaultsDocument, "/usr/share/kyto/Instance/Defaults.xml");
        EXPECT_EQ(system->Paths().stopWordsFile, "/usr/share/kyto/Instance/default/StopWords.txt");
        EXPECT_EQ(system->Paths().dumpFolder, "/var/lib/kyto/CoreDumps/");
        for (const std::string& file : {system->Paths().defaultsDocument, system->Paths().stopWordsFile})
            EXPECT_TRUE(std::filesystem::is_regular_file(m_Root.Path(file))) << file;
    }
    ::unsetenv("KYTO_REGISTRY_DIR");

    // Another instance: its own unit (no alias), its own stop words, the
    // same installation keys.
    const Outcome sales = m_Root.Run("-Register -Instance sales");
    ASSERT_EQ(sales.status, 0) << sales.errors;
    EXPECT_NE(Unit("KYTO3_5_sales.service")
                  .find("ExecStart=\"/usr/sbin/KytoService\" \"-Service\" \"-instance\" \"sales\"\n"),
              std::string::npos);
    EXPECT_EQ(Unit("KYTO3_5_sales.service").find("Alias="), std::string::npos);
    EXPECT_FALSE(
        std::filesystem::exists(m_Root.Path("/etc/systemd/system/multi-user.target.wants/KYTO3_5_sales.service")));
    EXPECT_EQ(Vorsk::Testing::ReadFile(m_Root.Path("/usr/share/kyto/Instance/sales/StopWords.txt")),
              Vorsk::Testing::ReadFile(m_Root.Path("/usr/share/kyto/Instance/default/StopWords.txt")));
    // Below a root of its own, systemd is left alone.
    EXPECT_EQ(m_Root.Calls().find("daemon-reload"), std::string::npos) << m_Root.Calls();
}

// A registration that fails at any step leaves nothing behind, and names
// what failed with the system's reason.
TEST_F(RegistrationTest, AFailedRegistrationLeavesNothing)
{
    const std::vector<std::tuple<std::string, std::function<void()>, std::string>> failures = {
        {"the account tool fails",
         [&] { m_Root.Replace("systemd-sysusers", "echo 'Cannot lock the account database' >&2\nexit 1\n"); },
         "The service cannot be registered: systemd-sysusers --root=" + m_Root.Root() + " " +
             m_Root.Path("/etc/sysusers.d/KYTO3_5.conf") +
             " (Cannot lock the account database). Nothing was registered.\n"},
        {"the sysusers.d folder is a file",
         [&] { Vorsk::Testing::WriteFile(m_Root.Path("/etc/sysusers.d"), ""); },
         "The service cannot be registered: " + m_Root.Path("/etc/sysusers.d") +
             " (Not a directory). Nothing was registered.\n"},
        {"the registry's folder is a file",
         [&] {
             m_Root.Make("/etc/kyto");
             Vorsk::Testing::WriteFile(m_Root.Path("/etc/kyto/registry"), "");
         },
         "The service cannot be registered: " + m_Root.Path("/etc/kyto/registry") +
             " (Not a directory). Nothing was registered.\n"},
        {"the admin group's setting names no possible group",
         [&] { ::setenv("KYTO_ADMIN_GROUP", "Admins of Kyto", 1); },
         "The service cannot be registered: " + m_Root.Path("/etc/sysusers.d/KYTO3_5.conf") +
             " (Invalid argument). Nothing was registered.\n"},
        {"the definitions are missing",
         [&] { std::filesystem::remove(m_Root.Path("/usr/share/kyto/Instance/default/StopWords.txt")); },
         "The service cannot be registered: " + m_Root.Path("/usr/share/kyto/Instance/default/StopWords.txt") +
             " (No such file or directory). Nothing was registered.\n"},
    };
    for (const auto& [what, breakIt, error] : failures) {
        SCOPED_TRACE(what);
        breakIt();
        const Snapshot before = m_Root.Take();
        const Outcome failed = m_Root.Run("-Register -Automatic -Verbose");
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.errors.rfind(error, 0), 0u) << failed.errors;
        EXPECT_EQ(Differences(before, m_Root.Take()), "");
        // Mended, the same registration goes through.
        std::filesystem::remove_all(m_Root.Path("/etc/sysusers.d"));
        std::filesystem::remove_all(m_Root.Path("/etc/kyto"));
        std::filesystem::remove(m_Root.Beside("bin/systemd-sysusers"));
        ::unsetenv("KYTO_ADMIN_GROUP");
        m_Root.Install();
    }
}

TEST_F(RegistrationTest, ASecondRegistrationIsRefused)
{
    ASSERT_EQ(m_Root.Run("-Register").status, 0);
    const Snapshot registered = m_Root.Take();
    const Outcome again = m_Root.Run("-Register -Automatic -Verbose");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.errors, "The service KYTO3_5 is already registered (HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\"
                            "Services\\KYTO3_5 in " +
                                Hive() + "). Unregister it first with -Unregister.\n");
    EXPECT_EQ(Differences(registered, m_Root.Take()), "");

    // A unit written by hand is no registration to write over either.
    Vorsk::Testing::WriteFile(m_Root.Path("/etc/systemd/system/KYTO3_5_sales.service"),
                              "[Service]\nExecStart=/old/KytoService -Service\n");
    const Outcome hand = m_Root.Run("-Register -Instance sales -Verbose");
    EXPECT_EQ(hand.status, 1);
    EXPECT_EQ(hand.errors, "The service KYTO3_5_sales is already registered (" +
                               m_Root.Path("/etc/systemd/system/KYTO3_5_sales.service") +
                               "). Unregister it first with -Unregister.\n");
    // Unregistered, it goes through.
    EXPECT_EQ(m_Root.Run("-Unregister -Instance sales").status, 0);
    EXPECT_EQ(m_Root.Run("-Register -Instance sales").status, 0);
}

// Unregistration removes what registration wrote, all but the accounts and
// the data: the instance's configuration folder, once set up, stays for
// the next registration.
TEST_F(RegistrationTest, UnregistrationRemovesWhatRegistrationWrote)
{
    const Snapshot before = m_Root.Take();
    ASSERT_EQ(m_Root.Run("-Register -Automatic").status, 0);
    ASSERT_EQ(m_Root.Run("-Register -Instance sales -User root pwd").status, 0);
    EXPECT_NE(Unit("KYTO3_5_sales.service").find("\nUser=root\n"), std::string::npos);
    const Outcome first = m_Root.Run("-Unregister -Instance sales -Verbose");
    EXPECT_EQ(first.status, 0) << first.errors;
    EXPECT_EQ(first.output, "The service was successfully unregistered.\n");
    // The other instance's registration keeps the installation's keys.
    ::setenv("KYTO_REGISTRY_DIR", m_Root.Path("/etc/kyto/registry").c_str(), 1);
    EXPECT_EQ(Value(BASE + "\\Install", u"InstallationPath"), "/usr/share/kyto");
    EXPECT_FALSE(KeyExists(BASE + "\\Instance\\sales"));
    EXPECT_FALSE(KeyExists(RECORD + "KYTO3_5_sales"));
    ::unsetenv("KYTO_REGISTRY_DIR");
    ASSERT_EQ(m_Root.Run("-Unregister").status, 0);

    // Only the accounts stay (and the empty registry file).
    std::string left;
    for (const std::string& line : {Differences(before, m_Root.Take())})
        left = line;
    for (const char* kept : {"+ /etc/passwd\n", "+ /etc/group\n", "+ /etc/shadow\n", "+ /etc/gshadow\n",
                             "+ /etc/.pwd.lock\n", "+ /etc/kyto\n", "+ /etc/kyto/registry\n",
                             "+ /etc/kyto/registry/HKEY_LOCAL_MACHINE.reg\n", "+ /etc/kyto/registry/.lock\n"})
        if (const std::size_t at = left.find(kept); at != std::string::npos)
            left.erase(at, std::string(kept).size());
    EXPECT_EQ(left, "");
    EXPECT_EQ(HiveKeys(Hive()), "");
    EXPECT_NE(Vorsk::Testing::ReadFile(m_Root.Path("/etc/passwd")).find("kyto-convert:"), std::string::npos);
    EXPECT_NE(Vorsk::Testing::ReadFile(m_Root.Path("/etc/group")).find("kyto-admin:x:"), std::string::npos);

    // First-time setup sets the configuration folder: unregistration keeps
    // it, and the next registration finds it.
    ASSERT_EQ(m_Root.Run("-Register").status, 0);
    ::setenv("KYTO_REGISTRY_DIR", m_Root.Path("/etc/kyto/registry").c_str(), 1);
    {
        using Key = VorskWindows::RegKeyW;
        Key::Create(Key::LOCAL_MACHINE, Platform::WidenUtf8(BASE + "\\Instance\\default"), Key::OPEN_READ_WRITE)
            ->GetStringValue(u"ConfigPath") = std::u16string(u"/var/lib/kyto/Config");
    }
    ::unsetenv("KYTO_REGISTRY_DIR");
    ASSERT_EQ(m_Root.Run("-Unregister").status, 0);
    ASSERT_EQ(m_Root.Run("-Register").status, 0);
    ::setenv("KYTO_REGISTRY_DIR", m_Root.Path("/etc/kyto/registry").c_str(), 1);
    EXPECT_EQ(Value(BASE + "\\Instance\\default", u"ConfigPath"), "/var/lib/kyto/Config");
    ::unsetenv("KYTO_REGISTRY_DIR");
}

// The unit the package installs is the one registration uses: it writes
// no unit of its own, only the alias and enabling links to it, and a
// drop-in for an account; a unit installed for another program is refused.
TEST_F(RegistrationTest, TheInstalledUnitIsUsed)
{
    m_Root.Install(true);
    ASSERT_EQ(m_Root.Run("-Register -Automatic -User root pwd").status, 0);
    EXPECT_FALSE(std::filesystem::exists(m_Root.Path("/etc/systemd/system/KYTO3_5.service")));
    EXPECT_EQ(LinkTarget(m_Root.Path("/etc/systemd/system/kyto.service")), "/usr/lib/systemd/system/KYTO3_5.service");
    EXPECT_EQ(LinkTarget(m_Root.Path("/etc/systemd/system/multi-user.target.wants/KYTO3_5.service")),
              "/usr/lib/systemd/system/KYTO3_5.service");
    EXPECT_EQ(Unit("KYTO3_5.service.d/account.conf"), "[Service]\nUser=root\n");
    ASSERT_EQ(m_Root.Run("-Unregister").status, 0);
    EXPECT_FALSE(std::filesystem::exists(m_Root.Path("/etc/systemd/system/KYTO3_5.service.d")));
    EXPECT_TRUE(std::filesystem::exists(m_Root.Path("/usr/lib/systemd/system/KYTO3_5.service")));

    std::string other = PrivateRoot::InstalledUnitText();
    other.replace(other.find("/usr/sbin/KytoService"), 21, "/opt/other/KytoService");
    Vorsk::Testing::WriteFile(m_Root.Path("/usr/lib/systemd/system/KYTO3_5.service"), other);
    const Snapshot before = m_Root.Take();
    const Outcome refused = m_Root.Run("-Register -Verbose");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, "The service KYTO3_5 is already registered (" +
                                  m_Root.Path("/usr/lib/systemd/system/KYTO3_5.service") +
                                  ", which runs /opt/other/KytoService). Unregister it first with -Unregister.\n");
    EXPECT_EQ(Differences(before, m_Root.Take()), "");
}

TEST_F(RegistrationTest, AnAccountThatCannotBeTheServicesWritesNothing)
{
    const Snapshot before = m_Root.Take();
    for (const char* bad : {"kyt-no-such-user", "'bob\nExecStartPre=/bin/sh'", "'two words'", "'otherhost\\bob'"}) {
        const Outcome refused = m_Root.Run(std::string("-Register -User ") + bad + " pwd -Verbose");
        EXPECT_EQ(refused.status, 1) << bad;
        EXPECT_NE(refused.errors, "") << bad;
        EXPECT_EQ(Differences(before, m_Root.Take()), "") << bad;
    }
    // A group is no service account.
    EXPECT_NE(ErrorOf([] { GrantServiceLogonRight(u"BUILTIN\\Administrators"); }), "no error");
    EXPECT_EQ(ErrorOf([] { GrantServiceLogonRight(u"root"); }), "no error");
}

// Into a folder of its own: the registry files, the definitions, the unit
// (which reads its registry from the folder), the account's file and the
// alias, all in the folder; no account made, systemd left alone.
TEST_F(RegistrationTest, IntoAFolderOfItsOwn)
{
    m_Root.Replace("systemd-sysusers", "echo \"$*\" >> '" + m_Root.Beside("sysusers-calls") + "'\n");
    ::unsetenv("KYTO_ROOT");
    const std::string folder = m_Root.Beside("own");
    const Snapshot machine = m_Root.Take();
    const Outcome registered = m_Root.Run("-Register -Registry '" + folder + "' -Verbose");
    ASSERT_EQ(registered.status, 0) << registered.errors;
    EXPECT_EQ(Differences(machine, m_Root.Take()), "");
    EXPECT_FALSE(std::filesystem::exists(m_Root.Beside("sysusers-calls")));
    EXPECT_EQ(m_Root.Calls(), "");
    const std::string unit = Vorsk::Testing::ReadFile(folder + "/KYTO3_5.service");
    EXPECT_NE(unit.find("\nExecStart=\"" + m_Root.Program() + "\" \"-Service\" \"--\" \"-Registry\" \"" + folder +
                        "\"\n"),
              std::string::npos)
        << unit;
    EXPECT_EQ(LinkTarget(folder + "/kyto.service"), "KYTO3_5.service");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/KYTO3_5.conf"));
    EXPECT_EQ(Vorsk::Testing::ReadFile(folder + "/Instance/Defaults.xml"),
              Vorsk::Testing::ReadFile(m_Root.Path("/usr/share/kyto/Instance/Defaults.xml")));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/Instance/default/StopWords.txt"));
    if (HasProgram("systemd-analyze")) {
        EXPECT_EQ(std::system(("systemd-analyze verify '" + folder + "/KYTO3_5.service' >/dev/null 2>&1").c_str()), 0)
            << Vorsk::Testing::CommandOutput("systemd-analyze verify '" + folder + "/KYTO3_5.service' 2>&1");
    }
    ::setenv("KYTO_REGISTRY_DIR", folder.c_str(), 1);
    EXPECT_EQ(Value(BASE + "\\Install", u"InstallationPath"), folder);
    EXPECT_EQ(Value(BASE + "\\Install", u"CoreDumpPath"), folder + "/CoreDumps");
    ::unsetenv("KYTO_REGISTRY_DIR");

    EXPECT_EQ(m_Root.Run("-Register -Registry '" + folder + "'").status, 1);
    const Outcome removed = m_Root.Run("-Unregister -Registry '" + folder + "' -Verbose");
    EXPECT_EQ(removed.status, 0) << removed.errors;
    Snapshot left = TakeSnapshot(folder);
    left.erase("/HKEY_LOCAL_MACHINE.reg");
    left.erase("/.lock");
    EXPECT_EQ(Differences({}, left), "");
    EXPECT_EQ(HiveKeys(folder + "/HKEY_LOCAL_MACHINE.reg"), "");
    EXPECT_EQ(m_Root.Calls(), "");
}

// Control against a stateful systemctl stand-in: the machine's folders
// are the root's, named one by one (below a root of its own nothing runs).
TEST_F(RegistrationTest, StartStopAndRemoval)
{
    const std::string state = m_Root.Beside("state");
    std::filesystem::create_directory(state);
    m_Root.Replace("systemctl", STATEFUL_SYSTEMCTL);
    m_Root.Replace("systemd-sysusers", "exit 0\n");
    ::setenv("KYTO_TEST_SYSTEMCTL_STATE", state.c_str(), 1);
    ::unsetenv("KYTO_ROOT");
    ::setenv("KYTO_SYSTEMD_UNIT_DIR", m_Root.Path("/etc/systemd/system").c_str(), 1);
    ::setenv("KYTO_SYSUSERS_DIR", m_Root.Path("/etc/sysusers.d").c_str(), 1);
    ::setenv("KYTO_REGISTRY_DIR", m_Root.Path("/etc/kyto/registry").c_str(), 1);
    const auto error = [&](const std::string& arguments) { return m_Root.Run(arguments + " -Verbose").errors; };
    const auto calls = [&] { return Vorsk::Testing::ReadFile(state + "/calls"); };

    EXPECT_EQ(error("-Stop"), "The service is not registered.\n");
    EXPECT_EQ(error("-Start"), "The service is not registered.\n");
    EXPECT_EQ(error("-Unregister"), "The service is not registered.\n");

    ASSERT_EQ(m_Root.Run("-Register -Instance sales").status, 0);
    EXPECT_EQ(error("-Stop -Instance sales"), "The service is not running.\n");
    Vorsk::Testing::WriteFile(state + "/refuse", "");
    EXPECT_EQ(error("-Start -Instance sales"),
              "The service could not be started. (Failed to start KYTO3_5_sales.service: Unit "
              "KYTO3_5_sales.service is masked.)\n");
    std::filesystem::remove(state + "/refuse");
    EXPECT_EQ(error("-Start -Instance sales"), "");
    EXPECT_EQ(Vorsk::Testing::ReadFile(state + "/KYTO3_5_sales.service"), "active\n");
    EXPECT_NE(calls().find("start --no-block KYTO3_5_sales.service\n"), std::string::npos) << calls();

    // Stopping waits until the service has stopped.
    EXPECT_EQ(error("-Stop -Instance sales"), "");
    EXPECT_NE(calls().find("stop --no-block KYTO3_5_sales.service\nis-active KYTO3_5_sales.service\n"
                           "is-active KYTO3_5_sales.service\n"),
              std::string::npos)
        << calls();

    // Removing a running service stops it first.
    Vorsk::Testing::WriteFile(state + "/KYTO3_5_sales.service", "active\n");
    Vorsk::Testing::WriteFile(state + "/calls", "");
    EXPECT_EQ(error("-Unregister -Instance sales"), "");
    EXPECT_EQ(calls().find("stop --no-block KYTO3_5_sales.service\n"),
              std::string("is-active KYTO3_5_sales.service\nis-active KYTO3_5_sales.service\n").size())
        << calls();
    EXPECT_FALSE(std::filesystem::exists(m_Root.Path("/etc/systemd/system/KYTO3_5_sales.service")));
    EXPECT_FALSE(std::filesystem::exists(m_Root.Path("/etc/sysusers.d/KYTO3_5_sales.conf")));
    EXPECT_EQ(error("-Unregister -Instance sales"), "The service is not registered.\n");
    ::unsetenv("KYTO_TEST_SYSTEMCTL_STATE");
}

// A unit folder named by KYTO_SYSTEMD_UNIT_DIR that is missing or takes no
// files.
TEST(RegistrationManagerTest, AManagerThatCannotBeOpened)
{
    PrivateRoot root;
    ::setenv("KYTO_SYSTEMD_UNIT_DIR", root.Beside("missing").c_str(), 1);
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { RegisterKytoService(SERVICE, DISPLAY, DESCRIPTION, u"default", u"", u"", false); },
             [&] { StartKytoService(SERVICE, u"default"); }, [&] { StopKytoService(SERVICE, u"default"); },
             [&] { UnregisterKytoService(SERVICE, u"default"); }, [&] { IsKytoServiceRunning(SERVICE, u"default"); }})
        EXPECT_EQ(ErrorOf(call), "The service control manager cannot be opened (No such file or directory).");
    if (::geteuid() != 0) {
        const std::string units = root.Beside("units");
        std::filesystem::create_directory(units);
        ::setenv("KYTO_SYSTEMD_UNIT_DIR", units.c_str(), 1);
        ASSERT_EQ(::chmod(units.c_str(), 0555), 0);
        EXPECT_EQ(ErrorOf([&] { RegisterKytoService(SERVICE, DISPLAY, DESCRIPTION, u"default", u"", u"", false); }),
                  "The service control manager cannot be opened (Permission denied).");
        EXPECT_FALSE(IsKytoServiceRunning(SERVICE, u"default"));
        ::chmod(units.c_str(), 0755);
    }
}

} // namespace KytoServiceNS::Testing
