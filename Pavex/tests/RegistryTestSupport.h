/*
 * Points both registry roots at a scratch folder through environment variables, set before a
 * test's body runs and removed after it, and reads the resulting hive files back as text.
 */
#pragma once
// Hives of a test in a scratch folder of their own.

#include "PavexTestSupport.h"

#include <VorskTestSupport.h>

#include <cstdlib>
#include <string>

namespace PavexTesting {

class RegistryFixture : public ThrowingContracts {
protected:
    RegistryFixture()
    {
        ::setenv("KYTO_REGISTRY_DIR", m_Folder.File("machine").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_Folder.File("config").c_str(), 1);
    }
    ~RegistryFixture() override
    {
        ::unsetenv("KYTO_REGISTRY_DIR");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    std::string MachineHiveText() const { return Vorsk::Testing::ReadFile(m_Folder.File("machine/HKEY_LOCAL_MACHINE.reg")); }
    std::string UserHiveText() const
    {
        return Vorsk::Testing::ReadFile(m_Folder.File("config/kyto/registry/HKEY_CURRENT_USER.reg"));
    }

    // Outlives the destructor's body, so the variables are unset before the folder object is
    // destroyed.
    Vorsk::Testing::ScratchDirectory m_Folder;
};

} // namespace PavexTesting
