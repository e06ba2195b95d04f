#pragma once
// Tests of a COM server module (a shared library with the Dll* entry
// points) as a program that does not link it meets it: registered into a
// private machine hive, its classes created through the class registry,
// which loads the module by the path the hive names.

#include <Platform/ComResult.h>
#include <Platform/Registry.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Vorsk::Testing {

// The fixture: each test has a machine hive of its own (KYTO_REGISTRY_DIR)
// and reaches the module at `module`, a path.
class ServerModuleTest : public testing::Test {
protected:
    explicit ServerModuleTest(const char* module) : m_Module(module) {}

    void SetUp() override;
    void TearDown() override;

    // Whether this process has the module loaded.
    bool ModuleLoaded() const;
    // Calls an entry point of the loaded module through a handle of its
    // own; E_FAIL when the module is not loaded or has no such entry.
    Platform::HRESULT CallLoadedModule(const char* name) const;
    // Calls an entry point in a child process, leaving this one without
    // the module; with `clsid`, a class object entry (DllGetClassObject)
    // for that class's factory. The child's result code is its exit status:
    // S_OK, CLASS_E_CLASSNOTAVAILABLE or E_FAIL; E_UNEXPECTED when it did
    // not end normally.
    Platform::HRESULT CallModuleInChild(const char* name, const char* clsid = nullptr) const;

    // The machine hive as the registry store reads it (trusted).
    Platform::RegistryHive Hive() const;
    // Its file's bytes.
    std::string HiveText() const;
    // The text value `name` of `key`, or "(missing)".
    static std::u16string Text(const Platform::RegistryHive& hive, const std::u16string& key,
                               const std::u16string& name = u"");

    ScratchDirectory m_Registry;

private:
    const char* m_Module;
};

} // namespace Vorsk::Testing
