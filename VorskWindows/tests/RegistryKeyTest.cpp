// Registry keys and values over the hive files, for both name types: roots
// and modes, full names, values and their errors, enumeration and deletion.

#include <VorskWindows/VorskRegistry.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace VorskWindows::RegistryKeyTesting {

// An ASCII text in the key's character type.
template <class T>
std::basic_string<T> S(const char* ascii)
{
    return std::basic_string<T>(ascii, ascii + std::char_traits<char>::length(ascii));
}

// The text of the exception `action` raises.
template <class Action>
std::string RegistryErrorText(Action&& action)
{
    try {
        action();
    } catch (const RegistryException& error) {
        return error.WhatUtf8();
    }
    return "(no exception)";
}

template <class T>
class RegistryKeyTest : public ::testing::Test {
protected:
    using Key = RegKeyT<T>;
    using String = std::basic_string<T>;
    using Ptr = Vorsk::SmartPtr<Key>;

    void SetUp() override
    {
        setenv("KYTO_REGISTRY_DIR", m_Folder.File("machine").c_str(), 1);
        setenv("XDG_CONFIG_HOME", m_Folder.File("config").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("KYTO_REGISTRY_DIR");
        unsetenv("XDG_CONFIG_HOME");
    }

    static Ptr Make(const char* fullPath, typename Key::KEY_CONSTRUCTION_MODE mode = Key::OPEN_OR_CREATE)
    {
        return Key::Create(S<T>(fullPath), mode);
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
};

using NameTypes = ::testing::Types<char, char16_t>;
TYPED_TEST_SUITE(RegistryKeyTest, NameTypes);

TYPED_TEST(RegistryKeyTest, RootsModesAndFullNames)
{
    using Key = typename TestFixture::Key;
    using T = TypeParam;
    // Opening a missing key fails in both open modes; creating makes it.
    for (auto mode : {Key::OPEN_READ_ONLY, Key::OPEN_READ_WRITE})
        EXPECT_EQ(RegistryErrorText([&] { this->Make("HKEY_LOCAL_MACHINE\\Soft\\A", mode); }),
                  "No such file or directory: Soft\\A");
    auto made = this->Make("HKEY_LOCAL_MACHINE\\Soft\\A");
    ASSERT_FALSE(made.IsNull());
    EXPECT_EQ(made->NbRef(), 1);
    made->CreateDWORDValue(S<T>("kept"), 5);
    auto again = this->Make("HKEY_LOCAL_MACHINE\\Soft\\A", Key::OPEN_OR_CREATE);
    EXPECT_EQ(std::uint32_t(again->GetDWORDValue(S<T>("kept"))), 5u);
    EXPECT_EQ(again->KeyName(), S<T>("Soft\\A"));
    EXPECT_EQ(again->FullKeyName(), S<T>("Soft\\A"));

    // Full paths: each root name exactly, nothing else.
    struct PathCase {
        const char* path;
        const char* error;  // null: opens
    };
    const PathCase paths[] = {
        {"HKEY_CLASSES_ROOT\\Kyto.Test", nullptr},
        {"HKEY_CURRENT_CONFIG\\System", nullptr},
        {"HKEY_CURRENT_USER\\Software\\Kyto", nullptr},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Zorvo", nullptr},
        {"", "The registry key path is invalid for \"\"."},
        {"HKEY_LOCAL_MACHINE", "The registry key path is invalid for HKEY_LOCAL_MACHINE."},
        {"hkey_local_machine\\Soft", "The root system key \"hkey_local_machine\" is invalid."},
        {"HKEY_USERS\\Soft", "The root system key \"HKEY_USERS\" is invalid."},
    };
    for (const PathCase& c : paths) {
        const std::string text = RegistryErrorText([&] { this->Make(c.path); });
        EXPECT_EQ(text, c.error != nullptr ? c.error : "(no exception)") << c.path;
    }
    // The classes root is the machine's SOFTWARE\Classes.
    EXPECT_NO_THROW(this->Make("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Kyto.Test", Key::OPEN_READ_ONLY));

    // A root and a lone backslash: the root itself, under an empty name.
    auto root = this->Make("HKEY_LOCAL_MACHINE\\", Key::OPEN_READ_ONLY);
    EXPECT_TRUE(root->KeyName().empty());
    EXPECT_TRUE(root->FullKeyName().empty());

    // Full names by standard root.
    struct RootCase {
        std::int32_t root;
        const char* fullName;
    };
    const RootCase roots[] = {
        {Key::CLASSES_ROOT, "HKEY_CLASSES_ROOT\\P"},     {Key::CURRENT_CONFIG, "HKEY_CURRENT_CONFIG\\P"},
        {Key::CURRENT_USER, "HKEY_CURRENT_USER\\P"},     {Key::LOCAL_MACHINE, "HKEY_LOCAL_MACHINE\\P"},
        {7, "\\P"},
    };
    for (const RootCase& c : roots) {
        auto key = Key::Create(static_cast<typename Key::STD_PARENT>(c.root), S<T>("P"), Key::OPEN_OR_CREATE);
        EXPECT_EQ(key->FullKeyName(), S<T>(c.fullName));
        auto sub = Key::Create(key, S<T>("Q"), Key::OPEN_OR_CREATE);
        EXPECT_EQ(sub->FullKeyName(), S<T>(c.fullName) + S<T>("\\Q"));
    }
    // Any other root is the classes root.
    EXPECT_NO_THROW(this->Make("HKEY_CLASSES_ROOT\\P", Key::OPEN_READ_ONLY));
    // Under the performance root every full name begins with a backslash,
    // and nothing opens.
    EXPECT_EQ(RegistryErrorText([&] { Key::Create(Key::PERFORMANCE_DATA, S<T>("P\\Q"), Key::OPEN_READ_ONLY); }),
              "Operation not supported: \\P\\Q");
    // A sub-key of a key made from a full path has no root text.
    auto sub = Key::Create(again, S<T>("Sub"), Key::OPEN_OR_CREATE);
    EXPECT_EQ(sub->FullKeyName(), S<T>("Soft\\A\\Sub"));
    EXPECT_EQ(RegistryErrorText([&] { Key::Create(again, S<T>("Missing"), Key::OPEN_READ_ONLY); }),
              "No such file or directory: Soft\\A\\Missing");

    // A sub-key keeps its parent, and its handle, alive.
    made.Reset();
    EXPECT_EQ(again->NbRef(), 2);
    again.Reset();
    sub->CreateDWORDValue(S<T>("n"), 1);
    EXPECT_EQ(std::uint32_t(sub->GetDWORDValue(S<T>("n"))), 1u);
}

TYPED_TEST(RegistryKeyTest, ValuesAndTheirErrors)
{
    using Key = typename TestFixture::Key;
    using T = TypeParam;
    auto key = this->Make("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zorvo\\Kyto\\3.50");
    std::string text = key->CreateStringValue(S<T>("Path"), "/var/lib/kyto");
    EXPECT_EQ(text, "/var/lib/kyto");
    key->CreateWStringValue(S<T>("Wide"), u"caf\u00E9");
    EXPECT_EQ(std::string(key->GetStringValue(S<T>("wide"))), "caf\xE9");
    key->CreateDWORDValue(S<T>("Count"), 0xDEADBEEF);
    EXPECT_EQ(std::uint32_t(key->GetDWORDValue(S<T>("COUNT"))), 0xDEADBEEFu);
    Vorsk::ByteStreamBuf bytes;
    const std::uint8_t four[] = {1, 2, 3, 4};
    bytes.Put(four, 4);
    key->CreateBinaryValue(S<T>("Blob"), bytes);
    // Assigning through a proxy writes at once.
    auto value = key->GetStringValue(S<T>(""));
    value = std::string("default");
    EXPECT_EQ(std::string(key->GetStringValue(S<T>(""))), "default");
    value = std::u16string(u"wide default");
    EXPECT_EQ(std::string(value), "wide default");
    EXPECT_EQ(value.GetName(), "");
    EXPECT_EQ(key->GetDWORDValue(S<T>("Count")).GetWName(), u"Count");

    EXPECT_EQ(key->GetValueType(S<T>("Path")), Key::STRING_VALUE);
    EXPECT_EQ(key->GetValueType(S<T>("Count")), Key::DWORD_VALUE);
    EXPECT_EQ(key->GetValueType(S<T>("Blob")), Key::BINARY_VALUE);
    EXPECT_TRUE(key->ValueExists(S<T>("blob")));
    EXPECT_FALSE(key->ValueExists(S<T>("none")));

    // Values the proxies cannot read, written through the platform's calls.
    const std::uint8_t expandable[] = {'%', 0, 'x', 0, 0, 0};
    const std::uint8_t unterminated[] = {'a', 0, 'b', 0, 'c', 0};
    ASSERT_EQ(Platform::RegSetValueExW(key->KeyHandle(), u"Expand", Platform::REG_EXPAND_SZ, expandable, 6), 0);
    ASSERT_EQ(Platform::RegSetValueExW(key->KeyHandle(), u"Multi", Platform::REG_MULTI_SZ, expandable, 6), 0);
    ASSERT_EQ(Platform::RegSetValueExW(key->KeyHandle(), u"Short", Platform::REG_SZ, unterminated, 6), 0);
    ASSERT_EQ(Platform::RegSetValueExW(key->KeyHandle(), u"Empty", Platform::REG_SZ, nullptr, 0), 0);
    const std::string full = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zorvo\\Kyto\\3.50";
    struct ReadCase {
        const char* name;
        bool asNumber;
        const char* expected;
    };
    const ReadCase reads[] = {
        {"Missing", false, "The value \"Missing\" does not exist in SOFTWARE\\Zorvo\\Kyto\\3.50."},
        {"Missing", true, "The value \"Missing\" does not exist in SOFTWARE\\Zorvo\\Kyto\\3.50."},
        {"Expand", false, "The registry key datatype is not supported for key SOFTWARE\\Zorvo\\Kyto\\3.50/Expand."},
        {"Blob", true, "The registry key datatype is not supported for key SOFTWARE\\Zorvo\\Kyto\\3.50/Blob."},
        {"Count", false, "The registry key datatype is not supported for key SOFTWARE\\Zorvo\\Kyto\\3.50/Count."},
        {"Short", false, "ab"},  // a text without its terminator loses its last character
        {"Empty", false, ""},
    };
    for (const ReadCase& c : reads) {
        std::string got;
        try {
            got = c.asNumber ? std::to_string(std::uint32_t(key->GetDWORDValue(S<T>(c.name))))
                             : std::string(key->GetStringValue(S<T>(c.name)));
        } catch (const RegistryException& error) {
            got = error.WhatUtf8();
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
    EXPECT_EQ(RegistryErrorText([&] { key->GetValueType(S<T>("Multi")); }),
              "The registry key datatype is not supported for key SOFTWARE\\Zorvo\\Kyto\\3.50/Multi.");

    // The default value shows as the empty-parameter text.
    key->DeleteValue(S<T>(""));
    EXPECT_EQ(RegistryErrorText([&] { static_cast<void>(std::string(key->GetStringValue(S<T>("")))); }),
              "The value \"\"\"\" does not exist in SOFTWARE\\Zorvo\\Kyto\\3.50.");
    EXPECT_EQ(RegistryErrorText([&] { key->DeleteValue(S<T>("Missing")); }), "No such file or directory: Missing");

    // A write refused by a key opened for reading.
    auto readOnly = Key::Create(S<T>(full.c_str()), Key::OPEN_READ_ONLY);
    EXPECT_EQ(RegistryErrorText([&] { readOnly->CreateDWORDValue(S<T>("N"), 1); }),
              "Permission denied: SOFTWARE\\Zorvo\\Kyto\\3.50\\N");
    EXPECT_EQ(RegistryErrorText([&] { readOnly->GetStringValue(S<T>("N")) = std::string("x"); }),
              "Permission denied: SOFTWARE\\Zorvo\\Kyto\\3.50\\N");
    EXPECT_EQ(RegistryErrorText([&] { readOnly->CreateDWORDValue(S<T>(""), 1); }),
              "Permission denied: SOFTWARE\\Zorvo\\Kyto\\3.50");

    // Thrown again through its base, the exception keeps its class.
    try {
        key->GetStringValue(S<T>("Missing")).operator std::string();
        FAIL();
    } catch (const Vorsk::BaseException& error) {
        EXPECT_THROW(error.Throw(), RegistryException);
    }
}

TYPED_TEST(RegistryKeyTest, LongNamesAreCutInMessages)
{
    using T = TypeParam;
    std::string path = "HKEY_LOCAL_MACHINE";
    for (int i = 0; i < 5; ++i)
        path += "\\" + std::string(250, char('a' + i));
    auto key = this->Make(path.c_str());
    const std::string text =
        RegistryErrorText([&] { static_cast<void>(std::string(key->GetStringValue(S<T>("v")))); });
    const std::string fullName = path.substr(path.find('\\') + 1);
    ASSERT_GT(fullName.size(), 1024u);
    // Narrow names are cut to 1024 characters; wide ones stay whole.
    const std::size_t kept = sizeof(T) == 1 ? 1024 : fullName.size();
    EXPECT_EQ(text, "The value \"v\" does not exist in " + fullName.substr(0, kept) + ".");
}

TYPED_TEST(RegistryKeyTest, EnumerationAndDeletion)
{
    using Key = typename TestFixture::Key;
    using String = typename TestFixture::String;
    using T = TypeParam;
    auto key = this->Make("HKEY_CURRENT_USER\\Tree");
    for (const char* name : {"a", "B", "c"})
        key->CreateDWORDValue(S<T>(name), 1);
    for (const char* name : {"b", "A", "C"}) {
        auto child = Key::Create(key, S<T>(name), Key::OPEN_OR_CREATE);
        child->CreateDWORDValue(S<T>("v"), 1);
        for (const char* grandchild : {"x", "y"})
            Key::Create(child, S<T>(grandchild), Key::OPEN_OR_CREATE);
    }
    // Appended after what the list holds, in falling index order: values in
    // the order written, sub-keys without regard to case.
    std::vector<String> names{S<T>("keep")};
    key->GetValuesNames(names);
    EXPECT_EQ(names, (std::vector<String>{S<T>("keep"), S<T>("c"), S<T>("B"), S<T>("a")}));
    names.clear();
    key->GetSubKeysNames(names);
    EXPECT_EQ(names, (std::vector<String>{S<T>("C"), S<T>("b"), S<T>("A")}));

    auto leaf = this->Make("HKEY_CURRENT_USER\\Tree\\A\\x", Key::OPEN_READ_WRITE);
    EXPECT_NO_THROW(leaf->DeleteAllSubKeys());
    auto middle = this->Make("HKEY_CURRENT_USER\\Tree\\A", Key::OPEN_READ_WRITE);
    middle->DeleteAllSubKeys();
    names.clear();
    middle->GetSubKeysNames(names);
    EXPECT_TRUE(names.empty());
    names.clear();
    middle->GetValuesNames(names);
    EXPECT_EQ(names, std::vector<String>{S<T>("v")});
    middle->DeleteAllValues();
    names.clear();
    middle->GetValuesNames(names);
    EXPECT_TRUE(names.empty());

    // The three levels go, children first; the object stays, over a key
    // that is gone.
    key->Delete();
    EXPECT_EQ(RegistryErrorText([&] { this->Make("HKEY_CURRENT_USER\\Tree", Key::OPEN_READ_ONLY); }),
              "No such file or directory: Tree");
    EXPECT_EQ(RegistryErrorText([&] {
                  std::vector<String> gone;
                  key->GetValuesNames(gone);
              }),
              "Stale file handle");
    // Every name "exists" on a deleted key, since the query fails otherwise.
    EXPECT_TRUE(key->ValueExists(S<T>("anything")));
    EXPECT_EQ(RegistryErrorText([&] { key->GetValueType(S<T>("a")); }), "Stale file handle: a");
    EXPECT_EQ(RegistryErrorText([&] { key->CreateDWORDValue(S<T>("a"), 1); }), "Stale file handle: Tree\\a");
    // Deleting it again fails at the first step, the listing of sub-keys.
    EXPECT_EQ(RegistryErrorText([&] { key->Delete(); }), "Stale file handle");
    // A root cannot be deleted.
    auto root = this->Make("HKEY_CURRENT_USER\\", Key::OPEN_READ_WRITE);
    EXPECT_EQ(RegistryErrorText([&] { root->Delete(); }), "Permission denied: ");
}

} // namespace VorskWindows::RegistryKeyTesting
