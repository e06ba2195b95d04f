// Registration and control of the service: the names of a registration,
// the unit it writes (checked by systemd-analyze where it exists), updates,
// accounts, and start, stop and removal against a systemctl stand-in that
// keeps each unit's state in a file.

#include "KytoService.h"

#include <VorskSecurity/VorskSecurityExceptions.h>

#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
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

// A systemctl that answers from "<state folder>/<unit>" (no file:
// inactive) and logs its calls to "<state folder>/calls". Stopping leaves
// the unit deactivating for one more question; a file "refuse" makes
// starts fail the way systemctl reports it.
const char FAKE_SYSTEMCTL[] = R"(#!/bin/sh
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

std::string Program()
{
    std::string path(4096, '\0');
    path.resize(static_cast<std::size_t>(::readlink("/proc/self/exe", path.data(), path.size())));
    return path;
}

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

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Units = m_Folder.File("units");
        m_State = m_Folder.File("state");
        ASSERT_EQ(::mkdir(m_Units.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(m_State.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(m_Folder.File("bin").c_str(), 0755), 0);
        m_Folder.Create("bin/systemctl", FAKE_SYSTEMCTL);
        ASSERT_EQ(::chmod(m_Folder.File("bin/systemctl").c_str(), 0755), 0);
        m_Path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        ::setenv("PATH", (m_Folder.File("bin") + ":" + m_Path).c_str(), 1);
        ::setenv("KYTO_TEST_SYSTEMCTL_STATE", m_State.c_str(), 1);
        ::setenv("KYTO_SYSTEMD_UNIT_DIR", m_Units.c_str(), 1);
    }
    void TearDown() override
    {
        ::setenv("PATH", m_Path.c_str(), 1);
        ::unsetenv("KYTO_TEST_SYSTEMCTL_STATE");
        ::unsetenv("KYTO_SYSTEMD_UNIT_DIR");
    }

    void Register(const std::u16string& instance, const std::u16string& user = u"", bool automatic = false)
    {
        RegisterKytoService(SERVICE, DISPLAY, DESCRIPTION, instance, user, u"secret", automatic);
    }
    std::string Unit(const std::string& name) const { return Vorsk::Testing::ReadFile(m_Units + "/" + name); }
    std::string Calls() const { return Vorsk::Testing::ReadFile(m_State + "/calls"); }
    void SetState(const std::string& unit, const std::string& state) const
    {
        Vorsk::Testing::WriteFile(m_State + "/" + unit, state + "\n");
    }
    bool Enabled(const std::string& unit) const
    {
        struct stat status;
        return ::lstat((m_Units + "/multi-user.target.wants/" + unit).c_str(), &status) == 0;
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::string m_Units;
    std::string m_State;
    std::string m_Path;
};

TEST_F(RegistrationTest, NamesOfARegistration)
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

TEST_F(RegistrationTest, UnitsOfTwoInstances)
{
    Register(u"Default");
    Register(u"sales");
    for (const auto& [unit, display, command] :
         {std::tuple<std::string, std::string, std::string>{"KYTO3_5.service", "Zorvo Kyto 3.5",
                                                            "\"" + Program() + "\" \"-Service\""},
          {"KYTO3_5_sales.service", "Zorvo Kyto 3.5 [sales]",
           "\"" + Program() + "\" \"-Service\" \"-instance\" \"sales\""}}) {
        const std::string text = Unit(unit);
        for (const std::string& line :
             {"# " + Platform::NarrowToUtf8(DESCRIPTION), "Description=" + display, "ExecStart=" + command,
              std::string("Type=notify"), std::string("After=systemd-journald-dev-log.socket"),
              std::string("Wants=systemd-journald-dev-log.socket"), std::string("RuntimeDirectory=kyto"),
              std::string("StateDirectory=kyto")})
            EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
        // Root, manual start; the password is nowhere.
        EXPECT_EQ(text.find("User="), std::string::npos) << text;
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
        EXPECT_FALSE(Enabled(unit));
        if (std::system("command -v systemd-analyze >/dev/null 2>&1") == 0) {
            EXPECT_EQ(std::system(("systemd-analyze verify '" + m_Units + "/" + unit + "' >/dev/null 2>&1").c_str()),
                      0)
                << unit;
        }
    }
    // The conversion modules' account, declared beside each unit.
    EXPECT_EQ(Unit("KYTO3_5.conf"), "# The system accounts of the Kyto service.\n"
                                    "u kyto-convert - \"Kyto document conversion\"\n");
    EXPECT_EQ(Unit("KYTO3_5_sales.conf"), Unit("KYTO3_5.conf"));
}

TEST_F(RegistrationTest, RegisteringAgainUpdatesTheUnit)
{
    // A registration of another program, started by hand.
    Vorsk::Testing::WriteFile(m_Units + "/KYTO3_5.service",
                              "[Unit]\nDescription=Old\n\n[Service]\nExecStart=/old/KytoService -Service\n");
    Register(u"default", u"root", true);
    std::string text = Unit("KYTO3_5.service");
    EXPECT_NE(text.find("\nDescription=Zorvo Kyto 3.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExecStart=\"" + Program() + "\" \"-Service\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nUser=root\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("/old/"), std::string::npos) << text;
    EXPECT_TRUE(Enabled("KYTO3_5.service"));
    char target[4096] = {};
    ASSERT_GT(::readlink((m_Units + "/multi-user.target.wants/KYTO3_5.service").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), m_Units + "/KYTO3_5.service");

    // Again: manual start, root, the account given as this computer's.
    Register(u"default", u".\\root", false);
    EXPECT_NE(Unit("KYTO3_5.service").find("\nUser=root\n"), std::string::npos);
    EXPECT_FALSE(Enabled("KYTO3_5.service"));
    Register(u"default");
    EXPECT_EQ(Unit("KYTO3_5.service").find("User="), std::string::npos);
}

TEST_F(RegistrationTest, AnUnknownAccountIsReportedAfterTheUnitIsWritten)
{
    const std::string unknown = ErrorOf([&] { Register(u"default", u"kyt-no-such-user"); });
    const std::string expected = ErrorOf([] { GrantServiceLogonRight(u"kyt-no-such-user"); });
    EXPECT_NE(expected, "no error");
    EXPECT_EQ(unknown, expected);
    EXPECT_NE(Unit("KYTO3_5.service").find("\nUser=kyt-no-such-user\n"), std::string::npos);
    try {
        Register(u"default", u"kyt-no-such-user");
        FAIL();
    } catch (const VorskSecurity::SecurityInvalidUserOrGroup&) {
    }

    // A name that cannot stand in the unit writes nothing.
    ASSERT_EQ(::unlink((m_Units + "/KYTO3_5.service").c_str()), 0);
    for (const char16_t* bad : {u"bob\nExecStartPre=/bin/sh", u"two words", u"otherhost\\bob"})
        EXPECT_THROW(Register(u"default", bad), VorskSecurity::SecurityInvalidUserOrGroup);
    EXPECT_EQ(::access((m_Units + "/KYTO3_5.service").c_str(), F_OK), -1);
    // A group is no service account.
    EXPECT_THROW(GrantServiceLogonRight(u"BUILTIN\\Administrators"), VorskSecurity::SecurityInvalidUserOrGroup);
    EXPECT_NO_THROW(GrantServiceLogonRight(u"root"));
}

TEST_F(RegistrationTest, StartStopAndRemoval)
{
    EXPECT_EQ(ErrorOf([&] { StopKytoService(SERVICE, u"default"); }), "The service is not registered.");
    EXPECT_EQ(ErrorOf([&] { StartKytoService(SERVICE, u"default"); }), "The service is not registered.");
    EXPECT_EQ(ErrorOf([&] { UnregisterKytoService(SERVICE, u"default"); }), "The service is not registered.");
    EXPECT_FALSE(IsKytoServiceRunning(SERVICE, u"default"));

    Register(u"sales");
    EXPECT_FALSE(IsKytoServiceRunning(SERVICE, u"sales"));
    EXPECT_EQ(ErrorOf([&] { StopKytoService(SERVICE, u"sales"); }), "The service is not running.");

    Vorsk::Testing::WriteFile(m_State + "/refuse", "");
    EXPECT_EQ(ErrorOf([&] { StartKytoService(SERVICE, u"sales"); }),
              "The service could not be started. (Failed to start KYTO3_5_sales.service: Unit "
              "KYTO3_5_sales.service is masked.)");
    ASSERT_EQ(::unlink((m_State + "/refuse").c_str()), 0);
    StartKytoService(SERVICE, u"sales");
    EXPECT_TRUE(IsKytoServiceRunning(SERVICE, u"sales"));
    EXPECT_NE(Calls().find("start --no-block KYTO3_5_sales.service\n"), std::string::npos) << Calls();

    // Stopping waits until the service has stopped.
    StopKytoService(SERVICE, u"sales");
    EXPECT_FALSE(IsKytoServiceRunning(SERVICE, u"sales"));
    EXPECT_NE(Calls().find("stop --no-block KYTO3_5_sales.service\nis-active KYTO3_5_sales.service\n"
                           "is-active KYTO3_5_sales.service\n"),
              std::string::npos)
        << Calls();

    // Removing a running service stops it first.
    SetState("KYTO3_5_sales.service", "active");
    Vorsk::Testing::WriteFile(m_State + "/calls", "");
    UnregisterKytoService(SERVICE, u"sales");
    EXPECT_EQ(Calls().find("stop --no-block KYTO3_5_sales.service\n"),
              std::string("is-active KYTO3_5_sales.service\nis-active KYTO3_5_sales.service\n").size())
        << Calls();
    EXPECT_NE(Vorsk::Testing::ReadFile(m_State + "/KYTO3_5_sales.service"), "active\n");
    EXPECT_EQ(::access((m_Units + "/KYTO3_5_sales.service").c_str(), F_OK), -1);
    EXPECT_EQ(::access((m_Units + "/KYTO3_5_sales.conf").c_str(), F_OK), -1);
    EXPECT_EQ(ErrorOf([&] { UnregisterKytoService(SERVICE, u"sales"); }), "The service is not registered.");
}

TEST_F(RegistrationTest, AManagerThatCannotBeOpened)
{
    ::setenv("KYTO_SYSTEMD_UNIT_DIR", m_Folder.File("missing").c_str(), 1);
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { Register(u"default"); }, [&] { StartKytoService(SERVICE, u"default"); },
             [&] { StopKytoService(SERVICE, u"default"); }, [&] { UnregisterKytoService(SERVICE, u"default"); },
             [&] { IsKytoServiceRunning(SERVICE, u"default"); }})
        EXPECT_EQ(ErrorOf(call), "The service control manager cannot be opened (No such file or directory).");
    // A folder that takes no files refuses registrations only.
    ::setenv("KYTO_SYSTEMD_UNIT_DIR", m_Units.c_str(), 1);
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(m_Units.c_str(), 0555), 0);
        EXPECT_EQ(ErrorOf([&] { Register(u"default"); }),
                  "The service control manager cannot be opened (Permission denied).");
        EXPECT_FALSE(IsKytoServiceRunning(SERVICE, u"default"));
        ::chmod(m_Units.c_str(), 0755);
    }
}

} // namespace KytoServiceNS::Testing
