// The registry wrapper over the hive store.

#include "RegistryTestSupport.h"

#include <Pavex/PavexRegistry.h>
#include <Pavex/PavexStreams.h>
#include <Pavex/PavexStrings.h>

#include <Platform/Registry.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace {

using Pavex::EPavexRegistryTypeMismatch;
using Pavex::EPavexRegistryWindowsError;
using Pavex::TPavexRegistry;

// Drives the registry wrapper through creating, reading, writing and deleting, and checks results,
// exception types and exact messages. Each test gets the fixture's scratch hives, builds its own
// keys and reads them back, so no test relies on another's keys. Raw goes below the wrapper and
// hands bytes of a chosen type straight to the store, for values the typed Write calls are not
// used to make. Failures arrive as three exception types: a broken precondition, a value of the
// wrong type, and an error of the store with its code.
class RegistryTest : public PavexTesting::RegistryFixture {
protected:
    // A raw value written through the store itself.
    static void Raw(const char* key, const char16_t* name, std::uint32_t type, std::initializer_list<std::uint8_t> bytes)
    {
        Platform::HKEY handle{};
        // Widened char by char without decoding, so key names passed here must be ASCII.
        const std::u16string wide(key, key + std::char_traits<char>::length(key));
        // A fatal assertion leaves only this helper: the calling test goes on, without the value
        // it asked for.
        ASSERT_EQ(Platform::RegCreateKeyExW(Platform::HKEY_CURRENT_USER, wide.c_str(), 0, Platform::KEY_ALL_ACCESS,
                                            &handle, nullptr),
                  0);
        const std::vector<std::uint8_t> data(bytes);
        // The size is the plain byte count, so texts with an odd length or no terminator can be
        // handed to the store.
        ASSERT_EQ(Platform::RegSetValueExW(handle, name, type, data.data(), static_cast<std::uint32_t>(data.size())), 0);
        Platform::RegCloseKey(handle);
    }
};

// Names resolve against the open key, or against the root when they begin with a backslash or no
// key is open. KeyPath shows the result, always without that backslash.
TEST_F(RegistryTest, RelativeAndAbsoluteNames)
{
    TPavexRegistry registry(Pavex::HKEY_CURRENT_USER, Pavex::KEY_ALL_ACCESS);
    EXPECT_FALSE(registry.KeyOpen());
    registry.OpenKey("Software\\Test", true);
    EXPECT_EQ(registry.KeyPath(), "Software\\Test");
    // Relative to the open key.
    registry.OpenKey("Sub", true);
    EXPECT_EQ(registry.KeyPath(), "Software\\Test\\Sub");
    // Absolute: from the root, without the backslash.
    registry.OpenKey("\\Sub", true);
    EXPECT_EQ(registry.KeyPath(), "Sub");
    EXPECT_TRUE(registry.KeyExists("\\Software\\Test\\Sub"));
    // Shows that the absolute "\Sub" was created at the root and not below the key that was open
    // at that moment.
    EXPECT_FALSE(registry.KeyExists("\\Software\\Test\\Sub\\Sub"));
    registry.CloseKey();
    EXPECT_EQ(registry.KeyPath(), "");
    // Missing without create: code 2.
    try {
        registry.OpenKey("Software\\Missing", false);
        ADD_FAILURE() << "no error for a missing key";
    } catch (const EPavexRegistryWindowsError& e) {
        EXPECT_EQ(e.Error(), 2);
        EXPECT_STREQ(e.what(), "Registry Windows error (ErrorCode: 2)");
    }
    // TryOpenKey reports the same missing key by its result instead of an exception, and leaves no
    // key open.
    EXPECT_FALSE(registry.TryOpenKey("Software\\Missing"));
    EXPECT_FALSE(registry.KeyOpen());
    EXPECT_TRUE(registry.TryOpenKey("Software\\Test"));
    EXPECT_EQ(registry.KeyPath(), "Software\\Test");
    PAVEX_EXPECT_THROW_TEXT(registry.OpenKey("Software\\", false), Pavex::EPavexAssertionFailed,
                            "PRE: key name doesn't end with a backslash");
    // An empty name is refused in combination with the create flag.
    PAVEX_EXPECT_THROW_TEXT(registry.OpenKey("", true), Pavex::EPavexAssertionFailed,
                            "PRE: (AKeyName <> '') or not ACanCreate");
}

// Size is judged before type. "Short" holds 4 bytes, which fit an int32, so the call gets as far
// as the type and reports rtString. "Long" holds 6 bytes, so it fails with ERANGE and its type is
// never reported.
TEST_F(RegistryTest, IntegersAreStrictlyTyped)
{
    Raw("T", u"Short", Platform::REG_SZ, {'a', 0, 0, 0});
    Raw("T", u"Long", Platform::REG_SZ, {'a', 0, 'b', 0, 0, 0});
    TPavexRegistry registry(Pavex::HKEY_CURRENT_USER, Pavex::KEY_ALL_ACCESS);
    registry.OpenKey("T", false);
    std::int32_t value = 0;
    PAVEX_EXPECT_THROW_TEXT(registry.ReadInteger("Short", value), EPavexRegistryTypeMismatch,
                            "Registry value type mismatch (Actual type: rtString)");
    try {
        registry.ReadInteger("Long", value);
        ADD_FAILURE() << "no error for a value larger than 4 bytes";
    } catch (const EPavexRegistryWindowsError& e) {
        EXPECT_EQ(e.Error(), ERANGE);
    }
    // A missing value is no error: the result is false, and nothing is thrown.
    EXPECT_FALSE(registry.ReadInteger("Missing", value));
    registry.WriteInteger("Number", -42);
    ASSERT_TRUE(registry.ReadInteger("Number", value));
    EXPECT_EQ(value, -42);
    registry.WriteBool("Yes", true);
    EXPECT_TRUE(registry.ReadBoolDef("Yes", false));
    EXPECT_TRUE(registry.ReadBoolDef("Missing", true));
    // 2 to the power of 40 does not fit in 32 bits, so a value cut to its lower half would come
    // back as 0.
    registry.WriteInt64("Big", 1LL << 40);
    std::int64_t big = 0;
    ASSERT_TRUE(registry.ReadInt64("Big", big));
    EXPECT_EQ(big, 1LL << 40);
    // No widening: a 32-bit integer is refused by the 64-bit read, although its value would fit.
    PAVEX_EXPECT_THROW_TEXT(registry.ReadInt64("Number", big), EPavexRegistryTypeMismatch,
                            "Registry value type mismatch (Actual type: rtInteger)");
}

TEST_F(RegistryTest, StringsExpandOnlyWhenAsked)
{
    ::setenv("PAVEX_REGISTRY_HOME", "/home/reg", 1);
    TPavexRegistry registry(Pavex::HKEY_CURRENT_USER, Pavex::KEY_ALL_ACCESS);
    registry.OpenKey("T", true);
    registry.WriteExpandString("Path", "%PAVEX_REGISTRY_HOME%/x");
    // The last two bytes are one character in UTF-8. It becomes a single UTF-16 unit in the store
    // and must come back as the same two bytes.
    registry.WriteString("Plain", "caf\xc3\xa9");
    registry.WriteInteger("Number", 1);
    std::string text;
    // The stored text keeps its variable. Expansion happens on reading, and only when the last
    // argument asks for it, so one value gives two different texts.
    ASSERT_TRUE(registry.ReadString("Path", text, false));
    EXPECT_EQ(text, "%PAVEX_REGISTRY_HOME%/x");
    ASSERT_TRUE(registry.ReadString("Path", text, true));
    EXPECT_EQ(text, "/home/reg/x");
    ASSERT_TRUE(registry.ReadString("Plain", text, true));
    EXPECT_EQ(text, "caf\xc3\xa9");
    PAVEX_EXPECT_THROW_TEXT(registry.ReadString("Number", text), EPavexRegistryTypeMismatch,
                            "Registry value type mismatch (Actual type: rtInteger)");
    EXPECT_FALSE(registry.ReadString("Missing", text));
    // The result still says that the value is missing, while the output already holds the default.
    // Callers can use the text without testing the result.
    EXPECT_FALSE(registry.ReadStringDef("Missing", "fallback", text));
    EXPECT_EQ(text, "fallback");
    Pavex::TRegistryValueType type{};
    std::uint32_t size = 0;
    ASSERT_TRUE(registry.GetValueInfo("Plain", type, size));
    EXPECT_EQ(type, Pavex::TRegistryValueType::rtString);
    // The size counts bytes and includes the terminator: (4 + 1) * 2 = 10.
    EXPECT_EQ(size, 10u);  // four UTF-16 units and the terminator
}

// A stored text ends at its first zero unit or at its size, whichever comes first. "Open" has 4
// bytes and no zero, giving "ab". "Odd" has 3 bytes, and the half unit at the end is dropped,
// giving "a". "Inner" has a zero as its second unit, so the "b" behind it is not read.
TEST_F(RegistryTest, ATextWithoutTerminatorIsCutAtItsSize)
{
    Raw("T", u"Open", Platform::REG_SZ, {'a', 0, 'b', 0});
    Raw("T", u"Odd", Platform::REG_SZ, {'a', 0, 'b'});
    Raw("T", u"Inner", Platform::REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0});
    // Query access is enough here, because Raw wrote the values through a handle of its own.
    TPavexRegistry registry(Pavex::HKEY_CURRENT_USER, Pavex::KEY_QUERY_VALUE);
    registry.OpenKey("T", false);
    std::string text;
    ASSERT_TRUE(registry.ReadString("Open", text));
    EXPECT_EQ(text, "ab");
    ASSERT_TRUE(registry.ReadString("Odd", text));
    EXPECT_EQ(text, "a");
    ASSERT_TRUE(registry.ReadString("Inner", text));
    EXPECT_EQ(text, "a");
}

TEST_F(RegistryTest, KeysAreCreatedOnceAndDeletedDepthFirst)
{
    TPavexRegistry registry(Pavex::HKEY_CURRENT_USER, Pavex::KEY_ALL_ACCESS);
    // The result tells whether the key is new: true the first time, false when it already exists.
    // The missing parents "A" and "A\B" are made on the way, and the created key is not left open.
    EXPECT_TRUE(registry.CreateKey("A\\B\\C"));
    EXPECT_FALSE(registry.CreateKey("A\\B\\C"));
    EXPECT_FALSE(registry.KeyOpen());
    registry.CreateKey("A\\B\\D");
    registry.CreateKey("A\\E");
    // Opens the innermost key, so that the following delete has to remove the tree around the
    // wrapper's own current key.
    registry.OpenKey("A\\B\\C", false);
    registry.WriteString("V", "x");
    EXPECT_TRUE(registry.DeleteKey("\\A"));
    // The current key lay inside: closed first.
    EXPECT_FALSE(registry.KeyOpen());
    EXPECT_FALSE(registry.KeyExists("A"));
    // Deleting a key that is already gone is reported by the result, not by an exception.
    EXPECT_FALSE(registry.DeleteKey("A"));
    registry.OpenKey("X", true);
    EXPECT_FALSE(registry.HasSubKeys());
    // Relative to the open "X". Created at the root instead, "Y" would leave HasSubKeys false.
    registry.CreateKey("Y");
    EXPECT_TRUE(registry.HasSubKeys());
    Pavex::TRegistryKeyInfo info;
    registry.GetKeyInfo(info);
    EXPECT_EQ(info.NumSubKeys, 1u);
    registry.CloseKey();
    PAVEX_EXPECT_THROW_TEXT(registry.HasSubKeys(), Pavex::EPavexAssertionFailed, "PRE: KeyOpen");
    // An empty name would mean the root itself, which must not be deleted.
    PAVEX_EXPECT_THROW_TEXT(registry.DeleteKey(""), Pavex::EPavexAssertionFailed,
                            "PRE: key name doesn't point to a root key");
}

TEST_F(RegistryTest, ValueNamesStreamsAndDeletion)
{
    TPavexRegistry registry(Pavex::HKEY_CURRENT_USER, Pavex::KEY_ALL_ACCESS);
    registry.OpenKey("T", true);
    registry.WriteString("One", "1");
    registry.WriteInteger("Two", 2);
    Pavex::TMemoryStream bytes;
    bytes.WriteBuffer("\x01\x02\x03", 3);
    registry.WriteBinaryStream("Three", &bytes, false);
    Pavex::TStringList names;
    registry.GetValueNames(&names);
    // Names come in the order in which the values were written, not sorted.
    EXPECT_EQ(names.CommaText(), "One,Two,Three");
    Pavex::TMemoryStream read;
    ASSERT_TRUE(registry.ReadBinaryStream("Three", &read));
    // The bytes contain no zero, so comparing with a C string covers all three of them.
    EXPECT_EQ(read.DataString(), "\x01\x02\x03");
    Pavex::TMemoryStream other;
    PAVEX_EXPECT_THROW_TEXT(registry.ReadBinaryStream("One", &other), EPavexRegistryTypeMismatch,
                            "Registry value type mismatch (Actual type: rtString)");
    EXPECT_TRUE(registry.DeleteValue("One"));
    // The second delete finds nothing and says so by its result.
    EXPECT_FALSE(registry.DeleteValue("One"));
    // The type is checked as a precondition, so a value of unknown type raises the contract error
    // and not one of the store.
    PAVEX_EXPECT_THROW_TEXT(registry.WriteValue("Bad", "x", Pavex::TRegistryValueType::rtUnknown, 1),
                            Pavex::EPavexAssertionFailed, "PRE: AValueType <> rtUnknown");
}

TEST_F(RegistryTest, RefusedAccessIsAnError)
{
    TPavexRegistry writer(Pavex::HKEY_CURRENT_USER, Pavex::KEY_ALL_ACCESS);
    // The writer has to create "T" first, since the reader opens it without the create flag.
    writer.OpenKey("T", true);
    TPavexRegistry reader(Pavex::HKEY_CURRENT_USER, Pavex::KEY_QUERY_VALUE);
    reader.OpenKey("T", false);
    try {
        reader.WriteString("V", "x");
        ADD_FAILURE() << "a write through a key opened for reading";
    } catch (const EPavexRegistryWindowsError& e) {
        // Opening for query succeeded. The refusal comes only with the write, as the store's own
        // code.
        EXPECT_EQ(e.Error(), EACCES);
    }
    // A new access mask closes the key.
    reader.SetAccess(Pavex::KEY_ALL_ACCESS);
    EXPECT_FALSE(reader.KeyOpen());
    // The store has no users' root.
    TPavexRegistry users(Pavex::HKEY_USERS, Pavex::KEY_QUERY_VALUE);
    try {
        users.OpenKey("X", false);
        ADD_FAILURE() << "HKEY_USERS opened";
    } catch (const EPavexRegistryWindowsError& e) {
        EXPECT_EQ(e.Error(), EOPNOTSUPP);
    }
}

TEST_F(RegistryTest, RootNamesAndApplicationPaths)
{
    EXPECT_EQ(Pavex::RootKeyName(Pavex::HKEY_CLASSES_ROOT), "HKEY_CLASSES_ROOT");
    EXPECT_EQ(Pavex::RootKeyName(Pavex::HKEY_CURRENT_USER), "HKEY_CURRENT_USER");
    EXPECT_EQ(Pavex::RootKeyName(Pavex::HKEY_LOCAL_MACHINE), "HKEY_LOCAL_MACHINE");
    EXPECT_EQ(Pavex::RootKeyName(Pavex::HKEY_USERS), "HKEY_USERS");
    EXPECT_EQ(Pavex::RootKeyName(Pavex::HKEY_PERFORMANCE_DATA), "HKEY_PERFORMANCE_DATA");
    EXPECT_EQ(Pavex::RootKeyName(Pavex::HKEY_CURRENT_CONFIG), "HKEY_CURRENT_CONFIG");
    EXPECT_EQ(Pavex::RootKeyName(Pavex::HKEY_DYN_DATA), "HKEY_DYN_DATA");
    // A handle that is none of the known roots gets a fixed name instead of an error.
    EXPECT_EQ(Pavex::RootKeyName(Pavex::HKEY{0x1234}), "UNKNOWN");

    EXPECT_EQ(Pavex::GetAppPath("kyto.exe"), "");
    TPavexRegistry machine(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_ALL_ACCESS);
    machine.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\kyto.exe", true);
    // The empty name addresses the key's default value, which is where GetAppPath looks for the
    // program's path.
    machine.WriteString("", "/opt/kyto/bin/kyto");
    EXPECT_EQ(Pavex::GetAppPath("kyto.exe"), "/opt/kyto/bin/kyto");
    // Key names are matched without regard to case.
    EXPECT_EQ(Pavex::GetAppPath("KYTO.EXE"), "/opt/kyto/bin/kyto");
    // Replaces the text with an integer under the same name. GetAppPath then answers an empty
    // path, as for a missing key, and lets no type mismatch out.
    machine.WriteInteger("", 5);
    EXPECT_EQ(Pavex::GetAppPath("kyto.exe"), "");
}

} // namespace
