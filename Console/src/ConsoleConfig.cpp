/*
 * Declares the console's settings as published properties and opens them over the registry.
 * CreateConsoleConfig first has EnsureUserConsoleKey copy the machine's values to a user without a
 * key, and only then builds the storage, so that the section finds the user's key from its first
 * access.
 */
#include "ConsoleConfig.h"

#include <Pavex/PavexClasses.h>
#include <Pavex/PavexRegistry.h>
#include <Pavex/PavexRegistryConfigStorage.h>
#include <Pavex/PavexStrings.h>

#include <vector>

namespace KytoConsole {

using C = TConsoleConfigSection;
using namespace Pavex::Published;

// Each Index is the number the header's accessors pass: AutoScroll() calls GetBoolean(3) and so
// reads the property with Index(3), whose default is on. Change an index in both places.
PAVEX_DEFINE_CLASS_PROPERTIES(
    TConsoleConfigSection,
    Bool<&C::GetBoolean, &C::SetBoolean>("AlwaysOnTop", Pavex::PropOptions().Default(0).Index(0)),
    Integer<&C::GetInteger, &C::SetInteger>("ConsoleMaxLines", Pavex::PropOptions().Default(500).Index(1)),
    String<&C::GetString, &C::SetString>("WindowPos", Pavex::PropOptions().Index(2)),
    Bool<&C::GetBoolean, &C::SetBoolean>("AutoScroll", Pavex::PropOptions().Default(1).Index(3)),
    String<&C::GetString, &C::SetString>("ListViewHeader", Pavex::PropOptions().Index(4)),
    String<&C::GetString, &C::SetString>("Server", Pavex::PropOptions().Index(5)),
    Integer<&C::GetInteger, &C::SetInteger>("UpdateSpeed", Pavex::PropOptions().Default(0).Index(6)))

TConsoleConfigSection::TConsoleConfigSection(Pavex::TBaseConfigStorage* storage)
    : TBaseConfigSection(storage, StaticClass())
{
}

TConsoleConfigSection::~TConsoleConfigSection() = default;

// An existing user key is left as it is, even if it lacks values the machine's key has. When the
// machine has no key either, the user gets an empty one and the result is still true.
bool EnsureUserConsoleKey(const std::string& key)
{
    try {
        Pavex::TPavexRegistry user(Pavex::HKEY_CURRENT_USER, Pavex::KEY_ALL_ACCESS);
        if (user.KeyExists(key))
            return true;
        // The machine's values, as they are (type and bytes).
        struct TValue {
            std::string Name;
            Pavex::TRegistryValueType Type;
            std::vector<unsigned char> Data;
        };
        std::vector<TValue> values;
        Pavex::TPavexRegistry machine(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_READ);
        if (machine.TryOpenKey(key)) {
            Pavex::TStringList names;
            machine.GetValueNames(&names);
            for (std::int32_t i = 0; i < names.Count(); ++i) {
                TValue value{names.Get(i), {}, {}};
                std::uint32_t size = 0;
                // A value that cannot be queried or read is left out; the others are still copied.
                if (!machine.GetValueInfo(value.Name, value.Type, size))
                    continue;
                value.Data.resize(size);
                if (machine.ReadValue(value.Name, value.Data.data(), value.Type, size)) {
                    // The read may set a smaller size than the one asked for; only that many bytes
                    // are kept.
                    value.Data.resize(size);
                    values.push_back(std::move(value));
                }
            }
        }
        // The user's key is created only after the machine's values are collected: an exception
        // while reading them leaves no key behind, and the next call tries again.
        user.OpenKey(key, true);
        for (const TValue& value : values)
            user.WriteValue(value.Name, value.Data.data(), value.Type, static_cast<std::uint32_t>(value.Data.size()));
        return true;
    } catch (const Pavex::EPavexRegistryException&) {
        // A hive that cannot be read or written: the storage falls back as
        // it would without this step.
        return false;
    }
}

std::unique_ptr<TConsoleConfigSection> CreateConsoleConfig(const std::string& key)
{
    // The result is not needed: the storage is opened whether or not the user got a key.
    EnsureUserConsoleKey(key);
    return std::make_unique<TConsoleConfigSection>(new Pavex::TPavexRegistryExConfigStorage(key, false, true));
}

} // namespace KytoConsole
