#pragma once
// Helpers of the toolbar's tests: registry hives in a scratch folder of the
// test's own, and contracts that throw.

#include <ZorvoExplorerToolbar/Toolbar_Config.h>

#include <Pavex/PavexContracts.h>
#include <Pavex/PavexRegistryConfigStorage.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ToolbarTesting {

class RegistryFixture : public ::testing::Test {
protected:
    RegistryFixture() : m_Contracts(&Pavex::ThrowingContractHandler)
    {
        ::setenv("KYTO_REGISTRY_DIR", m_Folder.File("machine").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_Folder.File("config").c_str(), 1);
        CloseSettingsKeys();
    }
    ~RegistryFixture() override
    {
        CloseSettingsKeys();
        ::unsetenv("KYTO_REGISTRY_DIR");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    std::string MachineHiveText() const { return Vorsk::Testing::ReadFile(m_Folder.File("machine/HKEY_LOCAL_MACHINE.reg")); }
    std::string UserHiveText() const
    {
        return Vorsk::Testing::ReadFile(m_Folder.File("config/kyto/registry/HKEY_CURRENT_USER.reg"));
    }

    // The settings keep their keys open between uses: a key left open by
    // an earlier test would still be the earlier test's hive.
    static void CloseSettingsKeys()
    {
        Toolbar::Settings::TToolbarConfig& settings = Toolbar::Settings::ToolbarSettings();
        for (Pavex::TBaseConfigStorage* storage :
             {settings.GlobalSystem().Storage(), settings.System().Storage(), settings.VisualItems().Storage()})
            if (auto* registry = dynamic_cast<Pavex::TPavexRegistryConfigStorage*>(storage))
                registry->Registry().CloseKey();
    }

    Vorsk::Testing::ScratchDirectory m_Folder;

private:
    Pavex::ContractHandlerScope m_Contracts;
};

} // namespace ToolbarTesting
