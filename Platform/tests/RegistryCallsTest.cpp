// The registry calls over the hive files: roots, access, stale handles,
// narrow and wide names, and writers that die or race.

#include <Platform/Registry.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace RegistryCallsTesting {

using namespace Platform;

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lays the text out as registry string data: each unit low byte first, then a two-byte null unless
// `terminator` is false. With it u"zeta" gives 4 * 2 + 2 = 10 bytes; u"abc" without it gives 6.
std::vector<std::uint8_t> Utf16Bytes(std::u16string_view text, bool terminator = true)
{
    std::vector<std::uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    if (terminator)
        bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// Every hive of the test in a folder of its own.
class RegistryCallsTest : public ::testing::Test {
protected:
    // The store takes its hive paths from these variables, so they are set before a test's first
    // registry call. Processes that a test forks inherit them and so work on the same files.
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

    // Makes or opens the key and hands the open handle to the caller, who closes it. The check is
    // an EXPECT because an ASSERT can only stand in a function that returns void.
    static HKEY Create(HKEY parent, const char16_t* name, REGSAM access = KEY_READ | KEY_WRITE | KEY_DELETE)
    {
        HKEY key{};
        std::uint32_t disposition = 0;
        EXPECT_EQ(RegCreateKeyExW(parent, name, 0, access, &key, &disposition), 0);
        return key;
    }
    // Reads a value through the wide query and puts its bytes together as UTF-16, low byte first.
    // The type is not checked, and a value above 512 bytes fails the query.
    static std::u16string Text(HKEY key, const char16_t* name)
    {
        std::uint8_t data[512];
        std::uint32_t size = sizeof data;
        std::uint32_t type = 0;
        EXPECT_EQ(RegQueryValueExW(key, name, &type, data, &size), 0);
        std::u16string text;
        for (std::uint32_t i = 0; i + 1 < size; i += 2)
            text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
        // One closing null at most is taken off: the 10 bytes of "zeta" make 5 units and come back
        // as 4, while text stored without a null keeps its last character.
        if (!text.empty() && text.back() == u'\0')
            text.pop_back();
        return text;
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
};

TEST_F(RegistryCallsTest, KeysValuesAndTheirOrder)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Zorvo\\Kyto");
    // Each value holds its own name as text, so the sizes differ: 10, 12, 8 and 2 bytes. The empty
    // name is the key's default value.
    for (const char16_t* name : {u"zeta", u"Alpha", u"mid", u""}) {
        const auto bytes = Utf16Bytes(name);
        ASSERT_EQ(RegSetValueExW(key, name, REG_SZ, bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);
    }
    const std::uint32_t number = 0x2A;
    // Written under another spelling, this replaces "Alpha": the value stays second and keeps that
    // name, but its type becomes REG_DWORD and its data shrinks from 12 to 4 bytes, which leaves
    // "zeta" with the longest data below.
    ASSERT_EQ(RegSetValueExW(key, u"ALPHA", REG_DWORD, reinterpret_cast<const std::uint8_t*>(&number), 4), 0);
    // Closing a handle leaves the key in place. The names are made out of order and in mixed case;
    // a sort by code unit would put "C" (0x43) before "a" (0x61).
    for (const char16_t* name : {u"b", u"C", u"a"})
        RegCloseKey(Create(key, name));

    // Values in the order first written (a replaced one keeps its place and
    // first name), sub-keys without regard to case.
    std::vector<std::u16string> values;
    std::vector<std::uint32_t> types;
    char16_t name[64];
    for (std::uint32_t i = 0;; ++i) {
        // In, the length is the room in the buffer; out, it is the name's length without its null.
        // It has to be set afresh for each index, since the call overwrites it.
        std::uint32_t length = 64;
        std::uint32_t type = 0;
        const LSTATUS status = RegEnumValueW(key, i, name, &length, &type, nullptr, nullptr);
        if (status == ENODATA)
            break;
        ASSERT_EQ(status, 0);
        values.emplace_back(name, length);
        types.push_back(type);
    }
    EXPECT_EQ(values, (std::vector<std::u16string>{u"zeta", u"Alpha", u"mid", u""}));
    EXPECT_EQ(types, (std::vector<std::uint32_t>{REG_SZ, REG_DWORD, REG_SZ, REG_SZ}));
    std::vector<std::u16string> keys;
    for (std::uint32_t i = 0;; ++i) {
        std::uint32_t length = 64;
        const LSTATUS status = RegEnumKeyExW(key, i, name, &length);
        if (status == ENODATA)
            break;
        ASSERT_EQ(status, 0);
        keys.emplace_back(name, length);
    }
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"a", u"b", u"C"}));

    std::uint32_t subKeys = 0, longestKey = 0, count = 0, longestName = 0, longestData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, &subKeys, &longestKey, &count, &longestName, &longestData), 0);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(longestKey, 1u);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(longestName, 5u);
    EXPECT_EQ(longestData, 10u);  // "zeta" and its null

    // A buffer too small is refused with the size needed.
    std::uint8_t small[2];
    std::uint32_t size = sizeof small;
    EXPECT_EQ(RegQueryValueExW(key, u"ZETA", nullptr, small, &size), ERANGE);
    EXPECT_EQ(size, 10u);
    // Four units hold "zeta" but not the null after it, so the room must be at least 5.
    std::uint32_t shortName = 4;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &shortName, nullptr, nullptr, nullptr), ERANGE);
    EXPECT_EQ(Text(key, u"MID"), u"mid");

    // The same key through a second handle, by another spelling.
    HKEY again{};
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\ZORVO\\kyto\\", 0, KEY_READ, &again), 0);
    EXPECT_EQ(Text(again, u"zeta"), u"zeta");
    // The delete goes through `key` and shows through `again`: a handle does not keep a snapshot
    // of the values from when it was opened.
    EXPECT_EQ(RegDeleteValueW(key, u"Zeta"), 0);
    EXPECT_EQ(RegQueryValueExW(again, u"zeta", nullptr, nullptr, nullptr), ENOENT);
    EXPECT_EQ(RegDeleteValueW(key, u"zeta"), ENOENT);
    EXPECT_EQ(RegCloseKey(again), 0);
    EXPECT_EQ(RegCloseKey(again), EBADF);
    EXPECT_EQ(RegCloseKey(key), 0);
}

TEST_F(RegistryCallsTest, NarrowCallsSpeakWindows1252)
{
    HKEY key{};
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Caf\xE9", 0, KEY_ALL_ACCESS, &key, nullptr), 0);
    // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so the check
    // for U+20AC below tells the two apart.
    const std::string euro = "\x80 10";
    // The size counts the null: 4 characters and 1 make 5 bytes, which are stored as 10.
    ASSERT_EQ(RegSetValueExA(key, "Pr\xE9sent", REG_SZ, reinterpret_cast<const std::uint8_t*>(euro.c_str()),
                             static_cast<std::uint32_t>(euro.size() + 1)),
              0);
    // Stored as UTF-16, read back narrow as it was written.
    EXPECT_EQ(Text(key, u"PR\u00C9SENT"), u"\u20AC 10");
    char data[16] = {};
    std::uint32_t size = sizeof data;
    ASSERT_EQ(RegQueryValueExA(key, "pr\xE9sent", nullptr, reinterpret_cast<std::uint8_t*>(data), &size), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_STREQ(data, "\x80 10");
    char name[16];
    std::uint32_t length = sizeof name;
    HKEY user{};
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, &user), 0);
    ASSERT_EQ(RegEnumKeyExA(user, 0, name, &length), 0);
    EXPECT_EQ(std::string(name, length), "Caf\xE9");
    // A character the code page lacks reads back as '?'.
    const auto omega = Utf16Bytes(u"\u03A9");
    ASSERT_EQ(RegSetValueExW(key, u"\u03A9", REG_SZ, omega.data(), static_cast<std::uint32_t>(omega.size())), 0);
    // Both sizes were overwritten by earlier calls and must hold the full room again. Index 1 is
    // the new value, as values are listed in the order first written.
    length = sizeof name;
    size = sizeof data;
    ASSERT_EQ(RegEnumValueA(key, 1, name, &length, nullptr, reinterpret_cast<std::uint8_t*>(data), &size), 0);
    EXPECT_EQ(std::string(name, length), "?");
    EXPECT_STREQ(data, "?");
    RegCloseKey(user);
    RegCloseKey(key);

    // The user's hive is private to the user.
    struct stat status;
    const std::string hive = RegistryStore::UserHivePath();
    ASSERT_EQ(stat(hive.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(hive.substr(0, hive.rfind('/')).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(RegistryCallsTest, ValuesKeepTheirTypeAndBytes)
{
    HKEY key = Create(HKEY_CURRENT_CONFIG, u"System");
    const auto unterminated = Utf16Bytes(u"abc", false);
    const auto expandable = Utf16Bytes(u"%TEMP%\\x");
    // The explicit length of 8 keeps the embedded nulls; without it the text would end after
    // "one". The units are 3 + 1 + 3 + 1, and the null that Utf16Bytes adds is the second one that
    // ends the list.
    const auto multi = Utf16Bytes(std::u16string(u"one\0two\0", 8));
    const std::uint8_t odd[] = {1, 2, 3};
    ASSERT_EQ(RegSetValueExW(key, u"Short", REG_SZ, unterminated.data(), 6), 0);
    ASSERT_EQ(RegSetValueExW(key, u"Path", REG_EXPAND_SZ, expandable.data(),
                             static_cast<std::uint32_t>(expandable.size())),
              0);
    ASSERT_EQ(RegSetValueExW(key, u"List", REG_MULTI_SZ, multi.data(), static_cast<std::uint32_t>(multi.size())), 0);
    // Three bytes are too few for a REG_DWORD, yet the call takes them as they are. The file then
    // shows them as hex(4), not in the dword form, which stands for a whole number.
    ASSERT_EQ(RegSetValueExW(key, u"Odd", REG_DWORD, odd, 3), 0);
    ASSERT_EQ(RegSetValueExW(key, u"Empty", REG_SZ, nullptr, 0), 0);
    RegCloseKey(key);

    const std::string text = FileText(RegistryStore::ConfigHivePath());
    // The number in brackets is the value's type, here REG_SZ, followed by the raw bytes. So a
    // string that lacks its null stays distinct from one that has it.
    EXPECT_NE(text.find("\"Short\"=hex(1):61,00,62,00,63,00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Path\"=hex(2):"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Odd\"=hex(4):01,02,03\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Empty\"=hex(1):\n"), std::string::npos) << text;

    // Read back by a fresh reader of the file, byte for byte.
    RegistryHive hive;
    ASSERT_EQ(RegistryStore::Read(RegistryStore::ConfigHivePath(), hive), 0);
    RegistryValue value;
    ASSERT_TRUE(hive.GetValue(u"system", u"short", value));
    EXPECT_EQ(value.type, REG_SZ);
    EXPECT_EQ(value.data, unterminated);
    ASSERT_TRUE(hive.GetValue(u"system", u"list", value));
    EXPECT_EQ(value.data, multi);
    ASSERT_TRUE(hive.GetValue(u"system", u"empty", value));
    EXPECT_TRUE(value.data.empty());
    // The narrow read of a text without its null has one byte per unit.
    HKEY read{};
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_CONFIG, "SYSTEM", 0, KEY_READ, &read), 0);
    std::uint32_t size = 0;
    std::uint32_t type = 0;
    // A null buffer asks for the size alone: 6 stored bytes are 3 units and so 3 narrow bytes,
    // with no null counted in.
    ASSERT_EQ(RegQueryValueExA(read, "Short", &type, nullptr, &size), 0);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 3u);
    RegCloseKey(read);
}

TEST_F(RegistryCallsTest, AccessAndStaleHandles)
{
    HKEY writable = Create(HKEY_LOCAL_MACHINE, u"A\\B");
    HKEY readOnly{};
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\B", 0, KEY_READ, &readOnly), 0);
    const std::uint32_t number = 7;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&number);
    // Access belongs to the handle, not to the key: the same write to the same key fails through
    // one handle and succeeds through the other.
    EXPECT_EQ(RegSetValueExW(readOnly, u"n", REG_DWORD, bytes, 4), EACCES);
    EXPECT_EQ(RegSetValueExW(writable, u"n", REG_DWORD, bytes, 4), 0);
    EXPECT_EQ(RegDeleteValueW(readOnly, u"n"), EACCES);
    HKEY child{};
    EXPECT_EQ(RegCreateKeyExW(readOnly, u"New", 0, KEY_READ, &child, nullptr), EACCES);
    RegCloseKey(Create(writable, u"Old"));
    std::uint32_t disposition = 0;
    // A read-only parent is enough here, as "Old" already exists and nothing has to be created.
    ASSERT_EQ(RegCreateKeyExW(readOnly, u"Old", 0, KEY_READ, &child, &disposition), 0);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    // A key with sub-keys stays; a root cannot go.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"A\\B"), ENOTEMPTY);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), EACCES);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"A\\Missing"), ENOENT);
    ASSERT_EQ(RegDeleteKeyW(writable, u"Old"), 0);
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"A\\B"), 0);
    std::uint32_t type = 0;
    for (HKEY gone : {writable, readOnly, child}) {
        EXPECT_EQ(RegQueryValueExW(gone, u"n", &type, nullptr, nullptr), ESTALE);
        // Missing write access is reported ahead of a missing key, so a handle opened for reading
        // answers EACCES even though its key is gone.
        EXPECT_EQ(RegSetValueExW(gone, u"n", REG_DWORD, bytes, 4), gone == writable ? ESTALE : EACCES);
    }
    // Made again under the same name, the key is another one: the old
    // handles stay stale, a new one works.
    HKEY fresh = Create(HKEY_LOCAL_MACHINE, u"A\\B");
    EXPECT_EQ(RegQueryValueExW(writable, u"n", &type, nullptr, nullptr), ESTALE);
    // ENOENT, not ESTALE: the handle is good, but the new key took over none of the old one's
    // values.
    EXPECT_EQ(RegQueryValueExW(fresh, u"n", &type, nullptr, nullptr), ENOENT);
    // A key deleted by another writer of the file turns stale too.
    ASSERT_EQ(RegistryStore::Update(RegistryStore::MachineHivePath(), [](RegistryHive& hive) {
                  return hive.DeleteKey(u"A");
              }),
              0);
    EXPECT_EQ(RegQueryValueExW(fresh, u"n", &type, nullptr, nullptr), ESTALE);
    for (HKEY key : {writable, readOnly, child, fresh})
        EXPECT_EQ(RegCloseKey(key), 0);
}

// The change counter every writer bumps, in the first eight bytes of the
// hive's lock file.
std::uint64_t ChangeCount()
{
    std::uint64_t count = 0;
    std::ifstream in(RegistryStore::MachineHivePath() + ".lock", std::ios::binary);
    in.read(reinterpret_cast<char*>(&count), sizeof count);
    return count;
}

// Replaces the machine hive's file whole, as an editor does.
void ReplaceHive(const RegistryHive& hive)
{
    const std::string path = RegistryStore::MachineHivePath();
    {
        // The inner block closes the stream, and so flushes it, before the rename; otherwise a
        // reader could meet a partly written file. The rename swaps the files in one step and
        // leaves the lock file, and with it the change counter, untouched.
        std::ofstream out(path + ".edit", std::ios::trunc);
        out << hive.Format();
    }
    ASSERT_EQ(rename((path + ".edit").c_str(), path.c_str()), 0);
}

// An open key reads from the hive in memory while no one changed the file:
// a write through these calls, in any process, is seen at once (the change
// counter moved), an edit by another program within the recheck interval.
TEST_F(RegistryCallsTest, OpenKeysSeeOtherWritersChanges)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Shared");
    const auto first = Utf16Bytes(u"first");
    ASSERT_EQ(RegSetValueExW(key, u"v", REG_SZ, first.data(), static_cast<std::uint32_t>(first.size())), 0);
    EXPECT_EQ(Text(key, u"v"), u"first");
    const std::uint64_t count = ChangeCount();
    EXPECT_GT(count, 0u);

    // Another process, with a handle of its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HKEY own{};
        const auto second = Utf16Bytes(u"second");
        const bool written =
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Shared", 0, KEY_WRITE, &own) == 0 &&
            RegSetValueExW(own, u"v", REG_SZ, second.data(), static_cast<std::uint32_t>(second.size())) == 0;
        // _exit ends the child at once; going on from here would run the rest of the test and the
        // fixture's clean-up a second time.
        _exit(written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ChangeCount(), count + 1);
    EXPECT_EQ(Text(key, u"v"), u"second");

    // A writer that bumps the counter right after its file is in place is
    // seen by the very next read (no file write waits for the device here,
    // so the recheck interval has not passed).
    RegistryHive edited;
    edited.SetValue(u"Shared", u"v", RegistryValue::Text(u"counted"));
    ReplaceHive(edited);
    {
        // Opened for both reading and writing, the file keeps its content; for writing alone it
        // would be truncated. Only the first eight bytes are replaced. The child's write left the
        // counter at count + 1, so count + 2 is the next number.
        std::fstream lock(RegistryStore::MachineHivePath() + ".lock", std::ios::in | std::ios::out | std::ios::binary);
        const std::uint64_t bumped = count + 2;
        lock.write(reinterpret_cast<const char*>(&bumped), sizeof bumped);
    }
    EXPECT_EQ(Text(key, u"v"), u"counted");

    // One that does not is seen once the interval has passed.
    edited.SetValue(u"Shared", u"v", RegistryValue::Text(u"edited"));
    ReplaceHive(edited);
    std::u16string seen;
    // Waits 1 ms between tries, so a change that is never seen fails the test after two seconds or
    // a little more, while a seen one ends the loop at once.
    for (int attempt = 0; attempt < 2000 && seen != u"edited"; ++attempt) {
        seen = Text(key, u"v");
        if (seen != u"edited")
            usleep(1000);
    }
    EXPECT_EQ(seen, u"edited");
    RegCloseKey(key);
}

TEST_F(RegistryCallsTest, RootsHandlesAndNames)
{
    // The classes root is the machine hive's SOFTWARE\Classes.
    HKEY progId = Create(HKEY_CLASSES_ROOT, u"Kyto.Thing\\CLSID");
    const auto clsid = Utf16Bytes(u"{00000000-0000-0000-0000-000000000001}");
    ASSERT_EQ(RegSetValueExW(progId, nullptr, REG_SZ, clsid.data(), static_cast<std::uint32_t>(clsid.size())), 0);
    HKEY machine{};
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\Kyto.Thing\\CLSID", 0, KEY_READ, &machine), 0);
    EXPECT_EQ(Text(machine, u""), u"{00000000-0000-0000-0000-000000000001}");
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, nullptr), EACCES);

    HKEY key{};
    // These two roots are known but not supported and answer EOPNOTSUPP, while a number that is
    // neither a root nor an open handle answers EBADF.
    EXPECT_EQ(RegOpenKeyExW(HKEY_PERFORMANCE_DATA, u"x", 0, KEY_READ, &key), EOPNOTSUPP);
    EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, u"x", 0, KEY_READ, &key), EOPNOTSUPP);
    EXPECT_EQ(RegOpenKeyExW(static_cast<HKEY>(12345), u"x", 0, KEY_READ, &key), EBADF);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Missing", 0, KEY_READ, &key), ENOENT);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"x", 1, KEY_READ, &key), EINVAL);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"\\Leading", 0, KEY_READ, &key, nullptr), EINVAL);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Line\nBreak", 0, KEY_READ, &key, nullptr), EINVAL);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, std::u16string(256, u'k').c_str(), 0, KEY_READ, &key, nullptr),
              EINVAL);
    EXPECT_EQ(RegSetValueExW(progId, u"lone\xD800", REG_SZ, clsid.data(), 2), EINVAL);
    EXPECT_EQ(RegEnumKeyExW(progId, 0, nullptr, nullptr), ENODATA);
    RegCloseKey(progId);
    RegCloseKey(machine);

    // A hive that does not parse is reported and left alone.
    {
        // Appending keeps the keys written above, so SOFTWARE is still in the file and the EINVAL
        // below comes from the parse, not from a missing key.
        std::ofstream out(RegistryStore::MachineHivePath(), std::ios::app);
        out << "not a registry line\n";
    }
    const std::string broken = FileText(RegistryStore::MachineHivePath());
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key), EINVAL);
    // Creating a key would normally rewrite the file; here it must fail first, or the keys in the
    // damaged hive could be lost.
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Other", 0, KEY_ALL_ACCESS, &key, nullptr), EINVAL);
    EXPECT_EQ(FileText(RegistryStore::MachineHivePath()), broken);
}

// Writer processes: each sets the pair of values of its own key to the
// same number in one change, and bumps a shared counter.
void WriteForever(int writer, int rounds)
{
    const std::u16string key = u"Writers\\" + std::u16string(1, char16_t(u'0' + writer));
    for (int n = 1; rounds == 0 || n <= rounds; ++n) {
        const int result = RegistryStore::Update(RegistryStore::MachineHivePath(), [&](RegistryHive& hive) {
            hive.SetValue(key, u"First", RegistryValue::Number(static_cast<std::uint32_t>(n)));
            hive.SetValue(key, u"Second", RegistryValue::Number(static_cast<std::uint32_t>(n)));
            // Counting up from the stored total loses nothing only if Update keeps other writers
            // out from its read of the hive until the result is written. Before the first change
            // there is no total and the count starts at 0.
            RegistryValue total;
            std::uint32_t count = 0;
            if (hive.GetValue(u"Writers", u"Total", total))
                total.AsNumber(count);
            hive.SetValue(u"Writers", u"Total", RegistryValue::Number(count + 1));
            return true;
        });
        if (result != 0)
            _exit(2);
        // The same through the calls, one value at a time.
        HKEY handle{};
        // These are changes of their own: a kill may fall between them and the one above, so
        // "Calls" can lag behind "First" and "Second".
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &handle, nullptr) != 0)
            _exit(3);
        const std::uint32_t number = static_cast<std::uint32_t>(n);
        if (RegSetValueExW(handle, u"Calls", REG_DWORD, reinterpret_cast<const std::uint8_t*>(&number), 4) != 0)
            _exit(4);
        RegCloseKey(handle);
    }
    _exit(0);
}

TEST_F(RegistryCallsTest, KilledWritersLeaveWholeHives)
{
    // The fixed seed gives the same waits in each run, from 2,000 to 21,999 microseconds.
    std::mt19937 random(20240601);
    const std::string hivePath = RegistryStore::MachineHivePath();
    for (int round = 0; round < 12; ++round) {
        std::vector<pid_t> writers;
        for (int w = 0; w < 2; ++w) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            // WriteForever never returns, so the child does not go on to fork writers of its own.
            if (child == 0)
                WriteForever(w, 0);
            writers.push_back(child);
        }
        usleep(2000 + random() % 20000);
        for (pid_t child : writers)
            kill(child, SIGKILL);
        // Both writers are reaped before the hive is read, so neither is still writing.
        for (pid_t child : writers) {
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status)) << "writer ended by itself: " << status;
        }
        RegistryHive hive;
        ASSERT_EQ(RegistryStore::Read(hivePath, hive), 0) << FileText(hivePath);
        for (const char16_t* key : {u"Writers\\0", u"Writers\\1"}) {
            RegistryValue first, second;
            // If a writer has not yet completed a change, its values are missing; both numbers
            // then stay 0 and the comparison holds.
            std::uint32_t a = 0, b = 0;
            if (hive.GetValue(key, u"First", first) && hive.GetValue(key, u"Second", second)) {
                first.AsNumber(a);
                second.AsNumber(b);
            }
            EXPECT_EQ(a, b) << "a mixed hive in round " << round;
        }
    }
    // The next writer clears the temporary files of the killed ones.
    ASSERT_EQ(RegistryStore::Update(hivePath, [](RegistryHive&) { return true; }), 0);
    const std::string folder = hivePath.substr(0, hivePath.rfind('/'));
    std::vector<std::string> left;
    if (DIR* directory = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(directory))
            if (std::string(entry->d_name).find(".tmp-") != std::string::npos)
                left.push_back(entry->d_name);
        closedir(directory);
    }
    EXPECT_EQ(left.size(), 0u) << (left.empty() ? std::string() : left.front());
}

TEST_F(RegistryCallsTest, ConcurrentWritersLoseNoUpdate)
{
    constexpr int ROUNDS = 40;
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            WriteForever(w, ROUNDS);
        writers.push_back(child);
    }
    for (pid_t child : writers) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    RegistryHive hive;
    ASSERT_EQ(RegistryStore::Read(RegistryStore::MachineHivePath(), hive), 0);
    RegistryValue value;
    std::uint32_t number = 0;
    ASSERT_TRUE(hive.GetValue(u"Writers", u"Total", value));
    value.AsNumber(number);
    // Two writers of 40 rounds add 1 each time, which makes 80; had two updates started from the
    // same total, one would be lost and the number lower.
    EXPECT_EQ(number, 2u * ROUNDS);
    for (const char16_t* key : {u"Writers\\0", u"Writers\\1"}) {
        ASSERT_TRUE(hive.GetValue(key, u"Calls", value));
        value.AsNumber(number);
        EXPECT_EQ(number, std::uint32_t(ROUNDS));
    }
}

} // namespace RegistryCallsTesting
