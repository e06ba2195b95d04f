// The machine root and the machine paths below it: the unit and
// sysusers.d folders and the machine registry, and the registry folder a
// run takes for itself.

#include <Platform/MachineRoot.h>
#include <Platform/Registry.h>
#include <Platform/ServiceControl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The variables of the machine paths, cleared for the test and put back.
class MachineRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only variables that are set are remembered, so TearDown can tell unset from empty. The
        // value is copied into a string, because the pointer from getenv need not outlive the
        // unsetenv below.
        for (const char* name : NAMES)
            if (const char* value = std::getenv(name))
                m_Saved[name] = value;
        for (const char* name : NAMES)
            ::unsetenv(name);
    }
    // Runs after a failed assertion too, so a test may stop halfway without leaving its paths to
    // the next one.
    void TearDown() override
    {
        // The folder a run takes for itself is not an environment variable, so clearing those
        // would not undo it. An empty name lets it go.
        Platform::RegistryStore::SetMachineHiveFolder("");
        // Clears all the names before restoring: a variable the test set but which was unset
        // before has no saved value to overwrite it.
        for (const char* name : NAMES)
            ::unsetenv(name);
        for (const auto& [name, value] : m_Saved)
            ::setenv(name.c_str(), value.c_str(), 1);
    }

    // Saving, clearing and restoring all run over this list. A variable that a test sets must be
    // named here, or it leaks into the tests that follow.
    static constexpr const char* NAMES[] = {"KYTO_ROOT", "KYTO_REGISTRY_DIR", "KYTO_SYSTEMD_UNIT_DIR",
                                            "KYTO_SYSUSERS_DIR"};
    std::map<std::string, std::string> m_Saved;
};

TEST_F(MachineRootTest, PathsBelowTheRoot)
{
    // The root as given, and the paths it gives and takes back.
    for (const auto& [root, machine, path, below, seen] : std::vector<std::tuple<const char*, std::string, std::string,
                                                                                 std::string, std::string>>{
             {nullptr, "", "/etc/kyto", "/etc/kyto", "/etc/kyto"},
             {"/", "", "/etc/kyto", "/etc/kyto", "/etc/kyto"},
             {"relative/root", "", "/etc/kyto", "/etc/kyto", "/etc/kyto"},
             {"/tmp/root//", "/tmp/root", "/etc/kyto", "/tmp/root/etc/kyto", "/etc/kyto"},
         }) {
        // A null root stands for the unset variable, so it needs a text of its own here and
        // unsetenv instead of setenv below.
        SCOPED_TRACE(root == nullptr ? "unset" : root);
        if (root != nullptr)
            ::setenv("KYTO_ROOT", root, 1);
        else
            ::unsetenv("KYTO_ROOT");
        // The root comes back without its trailing slashes: "/tmp/root//" gives "/tmp/root", so a
        // machine path can simply follow it. "/" and a relative path count as no root and give an
        // empty string.
        EXPECT_EQ(Platform::MachineRoot(), machine);
        EXPECT_EQ(Platform::InMachineRoot(path), below);
        // Goes back the other way: what InMachineRoot made of the path must turn into the path
        // again.
        EXPECT_EQ(Platform::SeenFromMachineRoot(below), seen);
    }
    ::setenv("KYTO_ROOT", "/tmp/root", 1);
    // Only what lies below the root is seen from it.
    EXPECT_EQ(Platform::SeenFromMachineRoot("/tmp/root"), "/");
    // Starts with the same letters as the root but is not below it. A comparison of bare prefixes
    // would wrongly cut it to "ed/etc"; the root must end at a slash or at the end of the path.
    EXPECT_EQ(Platform::SeenFromMachineRoot("/tmp/rooted/etc"), "/tmp/rooted/etc");
    EXPECT_EQ(Platform::SeenFromMachineRoot("/usr/sbin/KytoService"), "/usr/sbin/KytoService");
}

TEST_F(MachineRootTest, TheMachineFoldersFollowTheRootUnlessNamed)
{
    // SetUp cleared the variables, so these are the built-in places.
    EXPECT_EQ(Platform::ServiceUnitDirectory(), "/etc/systemd/system");
    EXPECT_EQ(Platform::SysusersDirectory(), "/etc/sysusers.d");
    EXPECT_EQ(Platform::RegistryStore::MachineHivePath(), "/etc/kyto/registry/HKEY_LOCAL_MACHINE.reg");
    ::setenv("KYTO_ROOT", "/tmp/root", 1);
    EXPECT_EQ(Platform::ServiceUnitDirectory(), "/tmp/root/etc/systemd/system");
    EXPECT_EQ(Platform::SysusersDirectory(), "/tmp/root/etc/sysusers.d");
    EXPECT_EQ(Platform::RegistryStore::MachineHivePath(), "/tmp/root/etc/kyto/registry/HKEY_LOCAL_MACHINE.reg");
    EXPECT_EQ(Platform::RegistryStore::ConfigHivePath(), "/tmp/root/etc/kyto/registry/HKEY_CURRENT_CONFIG.reg");
    // Named folders hold over the root.
    ::setenv("KYTO_SYSTEMD_UNIT_DIR", "/srv/units", 1);
    ::setenv("KYTO_REGISTRY_DIR", "/srv/registry", 1);
    EXPECT_EQ(Platform::ServiceUnitDirectory(), "/srv/units");
    // KYTO_SYSUSERS_DIR is not set here. The sysusers.d folder then follows the named unit folder,
    // not the root, which would give /tmp/root/etc/sysusers.d.
    EXPECT_EQ(Platform::SysusersDirectory(), "/srv/units");
    EXPECT_EQ(Platform::RegistryStore::MachineHivePath(), "/srv/registry/HKEY_LOCAL_MACHINE.reg");
    // And the folder a run takes for itself over both, until it lets go.
    Platform::RegistryStore::SetMachineHiveFolder("/home/me/kyto");
    EXPECT_EQ(Platform::RegistryStore::MachineHiveFolder(), "/home/me/kyto");
    EXPECT_EQ(Platform::RegistryStore::MachineHivePath(), "/home/me/kyto/HKEY_LOCAL_MACHINE.reg");
    Platform::RegistryStore::SetMachineHiveFolder("");
    // Letting go falls back one step only, to KYTO_REGISTRY_DIR, which is still set and still
    // holds over the root.
    EXPECT_EQ(Platform::RegistryStore::MachineHiveFolder(), "/srv/registry");
}

TEST_F(MachineRootTest, AUnitWithItsAlias)
{
    Platform::ServiceUnit unit;
    unit.name = "KYTO3_5";
    unit.description = "Zorvo Kyto 3.5";
    unit.command = {"/usr/sbin/KytoService", "-Service"};
    unit.aliases = {"kyto.service"};
    // The unit must be valid to begin with, so that each refusal below can come only from the
    // alias.
    EXPECT_TRUE(Platform::IsValidServiceUnit(unit));
    const std::string text = Platform::FormatServiceUnit(unit);
    // Compares from [Install] to the end of the text, so the alias must be the last line and
    // nothing may follow it.
    EXPECT_EQ(text.substr(text.find("[Install]")), "[Install]\nWantedBy=multi-user.target\nAlias=kyto.service\n");
    // In turn: no .service ending, a space, a line break that would add a line of its own to the
    // unit file, and an empty name.
    for (const char* bad : {"kyto", "ky to.service", "kyto.service\nExecStartPre=/bin/sh", ""}) {
        unit.aliases = {bad};
        EXPECT_FALSE(Platform::IsValidServiceUnit(unit)) << bad;
    }
}

} // namespace
